/*
 * Builds debug helpers for a scene: a ground grid, a box mesh, a node that drives its parent from
 * a gamepad, and 3D text labels. The grid and box definitions generate vertex and index data in
 * OnInit through one shared mesh helper, and CreateInstance then makes scene nodes that take their
 * bounds from that mesh. The manager creates one grid and one controller definition and adds both
 * to itself. The controller works per update: it re-parents the node it hangs under according to
 * the area found there, then moves that node relative to the camera. A label joins and caches its
 * string in Update, Render draws only that cached string, and Reset empties it so that the next
 * Update builds it again.
 */
#include "render/debugdraw/VnGadgets.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/object/VnApplicationBase.h"
#include "core/object/VnAttribute.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnTypeRecord.h"
#include "core/scene/VnSceneGraphManager.h"
#include "core/scene/VnSgSceneNode.h"
#include "core/seams/VnSceneServices.h"
#include "core/seams/VnSeams.h"
#include "platform/application/VnClockManager.h"
#include "platform/input/VnInputDevice.h"
#include "platform/input/VnInputManager.h"
#include "render/core/VnCameraManager.h"
#include "render/core/VnCameraNode.h"
#include "render/core/VnSgWindowNode.h"
#include "render/core/VnWindowManagerBase.h"
#include "render/materials/VnMaterialManager.h"
#include "render/scene/entities/VnRenderNode.h"
#include "render/scene/mesh/VnResEntity.h"
#include "render/scene/visibility/VnArea.h"

VnManagerBase* VnGadgetManager::ms_pInstance = nullptr;

namespace
{
// The grid and the cube give this single texture coordinate to every vertex, so the texture does
// not vary across them and the differences in shade come from the vertex colours.
constexpr float kWhiteU = 0.96875f;
constexpr float kWhiteV = 0.53125f;

// Yields null when there is no material manager, and MakeGadgetMesh stores the result in the batch
// without testing it.
VnNodeBase* GadgetMaterial(const char* pcName)
{
    VnMaterialManagerBase* pMaterials = VnMaterialManagerBase::GetInstance();
    return pMaterials ? pMaterials->FindMaterial(pcName).Get() : nullptr;
}

// Grows the box in place and never shrinks it, so the result also depends on the bounds that the
// mesh or section started with. The w components are left alone.
void Widen(VnVector4& vMin, VnVector4& vMax, const VnVector4& p)
{
    vMin.x = std::min(vMin.x, p.x), vMin.y = std::min(vMin.y, p.y), vMin.z = std::min(vMin.z, p.z);
    vMax.x = std::max(vMax.x, p.x), vMax.y = std::max(vMax.y, p.y), vMax.z = std::max(vMax.z, p.z);
}

// A fresh resource with the stream counts and one section of one batch.
VnResEntity* MakeGadgetMesh(VnDefRuntimeEntityNode& rDefinition, uint32_t uiVertices, uint32_t uiIndices, bool bNormals,
                            uint32_t uiKind, const char* pcMaterial)
{
    // The local reference ends with this function, so the raw pointer handed back relies on the
    // definition having taken the resource through SetResource.
    VnTNodeRef<VnResEntity> mesh(new VnResEntity());
    rDefinition.SetResource(mesh);
    // The counts are set ahead of AllocateStreams, which is passed only a stream kind and a
    // number, so the sizes have to be known to the mesh by then.
    mesh->SetVertexCount(uiVertices);
    mesh->SetIndexCount(uiIndices);
    if (!mesh->AllocateStreams(VN_STREAM_POSITION, 1) || !mesh->AllocateStreams(VN_STREAM_COLOUR, 1) ||
        !mesh->AllocateStreams(VN_STREAM_UV, 1) || (bNormals && !mesh->AllocateStreams(VN_STREAM_NORMAL, 1)) ||
        !mesh->AllocateStreams(VN_STREAM_INDEX, 1))
        return nullptr;
    // Indices are 16 bits wide, hence the byte count. Clearing them means that any index the
    // caller does not fill refers to vertex 0.
    std::memset(mesh->GetStreamData(VN_STREAM_INDEX, 0), 0, uiIndices * sizeof(uint16_t));
    VnMeshSection section;
    VnMeshBatch batch;
    // Only the kind, start index and material are filled in here. The callers set the index range
    // and primitive count once they know how much geometry they wrote.
    batch.m_uiPrimitiveKind = static_cast<uint16_t>(uiKind);
    batch.m_uiStartIndex = 0;
    batch.m_Material = GadgetMaterial(pcMaterial);
    section.m_Batches.push_back(batch);
    mesh->m_Sections.clear();
    mesh->m_Sections.push_back(std::move(section));
    return mesh.Get();
}

// The label's alignments, by value.
const char* const kGadLabelAlignments[9] = {"TopLeft",      "CentreLeft", "BottomLeft",  "TopCentre",  "Centre",
                                            "BottomCentre", "TopRight",   "CentreRight", "BottomRight"};

// pMember is the address of a field inside the object being declared, or null for an entry such as
// a group heading that has no storage of its own.
VnAttribute* GadAddMember(VnAttribute* pTable, const char* pcName, uint32_t uiCode, const void* pMember)
{
    return pTable->AddChild(VnAttributeDesc(pcName, VnAttributeType(uiCode), pMember));
}
} // namespace

// ---------------------------------------------------------------------------
// The manager

VnGadgetManager::~VnGadgetManager()
{
    // The test keeps the destruction of some other manager object from clearing the registered
    // one.
    if (ms_pInstance == this) ms_pInstance = nullptr;
}

VnGadgetManager* VnGadgetManager::GetInstance() { return VnNodeAs<VnGadgetManager>(ms_pInstance); }

void VnGadgetManager::DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu)
{
    VnManagerBase::DeclareAttributes(pTable, pMenu);
    if (ms_pTypeRecord) ms_pTypeRecord->SetCategory("Utils");
}

int VnGadgetManager::OnInit()
{
    // A grid pointer that is already set makes a repeated call return early, so the two
    // definitions are not added twice.
    if (m_pGrid) return 1;
    VnTNodeRef<VnDefGridNode> grid(new VnDefGridNode());
    m_pGrid = grid.Get();
    grid->OnInit();
    grid->SetName("GadTools_Grid");
    // The grid starts with its enabled bit cleared, while the controller below keeps its default
    // state.
    grid->ClearBaseFlagBits(VN_BF_ENABLED);
    AddDefNodeLast(grid.Get());
    VnTNodeRef<VnDefControllerNode> controller(new VnDefControllerNode());
    m_pController = controller.Get();
    controller->OnInit();
    controller->SetName("GadTools_Controller");
    AddDefNodeLast(controller.Get());
    return 1;
}

void VnGadgetManager::Cleanup()
{
    // Clearing m_pGrid also matters to OnInit, which takes a non-null value as proof that the
    // nodes exist and would otherwise skip building them after a cleanup.
    m_pGrid = nullptr;
    m_pController = nullptr;
    VnManagerBase::Cleanup();
}

// ---------------------------------------------------------------------------
// The grid

int VnDefGridNode::OnInit()
{
    // 620 vertices are 310 lines: 61 fine lines each way make 122, 13 coarse lines each way make
    // 26, and the two thick half-axes take a nominal 81 each, which makes 162. Changing any loop
    // below means changing this number and the limit inside the lambda as well.
    VnResEntity* pMesh = MakeGadgetMesh(*this, 620, 620, false, VN_PRIM_LINES, "Vn_Material_Debug_3D");
    if (!pMesh) return 0;
    auto* pPositions = reinterpret_cast<VnVector4*>(pMesh->GetStreamData(VN_STREAM_POSITION, 0));
    auto* pColours = reinterpret_cast<uint32_t*>(pMesh->GetStreamData(VN_STREAM_COLOUR, 0));
    auto* pUvs = reinterpret_cast<float*>(pMesh->GetStreamData(VN_STREAM_UV, 0));
    auto* pIndices = reinterpret_cast<uint16_t*>(pMesh->GetStreamData(VN_STREAM_INDEX, 0));
    VnMeshSection& rSection = pMesh->m_Sections[0];
    uint32_t n = 0;
    // Appends one line as two vertices with matching indices, slightly above y = 0, and widens the
    // local, world and section boxes together so that they agree.
    auto line = [&](float x0, float z0, float x1, float z1, uint32_t uiColour) {
        for (const VnVector4& p : {VnVector4(x0, 0.001f, z0, 0.0f), VnVector4(x1, 0.001f, z1, 0.0f)}) {
            // The half-axis loops step a float by repeated addition, so rounding can shift their
            // line count by one. This stops writes at the end of the streams, and any surplus line
            // is dropped.
            if (n >= 620) return;
            pPositions[n] = p;
            pColours[n] = uiColour;
            pUvs[2 * n] = kWhiteU;
            pUvs[2 * n + 1] = kWhiteV;
            pIndices[n] = static_cast<uint16_t>(n);
            Widen(pMesh->m_vLocalMin, pMesh->m_vLocalMax, p);
            Widen(pMesh->m_vWorldMin, pMesh->m_vWorldMax, p);
            Widen(rSection.m_vMin, rSection.m_vMax, p);
            ++n;
        }
    };
    // The first loop draws lines along positive z and the second along positive x, both from the
    // origin out to L. They overlap closely enough to look like one thick line.
    const float L = 30.0f;
    // Thick positive half-axes: many lines a fortieth of a millimetre apart.
    for (float x = -0.001f; !(x > 0.001f); x += 0.000025f) line(x, 0.0f, x, L, 0xFF0000FFu);
    for (float z = -0.001f; !(z > 0.001f); z += 0.000025f) line(0.0f, z, L, z, 0xFFFF0000u);
    for (int i = -30; i <= 30; ++i) line(static_cast<float>(i), -L, static_cast<float>(i), L, 0x80808080u);
    for (int i = -30; i <= 30; ++i) line(-L, static_cast<float>(i), L, static_cast<float>(i), 0x80808080u);
    // The coarse lines are 10 units apart and reach 60, twice as far as the fine grid, so they
    // decide the extent of the bounds in x and z.
    for (int i = -60; i <= 60; i += 10) line(static_cast<float>(i), -60.0f, static_cast<float>(i), 60.0f, 0x80C0C0C0u);
    for (int i = -60; i <= 60; i += 10) line(-60.0f, static_cast<float>(i), 60.0f, static_cast<float>(i), 0x80C0C0C0u);
    VnMeshBatch& rBatch = rSection.m_Batches[0];
    // These come from n, the vertices really written, not from the allocated size. A full buffer
    // gives a highest index of 619 and 310 primitives.
    rBatch.m_uiMinIndex = 0;
    rBatch.m_uiMaxIndex = static_cast<uint16_t>(n ? n - 1 : 0);
    rBatch.m_uiPrimitiveCount = static_cast<uint16_t>(n / 2);
    pMesh->m_uiMeshFlags |= VN_MESH_DYNAMIC;
    // The mesh is initialised last, when its streams, bounds, batch range and flags are all in
    // place.
    pMesh->OnInit();
    pMesh->SetExtFlagBits(VN_EF_GRID_GADGET);
    SetExtFlagBits(VN_EF_GRID_GADGET);
    return 1;
}

int VnDefGridNode::CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName, VnSgNode* pParent,
                                  int iCreateChildren)
{
    VnTNodeRef<VnSgGadNode> instance(new VnSgGadNode());
    InitInstance(instance, uiKey, pcName, pParent, iCreateChildren, 1);
    // Without a mesh no bounds are added at all, unlike the cube, which adds an empty box at the
    // origin.
    if (GetMesh()) AddInstanceBounds(*instance);
    instance->SetExtFlagBits(VN_EF_GRID_GADGET);
    uint32_t& ruiFlags = instance->m_uiRenderFlags;
    // Writes the bit both ways, so each flag ends up matching the definition whatever InitInstance
    // left there. The cube environment flag is the inverted one: the definition stores a "no" bit,
    // so the instance bit is set when that bit is clear.
    auto set = [&ruiFlags](uint32_t uiBit, bool bOn) { ruiFlags = bOn ? (ruiFlags | uiBit) : (ruiFlags & ~uiBit); };
    set(VN_RF_REFLECTOR, (m_uiRenderDefFlags & VN_RDF_REFLECTOR) != 0);
    set(VN_RF_RENDER_TARGET, (m_uiRenderDefFlags & VN_RDF_RENDER_TARGET) != 0);
    set(VN_RF_CUBE_ENV, (m_uiRenderDefFlags & VN_RDF_NO_CUBE_ENV) == 0);
    set(VN_RF_NORMAL_WINDOWS, (m_uiRenderDefFlags & VN_RDF_NORMAL_WINDOWS) != 0);
    set(VN_RF_SHADOW_MAP, (m_uiRenderDefFlags & VN_RDF_SHADOW_MAP_CAST) != 0);
    out = instance.Get();
    return 1;
}

// ---------------------------------------------------------------------------
// The cube

void VnSgGadNode::DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu)
{
    VnSgEntityNode::DeclareAttributes(pTable, pMenu);
    if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) return;
    ms_pTypeRecord->SetIcon("Icons/VnInstance.bmp");
}

void VnDefCube::DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu)
{
    VnDefRuntimeEntityNode::DeclareAttributes(pTable, pMenu);
    if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) return;
    ms_pTypeRecord->SetIcon("Icons/VnEntityNode.bmp");
    GadAddMember(pTable, "Dimensions", VN_ATTR_VECTOR3, Dimensions);
}

int VnDefCube::OnInit()
{
    const float dx = Dimensions[0], dy = Dimensions[1], dz = Dimensions[2];
    // Only a box with no extent at all is refused. A single zero dimension still passes and gives
    // a flat box.
    if (dx * dx + dy * dy + dz * dz == 0.0f) return 0;
    VnResEntity* pMesh = MakeGadgetMesh(*this, 8, 36, true, VN_PRIM_TRIANGLES, "Vn_Material_VnROS_Tex3D");
    if (!pMesh) return 0;
    auto* pPositions = reinterpret_cast<VnVector4*>(pMesh->GetStreamData(VN_STREAM_POSITION, 0));
    auto* pNormals = reinterpret_cast<VnVector4*>(pMesh->GetStreamData(VN_STREAM_NORMAL, 0));
    auto* pColours = reinterpret_cast<uint32_t*>(pMesh->GetStreamData(VN_STREAM_COLOUR, 0));
    auto* pUvs = reinterpret_cast<float*>(pMesh->GetStreamData(VN_STREAM_UV, 0));
    auto* pIndices = reinterpret_cast<uint16_t*>(pMesh->GetStreamData(VN_STREAM_INDEX, 0));
    // The box is centred on the origin, so Dimensions of (2, 4, 6) give corner 0 at (1, -2, 3).
    const float hx = dx / 2.0f, hy = dy / 2.0f, hz = dz / 2.0f;
    const float aCorners[8][3] = {{hx, -hy, hz}, {-hx, -hy, hz}, {-hx, -hy, -hz}, {hx, -hy, -hz},
                                  {hx, hy, hz},  {-hx, hy, hz},  {-hx, hy, -hz},  {hx, hy, -hz}};
    VnMeshSection& rSection = pMesh->m_Sections[0];
    for (int i = 0; i < 8; ++i) {
        const VnVector4 p(aCorners[i][0], aCorners[i][1], aCorners[i][2], 0.0f);
        pPositions[i] = p;
        // The eight corners are shared by neighbouring faces, so each normal points from the
        // centre through its corner instead of along a face. Corner (1, -2, 3) has length 3.742
        // and gets about (0.267, -0.535, 0.802).
        const float fLength = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
        pNormals[i] = fLength > 1.1920929e-7f ? VnVector4(p.x / fLength, p.y / fLength, p.z / fLength, 0.0f)
                                              : VnVector4(0.0f, 0.0f, 0.0f, 0.0f);
        pColours[i] = 0xFFFFFFFFu;
        pUvs[2 * i] = kWhiteU;
        pUvs[2 * i + 1] = kWhiteV;
        Widen(pMesh->m_vLocalMin, pMesh->m_vLocalMax, p);
        Widen(pMesh->m_vWorldMin, pMesh->m_vWorldMax, p);
        Widen(rSection.m_vMin, rSection.m_vMax, p);
    }
    // Two triangles per face, in the order +x, +z, -x, -z, +y, -y. All twelve wind the same way:
    // for positive dimensions the right-handed cross product of the first two edges points into
    // the box. Keep that order when editing, or single faces may be culled differently from the
    // rest.
    static const uint16_t s_auiIndices[36] = {0, 4, 7, 0, 7, 3, 1, 4, 0, 4, 1, 5, 2, 5, 1, 2, 6, 5,
                                              2, 3, 7, 2, 7, 6, 6, 4, 5, 6, 7, 4, 0, 2, 1, 2, 0, 3};
    std::memcpy(pIndices, s_auiIndices, sizeof(s_auiIndices));
    VnMeshBatch& rBatch = rSection.m_Batches[0];
    rBatch.m_uiMinIndex = 0;
    rBatch.m_uiMaxIndex = 7;
    rBatch.m_uiPrimitiveCount = 12;
    pMesh->OnInit();
    return 1;
}

int VnDefCube::CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName, VnSgNode* pParent,
                              int iCreateChildren)
{
    VnTNodeRef<VnSgGadNode> instance(new VnSgGadNode());
    InitInstance(instance, uiKey, pcName, pParent, iCreateChildren, 1);
    // A cube whose OnInit stopped early can have no mesh, and its instance then gets a box of zero
    // size at the origin.
    if (VnResEntity* pMesh = GetMesh())
        instance->AddBounds(pMesh->m_vLocalMin, pMesh->m_vLocalMax);
    else
        instance->AddBounds(VnVector4(0, 0, 0, 0), VnVector4(0, 0, 0, 0));
    out = instance.Get();
    return 1;
}

// ---------------------------------------------------------------------------
// The controller

VnVector4 VnSgControllerNode::Move(uint32_t uiHeld, const VnVector4 aCameraAxes[3], float fSpeed)
{
    // Dropping y and rescaling keeps the walking speed the same when the camera is tilted: (0,
    // 0.6, 0.8) becomes (0, 0, 1). Looking straight up or down leaves almost no length, and the
    // rescaling is skipped to avoid dividing by about zero.
    VnVector4 forward(aCameraAxes[2].x, 0.0f, aCameraAxes[2].z, 0.0f);
    const float fLength = std::sqrt(forward.x * forward.x + forward.z * forward.z);
    if (fLength > 1.1920929e-7f) forward = VnVector4(forward.x / fLength, 0.0f, forward.z / fLength, 0.0f);
    const VnVector4& right = aCameraAxes[0];
    VnVector4 move(0.0f, 0.0f, 0.0f, 0.0f);
    auto add = [&move](const VnVector4& d, float f) {
        move = VnVector4(move.x + d.x * f, move.y + d.y * f, move.z + d.z * f, 0.0f);
    };
    if (uiHeld & 1u)
        add(forward, fSpeed);
    else if (uiHeld & 2u)
        add(forward, -fSpeed);
    if (uiHeld & 4u)
        add(right, fSpeed);
    else if (uiHeld & 8u)
        add(right, -fSpeed);
    if (uiHeld & 32u)
        move.y += fSpeed;
    else if (uiHeld & 16u)
        move.y -= fSpeed;
    return move;
}

// Moves the node under the active area that contains its world position, or under the default
// scene when none is found. The colour is written only when the parent changes, so a node that
// stays where it is keeps its current colour.
void VnSgControllerNode::TrackArea(VnSgRenderNode* pNode)
{
    VnSgNode* pHolder = pNode->GetParent();
    if (!pHolder) return;
    VnNodeRef found;
    if (VnAreaManager* pAreas = VnAreaManager::GetInstance()) {
        const VnMatrix44& world = pNode->GetWorldMatrix(VnApplicationBase::GetUpdateIndex());
        pAreas->FindActiveAreaAt(found, world.vTran);
    }
    VnSgNode* pTarget = VnNodeAs<VnSgNode>(found.Get());
    VnVector4 colourMul(1.0f, 1.0f, 1.0f, 1.0f);
    if (!pTarget) {
        VnSceneGraphManager* pGraph = VnSceneGraphManager::GetInstance();
        pTarget = pGraph ? pGraph->GetDefaultScene() : nullptr;
        // Red: outside every area.
        colourMul = VnVector4(1.0f, 0.0f, 0.0f, 1.0f);
    }
    if (!pTarget || pHolder == pTarget) return;
    // The old parent may hold the last count while the node moves.
    VnTNodeRef<VnSgRenderNode> keep(pNode);
    pNode->Unlink(0, 0);
    pTarget->AddChildFirst(pNode);
    pNode->m_Colours.ColourMul = colourMul;
}

void VnSgControllerNode::Update()
{
    VnSgNode::Update();
    auto* pParent = VnNodeAs<VnSgRenderNode>(GetParent());
    if (!pParent) return;
    // This runs ahead of the camera and input checks, so the area is still followed with no device
    // present. It sees the position from before this update's movement.
    TrackArea(pParent);
    VnCameraManager* pCameras = VnCameraManager::GetInstance();
    VnSgCameraNode* pCamera = pCameras ? pCameras->GetActiveCamera() : nullptr;
    // Between frames the camera manager holds none; the default window keeps the one it draws with.
    if (VnWindowManagerBase* pWindows = pCamera ? nullptr : VnWindowManagerBase::GetInstance())
        if (VnSgWindowNode* pWindow = pWindows->GetDefaultWindow()) pCamera = pWindow->GetActiveCamera();
    auto* pInput = VnNodeAs<VnInputManager>(VnInputManager::ms_pInstance);
    VnInputDevice* pDevice = pInput ? pInput->GetDevice(0) : nullptr;
    if (!pParent || !pCamera || !pDevice) return;
    VnClockManager* pClock = VnClockManager::GetInstance();
    // Speed is scaled by the frame time, so the distance covered does not depend on the frame
    // rate. Without a clock it becomes zero and the node stays put.
    const float fSpeed = (pClock ? pClock->GetFrameDelta() : 0.0f) * m_fMoveSpeed;
    VnVector4 aAxes[3];
    // The axes are requested relative to the parent node because the displacement is added to that
    // node's local matrix.
    pCamera->GetAxesInNodeFrame(aAxes, VnTNodeRef<VnSgTransformNode>(pParent));
    uint32_t uiHeld = 0;
    for (uint32_t uiMask : {1u, 2u, 4u, 8u, 16u, 32u})
        if (pDevice->IsDown(uiMask)) uiHeld |= uiMask;
    const VnVector4 move = Move(uiHeld, aAxes, fSpeed);
    VnMatrix44* pLocal = pParent->GetLocalMatrixForEdit();
    if (!pLocal) return;
    pLocal->vTran =
        VnVector4(pLocal->vTran.x + move.x, pLocal->vTran.y + move.y, pLocal->vTran.z + move.z, pLocal->vTran.w);
    // Keeps the node from sinking below y = 0 of its local translation, whichever way it was
    // moved.
    if (pLocal->vTran.y < 0.0f) pLocal->vTran.y = 0.0f;
    // Face the way it moves along the ground.
    if (move.x * move.x + move.z * move.z > 1e-7f) {
        // Purely vertical or negligible movement does not get here, so the node keeps its last
        // facing and the division has a usable length.
        const float fLength = std::sqrt(move.x * move.x + move.z * move.z);
        const VnVector4 d(move.x / fLength, 0.0f, move.z / fLength, 0.0f);
        const VnVector4 up(0.0f, 1.0f, 0.0f, 0.0f);
        // The x row is up cross d, which completes a perpendicular frame: d = (1, 0, 0) gives (0,
        // 0, -1). All three rows are replaced by unit vectors, so any tilt or scale held in them
        // is lost.
        pLocal->vRowX = VnVector4(up.y * d.z - up.z * d.y, up.z * d.x - up.x * d.z, up.x * d.y - up.y * d.x, 0.0f);
        pLocal->vRowY = up;
        pLocal->vRowZ = d;
    }
}

// ---------------------------------------------------------------------------
// Labels

void VnDefLabel::DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu)
{
    VnDefTransformNode::DeclareAttributes(pTable, pMenu);
    if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) return;
    GadAddMember(pTable, "Label", VN_ATTR_STRING, &Label);
    GadAddMember(pTable, "Colour", VN_ATTR_NONE | VN_ATTR_PRESENT_GROUP | VN_ATTR_TRANSIENT, nullptr);
    // The colour is exposed in two entries over one vector: three floats starting at x, then w by
    // itself. This relies on x, y and z lying next to each other in memory.
    GadAddMember(pTable, "ColourRGB", VN_ATTR_VECTOR3 | VN_ATTR_PRESENT_COLOUR, &Colour.x);
    GadAddMember(pTable, "ColourA", VN_ATTR_FLOAT, &Colour.w);
    VnAttribute* pAlignment = GadAddMember(pTable, "Alignment", VN_ATTR_UINT32 | VN_ATTR_PRESENT_ENUM, &Alignment);
    // The names are added in array order, so a name's position is the stored value: 4 is "Centre"
    // and 6 is "TopRight". Reordering the array would change the meaning of saved values.
    for (const char* pcName : kGadLabelAlignments) pAlignment->GetValueNames().Add(VnString(pcName));
    GadAddMember(pTable, "fScale", VN_ATTR_FLOAT, &fScale);
}

int VnDefLabel::CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName, VnSgNode* pParent,
                               int iCreateChildren)
{
    VnTNodeRef<VnSgLabel> instance(new VnSgLabel());
    InitInstance(instance, uiKey, pcName, pParent, iCreateChildren, 1);
    out = instance.Get();
    return 1;
}

// Replaces a backslash followed by n with a newline, and 0x plus two characters with one byte, so
// "0x41" becomes "A". Everything else is copied. The output is never longer than the input, so the
// reserve is enough.
std::string VnExpandLabelEscapes(const std::string& text)
{
    if (text.size() < 2) return text;
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
            out.push_back('\n');
            // The prefix needs no backslash, so ordinary text containing 0x is converted too. Four
            // characters must remain: a trailing "0x4" is copied as it stands.
            i += 2;
        } else if (text[i] == '0' && i + 3 < text.size() && text[i + 1] == 'x') {
            unsigned uiValue = 0;
            for (size_t k = i + 2; k < i + 4; ++k) {
                const char c = text[k];
                const int iDigit = (c >= '0' && c <= '9')   ? c - '0'
                                   : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                                   : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                                            : -1;
                // A character that is not a hex digit ends the number, yet all four characters are
                // still consumed. "0x4G" gives byte 4, and "0xZZ" gives a zero byte.
                if (iDigit < 0) break;
                uiValue = uiValue * 16 + static_cast<unsigned>(iDigit);
            }
            out.push_back(static_cast<char>(uiValue));
            i += 4;
        } else {
            out.push_back(text[i]);
            ++i;
        }
    }
    return out;
}

void VnSgLabel::DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu)
{
    VnSgTransformNode::DeclareAttributes(pTable, pMenu);
    if (!VnTypeRecord::IsOwnTable(ms_pTypeRecord, pTable)) return;
    GadAddMember(pTable, "Prefix", VN_ATTR_STRING, &Prefix);
    GadAddMember(pTable, "Override", VN_ATTR_STRING, &Override);
    GadAddMember(pTable, "Postfix", VN_ATTR_STRING, &Postfix);
    GadAddMember(pTable, "ColourMul", VN_ATTR_VECTOR4 | VN_ATTR_PRESENT_COLOUR, &ColourMul);
    GadAddMember(pTable, "ColourAdd", VN_ATTR_VECTOR4 | VN_ATTR_PRESENT_COLOUR, &ColourAdd);
    GadAddMember(pTable, "fScaleMul", VN_ATTR_FLOAT, &fScaleMul);
}

void VnSgLabel::Update()
{
    VnSgTransformNode::Update();
    // The string is built once and kept, so later edits to the label fields do not show until
    // Reset. A result that is empty is tried again on every update.
    if (!m_Text.empty()) return;
    const auto* pDefinition = VnNodeAs<VnDefLabel>(GetDefinition());
    std::string text;
    if (!Prefix.IsEmpty()) text += Prefix.GetCStr();
    // Override takes the place of the definition's Label, while Prefix and Postfix apply to
    // either.
    if (!Override.IsEmpty())
        text += Override.GetCStr();
    else if (pDefinition)
        text += pDefinition->Label.GetCStr();
    if (!Postfix.IsEmpty()) text += Postfix.GetCStr();
    // Expansion runs on the joined text, so an escape may begin in one piece and end in the next.
    m_Text = VnExpandLabelEscapes(text);
}

// Tints the definition's colour as add + multiply * colour per channel and packs it with alpha in
// the top byte, then red, green and blue. Without a definition the base is opaque white.
uint32_t VnSgLabel::GetDrawColour() const
{
    const auto* pDefinition = VnNodeAs<VnDefLabel>(GetDefinition());
    const VnVector4 colour = pDefinition ? pDefinition->Colour : VnVector4(1, 1, 1, 1);
    auto channel = [](float fAdd, float fMul, float fColour) {
        // Limits the value to a byte before packing, so one channel cannot spill into another.
        // Half intensity gives 127.5, which rounds to 128. A NaN passes through clamp unchanged,
        // hence the separate test before rounding.
        const float f = std::clamp((fAdd + fMul * fColour) * 255.0f, 0.0f, 255.0f);
        return static_cast<uint32_t>(std::lround(std::isnan(f) ? 0.0f : f));
    };
    const uint32_t r = channel(ColourAdd.x, ColourMul.x, colour.x), g = channel(ColourAdd.y, ColourMul.y, colour.y);
    const uint32_t b = channel(ColourAdd.z, ColourMul.z, colour.z), a = channel(ColourAdd.w, ColourMul.w, colour.w);
    return (a << 24) | (r << 16) | (g << 8) | b;
}

void VnSgLabel::Render()
{
    const auto* pDefinition = VnNodeAs<VnDefLabel>(GetDefinition());
    // Nothing is drawn until an Update has produced text, even if the label fields are already
    // set.
    if (!pDefinition || m_Text.empty()) return;
    const VnMatrix44& world = GetWorldMatrix(VnApplicationBase::GetUpdateIndex());
    const float fScale = fScaleMul * pDefinition->fScale;
    // The length is passed along with the pointer because an expanded escape can put a zero byte
    // inside the text. The combined scale is cut to a whole number: 2 * 1.25 is passed as 2.
    VnSeams::Overlay().DrawText3D(GetDrawColour(), world.vTran, static_cast<int>(pDefinition->Alignment),
                                  m_Text.c_str(), static_cast<int>(m_Text.size()), static_cast<int>(fScale));
}

int VnSgLabel::Reset()
{
    // Emptying the cache is what makes the next Update read the label fields again.
    m_Text.clear();
    return VnSgTransformNode::Reset();
}
