// Entities: the registration of the scene renderer's types, the entity
// manager, instance creation, copies and extraction by material, material
// instances, section walks, debug texts, lighting packing and run-time meshes.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/containers/VnString.h"
#include "core/object/VnNodeDeleteQueue.h"
#include "core/object/VnTypeRecord.h"
#include "core/seams/VnSceneRenderServices.h"
#include "core/seams/VnSeams.h"
#include "host/gpu/VnGpuRecordingDevice.h"
#include "platform/application/VnApplication.h"
#include "render/core/VnRenderCoreTypes.h"
#include "render/core/VnRenderList.h"
#include "render/scene/VnRenderSceneTypes.h"
#include "render/scene/entities/VnDefEntityNode.h"
#include "render/scene/entities/VnDefRuntimeEntityNode.h"
#include "render/scene/entities/VnEntityManager.h"
#include "render/scene/entities/VnSgEntityNode.h"
#include "render/scene/lights/VnSHLighting.h"
#include "render/scene/mesh/VnMeshDraw.h"
#include "render/scene/mesh/VnResEntity.h"
#include "tests/render/scene/mesh/test_mesh_device.h"
#include "tests/render/scene/mesh/test_mesh_parts.h"
#include "tests/render/scene/test_scene_types_fixture.h"
#include "tests/support/engine/VnTestRegistry.h"
#include "tests/support/engine/VnTestTypeRows.h"
#include "tests/support/host/VnTestLogCapture.h"
#include "tests/support/host/VnTestRecordingDevice.h"

namespace
{
// Fixture for the entity tests: the scene renderer's types are set up by the base, and mesh
// buffers and draws go to a recording device whose calls can be counted and whose buffer bytes can
// be read back. Nodes put in m_Nodes live until TearDown; meshes made by Mesh are not put there,
// so a test decides itself when such a mesh dies.
class EntityTest : public SceneTypesTest
{
protected:
    void SetUpScene() override
    {
        m_pManager = VnEntityManager::GetInstance();
        ASSERT_NE(m_pManager, nullptr);
        m_pDevice = VnTestMakeRecordingDevice(8, 8);
        // The mesh code gets only a raw pointer here, while m_pDevice keeps the ownership.
        // TearDown therefore has to take the pointer back before it destroys the device.
        VnTestUseMeshDevice(m_pDevice.get());
    }
    // The order matters: the nodes are let go while the mesh device is still set, then the device
    // is detached and destroyed, and the base, which owns the application used here, is torn down
    // last.
    void TearDown() override
    {
        m_Nodes.clear();
        VnTestUseMeshDevice(nullptr);
        m_pDevice.reset();
        m_app->GetUpdateList().Free();
        SceneTypesTest::TearDown();
    }
    // The returned pointer is not counted. It stays valid because m_Nodes holds a reference until
    // TearDown, so tests can compare batches against it without keeping one of their own. The name
    // is what BatchNames later reads.
    VnNodeBase* Material(const char* pcName)
    {
        VnNodeRef material(new VnNodeBase());
        material->SetName(pcName);
        m_Nodes.push_back(material);
        return material.Get();
    }
    // A three-vertex mesh with one section per entry of the list, each
    // holding one triangle batch per material named.
    VnTNodeRef<VnResEntity> Mesh(const std::vector<std::vector<VnNodeBase*>>& rSections, uint32_t uiMeshFlags = 0)
    {
        VnTNodeRef<VnResEntity> mesh(new VnResEntity());
        mesh->SetVertexCount(3);
        mesh->SetIndexCount(3);
        mesh->m_uiMeshFlags = uiMeshFlags;
        EXPECT_EQ(mesh->AllocateStreams(VN_STREAM_POSITION, 1), 1);
        EXPECT_EQ(mesh->AllocateStreams(VN_STREAM_INDEX, 1), 1);
        // Three vertices of 16 bytes each make the 48 bytes cleared here.
        std::memset(mesh->GetStreamData(VN_STREAM_POSITION, 0), 0, 48);
        VnTestOneTriangle(*mesh);
        // The box is given by hand rather than worked out from the zeroed positions. Its three
        // extents differ, so a test that compares bounds would notice swapped axes.
        mesh->m_vLocalMin = VnVector4(-1.0f, -2.0f, -3.0f, 0.0f);
        mesh->m_vLocalMax = VnVector4(1.0f, 2.0f, 3.0f, 0.0f);
        for (const std::vector<VnNodeBase*>& rMaterials : rSections) {
            VnMeshSection section;
            for (VnNodeBase* pMaterial : rMaterials) section.m_Batches.push_back(VnTestBatch(1, 2, pMaterial));
            // The sections form one flat sibling chain. Before section 1 is appended the size is
            // 1, so section 0 gets 1 as its next sibling; three sections link as 0, 1, 2, and the
            // last keeps its default link.
            if (!mesh->m_Sections.empty())
                mesh->m_Sections.back().m_iNextSibling = static_cast<int32_t>(mesh->m_Sections.size());
            mesh->m_Sections.push_back(std::move(section));
        }
        return mesh;
    }
    // Creates an instance, checks that the creation reports 1, and leaves a second reference in
    // m_Nodes so that the instance outlives the caller's. The result is null if the created node
    // is not a VnSgEntityNode, which is why some callers assert on it.
    VnTNodeRef<VnSgEntityNode> Instance(VnDefEntityNode* pDefinition)
    {
        VnTNodeRef<VnSgNode> instance;
        EXPECT_EQ(pDefinition->CreateInstance(instance, 7, "Instance", nullptr, 0), 1);
        m_Nodes.push_back(instance.Get());
        return VnTNodeRef<VnSgEntityNode>(dynamic_cast<VnSgEntityNode*>(instance.Get()));
    }
    // Gives one string per section, made of its batches' material names in batch order, so {A, B}
    // reads "AB" and a section without batches reads "". It goes through the section array and
    // ignores the child and sibling links. Each batch must hold a material.
    static std::vector<std::string> BatchNames(const VnResEntityBase* pMesh)
    {
        std::vector<std::string> out;
        for (const VnMeshSection& rSection : pMesh->m_Sections) {
            std::string s;
            for (const VnMeshBatch& rBatch : rSection.m_Batches) s += rBatch.m_Material->GetNameOrNoName();
            out.push_back(s);
        }
        return out;
    }

    VnEntityManager* m_pManager = nullptr;
    std::unique_ptr<VnGpuRecordingDevice> m_pDevice;
};

// One expected registration: the values that VnTestExpectTypeRow compares, plus two facts the test
// checks itself.
struct TypeRow
{
    VnTestTypeRow m_type;
    // True when the record's manager variable must be the address of
    // VnEntityManager::ms_pInstance; false when it must be null.
    bool m_bOwned;
    // True when the record must have a create function. The rows with false are types that cannot
    // be made from their record alone.
    bool m_bCreatable;
};

// In registration order.
const TypeRow g_aTypeRows[] = {
    {{"VnResEntityBase", VN_TYPE_KIND_NODE, "VnNodeBase", VN_CLASSID("VMUK"), 224}, true, false},
    {{"VnResEntity", VN_TYPE_KIND_NODE, "VnResEntityBase", VN_CLASSID("VMER"), 384}, true, true},
    {{"VnDefEntityNode", VN_TYPE_KIND_NODE, "VnDefRenderNode", VN_CLASSID("VMDE"), 0}, true, true},
    {{"VnSgEntityNode", VN_TYPE_KIND_NODE, "VnSgRenderNode", VN_CLASSID("VSEN"), 0}, true, true},
    {{"VnDefEntityHeader", VN_TYPE_KIND_HEADER, "VnChunkHeaderBase", VN_CLASSID("VEDH"), 336}, true, true},
    {{"VnEntityManager", VN_TYPE_KIND_MANAGER, "VnManagerBase", VN_CLASSID("VETM"), 176}, true, true},
    {{"VnSgRenderNode", VN_TYPE_KIND_NODE, "VnSgTransformNode", VN_CLASSID("VSRN"), 0}, false, true},
    {{"VnDefRenderNode", VN_TYPE_KIND_NODE, "VnDefTransformNode", VN_CLASSID("VDRN"), 0}, false, true},
    {{"VnDefLocatorHeader", VN_TYPE_KIND_HEADER, "VnChunkHeaderBase", VN_CLASSID("VODH"), 176}, true, true},
    {{"VnDefLocatorNode", VN_TYPE_KIND_NODE, "VnDefTransformNode", VN_CLASSID("VODN"), 0}, true, true},
    {{"VnSgLocatorNode", VN_TYPE_KIND_NODE, "VnSgTransformNode", VN_CLASSID("VOIN"), 0}, true, true},
    {{"VnDefInstanceHeader", VN_TYPE_KIND_HEADER, "VnChunkHeaderBase", VN_CLASSID("VIDH"), 176}, true, true},
    {{"VnDefInstanceNode", VN_TYPE_KIND_NODE, "VnDefTransformNode", VN_CLASSID("VIDN"), 0}, true, true},
    {{"VnDefPvsHeader", VN_TYPE_KIND_HEADER, "VnChunkHeaderBase", VN_CLASSID("VPVH"), 176}, true, true},
    {{"VnDefPvsNode", VN_TYPE_KIND_NODE, "VnDefTransformNode", VN_CLASSID("VPVN"), 0}, true, true},
    {{"VnDefRuntimeEntityNodeBase", VN_TYPE_KIND_NODE, "VnDefEntityNode", VN_CLASSID("VMUK"), 0}, true, false},
    {{"VnDefRuntimeEntityNode", VN_TYPE_KIND_NODE, "VnDefRuntimeEntityNodeBase", VN_CLASSID("VMUK"), 0}, true, false},
};

// Finds each row's record by name and compares its place in the type list, its values, its manager
// and its create function. The order of g_aTypeRows is part of the check, so a new type has to be
// entered at the place where it is registered.
TEST_F(EntityTest, SceneTypesAreRegisteredInOrderWithTheirTableValues)
{
    int iPrevious = -1;
    for (const TypeRow& rRow : g_aTypeRows) {
        SCOPED_TRACE(rRow.m_type.m_pcName);
        int iPosition = -1;
        VnTypeRecord* pType = VnTestFindType(rRow.m_type.m_pcName, &iPosition);
        ASSERT_NE(pType, nullptr);
        // Records are linked at the head: each later one stands one place earlier.
        if (iPrevious >= 0) {
            // The step must be exactly one, so no other type may be registered in between: if a
            // row is found at place 20, the next row must be at 19.
            EXPECT_EQ(iPosition, iPrevious - 1);
        }
        iPrevious = iPosition;
        ASSERT_NO_FATAL_FAILURE(VnTestExpectTypeRow(*pType, rRow.m_type));
        EXPECT_EQ(pType->GetManagerVariable(), rRow.m_bOwned ? &VnEntityManager::ms_pInstance : nullptr);
        EXPECT_EQ(pType->GetCreateFunction() != nullptr, rRow.m_bCreatable);
    }
    // The types are already registered at this point. Registering them again must add no record,
    // so the count stays as it was.
    const int iCount = VnTypeRecord::CountAll();
    VnRegisterRenderSceneTypes();
    EXPECT_EQ(VnTypeRecord::CountAll(), iCount);
}

// Checks the manager's fixed values, what Open sets, and what the two factory calls return for the
// arguments the other tests use.
TEST_F(EntityTest, ManagerOpensAndMakesDefinitionsAndRunTimeMeshes)
{
    EXPECT_EQ(m_pManager->GetPriority(), -930);
    EXPECT_STREQ(m_pManager->GetName(), "VnEntityManager");
    ASSERT_EQ(m_pManager->Open(), 1);
    EXPECT_EQ(m_pManager->m_uiEnableProjector, 1u);
    EXPECT_EQ(m_pManager->m_uiReflectorUpdateFreq, 1u);

    // With (0, 0) the definition has no resource. With (1, 1), below, it gets a mesh and the
    // manager as its list owner. Later tests use (1, 0), which leaves the mesh out so that they
    // can set their own.
    VnTNodeRef<VnDefEntityNode> plain = m_pManager->CreateDefEntity(0, 0);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->GetResource(), nullptr);
    EXPECT_EQ(plain->m_uiRenderDefFlags, 0x2000u);
    VnTNodeRef<VnDefEntityNode> registered = m_pManager->CreateDefEntity(1, 1);
    ASSERT_TRUE(registered && registered->GetMesh());
    EXPECT_EQ(registered->GetListOwner(), m_pManager);

    VnTNodeRef<VnDefRuntimeEntityNode> fountain = m_pManager->CreateGeneratedMesh(0, 1);
    ASSERT_TRUE(fountain && fountain->GetMesh());
    EXPECT_STREQ(fountain->GetName(), "Fountain");
    EXPECT_TRUE(fountain->GetMesh()->IsDynamic());
}

// Follows the scene render services from Open to Close: while the manager is open they reach the
// real drawing and device code, and after Close the same call must draw nothing.
TEST_F(EntityTest, OpenManagerDrawsQueuedMeshCommandsAndKeepsDynamicMeshesOverAReset)
{
    ASSERT_EQ(m_pManager->Open(), 1);
    VnNodeBase* pA = Material("A");
    // The batch counts differ on purpose. Section 0 alone would give one draw call, both sections
    // three, so the two calls counted below can only come from section 1.
    VnTNodeRef<VnResEntity> mesh = Mesh({{pA}, {pA, pA}}, VN_MESH_DYNAMIC);
    ASSERT_EQ(mesh->OnInit(), 1);
    VnRenderCommand command = {};
    // The command points at a whole section, and DrawMesh issues one indexed draw for each batch
    // in it.
    command.m_pBatch = &mesh->m_Sections[1];
    // Drops the calls recorded so far, so that the count below covers this one draw.
    m_pDevice->ClearCalls();
    VnSeams::SceneRender().DrawMesh(mesh.Get(), command);
    EXPECT_EQ(m_pDevice->CountCalls("DrawIndexedPrimitive"), 2u); // section 1 only
    EXPECT_EQ(VnGetMeshDeviceCache().m_pLastMesh, mesh.Get());
    VnSeams::SceneRender().ClearLastDrawnMesh();
    EXPECT_EQ(VnGetMeshDeviceCache().m_pLastMesh, nullptr);

    const VnMeshBuffer* pRecord = mesh->GetBufferRecord(VN_STREAM_POSITION, 0);
    // The bytes are copied because the buffer itself goes away in the release. The buffer record
    // stays in place: its pointer becomes null and is then filled with a new buffer that must hold
    // the same bytes.
    const std::vector<uint8_t> before = pRecord->m_pBuffer->Bytes();
    VnSeams::SceneRender().ReleaseDeviceObjects();
    EXPECT_EQ(pRecord->m_pBuffer, nullptr);
    VnSeams::SceneRender().RestoreDeviceObjects();
    ASSERT_NE(pRecord->m_pBuffer, nullptr);
    EXPECT_EQ(pRecord->m_pBuffer->Bytes(), before);
    VnSeams::SceneRender().SetReflectors(1);
    EXPECT_EQ(m_pManager->m_uiEnableReflectors, 1u);
    ASSERT_EQ(m_pManager->Close(), 1);
    m_pDevice->ClearCalls();
    VnSeams::SceneRender().DrawMesh(mesh.Get(), command); // the stand-in: nothing drawn
    EXPECT_EQ(m_pDevice->CountCalls("DrawIndexedPrimitive"), 0u);
}

// A mesh made where the last mesh drawn lay would otherwise be taken for it
// and draw without binding its own streams.
TEST_F(EntityTest, AMeshGoneIsNoLongerTheLastMeshDrawn)
{
    ASSERT_EQ(m_pManager->Open(), 1);
    VnNodeBase* pA = Material("A");
    VnTNodeRef<VnResEntity> kept = Mesh({{pA}});
    VnTNodeRef<VnResEntity> gone = Mesh({{pA}});
    ASSERT_EQ(kept->OnInit(), 1);
    ASSERT_EQ(gone->OnInit(), 1);
    VnRenderCommand command = {};
    command.m_pBatch = &gone->m_Sections[0];
    VnSeams::SceneRender().DrawMesh(gone.Get(), command);
    ASSERT_EQ(VnGetMeshDeviceCache().m_pLastMesh, gone.Get());
    // This is the only reference to the mesh. The delete queue is flushed before the check, so
    // that the mesh is really destroyed by then and not just waiting in the queue.
    gone.Release();
    m_app->GetDeleteQueue()->Flush(-1);
    EXPECT_EQ(VnGetMeshDeviceCache().m_pLastMesh, nullptr);

    // Another mesh going leaves the last one drawn as it is.
    command.m_pBatch = &kept->m_Sections[0];
    VnSeams::SceneRender().DrawMesh(kept.Get(), command);
    // This mesh is never drawn, so its end must not clear the entry for the kept one. Clearing the
    // entry for any destroyed mesh would pass the first half of the test and fail here.
    VnTNodeRef<VnResEntity> other = Mesh({{pA}});
    other.Release();
    m_app->GetDeleteQueue()->Flush(-1);
    EXPECT_EQ(VnGetMeshDeviceCache().m_pLastMesh, kept.Get());
    ASSERT_EQ(m_pManager->Close(), 1);
}

// Makes instances from one definition whose values change in between, first for the render flags
// and then for the transform, colour, fog and level-of-detail values. An instance takes what the
// definition holds at the moment it is made.
TEST_F(EntityTest, InstancesTakeTheirFlagsFromTheDefinition)
{
    struct Case
    {
        uint32_t m_uiDefFlags;
        uint32_t m_uiRenderFlags;
    };
    // Definition bit 13 gives render bit 10, and render bit 9 is set unless definition bit 22 is.
    // So 0x2000 gives 0x600, and bits 22 and 13 together give 0x400. In the middle row bit 9
    // stays, bit 10 is missing, and the other four definition bits account for render bits 2, 7, 8
    // and 14.
    const Case aCases[] = {
        {0x2000, 0x600},                                           // normal windows, cube environments
        {(1u << 21) | (1u << 3) | (1u << 4) | (1u << 14), 0x4384}, // no normal windows
        {(1u << 22) | (1u << 13), 0x400},                          // excluded from cube environments
    };
    VnTNodeRef<VnDefEntityNode> definition = m_pManager->CreateDefEntity(1, 0);
    for (const Case& rCase : aCases) {
        definition->m_uiRenderDefFlags = rCase.m_uiDefFlags;
        VnTNodeRef<VnSgEntityNode> instance = Instance(definition);
        ASSERT_TRUE(instance);
        EXPECT_EQ(instance->m_uiRenderFlags, rCase.m_uiRenderFlags) << std::hex << rCase.m_uiDefFlags;
        EXPECT_TRUE(instance->GetExtFlags() & 0x1000000u);
    }

    definition->m_uiVnDefTransformFlags = VN_DTF_INHERIT | VN_DTF_IS_A_LOD;
    definition->m_Colours.ColourMul = VnVector4(0.5f, 0.25f, 1.0f, 1.0f);
    definition->m_Colours.EnableGlow = 1;
    // This value is not handed on: the instance must show 0 although the definition holds 0.3,
    // while the colour and the glow switch set beside it are copied.
    definition->m_Colours.ForcedAlphaEpsilon = 0.3f;
    definition->m_Fog.FogFar = 40.0f;
    definition->m_Lod.m_afValues[1] = 25.0f;
    VnTNodeRef<VnSgEntityNode> instance = Instance(definition);
    EXPECT_TRUE(instance->GetTransformFlags() & (1u << 16));
    EXPECT_TRUE(instance->GetTransformFlags() & (1u << 15));
    EXPECT_FALSE(instance->GetTransformFlags() & (1u << 14));
    EXPECT_EQ(instance->m_Colours.ColourMul, VnVector4(0.5f, 0.25f, 1.0f, 1.0f));
    EXPECT_EQ(instance->m_Colours.EnableGlow, 1u);
    EXPECT_EQ(instance->m_Colours.ForcedAlphaEpsilon, 0.0f);
    EXPECT_EQ(instance->m_Fog.FogFar, 40.0f);
    EXPECT_EQ(instance->m_Lod.m_afValues[1], 25.0f);
    EXPECT_STREQ(instance->GetName(), "Instance");
    // Without a mesh: an empty box and no material-instance sets.
    ASSERT_EQ(instance->m_Bounds.size(), 1u);
    // The minimum lies above the maximum, which marks the box as holding nothing; a box of zeros
    // would instead be a point at the origin.
    EXPECT_EQ(instance->m_Bounds[0].m_vLocalMin.x, 1000000.0f);
    EXPECT_EQ(instance->m_Bounds[0].m_vLocalMax.x, -1000000.0f);
    EXPECT_EQ(instance->GetMaterialInstanceSetCount(), 0u);
}

// Three batches use two materials, so the instance needs only two material instances, and each
// batch stores the slot of its own. The slots are written into the shared mesh, not into the
// entity.
TEST_F(EntityTest, BatchesOfOneMaterialShareItsInstance)
{
    VnNodeBase* pA = Material("A");
    VnNodeBase* pB = Material("B");
    VnTNodeRef<VnDefEntityNode> definition = m_pManager->CreateDefEntity(1, 0);
    VnTNodeRef<VnResEntity> mesh = Mesh({{pA, pB}, {pA}});
    definition->SetResource(mesh);
    VnTNodeRef<VnSgEntityNode> instance = Instance(definition);
    ASSERT_EQ(instance->GetMaterialInstanceSetCount(), 1u);
    // This pointer is used again after a second set is added, so adding a set must not move or
    // free the first one.
    const VnMaterialInstanceSet* pSet = instance->GetMaterialInstanceSet(0);
    ASSERT_EQ(pSet->GetCount(), 2u);
    EXPECT_EQ(pSet->Get(0)->m_Material.Get(), pA);
    EXPECT_EQ(pSet->Get(1)->m_Material.Get(), pB);
    EXPECT_EQ(pSet->Get(0)->m_uiState, 8690789u);
    EXPECT_EQ(pSet->Get(0)->m_uiState1, 28u);
    EXPECT_EQ(pSet->Get(0)->m_uiWord3, 256u);
    EXPECT_EQ(mesh->m_Sections[0].m_Batches[0].m_uiMaterialSlot, 0u);
    EXPECT_EQ(mesh->m_Sections[0].m_Batches[1].m_uiMaterialSlot, 1u);
    EXPECT_EQ(mesh->m_Sections[1].m_Batches[0].m_uiMaterialSlot, 0u);
    // Looks up a slot in the entity's current set; a slot past the last one gives null.
    EXPECT_EQ(instance->GetMaterialInstance(1), pSet->Get(1));
    EXPECT_EQ(instance->GetMaterialInstance(2), nullptr);

    // Bounds: the entity, the mesh, then each section, each learning its entry.
    ASSERT_EQ(instance->m_Bounds.size(), 4u);
    EXPECT_EQ(instance->m_Bounds[0].m_vLocalMax, VnVector4(1.0f, 2.0f, 3.0f, 0.0f));
    // Entry 0 is the entity and entry 1 the mesh, so section n has entry 2 + n; section 1 is
    // therefore expected at 3.
    EXPECT_EQ(mesh->m_uiBoundsIndex, 1u);
    EXPECT_EQ(mesh->m_Sections[1].m_uiBoundsIndex, 3u);

    // Set to a value other than zero first, so that the reset to zeros by the next call can be
    // seen.
    instance->m_MaterialSelector[0] = 1;
    // The return value is the new number of sets. The new set has material instances of its own,
    // as the last check shows, so changing one set leaves the other alone.
    EXPECT_EQ(instance->AddMaterialInstanceSet(), 2u);
    EXPECT_EQ(instance->GetMaterialInstanceSetCount(), 2u);
    EXPECT_EQ(instance->m_MaterialSelector, (std::vector<uint8_t>{0, 0}));
    EXPECT_NE(instance->GetMaterialInstanceSet(1)->Get(0), pSet->Get(0));
}

// Copies one definition in four ways and compares each result with the source, then collects and
// replaces materials on the source itself. The source has two meshes in a chain, because each of
// these operations has to follow the chain past the first mesh.
TEST_F(EntityTest, CopiesKeepTheBatchesTheFilterAsksFor)
{
    VnNodeBase* pA = Material("A");
    VnNodeBase* pB = Material("B");
    // No batch uses this material. It serves as the extraction that finds nothing, as an entry
    // already in the list before collecting, and as the replacement at the end.
    VnNodeBase* pUnused = Material("C");
    VnTNodeRef<VnDefEntityNode> definition = m_pManager->CreateDefEntity(1, 0);
    VnTNodeRef<VnResEntity> mesh = Mesh({{pA, pB}, {pB}});
    // The batches are in the opposite order to the first mesh, so a copy that reordered them, or
    // took the first mesh twice, would show.
    VnTNodeRef<VnResEntity> lod = Mesh({{pB, pA}}, VN_MESH_DYNAMIC);
    mesh->SetNext(lod);
    definition->SetResource(mesh);
    definition->SetBaseFlagBits(1u << 25);
    definition->m_uiRenderDefFlags = 0x2123;
    // The copies must show -1 here: the level is reset, while the flags and the matrix are carried
    // over.
    definition->m_Lod.m_iLevel = 2;
    definition->m_LocalToWorld.vTran = VnVector4(1.0f, 2.0f, 3.0f, 1.0f);
    // Drawn into shadow maps, visibility-set id 4 (stored plus one), distance class 3.
    mesh->m_Sections[1].m_uiShadowWord = 1;
    // The id 4 is stored as 5 in the byte from bit 8, and the distance class 3 is in the top byte.
    mesh->m_Sections[1].m_uiVisibilityWord = 0x03000500u;

    struct Case
    {
        const char* m_pcWhat;
        VnTNodeRef<VnDefEntityNode> m_Copy;
        std::vector<std::string> m_First;
        std::vector<std::string> m_Second;
    };
    // The copies are all made here, before the loop looks at the first. With 0 Extract keeps the
    // listed materials and with 1 it keeps all others, so for {A} the sections "AB" and "B" become
    // "A" and "", or "B" and "B".
    Case aCases[] = {
        {"duplicate", definition->Duplicate(), {"AB", "B"}, {"BA"}},
        {"extract A", definition->Extract({pA}, 0), {"A", ""}, {"A"}},
        {"extract all but A", definition->Extract({pA}, 1), {"B", "B"}, {"B"}},
        {"extract an unused material", definition->ExtractMaterial(pUnused), {"", ""}, {""}},
    };
    for (const Case& rCase : aCases) {
        SCOPED_TRACE(rCase.m_pcWhat);
        ASSERT_TRUE(rCase.m_Copy);
        VnResEntity* pFirst = rCase.m_Copy->GetMesh();
        ASSERT_TRUE(pFirst);
        EXPECT_NE(pFirst, mesh.Get());
        EXPECT_EQ(BatchNames(pFirst), rCase.m_First);
        // Sections that lose all their batches stay in the array, so section indices and the words
        // stored per section still match the source.
        ASSERT_EQ(pFirst->m_Sections.size(), 2u);
        EXPECT_EQ(pFirst->m_Sections[1].m_uiShadowWord, 1u);
        EXPECT_EQ(pFirst->m_Sections[1].m_uiVisibilityWord, 0x03000500u);
        ASSERT_TRUE(pFirst->GetNext());
        EXPECT_EQ(BatchNames(pFirst->GetNext()), rCase.m_Second);
        EXPECT_EQ(pFirst->GetNext()->GetNext(), nullptr);
        EXPECT_TRUE(pFirst->GetNext()->IsDynamic());
        // The owner is set on the second mesh as well, and it is the copy, not the source
        // definition.
        EXPECT_EQ(pFirst->GetNext()->GetOwnerDefinition(), rCase.m_Copy.Get());
        EXPECT_EQ(rCase.m_Copy->GetListOwner(), m_pManager);
        EXPECT_TRUE(rCase.m_Copy->GetBaseFlags() & (1u << 25));
        EXPECT_EQ(rCase.m_Copy->m_uiRenderDefFlags, 0x2123u);
        EXPECT_EQ(rCase.m_Copy->m_Lod.m_iLevel, -1);
        EXPECT_EQ(rCase.m_Copy->m_LocalToWorld.vTran, VnVector4(1.0f, 2.0f, 3.0f, 1.0f));
        // The copy was initialised: its buffers exist.
        EXPECT_TRUE(pFirst->GetBufferRecord(VN_STREAM_POSITION, 0));
    }

    Vn_TArray<VnNodeBase*> materials;
    materials.Add(pUnused);
    // With 1 the call adds to the list: C is already there, and A and B make three. With 0 the
    // list is emptied first, which leaves A and B in the order they are first met.
    EXPECT_EQ(definition->CollectMaterials(materials, 1), 3u);
    EXPECT_EQ(definition->CollectMaterials(materials, 0), 2u);
    EXPECT_EQ(materials[0], pA);
    EXPECT_EQ(materials[1], pB);
    // A null replacement is refused with 0 and changes nothing; the next call still finds B to
    // replace.
    EXPECT_EQ(definition->ReplaceMaterial(pB, nullptr), 0);
    EXPECT_EQ(definition->ReplaceMaterial(pB, pUnused), 1);
    EXPECT_EQ(BatchNames(mesh), (std::vector<std::string>{"AC", "C"}));
    EXPECT_EQ(BatchNames(lod), (std::vector<std::string>{"CA"}));
}

// Stands in for the renderer's alpha query in the section walk: a material named "Alpha" reports
// mode 2, and any other reports 0.
uint32_t AlphaModeOfNamed(const VnNodeBase* pMaterial)
{
    return std::strcmp(pMaterial->GetNameOrNoName(), "Alpha") == 0 ? 2u : 0u;
}

// Builds a section tree with loops and a bad index, then checks two results of ForEachBatch: how
// often the callback runs, and the cull word the walk leaves in each section.
TEST_F(EntityTest, SectionWalkVisitsEachSectionOnceAndMarksCullWords)
{
    VnNodeBase* pPlain = Material("Plain");
    VnNodeBase* pAlpha = Material("Alpha");
    VnTNodeRef<VnResEntity> mesh = Mesh({{pPlain}, {pPlain}, {pAlpha}, {pPlain, pPlain}, {pPlain}});
    // 0 -> child 1 -> child 2; 1's sibling 3; 3's sibling back to 1, 2's child back
    // to 0, 4 out of the tree; a child index out of range.
    for (VnMeshSection& rSection : mesh->m_Sections) rSection.m_iNextSibling = -1;
    mesh->m_Sections[0].m_iFirstChild = 1;
    mesh->m_Sections[1].m_iFirstChild = 2;
    mesh->m_Sections[1].m_iNextSibling = 3;
    mesh->m_Sections[3].m_iNextSibling = 1;
    mesh->m_Sections[2].m_iFirstChild = 0;
    mesh->m_Sections[3].m_iFirstChild = 99;
    // An old value that the walk must clear, although it never reaches this section.
    mesh->m_Sections[4].m_uiCullWord = 0x12345;
    // The query is global, so it is set back to null right after the walk; otherwise later tests
    // would run with it.
    VnSetMaterialAlphaModeQuery(&AlphaModeOfNamed);
    uint32_t uiCalls = 0;
    mesh->ForEachBatch([](VnResEntityBase*, VnMeshBatch&, void* pUser) { ++*static_cast<uint32_t*>(pUser); }, &uiCalls);
    VnSetMaterialAlphaModeQuery(nullptr);
    // Sections 0, 1 and 2 give one call each and section 3 gives two. The links back to 1 and to 0
    // are not followed a second time, 99 is skipped, and section 4 is never reached.
    EXPECT_EQ(uiCalls, 5u);
    // The low 16 bits hold the parent's index, with 0xFFFF for the root, which has none.
    EXPECT_EQ(mesh->m_Sections[0].m_uiCullWord, 0xFFFFu);
    EXPECT_EQ(mesh->m_Sections[1].m_uiCullWord, 0u);
    // The parent is section 1, and bit 17 is added because the section's material reports an alpha
    // mode.
    EXPECT_EQ(mesh->m_Sections[2].m_uiCullWord, 1u | (1u << 17));
    EXPECT_EQ(mesh->m_Sections[3].m_uiCullWord, 0u);
    EXPECT_EQ(mesh->m_Sections[4].m_uiCullWord, 0u); // cleared though not in the tree

    // A chain deeper than 32 levels: the walk stops at the limit.
    std::vector<std::vector<VnNodeBase*>> deep(40, std::vector<VnNodeBase*>{pPlain});
    VnTNodeRef<VnResEntity> tall = Mesh(deep);
    // Each section is the only child of the one before, so section i lies i levels below the root
    // and the last one has no child.
    for (int32_t i = 0; i < 40; ++i) {
        tall->m_Sections[i].m_iNextSibling = -1;
        tall->m_Sections[i].m_iFirstChild = i + 1 < 40 ? i + 1 : -1;
    }
    uiCalls = 0;
    tall->ForEachBatch([](VnResEntityBase*, VnMeshBatch&, void* pUser) { ++*static_cast<uint32_t*>(pUser); }, &uiCalls);
    EXPECT_EQ(uiCalls, 32u);
    // The walk covers sections 0 to 31, one batch each. Section 31 is the last one reached, and
    // its parent is 30.
    EXPECT_EQ(tall->m_Sections[31].m_uiCullWord, 30u);
}

// Goes from an entity without a definition, to one without a mesh, to complete ones. The texts are
// compared whole, so the order of the words and the separators count too.
TEST_F(EntityTest, DebugTextsSayWhatTheEntityIs)
{
    VnTNodeRef<VnSgEntityNode> orphan(new VnSgEntityNode());
    VnString text;
    orphan->GetDisplayText(text);
    EXPECT_STREQ(text.GetCStr(), "VnSgEntityNode:\nMissing Def!:");

    VnTNodeRef<VnDefEntityNode> definition = m_pManager->CreateDefEntity(1, 0);
    VnTNodeRef<VnSgEntityNode> bare = Instance(definition);
    bare->GetDisplayText(text);
    EXPECT_STREQ(text.GetCStr(), "VnSgEntityNode:\nMissing Res!:");

    definition->SetResource(Mesh({}));
    struct Case
    {
        uint32_t m_uiDefFlags;
        uint32_t m_uiBaseFlags;
        const char* m_pcText;
    };
    // Base bit 25 gives "RunTimeLight" with the light count, and base bit 26 gives "PreLit".
    // Definition bit 0 takes "RayCastLight" away, so only the middle row lacks it. The other
    // definition bits each add one word.
    const Case aCases[] = {
        {0x2000, 1u << 25, "VnSgEntityNode:\nRayCastLight,RunTimeLight\nInfluencing Lights Total:3"},
        // Not run-time lit: no light count, though lights were gathered.
        {0x2000 | 0x1 | 0x20 | 0x80, 0, "VnSgEntityNode:\n,ProjectedShadowCast,ProjectorReceive"},
        {0x2000 | 0x40 | 0x8 | 0x10, 1u << 26,
         "VnSgEntityNode:\nRayCastLight,PreLit,ProjectedShadowReceive,ReflectionRender,RenderTargetRender"},
    };
    for (const Case& rCase : aCases) {
        definition->m_uiRenderDefFlags = rCase.m_uiDefFlags;
        VnTNodeRef<VnSgEntityNode> instance = Instance(definition);
        instance->SetBaseFlags(rCase.m_uiBaseFlags);
        // The number of lights is kept from bit 20 upwards, so this stands for three. It is set
        // for every row, to show that only the run-time lit one prints it.
        instance->m_uiLightWord = 3u << 20;
        instance->GetDisplayText(text);
        EXPECT_STREQ(text.GetCStr(), rCase.m_pcText);
    }
}

// Fills a header the way a loaded chunk would, lets it make its definition, and checks that each
// value arrives. The header must be complete before CreateDefNode, which reads it once.
TEST_F(EntityTest, HeaderMakesARegisteredDefinition)
{
    VnDefEntityHeader header;
    header.m_name = "Box";
    header.m_tag = "Props";
    header.m_uiBaseFlags = 0x40080381u | (1u << 25);
    header.m_uiExtFlags = 0x1F;
    header.m_LocalMatrix.vTran = VnVector4(0.0f, 0.0f, 5.0f, 1.0f);
    header.m_iAnimatorChannel = 4;
    header.m_uiRenderDefFlags = 0x2000 | VN_RDF_SHADOW_MAP_CAST;
    header.m_Fog.FogNear = 3.0f;
    VnTNodeRef<VnResEntity> mesh = Mesh({{Material("A")}});
    header.m_Resource = mesh.Get();
    EXPECT_EQ(header.CreateDefNode(), 1);
    VnDefEntityNode* pDefinition = dynamic_cast<VnDefEntityNode*>(header.GetDefinition());
    ASSERT_NE(pDefinition, nullptr);
    EXPECT_STREQ(pDefinition->GetName(), "Box");
    EXPECT_STREQ(pDefinition->GetTag(), "Props");
    EXPECT_EQ(pDefinition->GetBaseFlags(), 0x40080381u | (1u << 25));
    EXPECT_EQ(pDefinition->GetListOwner(), m_pManager);
    // The definition refers back to this very header, not to a copy of it.
    EXPECT_EQ(pDefinition->GetHeader(), &header);
    EXPECT_EQ(pDefinition->m_LocalToWorld.vTran.z, 5.0f);
    EXPECT_EQ(pDefinition->m_iAnimatorControlChannelIndex, 4);
    EXPECT_EQ(pDefinition->m_uiRenderDefFlags, 0x2000u | VN_RDF_SHADOW_MAP_CAST);
    EXPECT_EQ(pDefinition->m_Fog.FogNear, 3.0f);
    EXPECT_EQ(pDefinition->GetMesh(), mesh.Get());
}

// Checks the order in which nine coefficients are packed into seven registers, and then how
// weighted sums are built. It uses no engine state, so it runs without the fixture.
TEST(EntityLighting, PackingPlacesTheCoefficientsTheShadersRead)
{
    VnSHLighting lighting;
    for (int i = 0; i < 9; ++i) {
        // The units digit tells the coefficient and the tens digit the colour channel, so each
        // packed number shows where it came from. The 99 in w must not turn up in the output.
        const float f = static_cast<float>(i);
        lighting.m_avCoefficients[i] = VnVector4(f, 10.0f + f, 20.0f + f, 99.0f);
    }
    VnVector4 aOut[7];
    lighting.PackForShader(aOut);
    // Each channel first gives coefficients 3, 1, 2 and then 0 minus 6, which is 0 - 6 for the
    // first channel and 10 - 16 for the second, both -6. Next come coefficients 4 to 7 for each
    // channel, and the last register holds coefficient 8 of all three, followed by 1.
    const VnVector4 aExpected[7] = {{3, 1, 2, -6},    {13, 11, 12, -6}, {23, 21, 22, -6}, {4, 5, 6, 7},
                                    {14, 15, 16, 17}, {24, 25, 26, 27}, {8, 18, 28, 1}};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(aOut[i], aExpected[i]) << "register " << 12 + i;

    VnSHLighting sum;
    // Copied before the valid flag is set below, so adding it must leave the sum not valid.
    VnSHLighting invalid = lighting;
    sum.AddWeighted(invalid, 0.5f);
    EXPECT_FALSE(sum.IsValid());
    lighting.m_uiFlags = VnSHLighting::VALID;
    lighting.m_fWeight = 2.0f;
    sum.AddWeighted(lighting, 0.5f);
    sum.AddWeighted(lighting, 0.25f);
    EXPECT_TRUE(sum.IsValid());
    // The factors also scale the weight: 2 x 0.5 + 2 x 0.25 = 1.5.
    EXPECT_EQ(sum.m_fWeight, 1.5f);
    // The coefficients are scaled by the factors alone, 0.75 in total, and not by the weight of 2:
    // 8 x 0.75 = 6 and 18 x 0.75 = 13.5. The fourth component is summed the same way, 99 x 0.75 =
    // 74.25.
    EXPECT_EQ(sum.m_avCoefficients[8], VnVector4(6.0f, 13.5f, 21.0f, 74.25f));
}

// Takes a generated mesh from empty streams to an interleaved buffer, then through a device reset
// and a second pack. The mesh is never initialised here, so the first pack creates its buffer.
TEST_F(EntityTest, RunTimeMeshesAllocateTheirStreamsAndPackThem)
{
    VnTNodeRef<VnDefRuntimeEntityNode> fountain = m_pManager->CreateGeneratedMesh(0, 1);
    // Before the counts are set the blocks are empty; a count of 0 leaves no streams.
    ASSERT_EQ(fountain->AllocateNormalStreams(1), 1);
    EXPECT_EQ(fountain->GetMesh()->GetNormalStreamCount(), 1u);
    ASSERT_EQ(fountain->AllocateNormalStreams(0), 1);
    EXPECT_EQ(fountain->GetMesh()->GetNormalStreamCount(), 0u);
    // The counts come before the streams that need them, because the size of each stream's block
    // follows from them.
    fountain->SetVertexCount(4);
    fountain->SetIndexCount(6);
    ASSERT_EQ(fountain->AllocatePositionStreams(1), 1);
    ASSERT_EQ(fountain->AllocateColourStreams(1), 1);
    ASSERT_EQ(fountain->AllocateUvStreams(1), 1);
    ASSERT_EQ(fountain->AllocateIndexStreams(1), 1);
    VnResEntity* pMesh = fountain->GetMesh();
    const uint8_t* pUv = pMesh->GetStreamData(VN_STREAM_UV, 0);
    // Four vertices with two floats each make 32 bytes, and a new stream must be zero-filled.
    EXPECT_EQ(std::vector<uint8_t>(pUv, pUv + 32), std::vector<uint8_t>(32, 0));
    float* pPositions = reinterpret_cast<float*>(pMesh->GetStreamData(VN_STREAM_POSITION, 0));
    for (int i = 0; i < 16; ++i) pPositions[i] = static_cast<float>(i);
    uint32_t* pColours = reinterpret_cast<uint32_t*>(pMesh->GetStreamData(VN_STREAM_COLOUR, 0));
    for (uint32_t i = 0; i < 4; ++i) pColours[i] = 0xFF000000u | i;
    const uint16_t auiIndices[6] = {0, 1, 2, 2, 1, 3};
    std::memcpy(pMesh->GetStreamData(VN_STREAM_INDEX, 0), auiIndices, sizeof(auiIndices));

    ASSERT_EQ(fountain->BuildVertexBuffer(0, 4, 0, 6), 1);
    ASSERT_TRUE(pMesh->IsInterleaved());
    VnMeshBuffer* pRecord = pMesh->GetBufferRecord(VN_STREAM_POSITION, 0);
    EXPECT_EQ(pRecord->m_uiStride, 28u); // 16 + 4 + 8
    EXPECT_EQ(pRecord->m_ePool, VnGpuPool_Default);
    const std::vector<uint8_t> before = pRecord->m_pBuffer->Bytes();
    float fX;
    // Vertex 2 starts at byte 56. Each position takes four floats of the stream, so its x is float
    // number 8, which holds 8.
    std::memcpy(&fX, before.data() + 28 * 2, 4);
    EXPECT_EQ(fX, 8.0f);
    // A dynamic interleaved buffer comes back from a device reset with its layout.
    VnMeshBuffers::ReleaseDefaultPool();
    VnMeshBuffers::RecreateDefaultPool();
    ASSERT_TRUE(pRecord->m_pBuffer);
    EXPECT_EQ(pRecord->m_pBuffer->Bytes(), before);
    // Packing again rewrites the buffer from the streams.
    pPositions[8] = 50.0f;
    ASSERT_EQ(fountain->BuildVertexBuffer(0, 4, 0, 6), 1);
    // The buffer is read through the record again instead of using the bytes copied earlier, so
    // the new x must have reached the buffer itself.
    std::memcpy(&fX, pRecord->m_pBuffer->Bytes().data() + 28 * 2, 4);
    EXPECT_EQ(fX, 50.0f);
}

// The primitive holders' path: a dynamic mesh is made ready with one buffer per
// stream, and its first pack turns it interleaved. The packed vertices need a
// buffer of their own size (the 16-byte position buffer cannot take them).
TEST_F(EntityTest, AnInitialisedRunTimeMeshPacksItsVerticesIntoABufferOfTheirSize)
{
    VnTNodeRef<VnDefRuntimeEntityNode> holder = m_pManager->CreateGeneratedMesh(0, 1);
    VnResEntity* pMesh = holder->GetMesh();
    pMesh->m_uiMeshFlags |= VN_MESH_DYNAMIC;
    holder->SetVertexCount(3);
    holder->SetIndexCount(3);
    ASSERT_EQ(holder->AllocatePositionStreams(1), 1);
    ASSERT_EQ(holder->AllocateColourStreams(1), 1);
    ASSERT_EQ(holder->AllocateIndexStreams(1), 1);
    ASSERT_EQ(holder->AllocateUvStreams(1), 1);
    const uint16_t auiIndices[3] = {0, 1, 2};
    std::memcpy(pMesh->GetStreamData(VN_STREAM_INDEX, 0), auiIndices, sizeof(auiIndices));
    // The index data is written before this call, which creates the buffers. The positions,
    // colours and texture coordinates are filled in later, so they can reach the buffer only
    // through the pack.
    ASSERT_EQ(holder->OnInit(), 1);
    ASSERT_FALSE(pMesh->IsInterleaved());
    VnMeshBuffer* pRecord = pMesh->GetBufferRecord(VN_STREAM_POSITION, 0);
    ASSERT_TRUE(pRecord && pRecord->m_pBuffer);
    EXPECT_EQ(pRecord->m_pBuffer->Bytes().size(), 48u); // 3 x 16

    float* pPositions = reinterpret_cast<float*>(pMesh->GetStreamData(VN_STREAM_POSITION, 0));
    // Counting from 1 keeps every written value apart from the zeros of a fresh stream. Vertex 2
    // holds 9, 10, 11 and 12.
    for (int i = 0; i < 12; ++i) pPositions[i] = static_cast<float>(i + 1);
    uint32_t* pColours = reinterpret_cast<uint32_t*>(pMesh->GetStreamData(VN_STREAM_COLOUR, 0));
    for (uint32_t i = 0; i < 3; ++i) pColours[i] = 0xFF000010u + i;
    float* pUv = reinterpret_cast<float*>(pMesh->GetStreamData(VN_STREAM_UV, 0));
    for (int i = 0; i < 6; ++i) pUv[i] = 0.5f * static_cast<float>(i);
    ASSERT_EQ(holder->BuildVertexBuffer(0, 3, 0, 3), 1);

    ASSERT_TRUE(pMesh->IsInterleaved());
    // Fetched again, because the pack changes the mesh's layout and has to replace the 48-byte
    // buffer with a larger one.
    pRecord = pMesh->GetBufferRecord(VN_STREAM_POSITION, 0);
    ASSERT_TRUE(pRecord && pRecord->m_pBuffer);
    EXPECT_EQ(pRecord->m_uiStride, 28u);
    EXPECT_EQ(pRecord->m_uiSize, 84u); // 3 x 28
    const std::vector<uint8_t> bytes = pRecord->m_pBuffer->Bytes();
    ASSERT_EQ(bytes.size(), 84u);
    // The last vertex, to the byte: x y z from 9 10 11, w 0, its colour, its uv (2, 2.5).
    float afPosition[4];
    uint32_t uiColour;
    float afUv[2];
    // The last vertex starts at 2 x 28 = 56. Its position takes 16 bytes, so the colour is at 72,
    // and the texture coordinates follow 4 bytes later at 76.
    std::memcpy(afPosition, bytes.data() + 56, 16);
    std::memcpy(&uiColour, bytes.data() + 72, 4);
    std::memcpy(afUv, bytes.data() + 76, 8);
    EXPECT_EQ(afPosition[0], 9.0f);
    EXPECT_EQ(afPosition[1], 10.0f);
    EXPECT_EQ(afPosition[2], 11.0f);
    // The stream holds 12 at this place; the pack writes 0 for w and does not copy the stream's
    // fourth float.
    EXPECT_EQ(afPosition[3], 0.0f);
    EXPECT_EQ(uiColour, 0xFF000012u);
    EXPECT_EQ(afUv[0], 2.0f);
    EXPECT_EQ(afUv[1], 2.5f);
}
} // namespace

#include "render/materials/VnDefMaterialNode.h"

namespace
{
// Material links are resolved after loading: a batch holds only an index into the file's chunks,
// and OnFileLinked turns it into a reference. An index that leads to no material must leave the
// batch empty and write a message to the log.
TEST_F(EntityTest, FileLinksGiveBatchesTheMaterialsTheirChunksName)
{
    VnTNodeRef<VnDefEntityNode> definition = m_pManager->CreateDefEntity(0, 0);
    VnTNodeRef<VnResEntity> mesh = Mesh({{nullptr, nullptr}});
    mesh->m_Sections[0].m_Batches[0].m_iMaterialIndex = 2;
    mesh->m_Sections[0].m_Batches[1].m_iMaterialIndex = 2;
    definition->SetResource(mesh);
    VnNodeRef material(new VnDefMaterialNode());
    // A batch's index is a place in this list: the entity is at 0, an empty reference at 1 and the
    // material at 2.
    std::vector<VnNodeRef> chunks = {definition.Get(), VnNodeRef(), material};
    definition->OnFileLinked(chunks, "scene.vpc");
    EXPECT_EQ(mesh->m_Sections[0].m_Batches[0].m_Material.Get(), material.Get());
    EXPECT_EQ(mesh->m_Sections[0].m_Batches[1].m_Material.Get(), material.Get());

    // Index 0 is the entity itself, not a material; index 3 is past the file.
    for (int32_t iIndex : {0, 1, 3}) {
        VnTNodeRef<VnResEntity> other = Mesh({{nullptr}});
        other->m_Sections[0].m_Batches[0].m_iMaterialIndex = iIndex;
        definition->SetResource(other);
        // A new capture for each index, started before the link step, so the message found must
        // belong to this round.
        VnTestLogCapture log;
        definition->OnFileLinked(chunks, "scene.vpc");
        EXPECT_FALSE(other->m_Sections[0].m_Batches[0].m_Material) << iIndex;
        // The message gives the file, the mesh and the index. The mesh was never named, so it
        // appears as "NoName".
        EXPECT_TRUE(log.Contains(("scene.vpc: mesh \"NoName\" names material " + std::to_string(iIndex)).c_str()))
            << log.GetText();
    }
}
} // namespace
