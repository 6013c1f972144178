/*
 * Turns loaded mesh definitions into static physics bodies and keeps hole spheres in step with the
 * cells they shut. A chunk header decodes its flag word and hands it to a new definition, which
 * makes the instance and has the mesh's cells rebuilt once its file is linked. A hole works from
 * three flags, active, moved and applied: triggers switch the first, position checks raise the
 * second, and Apply and Remove flip the third. Rebuild gathers the covered cells anew, and must
 * reopen the old ones through the stored list before it drops that list.
 */
#include "logic/navigation/VnNavMeshNodes.h"

#include <cmath>
#include <cstring>

#include "core/containers/VnString.h"
#include "core/log/VnLog.h"
#include "core/maths/VnMathUtil.h"
#include "core/object/VnApplicationBase.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnStoredImage.h"
#include "core/object/VnTypeRecord.h"
#include "core/seams/VnDebugLineDrawer.h"
#include "core/seams/VnSeams.h"
#include "logic/VnLogicCommon.h"
#include "logic/navigation/VnNavMeshManager.h"
#include "physics/VnCollisionObject.h"
#include "physics/VnPhysicsManager.h"
#include "physics/VnSgBodyInstanceNode.h"

namespace
{
// The static body of a navigation mesh: never pairs with another such body.
class VnNavMeshBody : public VnSgRigidBodyNode
{
public:
    VnNavMeshBody() : VnSgRigidBodyNode(NavigationBody{}) {}
    void ClearStateBit0() { m_uiState &= ~VN_COLL_STATE_BIT0; }
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
} // namespace

std::string VnStripInstanceSuffix(const char* pcName)
{
    std::string name(pcName ? pcName : "");
    // The cut comes before the scan, so a longer name is matched on its first 511 characters only
    // and comes back shortened even when no suffix is found.
    if (name.size() > 511) name.resize(511);
    // From the end: digits, ':', digits, ':', digits, '_'.
    size_t i = name.size();
    for (int group = 0; group < 3; ++group) {
        while (i > 0 && IsDigit(name[i - 1])) --i;
        // Only the first two groups from the end need a ':' before them. "Floor_3" fails here: the
        // scan takes the 3, meets '_' instead of ':' and returns the name whole.
        if (group < 2) {
            if (i == 0 || name[i - 1] != ':') return name;
            --i;
        }
    }
    if (i == 0 || name[i - 1] != '_') return name;
    return name.substr(0, i - 1);
}

// --- definition and header -------------------------------------------------

int VnDefNavMeshNode::CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char*, VnSgNode* pParent,
                                     int iCreateChildren)
{
    out = nullptr;
    if (VnStrContainsNoCase(GetNameOrNoName(), "VN_PVS")) return 0;
    // The language decides: the navigation mesh derives from this class but is registered beside it.
    auto* pMesh = dynamic_cast<VnCollObject_Mesh*>(GetResource());
    // The cast also accepts classes derived from the collision mesh, so the kind is tested as
    // well. Each early return leaves out null.
    if (!pMesh || pMesh->GetResourceKind() != VN_RESOURCE_KIND_COLLISION_MESH || !pMesh->GetTriangleCount()) return 0;

    auto* pBody = new VnNavMeshBody();
    auto* pShape = new VnCollMeshShape(pMesh);
    pShape->SetMaterial(1.0f, 1.0f, 0.7f);
    pBody->name = GetNameOrNoName();
    pBody->SetShape(pShape);

    const std::string instanceName = VnStripInstanceSuffix(GetNameOrNoName());
    VnPhysicsManager* pPhysics = VnPhysicsManager::GetInstance();
    VnTNodeRef<VnSgBodyInstanceNode> instance(
        pPhysics ? pPhysics->FindBodyInstanceNode(VnString(instanceName.c_str()), false) : nullptr);
    // Only the first definition of a stripped name makes the node, so its key, parent and child
    // setting are the ones used. Later definitions just add their body to it. Without a physics
    // manager no lookup is made and the body enters no world.
    if (!instance) {
        instance = new VnSgBodyInstanceNode();
        InitInstance(instance.Get(), uiKey, instanceName.c_str(), pParent, iCreateChildren, 1);
        instance->SetExtFlagBits(VN_EF_TRANSFORM_NOTIFY);
    }
    instance->AddBody(pBody);
    pBody->SetStatic(true);
    pBody->SetActivationState(VN_ACTIVATION_DISABLED);
    pBody->ClearStateBit0();
    if (pPhysics) pPhysics->AddStaticBody(pBody);
    out = instance.Get();
    return 1;
}

void VnDefNavMeshNode::OnFileLinked(const std::vector<VnNodeRef>& rDefinitions, const char* pcFileName)
{
    // The base call has to come first, because the rebuild below reads the surfaces it resolves.
    VnDefCollisionNode::OnFileLinked(rDefinitions, pcFileName);
    VnResNavMesh* pMesh = GetNavMesh();
    if (pMesh && !VnStrContainsNoCase(pMesh->GetNameOrNoName(), "VN_PVS")) pMesh->RebuildCells();
}

int VnDefNavMeshHeader::DecodeImage(const VnStoredImage& image)
{
    // A wrongly sized image is refused before the read at offset 104, leaving the flags at their
    // default.
    if (!image.CheckSize(VN_DEF_NAV_MESH_HEADER_SIZE, "Navigation mesh header", m_name.GetCStr())) return 0;
    m_uiCollisionFlags = image.U32(104);
    return 1;
}

int VnDefNavMeshHeader::CreateDefNode()
{
    VnTNodeRef<VnDefNavMeshNode> definition(new VnDefNavMeshNode());
    definition->words.m_uiMaterial = m_uiCollisionFlags;
    StartDefinition(*definition, definition->GetManager());
    return 1;
}

// --- holes -------------------------------------------------------------------

void VnDefNavMeshHoleNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu)
{
    VnDefTransformNode::DeclareAttributes(pTable, pMenu);
    if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) return;
    VnLogic::AddMember(pTable, "Radius", VN_ATTR_FLOAT, &m_fRadius);
}

int VnDefNavMeshHoleNode::CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName,
                                         VnSgNode* pParent, int iCreateChildren)
{
    // Made as a node of its type, which puts it in its manager's list: the
    // manager activates the holes it finds there.
    VnNodeBase* pNode = nullptr;
    if (VnSgNavMeshHoleNode::ms_pTypeRecord)
        pNode = VnCreateNodeOfSameType(&VnSgNavMeshHoleNode::ms_pTypeRecord->GetSignature(), 1);
    // While the hole type has no type record, a plain new stands in for creation by signature. A
    // created node that fails the cast gives null, and the method returns 0.
    VnTNodeRef<VnSgNavMeshHoleNode> instance(pNode ? VnNodeAs<VnSgNavMeshHoleNode>(pNode) : new VnSgNavMeshHoleNode());
    if (!instance) return 0;
    InitInstance(instance.Get(), uiKey, pcName, pParent, iCreateChildren, 0);
    InitInstanceTransform(instance.Get(), -1);
    out = instance.Get();
    return 1;
}

void VnSgNavMeshHoleNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu)
{
    VnSgTransformNode::DeclareAttributes(pTable, pMenu);
    if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) return;
    VnLogic::AddMember(pTable, "RadiusMul", VN_ATTR_FLOAT, &m_fRadiusMul);
}

// The definition's radius scaled per instance: 2.0 with a multiplier of 1.5 gives 3.0. Without a
// definition the base radius is 1.
float VnSgNavMeshHoleNode::GetRadius() const
{
    auto* pDefinition = VnNodeAs<VnDefNavMeshHoleNode>(GetDefinition());
    return (pDefinition ? pDefinition->m_fRadius : 1.0f) * m_fRadiusMul;
}

void VnSgNavMeshHoleNode::SetActive(uint32_t uiActive)
{
    // Reduced to 0 or 1 so that the comparison works for any non-zero argument: 4 on an active
    // hole changes nothing.
    uiActive = uiActive ? 1 : 0;
    if (uiActive == m_uiActive) return;
    m_uiActive = uiActive;
    Refresh();
}

void VnSgNavMeshHoleNode::CheckMoved()
{
    // The flag latches: once raised it stays up until Rebuild clears it, so a hole that moves
    // while inactive is still rebuilt on its next activation. Only the position is compared,
    // exactly and against the captured copy; rotation alone does not count.
    if (m_uiMoved) return;
    const VnVector4& p = GetWorldMatrix(VnApplicationBase::GetUpdateIndex()).vTran;
    if (p.x != m_vCaptured.x || p.y != m_vCaptured.y || p.z != m_vCaptured.z) m_uiMoved = 1;
}

// Appends to m_cells without clearing it, so Rebuild empties the list and the mesh pointer first.
// The position is captured even when there is no manager, which keeps CheckMoved from reporting
// the same move again.
void VnSgNavMeshHoleNode::CollectCells()
{
    const VnVector4& p = GetWorldMatrix(VnApplicationBase::GetUpdateIndex()).vTran;
    m_vCaptured.Set(p.x, p.y, p.z, 0.0f);
    const float r = GetRadius();
    VnNavMeshManager* pManager = VnNavMeshManager::GetInstance();
    if (!pManager) return;
    for (VnNodeBase* pNode = pManager->GetFirstDefNode(); pNode; pNode = VnManagerBase::NextDef(pNode)) {
        auto* pDefinition = VnNodeAs<VnDefNavMeshNode>(pNode);
        VnResNavMesh* pMesh = pDefinition ? pDefinition->GetNavMesh() : nullptr;
        if (!pMesh || !pMesh->GetCells()) continue;
        const VnNavCell* pCells = pMesh->GetCells();
        for (uint32_t i = 0; i < pMesh->GetCellCount(); ++i)
            if ((pCells[i].centroid - m_vCaptured).LengthSq3() <= r * r) m_cells.push_back(static_cast<int32_t>(i));
        // The first mesh with a covered cell wins and the search ends, so a hole closes cells of
        // one mesh only, even where its sphere reaches into another. The indices in m_cells mean
        // nothing without this m_pMesh.
        if (!m_cells.empty()) {
            m_pMesh = pMesh;
            return;
        }
    }
}

// Closes the listed cells and marks the hole applied even if the list is empty, so Refresh does
// not try again for a hole that covers nothing. The list must stay unchanged until Remove, which
// reopens exactly these cells.
void VnSgNavMeshHoleNode::Apply()
{
    if (m_pMesh)
        for (int32_t iCell : m_cells) m_pMesh->CloseCell(iCell);
    m_uiApplied = 1;
}

void VnSgNavMeshHoleNode::Remove()
{
    if (m_pMesh)
        for (int32_t iCell : m_cells) m_pMesh->ReopenCell(iCell);
    m_uiApplied = 0;
}

void VnSgNavMeshHoleNode::Rebuild()
{
    // Has to run while m_pMesh and m_cells still describe the old place; cleared first, the old
    // cells would stay closed. The active flag is not tested here, so callers do that.
    if (m_uiApplied) Remove();
    m_uiMoved = 0;
    m_pMesh = nullptr;
    m_cells.clear();
    CollectCells();
    Apply();
}

// Brings the closures in line with the active flag. Reactivation at the same place reuses the
// stored list, since Remove keeps it; after a move the list is collected again.
void VnSgNavMeshHoleNode::Refresh()
{
    if (m_uiActive) {
        if (m_uiApplied) return;
        CheckMoved();
        if (m_uiMoved)
            Rebuild();
        else
            Apply();
    } else if (m_uiApplied) {
        Remove();
    }
}

void VnSgNavMeshHoleNode::Update()
{
    VnSgTransformNode::Update();
    if (VnNavMeshManager* pManager = VnNavMeshManager::GetInstance())
        m_uiLastUpdatedFrame = pManager->GetFrameCounter();
    // A new hole starts active and moved, so its first update closes its cells without a trigger.
    CheckMoved();
    if (m_uiActive && m_uiMoved) Rebuild();
}

void VnSgNavMeshHoleNode::OnChanged(VnNodeBase* pSource)
{
    VnSgTransformNode::OnChanged(pSource);
    CheckMoved();
    if (m_uiActive && m_uiMoved) Rebuild();
}

int VnSgNavMeshHoleNode::Trigger()
{
    // If the hole was inactive, its cells close within this call, not at the next Update.
    SetActive(1);
    return VnSgTransformNode::Trigger();
}

int VnSgNavMeshHoleNode::StopTrigger()
{
    SetActive(0);
    return VnSgTransformNode::StopTrigger();
}

int VnSgNavMeshHoleNode::Reset()
{
    // A hole reset on its own (a "RESET" message) gives its cells back first:
    // forgotten closures would keep them shut until the level resets.
    if (m_uiApplied) Remove();
    const int iResult = VnSgTransformNode::Reset();
    m_uiLastUpdatedFrame = 0;
    // Active and moved are both raised, so the next Update or OnChanged collects the cells afresh.
    // SetActive(1) would not do it, as the flag already holds 1.
    m_uiActive = 1;
    m_uiMoved = 1;
    m_uiApplied = 0;
    m_pMesh = nullptr;
    m_cells.clear();
    return iResult;
}

// Draws three circles around the axes at the rendered position, which can differ from the captured
// one the cells were chosen by. Each of the 32 segments adds its two end points, making 3 * 32 * 2
// = 192 points for the line list.
void VnSgNavMeshHoleNode::DebugRender()
{
    const VnVector4& c = GetWorldMatrix(VnApplicationBase::GetRenderIndex()).vTran;
    const float r = GetRadius();
    constexpr int kSegments = 32;
    std::vector<VnVector4> lines;
    const VnVector4 axes[3][2] = {{{1, 0, 0}, {0, 1, 0}}, {{0, 1, 0}, {0, 0, 1}}, {{0, 0, 1}, {1, 0, 0}}};
    for (const auto& plane : axes)
        for (int i = 0; i < kSegments; ++i) {
            const float a0 = VN_TWO_PI * static_cast<float>(i) / kSegments;
            const float a1 = VN_TWO_PI * static_cast<float>(i + 1) / kSegments;
            lines.push_back(c + plane[0] * (std::cos(a0) * r) + plane[1] * (std::sin(a0) * r));
            lines.push_back(c + plane[0] * (std::cos(a1) * r) + plane[1] * (std::sin(a1) * r));
        }
    VnSeams::DebugLines().DrawLineListColour(0xFFFFFFFFu, lines.data(), static_cast<uint32_t>(lines.size()));
}
