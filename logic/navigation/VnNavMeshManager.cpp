/*
 * Turns actors' movement events into footstep sounds, switches navigation holes on and off each
 * frame, and picks the debug colours of collision triangles. An event reaches the handler as a
 * message and is passed to the manager, which finds or creates a cached audio instance and plays
 * it at the entity the sender belongs to. The audio side sits behind a replaceable interface whose
 * default uses the audio manager. Holes depend on a frame counter that the manager advances after
 * checking them, so that order matters. A reset restarts the counter and reopens the cells of the
 * meshes held by the definitions.
 */
#include "logic/navigation/VnNavMeshManager.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "audio/VnAudioManager.h"
#include "audio/VnSgAudioNode.h"
#include "core/containers/VnString.h"
#include "core/object/VnApplicationBase.h"
#include "core/object/VnMessage.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnTypeRecord.h"
#include "core/scene/VnSgTransformNode.h"
#include "logic/VnLogicCommon.h"
#include "logic/navigation/VnNavMesh.h"
#include "logic/navigation/VnNavMeshNodes.h"
#include "platform/application/VnApplication.h"

// Indexed by material number. The strings also become the middle part of sound definition names,
// so changing a spelling or the order changes which sounds are found.
const char* const g_apcSurfaceMaterialNames[VN_SURFACE_MATERIAL_COUNT] = {
    "GENERIC",  "CARPET", "STONE", "WOOD",        "WATER",   "GRAVEL", "METAL",  "GRASS",   "SOIL",
    "MUD",      "SAND",   "GLASS", "BROKENGLASS", "PLASTIC", "LEAVES", "AIR",    "ASPHALT", "BRICK",
    "CONCRETE", "FABRIC", "ICE",   "LAVA",        "RUBBER",  "SNOW",   "SPONGE", "RUBBLE"};

// Indexed by VnNavDebugMode, so the order must follow that enum.
const char* const g_apcNavDebugModeNames[8] = {
    "NONE",  "PHYSICS",   "LGC_FLOORWALLSSTAIRS", "LGC_CLIMBJUMPSTEALTH", "LGC_CAMERA",
    "EDGES", "PATH_FIND", "ADV_PATH_FIND"};

namespace
{
const char* const kEventNames[VN_NAV_EVENT_COUNT] = {"INVALID", "FOOTDOWN_WALK",   "FOOTDOWN_RUN",    "LAND",
                                                     "GRUNT",   "LADDER_FOOTDOWN", "SHIMMY_HANDDOWN", "SIDESTEP",
                                                     "JUMP",    "OBSTICLE",        "STUMBLE",         "FALLOVER"};
// The values skip 3, so from LAND on a value is one more than the event's position: LAND is at
// position 3 with value 4. The names and the cache lists are indexed by position.
const uint32_t kEventValues[VN_NAV_EVENT_COUNT] = {0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12};

std::string ReplaceAll(std::string text, const char* pcFrom, const char* pcTo)
{
    const size_t uiFrom = std::strlen(pcFrom), uiTo = std::strlen(pcTo);
    // The search resumes after the inserted text, so a replacement that contains the searched text
    // cannot loop forever.
    for (size_t i = text.find(pcFrom); i != std::string::npos; i = text.find(pcFrom, i + uiTo))
        text.replace(i, uiFrom, pcTo);
    return text;
}

// Gives the shared name for walking and running: COMMON_STONE_FOOTDOWN_WALK and
// COMMON_STONE_FOOTDOWN_RUN both become COMMON_STONE_FOOTDOWN_MOVE.
std::string MoveName(const std::string& name) { return ReplaceAll(ReplaceAll(name, "WALK", "MOVE"), "RUN", "MOVE"); }

// Plays an audio instance at the placement node with the volume factor.
void PlayAudioInstance(VnSgAudioNode* pInstance, VnSgNode* pPlacement, float fVolume)
{
    const uint32_t uiFrame = VnApplicationBase::GetUpdateIndex();
    pInstance->SetExtFlagBits(VN_EF_TRANSFORM_CHANGED);
    // A placement that is not a transform node leaves the instance's matrix as it was.
    if (auto* pTransform = VnNodeAs<VnSgTransformNode>(pPlacement))
        pInstance->GetWorldMatrixForWrite(uiFrame) = pTransform->GetWorldMatrix(uiFrame);
    pInstance->SyncWorldMatrixBuffers();
    // Position and volume are both set before the trigger, so the sound does not start with those
    // of its previous use.
    pInstance->m_fVolumeMul.store(fVolume);
    pInstance->Trigger();
}

// The audio manager's definitions and audio instances. Directors (which pick
// one of their child definitions) are not among the instances yet: a cached
// instance that is not an audio instance takes no footstep.
class DefaultFootstepAudio : public VnFootstepAudio
{
public:
    static VnAudioManager* Audio() { return static_cast<VnAudioManager*>(VnAudioManager::ms_pInstance); }
    bool IsEnabled() override { return Audio() && Audio()->IsEnabled(); }
    VnNodeBase* FindDefinition(const char* pcFullName) override
    {
        VnNodeRef found;
        if (!Audio() || !Audio()->FindDefNodeByName(found, pcFullName)) return nullptr;
        return found.Get(); // the manager's list keeps it
    }
    int Reuse(VnNodeBase* pInstance, VnSgNode* pPlacement, float fVolume) override
    {
        auto* pAudio = VnNodeAs<VnSgAudioNode>(pInstance);
        // Not while an audio pass may still compute it: it would move under the pass.
        if (!pAudio || !pAudio->FreeForReuse()) return 0;
        PlayAudioInstance(pAudio, pPlacement, fVolume);
        return 1;
    }
    VnNodeRef CreateAndPlay(VnNodeBase* pDefinition, VnSgNode* pPlacement, float fVolume) override
    {
        auto* pDef = VnNodeAs<VnDefNode>(pDefinition);
        VnTNodeRef<VnSgNode> instance;
        // The empty reference tells PlayFootstep that there is nothing to cache.
        if (!pDef || !pDef->CreateInstance(instance, 0, nullptr, nullptr, 0) || !instance) return VnNodeRef();
        if (auto* pAudio = VnNodeAs<VnSgAudioNode>(instance.Get())) PlayAudioInstance(pAudio, pPlacement, fVolume);
        return VnNodeRef(instance.Get());
    }
};

// The type is tested by its name, so the entity class need not be included here.
bool IsEntity(const VnNodeBase* pNode) { return pNode && pNode->IsKindOfName("VnSgEntityNode"); }
} // namespace

uint32_t VnNavDebugTriangleColour(const VnCollObject_Mesh& mesh, uint32_t uiTriangle, uint32_t uiMode,
                                  uint32_t uiColour, bool bShaded)
{
    const VnCollisionTriangle& t = mesh.GetTriangle(uiTriangle);
    // These cases return the caller's colour untouched, without the dimming at the end.
    if (!t.surfaceWords || uiMode == VN_NAV_DEBUG_NONE || uiMode > 7) return uiColour;
    const uint32_t flags = t.surfaceWords->m_uiLogicFlags;
    const uint32_t material = VnSurfaceNumber(t.surfaceWords->m_uiMaterial);
    // Null for a plain collision mesh. In a navigation mesh cell i is triangle i, so the triangle
    // index serves for both.
    const auto* pNav = VnNodeAs<VnResNavMesh>(&mesh);
    const int32_t iCell = static_cast<int32_t>(uiTriangle);
    const bool bCell = pNav && pNav->GetCells();
    uint32_t c = 0xFF808080u;
    switch (uiMode) {
    case VN_NAV_DEBUG_PHYSICS:
        c = material == 2    ? 0xFFFFFF00u
            : material == 9  ? 0xFFFF8000u
            : material == 16 ? 0xFF0080FFu
            : material == 18 ? 0xFF8080FFu
            : material == 20 ? 0xFF0000FFu
            : material == 21 ? 0xFFFF0000u
                             : 0xFF808080u;
        break;
    case VN_NAV_DEBUG_LGC_FLOORWALLSSTAIRS:
        // The first matching flag wins: flags 0x180 give green, not blue.
        c = (flags & 0x80) ? 0xFF00FF00u : (flags & 0x100) ? 0xFF0000FFu : (flags & 0x200) ? 0xFFFF0000u : 0xFF808080u;
        break;
    case VN_NAV_DEBUG_LGC_CLIMBJUMPSTEALTH:
        c = (flags & 0xC00)    ? 0xFFFF00FFu
            : (flags & 0x4000) ? 0xFFFF8000u
            : (flags & 0x8000) ? 0xFF8080FFu
                               : 0xFF808080u;
        break;
    case VN_NAV_DEBUG_LGC_CAMERA:
        c = (flags & 0x1000) ? 0xFF800000u : 0xFF808080u;
        break;
    case VN_NAV_DEBUG_EDGES:
        if (bCell) {
            const VnNavCell& cell = pNav->GetCells()[iCell];
            // One empty link is enough for red; green means all three edges have a neighbour. A
            // mesh without cells keeps the grey default.
            const bool bOpenSlot = cell.links[0] == -1 || cell.links[1] == -1 || cell.links[2] == -1;
            c = bOpenSlot ? 0xFFFF0000u : 0xFF00FF00u;
        }
        break;
    // Blue marks a closed cell or one with neither 0x80 nor 0x400 set. Among the rest, red for a
    // nearby impassable cell comes before yellow for 0x400, and green is what remains.
    case VN_NAV_DEBUG_PATH_FIND:
        if (!bCell)
            c = 0xFF808080u;
        else if (!pNav->IsCellClosed(iCell) && (flags & 0x480))
            c = pNav->IsNearImpassable(iCell, VN_NAV_WALKABLE_MASK) ? 0xFFFF0000u
                : (flags & 0x400)                                   ? 0xFFFFFF00u
                                                                    : 0xFF00FF00u;
        else
            c = 0xFF0000FFu;
        break;
    case VN_NAV_DEBUG_ADV_PATH_FIND:
        if (!bCell) {
            c = 0xFF000000u;
        } else {
            // Clearance becomes a grey level that reaches white at 0.4: a clearance of 0.2 gives
            // 127, and 0.4 or more gives 255. The cap keeps the level within one byte.
            const uint32_t g = static_cast<uint32_t>(255.0f * std::min(pNav->GetCellClearance(iCell), 0.4f) / 0.4f);
            c = 0xFF000000u | (g << 16) | (g << 8) | g;
        }
        break;
    }
    if (!bShaded) {
        // Each colour channel drops to a fifth, rounded down, while alpha is kept: 0xFF becomes
        // 0x33 and 0x80 becomes 0x19.
        auto dim = [](uint32_t v) { return static_cast<uint32_t>(static_cast<float>(v) * 0.2f); };
        c = (c & 0xFF000000u) | (dim((c >> 16) & 0xFF) << 16) | (dim((c >> 8) & 0xFF) << 8) | dim(c & 0xFF);
    }
    return c;
}

// --- handler -----------------------------------------------------------------

VnNavCharacterEventHandler::VnNavCharacterEventHandler(VnNavMeshManager* pManager) : m_pManager(pManager)
{
    SetName("NAV_CHARACTER_EVENTS");
    for (uint32_t i = 0; i < VN_NAV_EVENT_COUNT; ++i) AddMessage(kEventNames[i], kEventValues[i]);
}

// The message kind carries the material, the id the event, and the parameter the raw bits of a
// float volume. A sender must pass the bit pattern, 0x3F800000 for 1.0, not a converted integer.
void VnNavCharacterEventHandler::HandleMessage(VnMessage& message)
{
    m_pManager->PlayFootstep(message.GetKind(), message.GetId(), std::bit_cast<float>(message.GetParameter()),
                             message.GetSender());
}

// --- manager -----------------------------------------------------------------

VnNavMeshManager::VnNavMeshManager() : m_handler(this), m_pDefaultAudio(new DefaultFootstepAudio())
{
    // From here on m_pAudio is never null, which PlayFootstep relies on when it calls it
    // unchecked.
    m_pAudio = m_pDefaultAudio.get();
    SetName("VnNavmeshManager");
    AddHandler(&m_handler);
}

VnNavMeshManager::~VnNavMeshManager()
{
    // The handler is a member: it leaves the list before it goes.
    RemoveAllHandlers();
}

// The manager does not own a replacement, so the caller must keep it alive until another one, or
// null, is set.
void VnNavMeshManager::SetFootstepAudio(VnFootstepAudio* pAudio) { m_pAudio = pAudio ? pAudio : m_pDefaultAudio.get(); }

void VnNavMeshManager::DeclareAttributes(VnAttribute* pTable, VnEditorMenu*)
{
    VnLogic::SetIcons(ms_pTypeRecord, "Icons/VnLogicNode.bmp");
    if (ms_pTypeRecord) ms_pTypeRecord->SetCategory("AI");
    // Icon and category are set on each call, but the members below are added only to this type's
    // own table.
    if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) return;
    VnLogic::AddGroup(pTable, "Default Handler Material");
    VnLogic::AddChoices(VnLogic::AddMember(pTable, "CurrentTestMaterial",
                                           VN_ATTR_UINT32 | VN_ATTR_PRESENT_ENUM | VN_ATTR_TRANSIENT,
                                           &m_uiCurrentTestMaterial),
                        g_apcSurfaceMaterialNames, VN_SURFACE_MATERIAL_COUNT);
    // This choice and ShowPvs are bound to static values, not to members of the manager, so the
    // drawing code can read them without an instance.
    VnLogic::AddChoices(VnLogic::AddMember(pTable, "DebugInfo",
                                           VN_ATTR_UINT32 | VN_ATTR_PRESENT_ENUM | VN_ATTR_TRANSIENT,
                                           &VnNavDebugSettings::ms_uiDebugInfo),
                        g_apcNavDebugModeNames, 8);
    VnLogic::AddMember(pTable, "ShowPvs", VN_ATTR_UINT32 | VN_ATTR_PRESENT_BIT | VN_ATTR_TRANSIENT,
                       &VnNavDebugSettings::ms_uiShowPvs);
}

// Reports success even without an application, in which case the manager is not registered for
// updates here.
int VnNavMeshManager::Open()
{
    if (VnApplication* pApp = VnGetPlatformApplication()) pApp->AddUpdateManager(this);
    return 1;
}

void VnNavMeshManager::Update()
{
    // Holes are compared with the counter before it advances. A hole stamped 7 is active while the
    // counter is 7; unless it is stamped again, the next update compares 7 with 8 and switches it
    // off.
    UpdateHoles();
    ++m_uiFrameCounter;
}

void VnNavMeshManager::UpdateHoles()
{
    for (VnNodeBase* pNode = GetFirstSgNode(); pNode; pNode = NextSg(pNode)) {
        auto* pHole = VnNodeAs<VnSgNavMeshHoleNode>(pNode);
        // Holes without a parent are skipped and keep their state.
        if (pHole && pHole->GetParent()) pHole->SetActive(pHole->m_uiLastUpdatedFrame == m_uiFrameCounter ? 1 : 0);
    }
}

int VnNavMeshManager::Reset()
{
    m_uiFrameCounter = 0;
    // Walks the definitions rather than the scene nodes, since the definitions hold the meshes;
    // one without a mesh is skipped.
    for (VnNodeBase* pNode = GetFirstDefNode(); pNode; pNode = NextDef(pNode))
        if (auto* pDefinition = VnNodeAs<VnDefNavMeshNode>(pNode))
            if (VnResNavMesh* pMesh = pDefinition->GetNavMesh()) pMesh->ReopenAllCells();
    return VnManagerBase::Reset();
}

void VnNavMeshManager::Cleanup()
{
    // Drops the cached references to sound instances before the base class cleans up. Pointers
    // from GetFootstepSoundSet are invalid afterwards.
    m_footsteps.clear();
    VnManagerBase::Cleanup();
}

// Finds the set by a linear search and creates it on a miss, so the result is never null. A null
// key counts as the empty string. Sets are held by unique_ptr, so a returned pointer stays valid
// when more are added, until Cleanup.
VnFootstepSoundSet* VnNavMeshManager::GetFootstepSoundSet(const char* pcKey)
{
    const std::string key(pcKey ? pcKey : "");
    for (auto& pSet : m_footsteps)
        if (pSet->key == key) return pSet.get();
    m_footsteps.push_back(std::make_unique<VnFootstepSoundSet>());
    m_footsteps.back()->key = key;
    return m_footsteps.back().get();
}

// Tries the cached instances first and creates a new one only when none takes the step. Every
// failure on the way ends silently without a sound.
void VnNavMeshManager::PlayFootstep(uint32_t uiMaterial, uint32_t uiEvent, float fVolume, VnNodeBase* pSender)
{
    if (!m_pAudio->IsEnabled()) return;
    // Materials from 26 up have no name.
    if (uiMaterial >= VN_SURFACE_MATERIAL_COUNT || uiEvent >= m_handler.GetMessageCount()) return;
    const char* pcMaterial = g_apcSurfaceMaterialNames[uiMaterial];
    const char* pcEvent = kEventNames[uiEvent];

    const char* pcName = pSender ? pSender->GetNameOrNoName() : "NoName";
    const char* pcUnderscore = std::strrchr(pcName, '_');
    // The key is the sender's name from its last underscore on, underscore included: Guard_A_01
    // gives _01. Senders with the same ending share a set, and a name without an underscore is its
    // own key.
    VnFootstepSoundSet* pSet = GetFootstepSoundSet(pcUnderscore ? pcUnderscore : pcName);
    std::vector<VnNodeRef>& list = pSet->lists[uiEvent][uiMaterial];

    // Climbs from the sender, itself included, to the nearest entity, where the sound is placed. A
    // sender that is no scene node or has no entity above it plays nothing.
    auto* pPlacement = VnNodeAs<VnSgNode>(pSender);
    while (pPlacement && !IsEntity(pPlacement)) pPlacement = pPlacement->GetParent();
    if (!pPlacement) return;

    // Instances that are still busy are passed over, so the list grows only when steps overlap or
    // none can be reused.
    for (VnNodeRef& cached : list)
        if (m_pAudio->Reuse(cached.Get(), pPlacement, fVolume)) return;

    const char* pcLeaf = VnGetNameLeaf(pcName);
    const char* pcCharacter = "COMMON";
    // The match is case-sensitive and the first hit wins; other names use the COMMON sounds.
    if (std::strstr(pcLeaf, "Orlen"))
        pcCharacter = "ORL";
    else if (std::strstr(pcLeaf, "Kiri"))
        pcCharacter = "KIRI";
    else if (std::strstr(pcLeaf, "Metraman") || std::strstr(pcLeaf, "Metraslave"))
        pcCharacter = "METRASLAVE";
    const std::string own = std::string(pcCharacter) + "_" + pcMaterial + "_" + pcEvent;
    const std::string common = std::string("COMMON_") + pcMaterial + "_" + pcEvent;
    VnNodeBase* pDefinition = nullptr;
    // Goes from the most specific name to the most general. For Kiri walking on stone:
    // KIRI_STONE_FOOTDOWN_WALK, KIRI_STONE_FOOTDOWN_MOVE, COMMON_STONE_FOOTDOWN_WALK, then
    // COMMON_STONE_FOOTDOWN_MOVE.
    for (const std::string& candidate : {own, MoveName(own), common, MoveName(common)})
        if ((pDefinition = m_pAudio->FindDefinition(candidate.c_str()))) break;
    if (!pDefinition) return;

    VnNodeRef instance = m_pAudio->CreateAndPlay(pDefinition, pPlacement, fVolume);
    // Kept under this event and material, so a later step can reuse it without a name lookup.
    if (instance) list.push_back(instance);
}

// Sets only the icon and category; no members are added, so both parameters go unused.
void VnAIManager::DeclareAttributes(VnAttribute*, VnEditorMenu*)
{
    VnLogic::SetIcons(ms_pTypeRecord, "Icons/VnAi.bmp");
    if (ms_pTypeRecord) ms_pTypeRecord->SetCategory("AI");
}
