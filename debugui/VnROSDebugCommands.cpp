// The overlay's debug keys. Unless held, a command fires when its key goes up.
#include <cstdio>
#include <cstring>
#include <string>

#include "anim/VnAnimatorNodes.h"
#include "audio/VnAudioManager.h"
#include "core/log/VnLog.h"
#include "core/maths/VnRandom.h"
#include "core/memory/VnMemoryManager.h"
#include "core/object/VnNodeCast.h"
#include "core/scene/VnSceneGraphManager.h"
#include "core/scene/VnSgTransformNode.h"
#include "core/xml/VnStream.h"
#include "debugui/VnROSManager.h"
#include "debugui/windows/VnROSOverlayWindow.h"
#include "host/os/VnHostFile.h"
#include "host/os/VnHostUserFolders.h"
#include "platform/application/VnApplication.h"
#include "platform/application/VnClockManager.h"
#include "platform/files/VnFileStream.h"
#include "platform/input/VnInputDevice.h"
#include "platform/input/VnKeyCodes.h"
#include "render/core/VnCameraManager.h"
#include "render/core/VnCameraNode.h"
#include "render/core/VnSgWindowNode.h"
#include "render/core/VnWindowManagerBase.h"
#include "render/debugdraw/VnGadgets.h"
#include "render/materials/VnMaterialManager.h"
#include "render/materials/VnTextureManager.h"
#include "render/scene/entities/VnRenderNode.h"
#include "render/scene/lights/VnLightManager.h"
#include "render/scene/lights/VnShadowManager.h"
#include "render/scene/visibility/VnPvsVolume.h"

// Turns the keyboard state of a frame into changes of debugging state: flags on managers and
// windows, camera poses, render switches, clock speed and memory reports. HandleRosDebugCommand is
// the way in: it checks the keyboard once, samples the modifier keys and hands them to the key
// groups, which cast the same keyboard without checking it again. Managers are mostly looked up by
// name, and a missing one makes its key do nothing. Results are shown through the lines of
// m_aMessages. Cycle counters, the memory mark and the background request carry state from one
// frame to the next.
uint32_t VnROSManager::ms_uiMemoryMark = 0;
// Stepped by Shift+F7 through 0 to 7 and back to 0.
uint32_t VnROSManager::ms_uiNavMeshDebugMode = 0;

namespace
{
// A manager's two debug-drawing option bits of its manager flags.
constexpr uint32_t kDebugOptionB = 0x10u, kDebugOptionA = 0x20u;
// The window manager's render debug word: a switch that needs the materials
// rebuilt, textures off, backface culling off.
constexpr uint32_t kRenderRebuildSwitch = 1u << 0, kRenderTexturesOff = 1u << 1, kRenderBackfaceCullingOff = 1u << 2;
// The materials' mark that their programs and states are to be built again.
constexpr uint32_t kRebuildMaterial = 1u << 31;

// Flipping twice restores the flag. A null node is ignored, so a caller may pass the result of a
// lookup untested.
void FlipBaseFlag(VnNodeBase* p, uint32_t uiBit)
{
    if (p) p->SetBaseFlags(p->GetBaseFlags() ^ uiBit);
}

// Every material definition of the material manager is marked for rebuilding.
void MarkMaterialsForRebuild()
{
    VnMaterialManagerBase* pMaterials = VnMaterialManagerBase::GetInstance();
    if (!pMaterials) return;
    // The list lock is held for the whole walk, so that code taking the same lock cannot relink
    // the definitions while NextDef follows them.
    VnSpinLockGuard lock(pMaterials->GetListLock());
    for (VnNodeBase* p = pMaterials->GetFirstDefNode(); p; p = VnManagerBase::NextDef(p))
        p->SetExtFlagBits(kRebuildMaterial);
}

// The editor grid's instance: "GadTools_Grid:0" of the gadget manager, else its first grid instance.
VnSgNode* FindGrid(VnNodeRef& keep)
{
    VnGadgetManager* pGadgets = VnGadgetManager::GetInstance();
    if (!pGadgets) return nullptr;
    // The walk over all gadgets is the fallback both when the search by name fails and when it
    // succeeds but leaves the reference empty.
    if (!pGadgets->FindSgNodeByName(keep, "GadTools_Grid:0") || !keep) {
        VnSpinLockGuard lock(pGadgets->GetListLock());
        for (VnNodeBase* p = pGadgets->GetFirstSgNode(); p; p = VnManagerBase::NextSg(p))
            if ((p->GetExtFlags() & VN_EF_GRID_GADGET) && p->TryAddRef()) {
                // TryAddRef has just taken a reference while the list was locked, and keep takes
                // that one over instead of adding another. A node that refuses the reference is
                // passed over and the walk goes on.
                keep = VnNodeRef::Adopt(p);
                break;
            }
    }
    // The result is a bare pointer whose node is held by keep, so the caller's reference must live
    // as long as the pointer is used.
    return VnNodeAs<VnSgNode>(keep.Get());
}

// The target takes the source camera's pose, lens, view and frustum; both are
// marked changed, updated, and their world-matrix buffers made equal.
void CopyCamera(VnSgCameraNode* pFrom, VnSgCameraNode* pTo)
{
    // Null cameras and a copy of a camera onto itself are dropped here, so the callers need no
    // tests of their own.
    if (!pFrom || !pTo || pFrom == pTo) return;
    VnMatrix44* pToLocal = pTo->GetLocalMatrixForEdit();
    const VnMatrix44* pFromLocal = pFrom->GetLocalMatrix();
    if (pToLocal && pFromLocal) *pToLocal = *pFromLocal;
    pTo->SetHorizFov(pFrom->GetHorizFov());
    pTo->SetVertFov(pFrom->GetVertFov());
    pTo->SetOrthoScaleX(pFrom->GetOrthoScaleX());
    pTo->SetNearZ(pFrom->GetNearZ());
    pTo->SetFarZ(pFrom->GetFarZ());
    pTo->SetViewAndProjection(pFrom->GetView(), pFrom->GetProjection());
    pTo->SetFrustum(pFrom->GetFrustum());
    for (VnSgCameraNode* p : {pFrom, pTo}) {
        p->MarkProjectionChanged();
        p->SetExtFlagBits(VN_EF_TRANSFORM_CHANGED);
    }
    // Both buffers of the target first receive the source's world matrix. The loop after this
    // updates each camera and then writes its own result into buffer 0 and from there into buffer
    // 1, so a reader of either buffer finds the same pose.
    pTo->GetWorldMatrixForWrite(0) = pFrom->GetUpdateWorldMatrix();
    pTo->GetWorldMatrixForWrite(1) = pFrom->GetUpdateWorldMatrix();
    for (VnSgCameraNode* p : {pFrom, pTo}) {
        p->UpdateWorldMatrix();
        p->GetWorldMatrixForWrite(1) = p->GetWorldMatrixForWrite(0) = p->GetUpdateWorldMatrix();
    }
}

// A debug text of the form the messages use ("%s" with On or Off).
void SetOnOff(VnROSMessageLine& line, const char* pcFormat, bool bOn)
{
    // pcFormat must hold exactly one %s and no other conversion, as one string is passed. Text
    // beyond 127 characters is cut off by snprintf.
    char ac[128];
    std::snprintf(ac, sizeof(ac), pcFormat, bOn ? "On" : "Off");
    line.SetText(ac);
}

// Null without an application. Callers test the result before they touch the manager.
VnManagerBase* FindManager(const char* pcName)
{
    VnApplication* pApp = VnGetPlatformApplication();
    return pApp ? pApp->FindManagerByName(pcName) : nullptr;
}

// Both bits are cleared before the wanted ones are set, so the result depends on a and b and not
// on the earlier options, while other manager flags stay. With a = 0 and b = 1, flags of 0x31
// become 0x01 and then 0x11. The manager must not be null.
void SetOptionBits(VnManagerBase* p, uint32_t a, uint32_t b)
{
    p->ClearManagerFlagBits(kDebugOptionB | kDebugOptionA);
    p->SetManagerFlagBits((a ? kDebugOptionA : 0u) | (b ? kDebugOptionB : 0u));
}

// The part of a node name after its last "|", "\" or "/".
const char* LeafName(const char* pcName)
{
    // A null name becomes an empty string, because the result is passed to a %s. "|rig|cam/left"
    // gives "left", and a name that ends in a separator gives an empty string.
    if (!pcName) return "";
    const char* pcLeaf = pcName;
    for (const char* p = pcName; *p; ++p)
        if (*p == '|' || *p == '\\' || *p == '/') pcLeaf = p + 1;
    return pcLeaf;
}

// Tries the part at every start position, so "MainShadowCam" matches "shadow" at offset 4. Null or
// empty text does not match, and pcPart must not be null.
bool ContainsNoCase(const char* pcText, const char* pcPart)
{
    if (!pcText) return false;
    const size_t n = std::strlen(pcPart);
    for (const char* p = pcText; *p; ++p)
        if (strncasecmp(p, pcPart, n) == 0) return true;
    return false;
}

VnSgWindowNode* MainWindow()
{
    VnWindowManagerBase* pWindows = VnWindowManagerBase::GetInstance();
    return pWindows ? pWindows->GetDefaultWindow() : nullptr;
}

// Writes a memory report into a file of the user's data folder ($XDG_DATA_HOME/Corvane/), never into the data
// tree, which may be read-only; nothing when the folder or the file cannot be made.
void WriteMemoryFile(const char* pcFile, bool bBrief)
{
    VnMemoryManager* pMemory = VnMemoryManager::GetInstance();
    const std::string data = VnHostGetDataFolder();
    if (!pMemory) return;
    if (data.empty()) {
        VnLog("The memory report \"%s\" is not written: there is no user data folder", pcFile);
        return;
    }
    const std::string folder = data + "/Corvane";
    // Makes the folders from the top down, since a parent has to exist before its child. For
    // "/a/b/Corvane" the calls are "/a", "/a/b" and "/a/b/Corvane"; starting at 1 skips the empty
    // path before the leading slash. Results are not tested here, as a folder that could not be
    // made shows up when the file is opened.
    for (size_t i = 1; i <= folder.size(); ++i)
        if (i == folder.size() || folder[i] == '/') VnHostMakeFolder(folder.substr(0, i).c_str());
    const std::string path = folder + "/" + pcFile;
    const int iFile = VnHostFileOpenWrite(path.c_str());
    if (iFile < 0) {
        VnLog("The memory report \"%s\" could not be written", path.c_str());
        return;
    }
    VnFileStream stream(iFile, path.c_str());
    if (bBrief)
        pMemory->DumpBlocks(&stream);
    else
        pMemory->WriteReport(&stream, 0x20000u, 0);
}
} // namespace

void VnROSManager::ToggleManagerDebugRender(const char* pcManager, uint32_t a, uint32_t b)
{
    VnManagerBase* p = FindManager(pcManager);
    if (!p) return;
    // The new state comes from the drawing flag alone, not from the option bits. Switching off
    // clears both options too, so the next switch on starts from the a and b given then.
    const bool bOn = !(p->GetBaseFlags() & VN_BF_ACTIVE_DEBUG_RENDER);
    if (bOn)
        p->SetBaseFlagBits(VN_BF_ACTIVE_DEBUG_RENDER);
    else
        p->ClearBaseFlagBits(VN_BF_ACTIVE_DEBUG_RENDER);
    SetOptionBits(p, bOn ? a : 0, bOn ? b : 0);
}

// The argument goes into the second slot and the first is zero, so drawing is switched on with
// kDebugOptionB at most and kDebugOptionA cleared.
void VnROSManager::ToggleManagerDebugRenderA(const char* pcManager, uint32_t a)
{
    ToggleManagerDebugRender(pcManager, 0, a);
}

// Unlike the toggles this may be repeated without switching drawing off, which the F4 and F6
// cycles need because drawing may already be on when they reach it.
void VnROSManager::ForceManagerDebugRender(const char* pcManager, uint32_t a, uint32_t b)
{
    VnManagerBase* p = FindManager(pcManager);
    if (!p) return;
    p->SetBaseFlagBits(VN_BF_ACTIVE_DEBUG_RENDER);
    SetOptionBits(p, a, b);
}

void VnROSManager::ClearManagerDebugRender(const char* pcManager)
{
    VnManagerBase* p = FindManager(pcManager);
    if (!p) return;
    p->ClearBaseFlagBits(VN_BF_ACTIVE_DEBUG_RENDER);
    SetOptionBits(p, 0, 0);
}

// Windows are shown and hidden through VN_BF_ACTIVE_RENDER; the overlay itself is switched by
// VN_BF_ENABLED in HandleWindowAndCameraKeys. A window that does not exist is ignored.
void VnROSManager::ToggleWindow(VnNodeBase* pWindow)
{
    if (!pWindow) return;
    if (pWindow->GetBaseFlags() & VN_BF_ACTIVE_RENDER)
        pWindow->ClearBaseFlagBits(VN_BF_ACTIVE_RENDER);
    else
        pWindow->SetBaseFlagBits(VN_BF_ACTIVE_RENDER);
}

void VnROSManager::SetGridColours(uint32_t uiBackground, const float afMul[4], const float afAdd[4])
{
    // Ends the random background. HandleSettingKeys tests the request after the presets, so
    // without this the colour set below would be overwritten in the same frame.
    m_uiBackgroundRequest = 0;
    VnNodeRef gridRef;
    if (auto* pGrid = VnNodeAs<VnSgRenderNode>(FindGrid(gridRef))) {
        pGrid->m_Colours.ColourMul.Set(afMul[0], afMul[1], afMul[2], afMul[3]);
        pGrid->m_Colours.ColourAdd.Set(afAdd[0], afAdd[1], afAdd[2], afAdd[3]);
    }
    // The bytes are alpha, red, green, blue from the top. 0x0040C4FF gives red 64/255 = 0.25,
    // green 196/255 = 0.77, blue 1 and alpha 0.
    if (VnSgWindowNode* pMain = MainWindow())
        pMain->SetClearColour(static_cast<float>((uiBackground >> 16) & 0xFF) / 255.0f,
                              static_cast<float>((uiBackground >> 8) & 0xFF) / 255.0f,
                              static_cast<float>(uiBackground & 0xFF) / 255.0f,
                              static_cast<float>(uiBackground >> 24) / 255.0f);
}

void VnROSManager::HandleRosDebugCommand()
{
    if (!VnMaterialManagerBase::GetInstance()) return;
    // The key groups use static_cast on m_pKeyboard, so they depend on this checked conversion and
    // must not be called without it.
    auto* k = VnInputKeyboard::FromDevice(m_pKeyboard);
    if (!k) return;
    // The modifiers are sampled in the frame in which the command key goes up, so Shift or Ctrl
    // must still be held at that moment. For Alt the left key alone counts.
    const bool bShift = k->IsDown(VN_KEY_LEFT_SHIFT) || k->IsDown(VN_KEY_RIGHT_SHIFT);
    const bool bCtrl = k->IsDown(VN_KEY_LEFT_CONTROL) || k->IsDown(VN_KEY_RIGHT_CONTROL);
    const bool bAlt = k->IsDown(VN_KEY_LEFT_ALT) != 0;
    // In this order: a later group sees what an earlier one set this frame.
    HandleFunctionKeys(bShift, bCtrl, bAlt);
    HandleSettingKeys(bShift, bCtrl);
    HandleWindowAndCameraKeys(bShift, bCtrl);
    HandleClockKeys(bShift, bCtrl);
}

// The function keys and X: managers' debug drawing, lights, particles, animators, portals, areas, audio, memory.
void VnROSManager::HandleFunctionKeys(bool bShift, bool bCtrl, bool bAlt)
{
    auto* k = static_cast<VnInputKeyboard*>(m_pKeyboard);
    const auto up = [k](uint32_t uiKey) { return k->WasKeyReleased(uiKey) != 0; };
    VnCameraManager* pCameras = VnCameraManager::GetInstance();
    if (up(VN_KEY_F2)) {
        if (bCtrl)
            ToggleManagerDebugRender("VnInputManager", 1, 1);
        else if (!bShift)
            ToggleManagerDebugRender("VnEntityManager", 1, 1);
    }
    if (up(VN_KEY_F3)) {
        if (bCtrl) {
            ToggleManagerDebugRenderA("VnTerrainManager", 1);
        } else if (!bShift) {
            ToggleManagerDebugRenderA("VnCameraManager", 1);
        } else if (pCameras) {
            pCameras->SetMode(pCameras->GetMode() ^ VN_CAMERA_MODE_DEBUG_DRAW);
            // The mode is read back after the flip and decides the drawing flag. The two therefore
            // agree again even when plain F3 has changed the flag by itself.
            const bool bOn = (pCameras->GetMode() & VN_CAMERA_MODE_DEBUG_DRAW) != 0;
            if (bOn)
                pCameras->SetBaseFlagBits(VN_BF_ACTIVE_DEBUG_RENDER);
            else
                pCameras->ClearBaseFlagBits(VN_BF_ACTIVE_DEBUG_RENDER);
            SetOptionBits(pCameras, 0, bOn ? 0 : 1);
        }
    }
    if (up(VN_KEY_F4)) {
        // The steps build on one another: 1 switches drawing on, 2 adds bit 0 of the debug word, 3
        // exchanges bit 0 for bit 1, and 0 clears both bits and the drawing. Steps 2 and 3 do not
        // switch drawing on themselves.
        m_uiLightCycle = (m_uiLightCycle + 1) % 4;
        VnLightManager* pLights = VnLightManager::GetInstance();
        if (m_uiLightCycle == 0) {
            ClearManagerDebugRender("VnLightManager");
            if (pLights) pLights->m_uiDebugWord &= ~3u;
        }
        if (m_uiLightCycle == 1) ForceManagerDebugRender("VnLightManager", 1, 1);
        if (m_uiLightCycle == 2 && pLights) pLights->m_uiDebugWord |= 1u;
        if (m_uiLightCycle == 3 && pLights) pLights->m_uiDebugWord = (pLights->m_uiDebugWord & ~1u) | 2u;
    }
    if (up(VN_KEY_F5)) {
        if (bShift) {
            ToggleManagerDebugRender("VnMayaParticleManager", 1, 1);
        } else {
            // Each of the two managers is flipped from its own flag, so if one is on and the other
            // off they change places instead of coming into line.
            ToggleManagerDebugRender("VnParticleManager", 1, 1);
            ToggleManagerDebugRender("VnVParticleManager", 1, 1);
        }
    }
    if (up(VN_KEY_F6)) {
        if (bShift) {
            ForceManagerDebugRender("VnAnimationManager", 1, 1);
            // The counter moves before it is used, so from 0 the first press selects entry 1 of
            // the tables, neither names nor positions. Drawing has been forced on just before, so
            // that the choice can be seen.
            m_uiAnimatorCycle = (m_uiAnimatorCycle + 1) % 4;
            // Channel names and positions: cycle 0 names, 1 neither, 2 positions, 3 both.
            static constexpr uint32_t kNames[4] = {1, 0, 0, 1}, kPositions[4] = {0, 0, 1, 1};
            if (VnManagerBase* pAnimation = FindManager("VnAnimationManager")) {
                VnSpinLockGuard lock(pAnimation->GetListLock());
                for (VnNodeBase* p = pAnimation->GetFirstSgNode(); p; p = VnManagerBase::NextSg(p)) {
                    // The type record is compared for equality, so the static_cast that follows
                    // meets animator nodes of exactly this record.
                    if (p->GetTypeRecord() != VnSgAnimatorNode::ms_pTypeRecord) continue;
                    auto* pAnimator = static_cast<VnSgAnimatorNode*>(p);
                    pAnimator->m_uiDebugDrawChannelName = kNames[m_uiAnimatorCycle];
                    pAnimator->m_uiDebugDrawChannelPosition = kPositions[m_uiAnimatorCycle];
                }
            }
        } else {
            ToggleManagerDebugRender("VnAnimationManager", 1, 1);
        }
    }
    if (up(VN_KEY_F7)) {
        // Ctrl is decided first, then Alt, then Shift. Ctrl+Shift thus acts like Ctrl, Alt+Shift
        // acts like Alt, and Ctrl with Alt does nothing.
        if (bCtrl && !bAlt)
            ToggleManagerDebugRender("VnPhysicsManager", 1, 1);
        else if (!bCtrl && bAlt)
            ToggleManagerDebugRender("VnAmBXLiteManager", 1, 1);
        else if (!bCtrl && bShift)
            ms_uiNavMeshDebugMode = (ms_uiNavMeshDebugMode + 1) % 8;
        else if (!bCtrl)
            ToggleManagerDebugRender("VnNavMeshManager", 1, 1);
    }
    if (up(VN_KEY_F8)) {
        if (bShift)
            ToggleManagerDebugRender("VnPortalManager", 0, 1);
        else if (!bCtrl)
            ToggleManagerDebugRender("VnAreaManager", 0, 1);
    }
    if (up(VN_KEY_F9))
        if (VnManagerBase* pPortals = FindManager("VnPortalManager")) {
            if (!bCtrl && !bShift) pPortals->SetBaseFlags(pPortals->GetBaseFlags() ^ VN_BF_ENABLED);
            // Ctrl alone selects bit 1, Shift alone bit 2; both or neither give 0, which leaves
            // the manager flags as they are.
            const uint32_t uiBit = bCtrl && !bShift ? 1u : (bShift && !bCtrl ? 2u : 0u);
            if (uiBit && (pPortals->GetManagerFlags() & uiBit))
                pPortals->ClearManagerFlagBits(uiBit);
            else if (uiBit)
                pPortals->SetManagerFlagBits(uiBit);
            // Tested after the flip, so the default camera takes over the debug camera's view when
            // bit 2 has just been switched on, and not when it is switched off.
            if (uiBit == 2u && (pPortals->GetManagerFlags() & 2u) && pCameras)
                CopyCamera(pCameras->GetDebugCamera(), pCameras->GetDefaultCamera());
        }
    if (up(VN_KEY_F10))
        if (VnManagerBase* pAreas = FindManager("VnAreaManager")) {
            if (pAreas->GetManagerFlags() & 1u)
                pAreas->ClearManagerFlagBits(1u);
            else
                pAreas->SetManagerFlagBits(1u);
        }
    if (up(VN_KEY_F11) && !bShift) ToggleManagerDebugRender("VnAudioManager", 1, 1);
    if (up(VN_KEY_F11) && bShift)
        if (VnAudioManagerBase* pAudio = VnAudioManagerBase::GetInstance()) {
            // The earlier volume is not kept: 0.4 goes to 0 and the next press gives 1. The exact
            // comparison works because muting stores 0 itself.
            pAudio->SetMasterVolume(pAudio->GetMasterVolume() == 0.0f ? 1.0f : 0.0f);
            m_aMessages[0].SetText(pAudio->GetMasterVolume() == 0.0f ? "MasterVolume OFF" : "MasterVolume 1.0f");
        }
    if (up(VN_KEY_X))
        if (VnMemoryManager* pMemory = VnMemoryManager::GetInstance()) {
            // Ctrl+X notes the current allocation serial, and Shift+X passes it to the report.
            // Before the first mark the value passed is 0. With both modifiers the managers' node
            // lists are checked instead.
            if (bCtrl && !bShift) ms_uiMemoryMark = pMemory->GetAllocationSerial();
            if (bShift && !bCtrl) pMemory->Report(0, ms_uiMemoryMark);
            if (bShift && bCtrl)
                if (VnApplication* pApp = VnGetPlatformApplication()) pApp->CheckManagerNodeLists();
        }
}

// Shadows, environment detail, the grid's colour presets, the safe frame and the background.
void VnROSManager::HandleSettingKeys(bool bShift, bool bCtrl)
{
    auto* k = static_cast<VnInputKeyboard*>(m_pKeyboard);
    const auto up = [k](uint32_t uiKey) { return k->WasKeyReleased(uiKey) != 0; };
    char ac[256];
    if (!bShift && bCtrl) {
        if (up(VN_KEY_S))
            if (VnShadowManager* pShadows = VnShadowManager::GetInstance()) {
                pShadows->m_uiEnableShadowMapping = pShadows->m_uiEnableShadowMapping ? 0u : 1u;
                SetOnOff(m_aMessages[0], "Shadow Mapping:%s ", pShadows->m_uiEnableShadowMapping != 0);
            }
        VnWindowManagerBase* pWindows = VnWindowManagerBase::GetInstance();
        if (up(VN_KEY_KEYPAD_MINUS) && pWindows) {
            // The detail stays within -1 to 4. At an end the value stands still, but the message
            // is shown all the same.
            if (pWindows->m_iEnvironmentDetail > -1) --pWindows->m_iEnvironmentDetail;
            std::snprintf(ac, sizeof(ac), "Env Detail:%d", pWindows->m_iEnvironmentDetail);
            m_aMessages[0].SetText(ac);
        }
        if (up(VN_KEY_KEYPAD_PLUS) && pWindows) {
            if (pWindows->m_iEnvironmentDetail < 4) ++pWindows->m_iEnvironmentDetail;
            std::snprintf(ac, sizeof(ac), "Env Detail(0-Low 4-Highest):%d", pWindows->m_iEnvironmentDetail);
            m_aMessages[0].SetText(ac);
        }
    }
    if (!bShift && !bCtrl) {
        static constexpr struct
        {
            uint32_t uiKey, uiBackground;
            float afMul[4], afAdd[4];
        } kPresets[6] = {
            {VN_KEY_KEYPAD_1, 0x00000000u, {0.5f, 0.5f, 0.5f, 1}, {0, 0, 0, 1}},
            {VN_KEY_KEYPAD_2, 0x00404040u, {0.6f, 0.6f, 0.6f, 1}, {0, 0, 0, 1}},
            {VN_KEY_KEYPAD_3, 0x007F7F7Fu, {1, 1, 1, 1}, {0, 0, 0, 1}},
            {VN_KEY_KEYPAD_4, 0x00C0BFC0u, {1, 1, 1, 1}, {0.1f, 0.1f, 0.1f, 1}},
            {VN_KEY_KEYPAD_5, 0x00FFFFFFu, {1, 1, 1, 1}, {0.2f, 0.2f, 0.2f, 1}},
            {VN_KEY_KEYPAD_6, 0x0040C4FFu, {1, 1, 1, 1}, {0, 0.3f, 0.5f, 1}},
        };
        // All six keys are tested, so if two go up in one frame the later table entry wins.
        for (const auto& preset : kPresets)
            if (up(preset.uiKey)) SetGridColours(preset.uiBackground, preset.afMul, preset.afAdd);
        if (up(VN_KEY_KEYPAD_7)) m_uiSafeFrameMode = (m_uiSafeFrameMode + 1) % 4;
        if (up(VN_KEY_KEYPAD_8)) m_uiBackgroundRequest = 1;
    }
    // Outside the modifier tests on purpose of effect: once Keypad 8 has set the request, a new
    // colour is drawn in every frame, whatever keys are held, until a preset clears it.
    if (m_uiBackgroundRequest)
        if (VnSgWindowNode* pMain = MainWindow()) {
            const uint32_t r1 = VnRandom::GetInstance().NextUInt32(), r2 = VnRandom::GetInstance().NextUInt32();
            // The two masks complement each other, so each colour byte takes its top bit from r1
            // and the rest from r2, while alpha is forced to 255. With r1 = 0x1290A055 and r2 =
            // 0x9ABCDEF0 the result is 0xFFBCDE70.
            const uint32_t c = (r2 & 0x7F7F7Fu) | (r1 & 0xFF808080u) | 0xFF000000u;
            pMain->SetClearColour(static_cast<float>((c >> 16) & 0xFF) / 255.0f,
                                  static_cast<float>((c >> 8) & 0xFF) / 255.0f, static_cast<float>(c & 0xFF) / 255.0f,
                                  1.0f);
        }
}

// The debug windows, the grid and render keys, the debug camera, the overlay and pausing.
void VnROSManager::HandleWindowAndCameraKeys(bool bShift, bool bCtrl)
{
    auto* k = static_cast<VnInputKeyboard*>(m_pKeyboard);
    const auto up = [k](uint32_t uiKey) { return k->WasKeyReleased(uiKey) != 0; };
    VnCameraManager* pCameras = VnCameraManager::GetInstance();
    VnClockManager* pClock = VnClockManager::GetInstance();
    char ac[256];
    // The order of this table is the order of the number keys: key 1 + i toggles entry i, which
    // needs consecutive key codes. Modifiers are not tested for these keys.
    const VnNodeRef aWindows[5] = {m_StatsWindow, m_TextureWindow, m_OutputWindow, m_HistogramWindow, m_RawStatsWindow};
    for (uint32_t i = 0; i < 5; ++i)
        if (up(VN_KEY_1 + i)) ToggleWindow(aWindows[i].Get());
    VnSgCameraNode* pDebugCamera = pCameras ? pCameras->GetDebugCamera() : nullptr;
    // Runs before the camera keys below, so a pose set there, such as by a held Shift+G, is
    // replaced when Ctrl+Home or Ctrl+D goes up in the same frame.
    HandleGridAndRenderKeys(bShift, bCtrl);
    if (up(VN_KEY_HOME) && bCtrl && pDebugCamera) {
        m_fCameraMoveSpeed = 1.0f;
        pDebugCamera->SetHorizFov(60.0f);
        pDebugCamera->SetVertFov(60.0f);
        pDebugCamera->SetNearZ(0.1f);
        pDebugCamera->SetFarZ(5000.0f);
        pDebugCamera->SetPerspective(1);
        if (VnMatrix44* pLocal = pDebugCamera->GetLocalMatrixForEdit()) *pLocal = VnMatrix44::MakeIdentity();
    }
    VnSgWindowNode* pMain = MainWindow();
    VnSgCameraNode* pMainCamera = pMain ? pMain->GetActiveCamera() : nullptr;
    if (up(VN_KEY_D) && bCtrl && !bShift && pDebugCamera && pMainCamera)
        if (VnMatrix44* pLocal = pDebugCamera->GetLocalMatrixForEdit()) {
            *pLocal = pMainCamera->GetUpdateWorldMatrix();
            // The local matrix was just replaced, so the world matrix derived from it is brought
            // up to date at once.
            pDebugCamera->UpdateWorldMatrix();
        }
    if (up(VN_KEY_F) && !bCtrl && !bShift) FrameSelection();
    if (up(VN_KEY_C) && !bCtrl && !bShift && pCameras) {
        pCameras->SetDebugCameraMode(pCameras->IsDebugCameraMode() ? 0 : 1);
        if (pCameras->IsDebugCameraMode()) {
            m_aMessages[0].SetText("Using Debug Camera");
        } else {
            std::snprintf(ac, sizeof(ac), "Using Camera %s", LeafName(pMainCamera ? pMainCamera->GetName() : nullptr));
            m_aMessages[0].SetText(ac);
        }
    }
    if (up(VN_KEY_C) && bShift && !bCtrl && pCameras && pMain) {
        // The camera after the main window's, skipping shadow cameras; else the first.
        VnSgCameraNode* pNext = nullptr;
        // Set once the walk has passed the window's camera. With A, B, ShadowC, D in the list and
        // B active, D is chosen.
        bool bAfter = false;
        for (VnNodeBase* p = pCameras->GetFirstSgNode(); p; p = VnManagerBase::NextSg(p)) {
            auto* pCamera = VnNodeAs<VnSgCameraNode>(p);
            if (!pCamera) continue;
            if (pCamera == pMainCamera) {
                bAfter = true;
                continue;
            }
            if (bAfter && !ContainsNoCase(pCamera->GetName(), "Shadow")) {
                pNext = pCamera;
                break;
            }
        }
        // Reached when the active camera is the last usable one or is not in the list. This walk
        // does not look at names, so the first camera is taken even if it is a shadow camera, and
        // a lone camera is selected again.
        if (!pNext)
            for (VnNodeBase* p = pCameras->GetFirstSgNode(); p && !pNext; p = VnManagerBase::NextSg(p))
                pNext = VnNodeAs<VnSgCameraNode>(p);
        if (pNext) {
            pMain->SetActiveCamera(pNext);
            std::snprintf(ac, sizeof(ac), "Using Camera %s", LeafName(pNext->GetName()));
            m_aMessages[0].SetText(ac);
        }
    }
    if (up(VN_KEY_T) && bShift && !bCtrl)
        if (VnSgWindowNode* pOverlay = GetOverlayWindow())
            pOverlay->SetBaseFlags(pOverlay->GetBaseFlags() ^ VN_BF_ENABLED);
    if (up(VN_KEY_P) && pClock) {
        // A paused clock resumes when its pause kind is anything but 1; with kind 1 the key asks
        // for a pause again.
        if (!pClock->IsPaused() || pClock->GetPauseKind() == 1) {
            pClock->RequestPause();
            m_aMessages[2].SetText("Paused");
        } else {
            pClock->RequestResume();
            m_aMessages[2].SetText("Unpaused");
        }
    }
    if (up(VN_KEY_NON_US_HASH) && pClock) {
        pClock->RequestPause();
        // With kind 2 a later P takes the resuming branch above once the clock reports that it is
        // paused.
        pClock->SetPauseKind(2);
    }
}

// The time scale, and memory reports into files.
void VnROSManager::HandleClockKeys(bool bShift, bool bCtrl)
{
    auto* k = static_cast<VnInputKeyboard*>(m_pKeyboard);
    const auto up = [k](uint32_t uiKey) { return k->WasKeyReleased(uiKey) != 0; };
    VnClockManager* pClock = VnClockManager::GetInstance();
    char ac[256];
    if (pClock) {
        float fScale = pClock->GetTimeScale();
        const float fBefore = fScale;
        // Works while the key is held, one step a frame. Plain steps of 0.01 and Ctrl steps of
        // 0.0001 stop at 0, so 0.005 becomes 0 rather than -0.005. With Shift there is no floor
        // and the scale can turn negative.
        if (k->IsDown(VN_KEY_MINUS)) {
            if (bShift)
                fScale -= 0.01f;
            else if (fScale > 0.0f)
                fScale = fScale - (bCtrl ? 0.0001f : 0.01f) < 0.0f ? 0.0f : fScale - (bCtrl ? 0.0001f : 0.01f);
        }
        // Also raises a negative scale through 0, and stops at 2, so 1.995 becomes 2.
        if (k->IsDown(VN_KEY_EQUALS) && !bShift && fScale < 2.0f)
            fScale = fScale + 0.01f > 2.0f ? 2.0f : fScale + 0.01f;
        if (up(VN_KEY_BACKSPACE) && bShift) fScale = -fScale;
        // The second test is for a scale of 0: negated it is -0, which compares equal to 0, and
        // the message would otherwise be missing.
        if (fScale != fBefore || (up(VN_KEY_BACKSPACE) && bShift)) {
            pClock->SetTimeScale(fScale);
            std::snprintf(ac, sizeof(ac), "TimeScale: %f", static_cast<double>(fScale));
            m_aMessages[3].SetText(ac);
        }
        if (up(VN_KEY_BACKSPACE) && !bShift && pClock->GetTimeScale() != 1.0f) {
            pClock->SetTimeScale(1.0f);
            m_aMessages[3].SetText("TimeScale: 1.0");
        }
    }

    // The grid presets on the keypad need both modifiers up, so Ctrl+Shift with Keypad 1 writes
    // the report without changing colours.
    if (up(VN_KEY_KEYPAD_0) && bShift && bCtrl) WriteMemoryFile("brief_memory_dump.txt", true);
    if (up(VN_KEY_KEYPAD_1) && bShift && bCtrl) WriteMemoryFile("memory_report.txt", false);
}

void VnROSManager::HandleGridAndRenderKeys(bool bShift, bool bCtrl)
{
    auto* k = static_cast<VnInputKeyboard*>(m_pKeyboard);
    const auto up = [k](uint32_t uiKey) { return k->WasKeyReleased(uiKey) != 0; };
    VnCameraManager* pCameras = VnCameraManager::GetInstance();
    VnSgCameraNode* pDebugCamera = pCameras ? pCameras->GetDebugCamera() : nullptr;
    VnWindowManagerBase* pWindows = VnWindowManagerBase::GetInstance();
    VnApplication* pApp = VnGetPlatformApplication();
    char ac[128];

    // The editor grid.
    VnNodeRef gridRef;
    // Looked up in every frame, whether or not a grid key is used. gridRef holds the node until
    // the method returns, which covers pGridTransform as well.
    VnSgNode* pGrid = FindGrid(gridRef);
    auto* pGridTransform = VnNodeAs<VnSgTransformNode>(pGrid);
    if (up(VN_KEY_G) && !bCtrl && !bShift && pGrid) {
        FlipBaseFlag(pGrid, VN_BF_ENABLED);
        pGrid->CommitBaseFlags();
    }
    // Acts while held, so the debug camera is pinned to this fixed pose in each such frame. The
    // first three vectors are its axes and the fourth its position.
    if (k->IsDown(VN_KEY_G) && bShift && !bCtrl && pDebugCamera)
        if (VnMatrix44* pLocal = pDebugCamera->GetLocalMatrixForEdit())
            *pLocal = VnMatrix44(VnVector4(-0.5274993f, 0.0f, -0.8495684f, 0.0f),
                                 VnVector4(0.2769078f, 0.9454101f, -0.1719331f, 0.0f),
                                 VnVector4(0.8031882f, -0.3259391f, -0.4987016f, 0.0f),
                                 VnVector4(-302.1508f, 60.66672f, 111.393f, 1.0f));
    if (up(VN_KEY_M) && !bCtrl && pGridTransform) {
        VnMatrix44* pLocal = pGridTransform->GetLocalMatrixForEdit();
        VnMatrix44& world = pGridTransform->GetWorldMatrixForWrite(VnApplicationBase::GetUpdateIndex());
        if (bShift) {
            world = VnMatrix44::MakeIdentity();
            if (pLocal) *pLocal = VnMatrix44::MakeIdentity();
            m_aMessages[0].SetText("Grid Reset");
        } else if (pDebugCamera) {
            const VnVector4 vAt = pDebugCamera->GetUpdateWorldMatrix().vTran;
            // Just the translation is replaced, in the world matrix of the current update index
            // and in the local one, so the grid keeps its rotation and scale.
            world.vTran = vAt;
            if (pLocal) pLocal->vTran = vAt;
            m_aMessages[0].SetText("Grid Moved To Camera");
        }
        pGridTransform->SetExtFlagBits(VN_EF_TRANSFORM_CHANGED);
    }
    if (up(VN_KEY_M) && bCtrl)
        if (auto* pTextures = VnNodeAs<VnTextureManagerBase>(pApp ? pApp->GetTextureManager() : nullptr)) {
            float f = pTextures->m_fGlobalMipMapBias + (bShift ? -0.5f : 0.5f);
            // Steps of 0.5 are limited to -8 and 8: 7.8 + 0.5 = 8.3 is stored as 8. Holding Shift
            // lowers the bias.
            pTextures->m_fGlobalMipMapBias = f < -8.0f ? -8.0f : (f > 8.0f ? 8.0f : f);
            std::snprintf(ac, sizeof(ac), "MipMap Offset %1.1f", static_cast<double>(pTextures->m_fGlobalMipMapBias));
            m_aMessages[0].SetText(ac);
        }

    // The renderer's debug switches.
    if (bCtrl && !bShift && pWindows) {
        // A reference, so the flips below change the window manager's own word. The switches for W
        // and C also mark the materials, after the flip; the one for textures does not.
        uint32_t& ruiWord = pWindows->m_uiRenderDebugWord;
        if (up(VN_KEY_W)) {
            ruiWord ^= kRenderRebuildSwitch;
            MarkMaterialsForRebuild();
        }
        if (up(VN_KEY_C)) {
            const bool bWasSet = (ruiWord & kRenderBackfaceCullingOff) != 0;
            ruiWord ^= kRenderBackfaceCullingOff;
            MarkMaterialsForRebuild();
            // The bit means culling is off, so if it was set before the flip, culling is now on.
            m_aMessages[0].SetText(bWasSet ? "Backface Culling On" : "Backface Culling Off");
        }
        if (up(VN_KEY_T)) {
            const bool bWasSet = (ruiWord & kRenderTexturesOff) != 0;
            ruiWord ^= kRenderTexturesOff;
            m_aMessages[0].SetText(bWasSet ? "Textures On" : "Textures Off");
        }
    }
    if (up(VN_KEY_G) && bCtrl && pCameras && pDebugCamera)
        if (VnSgCameraNode* pDefault = pCameras->GetDefaultCamera(); pDefault && pDefault != pDebugCamera) {
            VnMatrix44* pLocal = pDefault->GetLocalMatrixForEdit();
            const VnMatrix44* pFrom = pDebugCamera->GetLocalMatrix();
            if (pLocal && pFrom) *pLocal = *pFrom;
            pDefault->UpdateWorldMatrix();
            pDefault->GetWorldMatrixForWrite(1) = pDefault->GetWorldMatrixForWrite(0) =
                pDefault->GetUpdateWorldMatrix();
        }
    if (up(VN_KEY_U) && bCtrl && !bShift && pCameras) {
        pCameras->SetMode(pCameras->GetMode() ^ VN_CAMERA_MODE_NO_BOX_CULLING);
        // The mode bit forbids culling, so the message says On when the bit is clear.
        SetOnOff(m_aMessages[0], "AABB Culling:%s ", (pCameras->GetMode() & VN_CAMERA_MODE_NO_BOX_CULLING) == 0);
    }
    if (up(VN_KEY_V) && bCtrl && bShift && pApp) {
        pApp->SetVsync(pApp->GetVsync() ? 0u : 1u);
        SetOnOff(m_aMessages[0], "Vsync: %s", pApp->GetVsync() != 0);
        // The reset is requested after the new setting is stored, and is left out when there is no
        // window manager.
        if (pWindows) pWindows->RequestReset(1);
    }
    if (up(VN_KEY_V) && bCtrl && !bShift)
        if (VnPVSManager* pPvs = VnPVSManager::GetInstance()) {
            FlipBaseFlag(pPvs, VN_BF_ENABLED);
            SetOnOff(m_aMessages[0], "Pvs Engine: %s", (pPvs->GetBaseFlags() & VN_BF_ENABLED) != 0);
        }

    // Lighting, scenes, focus and parallax.
    VnLightManager* pLights = VnLightManager::GetInstance();
    if (up(VN_KEY_L) && !bShift && pLights) {
        if (bCtrl) {
            const bool bWasOn = (pLights->GetBaseFlags() & VN_BF_ENABLED) != 0;
            FlipBaseFlag(pLights, VN_BF_ENABLED);
            m_aMessages[0].SetText(bWasOn ? "Lighting Off" : "Lighting On");
        } else {
            // The field has the opposite sense of the default light: a nonzero value means the
            // light is disabled.
            pLights->m_uiDefaultLightDisabled = pLights->m_uiDefaultLightDisabled ? 0u : 1u;
            m_aMessages[0].SetText(pLights->m_uiDefaultLightDisabled ? "DefaultLight Disabled"
                                                                     : "DefaultLight Enabled");
        }
    }
    if (up(VN_KEY_R) && bCtrl)
        if (auto* pScenes = VnNodeAs<VnSceneGraphManager>(FindManager("VnSceneGraphManager")))
            pScenes->m_uiScenePassSuspend = pScenes->m_uiScenePassSuspend ? 0u : 1u;
    if (up(VN_KEY_SEMICOLON) && pLights) {
        // Any value other than 1 becomes 1, whereas the neighbouring switches turn any nonzero
        // value to 0.
        pLights->m_uiNonLitAmbient = pLights->m_uiNonLitAmbient == 1 ? 0u : 1u;
        SetOnOff(m_aMessages[0], "Non-lit To Full Ambient %s", pLights->m_uiNonLitAmbient != 0);
    }
    // No modifier is tested, so Ctrl+A and Shift+A switch this too.
    if (up(VN_KEY_A) && pApp) pApp->SetFocusSwitch(pApp->GetFocusSwitch() ? 0u : 1u);
    if (up(VN_KEY_Y))
        if (VnMaterialManagerBase* pMaterials = VnMaterialManagerBase::GetInstance()) {
            pMaterials->m_uiParallaxMaps = pMaterials->m_uiParallaxMaps ? 0u : 1u;
            SetOnOff(m_aMessages[0], "Parallax Maps %s", pMaterials->m_uiParallaxMaps != 0);
        }
}
