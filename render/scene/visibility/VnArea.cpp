/*
 * Splits a scene into areas joined by portals, and settles for each window whether an area is
 * drawn outright or left to the portal walk. A stored header is decoded and checked, CreateDefNode
 * turns it into a definition that owns the portals, and instances made from that register with the
 * portal manager. Base flags carry the state between passes: rendering sets the linked and visible
 * bits, and updating skips a linked area that lacks the rendered bit. An update saves the scene,
 * scope and mask in the area before it queues a job, because the job reads them back later,
 * perhaps on another thread.
 */
#include "render/scene/visibility/VnArea.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "core/log/VnLog.h"
#include "core/object/VnApplicationBase.h"
#include "core/object/VnAttribute.h"
#include "core/object/VnAttributeTrack.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnStoredImage.h"
#include "core/object/VnTypeRecord.h"
#include "core/scene/VnSceneGraphManager.h"
#include "core/scene/VnStoredFog.h"
#include "core/seams/VnFrameServices.h"
#include "core/seams/VnSeams.h"
#include "platform/threads/VnThreadManager.h"
#include "render/core/VnCameraManager.h"
#include "render/core/VnCameraNode.h"
#include "render/core/VnSgWindowNode.h"
#include "render/core/VnWindowManagerBase.h"
#include "render/scene/mesh/VnResEntity.h"

VnManagerBase* VnAreaManager::ms_pInstance = nullptr;

namespace
{
constexpr const char* kAreaIcon = "Icons/VnAreaNode.bmp";
// Base flags every area instance starts with: rendered, portal-culled, "is an area".
constexpr uint32_t kAreaIsArea = 1u << 27;
// Extended flags of an area instance.
constexpr uint32_t kAreaExtFlags = (1u << 8) | VN_EF_RENDERS_SUBTREE;
// A window that draws every area (shadow maps).
constexpr uint32_t kAreaAllVisibleWindow = 1u << 14;
// A corner further than this from the portal's plane (relative to its size) is not flat.
constexpr float kAreaFlatness = 0.001f;

// Accepts a null record, so callers need not test for one.
void SetAreaIcons(VnTypeRecord* pRecord)
{
    if (!pRecord) return;
    pRecord->SetIcon(kAreaIcon);
    pRecord->SetIcon2(kAreaIcon);
}

// The w component is not looked at; AddPortal replaces it with 0.
bool AreaFinite(const VnVector4& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
} // namespace

// ---------------------------------------------------------------------------
// Manager

VnAreaManager::VnAreaManager() { SetPriority(VN_AREA_MANAGER_PRIORITY); }

VnAreaManager::~VnAreaManager() = default;

VnAreaManager* VnAreaManager::GetInstance() { return VnNodeAs<VnAreaManager>(ms_pInstance); }

void VnAreaManager::DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu)
{
    VnManagerBase::DeclareAttributes(pTable, pMenu);
    if (ms_pTypeRecord) {
        SetAreaIcons(ms_pTypeRecord);
        ms_pTypeRecord->SetCategory("Gfx");
    }
}

// Copies the pointers under the list lock and lets go of it on return, so callers can call into
// the areas without holding it. The pointers carry no reference: a caller that tears areas down
// has to take its own, as Close does.
std::vector<VnSgAreaNode*> VnAreaManager::GetAreas()
{
    std::vector<VnSgAreaNode*> areas;
    VnSpinLockGuard lock(GetListLock());
    for (VnNodeBase* p = GetFirstSgNode(); p; p = NextSg(p))
        if (auto* pArea = VnNodeAs<VnSgAreaNode>(p); pArea && pArea->IsLive()) areas.push_back(pArea);
    return areas;
}

int VnAreaManager::Close()
{
    VnPortalManager* pPortals = VnPortalManager::GetInstance();
    for (VnSgAreaNode* pArea : GetAreas()) {
        // Holds the area while its portals are dropped, in case they held the last other reference
        // to it.
        VnTNodeRef<VnSgAreaNode> area(pArea);
        if (pPortals) pPortals->DropAreaPortals(area.Get());
    }
    return VnManagerBase::Close();
}

// Where areas overlap, the first in list order wins. The result is cleared first, so a point
// outside all of them gives null.
void VnAreaManager::FindAreaAt(VnNodeRef& out, const VnVector4& point)
{
    out = nullptr;
    for (VnSgAreaNode* pArea : GetAreas()) {
        if (pArea->ContainsPoint(point)) {
            out = pArea;
            return;
        }
    }
}

void VnAreaManager::FindActiveAreaAt(VnNodeRef& out, const VnVector4& point)
{
    out = nullptr;
    for (VnSgAreaNode* pArea : GetAreas()) {
        // Areas that are out of the tree or disabled are passed over, even when they contain the
        // point.
        if (!pArea->GetParent() || !pArea->HasBaseFlags(VN_BF_ENABLED)) continue;
        if (pArea->ContainsPoint(point)) {
            out = pArea;
            return;
        }
    }
}

// ---------------------------------------------------------------------------
// Definition

VnDefAreaNode::VnDefAreaNode() { m_uiRenderDefFlags |= 1u; }

VnDefAreaNode::~VnDefAreaNode() { m_Portals.clear(); }

void VnDefAreaNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu)
{
    // The fog attributes are the render definition's; areas add only their icon.
    VnDefEntityNode::DeclareAttributes(pTable, pMenu);
    if (VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) SetAreaIcons(ms_pTypeRecord);
}

void VnDefAreaNode::Cleanup()
{
    // Destroys the portals, so pointers that AddPortal returned are dead after this.
    m_Portals.clear();
    VnDefEntityNode::Cleanup();
}

// Returns null and leaves the list unchanged when a portal is refused. On success the definition
// owns the portal, and the pointer stays good while more are added, because the list holds
// pointers and not the portals themselves.
VnPortal* VnDefAreaNode::AddPortal(const VnVector4 aCorners[4], const char* pcName)
{
    const char* pcArea = GetName() ? GetName() : "NoName";
    if (m_Portals.size() >= VN_AREA_MAX_PORTALS) {
        VnLog("Area \"%s\": more than %u portals; portal skipped.", pcArea, VN_AREA_MAX_PORTALS);
        return nullptr;
    }
    auto portal = std::make_unique<VnPortal>();
    for (int i = 0; i < 4; ++i) {
        if (!AreaFinite(aCorners[i])) {
            VnLog("Area \"%s\": portal %u has a corner that is not a finite number; portal skipped.", pcArea,
                  static_cast<uint32_t>(m_Portals.size()));
            return nullptr;
        }
        portal->m_Corners[i] = VnVector4(aCorners[i].x, aCorners[i].y, aCorners[i].z, 0.0f);
    }
    // Has to come before the checks below, which read the plane it derives from the corners. The
    // limit of 0.5 lies between 1, the squared length of a unit normal, and 0, that of a missing
    // one.
    portal->Setup();
    // A polygon without area has no plane to look through; one that is not
    // flat would let the walk clip against a plane it does not lie in.
    if (portal->m_Plane.LengthSq3() < 0.5f) {
        VnLog("Area \"%s\": portal %u is degenerate (its corners span no plane); portal skipped.", pcArea,
              static_cast<uint32_t>(m_Portals.size()));
        return nullptr;
    }
    float fSize = 0.0f;
    // Finds the longest edge; the modulo closes the loop from corner 3 back to corner 0.
    for (int i = 0; i < 4; ++i) fSize = std::fmax(fSize, std::sqrt((aCorners[(i + 1) % 4] - aCorners[i]).LengthSq3()));
    // Testing the last corner is enough, as the other three define the plane.
    const float fOff = std::fabs(VnPlane::Distance(portal->m_Plane, portal->m_Corners[3]));
    // The tolerance grows with the portal but has a floor: a longest edge of 4 allows 0.004, while
    // one of 0.5 still allows 0.001.
    if (fOff > kAreaFlatness * std::fmax(1.0f, fSize)) {
        VnLog("Area \"%s\": portal %u is not flat (its last corner lies %g from the plane); portal skipped.", pcArea,
              static_cast<uint32_t>(m_Portals.size()), static_cast<double>(fOff));
        return nullptr;
    }
    if (pcName && *pcName) portal->m_Name = pcName;
    // Stored only after all the checks, so the list size printed in the messages above is the
    // index the refused portal would have had.
    m_Portals.push_back(std::move(portal));
    return m_Portals.back().get();
}

int VnDefAreaNode::CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName, VnSgNode* pParent,
                                  int iCreateChildren)
{
    VnTNodeRef<VnSgAreaNode> instance(new VnSgAreaNode());
    StartInstance(*instance, uiKey, pcName, pParent, iCreateChildren, true);
    instance->m_Colours.CopyForInstance(m_Colours);
    AddInstanceBounds(*instance);

    // Writes the bit in both directions, so a default left in the instance's word cannot outlive a
    // definition that says otherwise.
    auto set = [](uint32_t& ruiWord, uint32_t uiBit, bool bOn) {
        ruiWord = bOn ? (ruiWord | uiBit) : (ruiWord & ~uiBit);
    };
    // Five of the six bits follow the definition directly. The cube-environment bit is inverted:
    // the definition stores a "no", so a clear bit there sets the instance's.
    uint32_t& ruiFlags = instance->m_uiRenderFlags;
    set(ruiFlags, VN_RF_RESET_LIGHT_STACK, (m_uiRenderDefFlags & VN_RDF_RESET_LIGHT_STACK) != 0);
    set(ruiFlags, VN_RF_REFLECTOR, (m_uiRenderDefFlags & VN_RDF_REFLECTOR) != 0);
    set(ruiFlags, VN_RF_RENDER_TARGET, (m_uiRenderDefFlags & VN_RDF_RENDER_TARGET) != 0);
    set(ruiFlags, VN_RF_CUBE_ENV, (m_uiRenderDefFlags & VN_RDF_NO_CUBE_ENV) == 0);
    set(ruiFlags, VN_RF_NORMAL_WINDOWS, (m_uiRenderDefFlags & VN_RDF_NORMAL_WINDOWS) != 0);
    set(ruiFlags, VN_RF_SHADOW_MAP, (m_uiRenderDefFlags & VN_RDF_SHADOW_MAP_CAST) != 0);
    // RunJob tests this bit to decide whether the area becomes the update scope of its children.
    instance->SetExtFlagBits(VN_EF_CONTEXT_NODE);
    out = instance.Get();
    return 1;
}

// ---------------------------------------------------------------------------
// Instance

VnSgAreaNode::VnSgAreaNode()
{
    // Reserves room for the largest number of views, so the list does not reallocate while it
    // stays within that limit.
    m_Frusta.reserve(VN_PORTAL_MAX_VIEWS);
    // Linked alone would count as culled in UpdateTree; starting with the rendered bit as well
    // lets a new area be updated before it has been drawn.
    SetBaseFlagBits(VN_AREA_RENDERED | VN_AREA_LINKED_PORTALS | kAreaIsArea);
    SetExtFlagBits(kAreaExtFlags);
}

VnSgAreaNode::~VnSgAreaNode() = default;

void VnSgAreaNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu)
{
    VnSgEntityNode::DeclareAttributes(pTable, pMenu);
    if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) return;
    SetAreaIcons(ms_pTypeRecord);
    pTable->AddChild(VnAttributeDesc("SkyBox", VnAttributeType(VN_ATTR_UINT32), &m_uiSkyBox));
}

VnDefAreaNode* VnSgAreaNode::GetAreaDefinition() const { return VnNodeAs<VnDefAreaNode>(GetDefinition()); }

int VnSgAreaNode::Unlink(int iRecursive, int iFlag)
{
    // Keeps the area alive to the end of the call while cameras and portals let go of it. Both are
    // told before the base class takes the node out of the tree.
    VnTNodeRef<VnSgAreaNode> self(this);
    if (VnCameraManager* pCameras = VnCameraManager::GetInstance()) pCameras->ReleaseCameras(this);
    if (VnPortalManager* pPortals = VnPortalManager::GetInstance()) pPortals->DropAreaPortals(this);
    return VnSgEntityNode::Unlink(iRecursive, iFlag);
}

int VnSgAreaNode::OnInit()
{
    // Calls the VnSgNode version directly and ignores its result; this method reports success even
    // when there is no portal manager to register with.
    VnSgNode::OnInit();
    if (VnPortalManager* pPortals = VnPortalManager::GetInstance()) pPortals->RegisterArea(this);
    return 1;
}

void VnSgAreaNode::UpdateTree(uint32_t uiMask)
{
    if (GetExtFlags() & VN_EF_ASYNC_OUT_OF_SERVICE) return;
    const uint32_t uiBase = GetBaseFlags();
    // All bits of the mask must be present: with mask 3, flags 7 pass and flags 5 do not. Flags of
    // 0 fail even for an empty mask.
    if (uiBase != 0 && (uiBase & uiMask) == uiMask) {
        // Done before the culling test, so a culled area does not keep the lists of an earlier
        // frame.
        ClearFrameLists();
        m_uiUpdateMask = uiMask;
        VnSceneGraphManager* pGraph = VnSceneGraphManager::GetInstance();
        // The current scene and scope are taken now, while the queueing walk has them set; by the
        // time the job runs they may have changed.
        m_pJobScene = pGraph ? pGraph->GetCurrentScene() : nullptr;
        m_pJobScope = VnGetUpdateContextNode();
        // A portal-culled area that no walk drew is not updated.
        const bool bCulled = (uiBase & VN_AREA_LINKED_PORTALS) && !(uiBase & VN_AREA_RENDERED);
        if (!bCulled) {
            if (VnThreadManager* pThreads = VnThreadManager::GetInstance())
                pThreads->QueueComputeJob(this, 0);
            else
                RunJob(nullptr);
        }
    }
    // Only the first sibling walks the row. With siblings A, B and C, A updates itself and then
    // calls B and C, which return here; without this test C would be updated by B as well.
    if (GetPrevSibling()) return;
    for (VnTNodeRef<VnSgNode> next(GetNextSibling()); next; next = next->GetNextSibling()) next->UpdateTree(uiMask);
}

void VnSgAreaNode::RunJob(void*)
{
    // Holds the area until the job ends, whatever its children do during their update.
    VnTNodeRef<VnSgAreaNode> self(this);
    // The scopes are the running thread's: those of the queueing walk, with
    // this area as the current area (and local scope when it is one).
    VnSceneGraphManager* pGraph = VnSceneGraphManager::GetInstance();
    // Saved for restoring below: without a thread manager the job runs inside the queueing walk,
    // which goes on afterwards and needs its own scene, area and scope back.
    VnSgSceneNode* pPreviousScene = pGraph ? pGraph->GetCurrentScene() : nullptr;
    VnSgNode* pPreviousArea = pGraph ? pGraph->GetCurrentArea() : nullptr;
    if (pGraph) {
        pGraph->SetCurrentScene(m_pJobScene);
        pGraph->SetCurrentArea(this);
    }
    const bool bScope = (GetExtFlags() & VN_EF_CONTEXT_NODE) != 0;
    VnSgNode* pPreviousScope = VnSetUpdateContextNode(bScope ? this : m_pJobScope);
    // Calling the first child is enough, as it passes the update on to its siblings.
    if (VnTNodeRef<VnSgNode> child(GetFirstChild()); child) child->UpdateTree(m_uiUpdateMask);
    VnSetUpdateContextNode(pPreviousScope);
    if (pGraph) {
        pGraph->SetCurrentArea(pPreviousArea);
        pGraph->SetCurrentScene(pPreviousScene);
    }

    // A parent that moved in this update or the previous one marks the area as changed too, so the
    // test after this one queues its transform.
    VnSgNode* pParent = GetParent();
    if (pParent && (pParent->GetExtFlags() & (VN_EF_TRANSFORM_CHANGED | VN_EF_TRANSFORM_CHANGED_PREV)) &&
        !(GetExtFlags() & VN_EF_TRANSFORM_CHANGED))
        SetExtFlagBits(VN_EF_TRANSFORM_CHANGED);
    if (GetExtFlags() & (VN_EF_TRANSFORM_CHANGED | VN_EF_TRANSFORM_CHANGED_PREV))
        VnSeams::Frame().AppendTransformUpdate(this);
    // The flag holds back only the area's own Update; its children and its transform have been
    // dealt with by now.
    if (!(GetExtFlags() & VN_EF_DISABLE_UPDATE)) Update();
    // Comes last, so a pending reset is finished after the update of the area and its children,
    // and the cleared bit keeps it from repeating.
    if (GetBaseFlags() & VN_BF_RESET_PENDING) {
        PostReset();
        ClearBaseFlagBits(VN_BF_RESET_PENDING);
    }
}

void VnSgAreaNode::RenderSubtree(uint32_t uiMask)
{
    if (GetExtFlags() & VN_EF_ASYNC_OUT_OF_SERVICE) return;
    VnTNodeRef<VnSgAreaNode> self(this);
    VnSceneGraphManager* pGraph = VnSceneGraphManager::GetInstance();
    VnSgNode* pPreviousArea = pGraph ? pGraph->GetCurrentArea() : nullptr;
    if (pGraph) pGraph->SetCurrentArea(this);

    VnCameraManager* pCameras = VnCameraManager::GetInstance();
    // A sky box area is moved to the eye before it is drawn, so the viewer cannot get closer to
    // it. Only the position is replaced; its rotation stays.
    if (m_uiSkyBox && pCameras) {
        if (VnSgCameraNode* pCamera = pCameras->GetActiveCamera()) {
            const VnVector4& vEye = pCamera->GetWorldMatrix(VnApplicationBase::GetUpdateIndex()).vTran;
            if (VnMatrix44* pLocal = GetLocalMatrixForEdit()) pLocal->vTran = VnVector4(vEye.x, vEye.y, vEye.z, 1.0f);
            // Needed after the direct write to the local matrix, or nodes below would keep world
            // matrices from the old position.
            MarkTransformTreeChanged(this, nullptr);
        }
    }

    VnWindowManagerBase* pWindows = VnWindowManagerBase::GetInstance();
    VnSgWindowNode* pWindow = pWindows ? pWindows->GetCurrentWindow() : nullptr;
    VnPortalManager* pPortals = VnPortalManager::GetInstance();
    // Such a window skips the portal walk and leaves the linked bit untouched.
    if (pWindow && (pWindow->GetFlags() & kAreaAllVisibleWindow)) {
        SetBaseFlagBits(VN_AREA_VISIBLE);
    } else {
        // The walk goes by the linked bit as the last draw left it, or as the constructor set it;
        // the bit is worked out again from the portal count just after.
        if (HasBaseFlags(VN_AREA_LINKED_PORTALS) && pPortals) pPortals->RenderVisibleAreas(uiMask);
        VnDefAreaNode* pDefinition = GetAreaDefinition();
        if (pDefinition && pDefinition->GetPortalCount() > 0)
            SetBaseFlagBits(VN_AREA_LINKED_PORTALS);
        else
            ClearBaseFlagBits(VN_AREA_LINKED_PORTALS);
        // An area with portals loses the visible bit here, and one without portals gets it, since
        // no walk could reach it.
        if (HasBaseFlags(VN_AREA_LINKED_PORTALS))
            ClearBaseFlagBits(VN_AREA_VISIBLE);
        else
            SetBaseFlagBits(VN_AREA_VISIBLE);
        // With the portal manager absent or disabled nothing would find areas through portals, so
        // even an area that has them is made visible.
        if (!pPortals || !pPortals->HasBaseFlags(VN_BF_ENABLED)) SetBaseFlagBits(VN_AREA_VISIBLE);
    }

    RenderScoped(uiMask, true);
    // Restored before the siblings are drawn, as they do not lie inside this area.
    if (pGraph) pGraph->SetCurrentArea(pPreviousArea);

    if (GetPrevSibling()) return;
    for (VnTNodeRef<VnSgNode> next(GetNextSibling()); next; next = next->GetNextSibling()) next->RenderTree(uiMask);
}

// Draws this area alone: unlike RenderSubtree it does not move a sky box, change the visibility
// bits or go on to siblings. The current area is set for the draw and put back afterwards.
void VnSgAreaNode::RenderThroughPortal(uint32_t uiMask)
{
    VnTNodeRef<VnSgAreaNode> self(this);
    VnSceneGraphManager* pGraph = VnSceneGraphManager::GetInstance();
    VnSgNode* pPreviousArea = pGraph ? pGraph->GetCurrentArea() : nullptr;
    if (pGraph) pGraph->SetCurrentArea(this);
    RenderScoped(uiMask, false);
    if (pGraph) pGraph->SetCurrentArea(pPreviousArea);
}

// ---------------------------------------------------------------------------
// Header

VnDefAreaHeader::VnDefAreaHeader() = default;

int VnDefAreaHeader::CreateDefNode()
{
    VnTNodeRef<VnDefAreaNode> definition(new VnDefAreaNode());
    // Runs before the loop, which reads the definition's attribute tracks and, through AddPortal,
    // its name for messages.
    StartDefinition(*definition, VnAreaManager::GetInstance());

    for (size_t i = 0; i < m_PortalCorners.size(); ++i) {
        // The link name is the track "Portal i" (its first string).
        char acTrack[32];
        // The number is the stored index from 0, so the third set of corners looks for "Portal 2".
        // Without such a track the name stays null and the portal is added unnamed.
        std::snprintf(acTrack, sizeof(acTrack), "Portal %u", static_cast<uint32_t>(i));
        const char* pcName = nullptr;
        for (VnAttributeTrack* pTrack = definition->GetAttributeTracks(); pTrack; pTrack = pTrack->GetNext()) {
            if (pTrack->GetName() && std::string(pTrack->GetName()) == acTrack) {
                pcName = pTrack->GetText().GetCStr();
                break;
            }
        }
        // A refused portal does not stop the loading, and later ones still get their own names,
        // because the name goes by stored index and not by place in the list.
        definition->AddPortal(m_PortalCorners[i].m_a, pcName);
    }

    // Areas stand at the origin: no transform is inherited from the parent and the matrix is the
    // identity, whatever the header held.
    definition->m_uiVnDefTransformFlags &= ~VN_DTF_INHERIT;
    definition->m_LocalToWorld = VnMatrix44::MakeIdentity();
    definition->m_iAnimatorControlChannelIndex = -1;
    // Bit 0 is forced on, as the constructor does, because this assignment would otherwise
    // overwrite it with the header's value.
    definition->m_uiRenderDefFlags = m_uiRenderDefFlags | 1u;
    definition->m_Fog = m_Fog;
    definition->m_Scatter = m_Scatter;
    definition->m_Scatter.RaylieghScatter.w = 0.0f;
    definition->m_Scatter.MieScatter.w = 0.0f;
    return definition->OnLoaded();
}

// ---------------------------------------------------------------------------
// Stored header

namespace
{
// Our layout (352 bytes): the entity header's fields at its offsets (fog at
// 140, scattering at 172, render flags at 308; the level of detail, matrix,
// transform flags and channel are not read: areas stand at the origin), then
// the portal count at 336 and a slot at 344 reaching the portal corners, 64
// bytes a portal (four points of x, y, z and a spare float).
int DecodeAreaHeader(VnObjectBase* pObject, const VnStoredImage& image)
{
    // Returns 0 to refuse and 1 to accept. The size and the portal table are checked before the
    // header's fields are written, so a refusal leaves them as they were.
    auto* pHeader = VnObjectAs<VnDefAreaHeader>(pObject);
    if (!pHeader) return 0;
    const char* pcName = pHeader->m_name.IsEmpty() ? "NoName" : pHeader->m_name.GetCStr();
    if (!image.CheckSize(VN_DEF_AREA_HEADER_IMAGE_SIZE, "Area header", pcName)) return 0;
    const uint32_t uiCount = image.U32(336);
    uint32_t uiAt = 0;
    // The count is limited first, then the slot is read, then the whole table must fit: 3 portals
    // need 192 bytes from uiAt. The product is taken in 64 bits so that it cannot wrap. With no
    // portals an empty slot is accepted.
    if (uiCount > VN_AREA_MAX_PORTALS || !image.Slot(344, uiAt, VN_DEF_AREA_HEADER_IMAGE_SIZE) ||
        (uiCount > 0 && (uiAt == 0 || !image.Has(uiAt, uint64_t{uiCount} * 64)))) {
        VnLog("Area header \"%s\": %u portals whose corners do not lie inside the header (at most %u); refused.",
              pcName, uiCount, VN_AREA_MAX_PORTALS);
        return 0;
    }
    pHeader->m_Fog = VnReadStoredFog(image, 140);
    pHeader->m_Scatter = VnReadStoredScatter(image, 172);
    pHeader->m_uiRenderDefFlags = image.U32(308);
    // The count has passed its limit by now, so a damaged header cannot ask for a huge allocation.
    pHeader->m_PortalCorners.resize(uiCount);
    for (uint32_t i = 0; i < uiCount; ++i)
        for (uint32_t c = 0; c < 4; ++c) {
            // For portal 1, corner 2 this is uiAt + 64 + 32. Three floats are read from there; the
            // spare one at + 12 is ignored and w becomes 0.
            const uint32_t uiPoint = uiAt + 64 * i + 16 * c;
            pHeader->m_PortalCorners[i].m_a[c] =
                VnVector4(image.F32(uiPoint), image.F32(uiPoint + 4), image.F32(uiPoint + 8), 0.0f);
        }
    return 1;
}
} // namespace

// Has to be called before the first stored area header is read.
void VnRegisterAreaHeaderDecoder() { VnRegisterImageDecoder(VN_CLASSID("VMAH"), &DecodeAreaHeader); }
