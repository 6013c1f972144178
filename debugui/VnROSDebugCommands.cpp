// The overlay's debug keys. Unless held, a command fires when its key goes up.
#include <cstdio>
#include <cstring>

#include "core/memory/VnMemoryManager.h"
#include "core/scene/VnSgTransformNode.h"
#include "core/xml/VnStream.h"
#include "debugui/VnROSManager.h"
#include "debugui/windows/VnROSOverlayWindow.h"
#include "platform/application/VnApplication.h"
#include "platform/application/VnClockManager.h"
#include "platform/files/VnFileManagerBase.h"
#include "platform/input/VnInputDevice.h"
#include "render/core/VnCameraManager.h"
#include "render/core/VnCameraNode.h"
#include "render/core/VnSgWindowNode.h"
#include "render/core/VnWindowManagerBase.h"
#include "render/materials/VnMaterialManager.h"

uint32_t VnROSManager::ms_uiMemoryMark = 0;
uint32_t VnROSManager::ms_uiNavMeshDebugMode = 0;

namespace
{
constexpr uint32_t kBit4 = 0x10u, kBit5 = 0x20u;

VnManagerBase* FindManager(const char* pcName)
{
    VnApplication* pApp = VnGetPlatformApplication();
    return pApp ? pApp->FindManagerByName(pcName) : nullptr;
}

void SetOptionBits(VnManagerBase* p, uint32_t a, uint32_t b)
{
    p->ClearManagerFlagBits(kBit4 | kBit5);
    p->SetManagerFlagBits((a ? kBit5 : 0u) | (b ? kBit4 : 0u));
}

// The part of a node name after its last "|", "\" or "/".
const char* LeafName(const char* pcName)
{
    if (!pcName) return "";
    const char* pcLeaf = pcName;
    for (const char* p = pcName; *p; ++p)
        if (*p == '|' || *p == '\\' || *p == '/') pcLeaf = p + 1;
    return pcLeaf;
}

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

// Writes a memory report into a file through the file manager; nothing when it cannot be opened.
void WriteMemoryFile(const char* pcFile, bool bBrief)
{
    VnApplication* pApp = VnGetPlatformApplication();
    auto* pFiles = dynamic_cast<VnFileManagerBase*>(pApp ? pApp->GetFileManager() : nullptr);
    VnMemoryManager* pMemory = VnMemoryManager::Get();
    if (!pFiles || !pMemory) return;
    VnStream* pStream = pFiles->OpenWrite(pcFile);
    if (!pStream) return;
    if (bBrief)
        pMemory->DumpBlocks(pStream);
    else
        pMemory->WriteReport(pStream, 0x20000u, 0);
    delete pStream;
}
} // namespace

void VnROSManager::ToggleManagerDebugRender(const char* pcManager, uint32_t a, uint32_t b)
{
    VnManagerBase* p = FindManager(pcManager);
    if (!p) return;
    const bool bOn = !(p->GetBaseFlags() & VN_BF_ACTIVE_DEBUG_RENDER);
    if (bOn)
        p->SetBaseFlagBits(VN_BF_ACTIVE_DEBUG_RENDER);
    else
        p->ClearBaseFlagBits(VN_BF_ACTIVE_DEBUG_RENDER);
    SetOptionBits(p, bOn ? a : 0, bOn ? b : 0);
}

void VnROSManager::ToggleManagerDebugRenderA(const char* pcManager, uint32_t a)
{
    ToggleManagerDebugRender(pcManager, 0, a);
}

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
    (void)afMul;
    (void)afAdd; // the editor grid's colours: no grid gadget in this engine yet
    m_uiBackgroundRequest = 0;
    if (VnSgWindowNode* pMain = MainWindow())
        pMain->SetClearColour(static_cast<float>((uiBackground >> 16) & 0xFF) / 255.0f,
                              static_cast<float>((uiBackground >> 8) & 0xFF) / 255.0f,
                              static_cast<float>(uiBackground & 0xFF) / 255.0f,
                              static_cast<float>(uiBackground >> 24) / 255.0f);
}

void VnROSManager::HandleRosDebugCommand()
{
    if (!VnMaterialManagerBase::GetInstance()) return;
    auto* k = dynamic_cast<VnInputKeyboard*>(m_pKeyboard);
    if (!k) return;
    const bool bShift = k->IsDown(225) || k->IsDown(229);
    const bool bCtrl = k->IsDown(224) || k->IsDown(228);
    const bool bAlt = k->IsDown(226) != 0;
    const auto up = [k](uint32_t uiKey) { return k->WasKeyReleased(uiKey) != 0; };
    VnCameraManager* pCameras = VnCameraManager::GetInstance();
    VnClockManager* pClock = VnClockManager::GetInstance();
    char ac[256];

    // Function keys.
    if (up(59)) {
        if (bCtrl)
            ToggleManagerDebugRender("VnInputManager", 1, 1);
        else if (!bShift)
            ToggleManagerDebugRender("VnEntityManager", 1, 1);
    }
    if (up(60)) {
        if (bCtrl) {
            ToggleManagerDebugRenderA("VnTerrainManager", 1);
        } else if (!bShift) {
            ToggleManagerDebugRenderA("VnCameraManager", 1);
        } else if (pCameras) {
            pCameras->SetMode(pCameras->GetMode() ^ 0x8u);
            const bool bOn = (pCameras->GetMode() & 0x8u) != 0;
            if (bOn)
                pCameras->SetBaseFlagBits(VN_BF_ACTIVE_DEBUG_RENDER);
            else
                pCameras->ClearBaseFlagBits(VN_BF_ACTIVE_DEBUG_RENDER);
            SetOptionBits(pCameras, 0, bOn ? 0 : 1);
        }
    }
    if (up(61)) {
        m_uiLightCycle = (m_uiLightCycle + 1) % 4;
        if (m_uiLightCycle == 0) ClearManagerDebugRender("VnLightManager");
        if (m_uiLightCycle == 1) ForceManagerDebugRender("VnLightManager", 1, 1);
    }
    if (up(62)) {
        if (bShift) {
            ToggleManagerDebugRender("VnMayaParticleManager", 1, 1);
        } else {
            ToggleManagerDebugRender("VnParticleManager", 1, 1);
            ToggleManagerDebugRender("VnVParticleManager", 1, 1);
        }
    }
    if (up(63)) {
        if (bShift) {
            ForceManagerDebugRender("VnAnimationManager", 1, 1);
            m_uiAnimatorCycle = (m_uiAnimatorCycle + 1) % 4;
        } else {
            ToggleManagerDebugRender("VnAnimationManager", 1, 1);
        }
    }
    if (up(64)) {
        if (bCtrl && !bAlt)
            ToggleManagerDebugRender("VnPhysicsManager", 1, 1);
        else if (!bCtrl && bAlt)
            ToggleManagerDebugRender("VnAmBXLiteManager", 1, 1);
        else if (!bCtrl && bShift)
            ms_uiNavMeshDebugMode = (ms_uiNavMeshDebugMode + 1) % 8;
        else if (!bCtrl)
            ToggleManagerDebugRender("VnNavMeshManager", 1, 1);
    }
    if (up(65)) {
        if (bShift)
            ToggleManagerDebugRender("VnPortalManager", 0, 1);
        else if (!bCtrl)
            ToggleManagerDebugRender("VnAreaManager", 0, 1);
    }
    if (up(66))
        if (VnManagerBase* pPortals = FindManager("VnPortalManager")) {
            if (!bCtrl && !bShift) pPortals->SetBaseFlags(pPortals->GetBaseFlags() ^ VN_BF_ENABLED);
            const uint32_t uiBit = bCtrl && !bShift ? 1u : (bShift && !bCtrl ? 2u : 0u);
            if (uiBit && (pPortals->GetManagerFlags() & uiBit))
                pPortals->ClearManagerFlagBits(uiBit);
            else if (uiBit)
                pPortals->SetManagerFlagBits(uiBit);
        }
    if (up(67))
        if (VnManagerBase* pAreas = FindManager("VnAreaManager")) {
            if (pAreas->GetManagerFlags() & 1u)
                pAreas->ClearManagerFlagBits(1u);
            else
                pAreas->SetManagerFlagBits(1u);
        }
    if (up(68) && !bShift) ToggleManagerDebugRender("VnAudioManager", 1, 1);
    if (up(27))
        if (VnMemoryManager* pMemory = VnMemoryManager::Get()) {
            if (bCtrl && !bShift) ms_uiMemoryMark = pMemory->GetAllocationSerial();
            if (bShift && !bCtrl) pMemory->Report(0, ms_uiMemoryMark);
            if (bShift && bCtrl)
                if (VnApplication* pApp = VnGetPlatformApplication()) pApp->CheckManagerNodeLists();
        }

    // The second group, while Shift is up.
    if (!bShift && !bCtrl) {
        static constexpr struct
        {
            uint32_t uiKey, uiBackground;
            float afMul[4], afAdd[4];
        } kPresets[6] = {
            {89, 0x00000000u, {0.5f, 0.5f, 0.5f, 1}, {0, 0, 0, 1}},
            {90, 0x00404040u, {0.6f, 0.6f, 0.6f, 1}, {0, 0, 0, 1}},
            {91, 0x007F7F7Fu, {1, 1, 1, 1}, {0, 0, 0, 1}},
            {92, 0x00C0BFC0u, {1, 1, 1, 1}, {0.1f, 0.1f, 0.1f, 1}},
            {93, 0x00FFFFFFu, {1, 1, 1, 1}, {0.2f, 0.2f, 0.2f, 1}},
            {94, 0x0040C4FFu, {1, 1, 1, 1}, {0, 0.3f, 0.5f, 1}},
        };
        for (const auto& preset : kPresets)
            if (up(preset.uiKey)) SetGridColours(preset.uiBackground, preset.afMul, preset.afAdd);
        if (up(95)) m_uiSafeFrameMode = (m_uiSafeFrameMode + 1) % 4;
        if (up(96)) m_uiBackgroundRequest = 1;
    }

    // The third group.
    const VnNodeRef aWindows[5] = {m_StatsWindow, m_TextureWindow, m_OutputWindow, m_HistogramWindow, m_RawStatsWindow};
    for (uint32_t i = 0; i < 5; ++i)
        if (up(30 + i)) ToggleWindow(aWindows[i].Get());
    VnSgCameraNode* pDebugCamera = pCameras ? pCameras->GetDebugCamera() : nullptr;
    if (up(74) && bCtrl && pDebugCamera) {
        m_fCameraMoveSpeed = 1.0f;
        pDebugCamera->SetHorizFov(60.0f);
        pDebugCamera->SetVertFov(60.0f);
        pDebugCamera->SetNearZ(0.1f);
        pDebugCamera->SetFarZ(5000.0f);
        if (VnMatrix44* pLocal = pDebugCamera->GetLocalMatrixForEdit()) *pLocal = VnMatrix44::MakeIdentity();
    }
    VnSgWindowNode* pMain = MainWindow();
    VnSgCameraNode* pMainCamera = pMain ? pMain->GetActiveCamera() : nullptr;
    if (up(7) && bCtrl && !bShift && pDebugCamera && pMainCamera)
        if (VnMatrix44* pLocal = pDebugCamera->GetLocalMatrixForEdit()) {
            *pLocal = pMainCamera->GetUpdateWorldMatrix();
            pDebugCamera->UpdateWorldMatrix();
        }
    if (up(9) && !bCtrl && !bShift) FrameSelection();
    if (up(6) && !bCtrl && !bShift && pCameras) {
        pCameras->SetDebugCameraMode(pCameras->IsDebugCameraMode() ? 0 : 1);
        if (pCameras->IsDebugCameraMode()) {
            m_aMessages[0].SetText("Using Debug Camera");
        } else {
            std::snprintf(ac, sizeof(ac), "Using Camera %s", LeafName(pMainCamera ? pMainCamera->GetName() : nullptr));
            m_aMessages[0].SetText(ac);
        }
    }
    if (up(6) && bShift && !bCtrl && pCameras && pMain) {
        // The camera after the main window's, skipping shadow cameras; else the first.
        VnSgCameraNode* pNext = nullptr;
        bool bAfter = false;
        for (VnNodeBase* p = pCameras->GetFirstSgNode(); p; p = VnManagerBase::NextSg(p)) {
            auto* pCamera = dynamic_cast<VnSgCameraNode*>(p);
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
        if (!pNext)
            for (VnNodeBase* p = pCameras->GetFirstSgNode(); p && !pNext; p = VnManagerBase::NextSg(p))
                pNext = dynamic_cast<VnSgCameraNode*>(p);
        if (pNext) {
            pMain->SetActiveCamera(pNext);
            std::snprintf(ac, sizeof(ac), "Using Camera %s", LeafName(pNext->GetName()));
            m_aMessages[0].SetText(ac);
        }
    }
    if (up(23) && bShift && !bCtrl)
        if (VnSgWindowNode* pOverlay = GetOverlayWindow())
            pOverlay->SetBaseFlags(pOverlay->GetBaseFlags() ^ VN_BF_ENABLED);
    if (up(19) && pClock) {
        if (!pClock->IsPaused()) {
            pClock->RequestPause();
            m_aMessages[2].SetText("Paused");
        } else {
            pClock->RequestResume();
            m_aMessages[2].SetText("Unpaused");
        }
    }
    if (up(50) && pClock) pClock->RequestPause();

    // Time scale.
    if (pClock) {
        float fScale = pClock->GetTimeScale();
        const float fBefore = fScale;
        if (k->IsDown(45)) {
            if (bShift)
                fScale -= 0.01f;
            else if (fScale > 0.0f)
                fScale = fScale - (bCtrl ? 0.0001f : 0.01f) < 0.0f ? 0.0f : fScale - (bCtrl ? 0.0001f : 0.01f);
        }
        if (k->IsDown(46) && !bShift && fScale < 2.0f) fScale = fScale + 0.01f > 2.0f ? 2.0f : fScale + 0.01f;
        if (up(42) && bShift) fScale = -fScale;
        if (fScale != fBefore || (up(42) && bShift)) {
            pClock->SetTimeScale(fScale);
            std::snprintf(ac, sizeof(ac), "TimeScale: %f", static_cast<double>(fScale));
            m_aMessages[3].SetText(ac);
        }
        if (up(42) && !bShift && pClock->GetTimeScale() != 1.0f) {
            pClock->SetTimeScale(1.0f);
            m_aMessages[3].SetText("TimeScale: 1.0");
        }
    }

    // Memory reports into files.
    if (up(98) && bShift && bCtrl) WriteMemoryFile("brief_memory_dump.txt", true);
    if (up(89) && bShift && bCtrl) WriteMemoryFile("memory_report.txt", false);
}
