// Entity frame processing: constant chains and their pool, the plain path
// from the window's scene walk to draw calls, the entity-wide constants built
// once per frame, and the scope the entity keeps for its subtree.
#include <gtest/gtest.h>

#include <cmath>

#include "core/seams/VnSeams.h"
#include "render/scene/mesh/VnMeshDraw.h"
#include "render/scene/mesh/VnMeshMaterialBinder.h"
#include "tests/render/scene/test_entity_frame_fixture.h"

namespace
{
using namespace vnentityframetest;
using EntityFrame = EntityFrameTest;

// (first register, count) of each block of a chain.
std::vector<std::pair<uint32_t, uint32_t>> FrameBlocks(const VnShaderConstantBlock* p)
{
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (; p && out.size() < 64; p = p->m_pNext) out.emplace_back(p->m_uiFirst, p->m_uiCount);
    return out;
}
using BlockList = std::vector<std::pair<uint32_t, uint32_t>>;

// The binder of the tests: every material applies.
class AcceptAll final : public VnMeshMaterialBinder
{
public:
    int Apply(VnNodeBase*, VnMeshDrawCommand&) override { return 1; }
    int ApplyInstance(VnMaterialInstance*, VnMeshDrawCommand&) override { return 1; }
};

// ---------------------------------------------------------------------------
// Chains

TEST_F(EntityFrame, ContiguousRegistersWithAdjacentDataMergeIntoOneBlock)
{
    VnShaderConstantChain chain;
    const float af[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // 5 then 6 with the data taken one after the other: one block 5..6.
    ASSERT_TRUE(chain.Append(5, 1, af));
    ASSERT_TRUE(chain.Append(6, 1, af + 4));
    EXPECT_EQ(FrameBlocks(chain.m_pHead), (BlockList{{5, 2}}));
    EXPECT_EQ(chain.m_pHead->m_pfData[4], 5.0f);
    // A gap in registers starts a block; so does data that is not adjacent.
    ASSERT_TRUE(chain.Append(8, 1, af));
    ASSERT_TRUE(chain.Append(9, 1, af + 8)); // adjacent to 8's data: merges
    ASSERT_NE(VnAllocFrameConstants(1), nullptr);
    ASSERT_TRUE(chain.Append(10, 1, af));
    EXPECT_EQ(FrameBlocks(chain.m_pHead), (BlockList{{5, 2}, {8, 2}, {10, 1}}));
    EXPECT_EQ(m_pManager->GetConstantBlockCount(Buffer()), 3u);
    // Nothing for no registers.
    EXPECT_FALSE(chain.Append(11, 0, af));
    EXPECT_EQ(FrameBlocks(chain.m_pHead).size(), 3u);
}

TEST_F(EntityFrame, ThePoolHandsOutExactly40960BlocksPerBufferThenDropsTheConstant)
{
    for (uint32_t i = 0; i < 40960; ++i) ASSERT_NE(m_pManager->TakeConstantBlock(), nullptr) << i;
    EXPECT_EQ(m_pManager->GetConstantBlockCount(Buffer()), 40960u);
    EXPECT_EQ(m_pManager->GetConstantBlockOverflowCount(), 0u);
    VnShaderConstantChain chain;
    const float af[4] = {1, 2, 3, 4};
    EXPECT_FALSE(chain.Append(3, 1, af));
    EXPECT_EQ(chain.m_pHead, nullptr);
    EXPECT_EQ(m_pManager->GetConstantBlockOverflowCount(), 1u);
    // The flip after this buffer's render job empties its pool; the other
    // buffer's is left alone.
    m_pManager->OnFrameFlip();
    EXPECT_EQ(m_pManager->GetConstantBlockCount(Buffer()), 40960u);
    NextFrame();
    EXPECT_EQ(m_pManager->GetConstantBlockCount(Buffer()), 0u);
    EXPECT_TRUE(chain.Append(3, 1, af));
}

// ---------------------------------------------------------------------------
// The plain path

TEST_F(EntityFrame, AnEntityInViewBecomesOneCommandPerSectionWithItsConstants)
{
    VnSgEntityNode* pEntity = Cube(0.0f, 0.0f, 10.0f);
    Walk(pEntity);
    EXPECT_EQ(pEntity->m_uiRenderFlags & 3u, 2u);
    std::vector<VnRenderCommand*> opaque = ListCommands(VN_RL_DEFAULT_OPAQUE);
    ASSERT_EQ(opaque.size(), 1u);
    VnRenderCommand& c = *opaque[0];
    const VnEntityCommandView view{c};
    EXPECT_EQ(c.m_pMesh, pEntity->GetMesh());
    EXPECT_EQ(c.m_pBatch, &pEntity->GetMesh()->m_Sections[0]);
    ASSERT_EQ(view.FrameLink(), pEntity->GetFrameLink());
    EXPECT_EQ(view.FrameLink()->m_State.m_pEntries, pEntity->m_aDrawEntries);
    // The command's own: world to clip at 45 (4) and the camera's axes at 52 (3).
    EXPECT_EQ(FrameBlocks(view.VertexHead()), (BlockList{{45, 4}, {52, 3}}));
    EXPECT_EQ(view.VertexHead()->m_pNext->m_pfData[0], 1.0f);  // camera X axis (1, 0, 0)
    EXPECT_EQ(view.VertexHead()->m_pNext->m_pfData[10], 1.0f); // camera Z axis (0, 0, 1)
    // The link's own: local to clip at 1; the record's: the world matrix at 5.
    const VnShaderConstantBlock* pLocalToClip = view.FrameLink()->m_State.m_pVertex;
    ASSERT_EQ(FrameBlocks(pLocalToClip), (BlockList{{1, 4}}));
    // Translation row: (0, 0, 10) through the projection with near 1 and far
    // 100: z = 10 x 100/99 - 100/99 = 9.090909, w = 10.
    EXPECT_NEAR(pLocalToClip->m_pfData[12], 0.0f, 1e-5f);
    EXPECT_NEAR(pLocalToClip->m_pfData[14], 9.090909f, 1e-4f);
    EXPECT_NEAR(pLocalToClip->m_pfData[15], 10.0f, 1e-5f);
    EXPECT_NEAR(pLocalToClip->m_pfData[10], 1.010101f, 1e-5f);
    EXPECT_NEAR(pLocalToClip->m_pfData[11], 1.0f, 1e-5f);
    const VnMeshFrameEntry& entry = pEntity->m_aDrawEntries[Buffer()];
    EXPECT_EQ(entry.m_pEntity, pEntity);
    ASSERT_EQ(FrameBlocks(entry.m_pVertex), (BlockList{{5, 4}}));
    EXPECT_EQ(entry.m_pVertex->m_pfData[14], 10.0f);
    EXPECT_EQ(entry.m_pPixel, nullptr);
}

TEST_F(EntityFrame, TheViewStateDecidesWhatIsBuilt)
{
    struct Case
    {
        const char* pcName;
        float z;
        float x;
        uint32_t uiState;
        uint32_t uiCommands;
    };
    // The volume is 90 degrees wide: at z 10 it spans x -10..10.
    const Case aCases[] = {{"inside", 10.0f, 0.0f, 2, 1},
                           {"behind", -10.0f, 0.0f, 0, 0},
                           {"beyond far", 102.0f, 0.0f, 0, 0},
                           {"straddling the left plane", 10.0f, -10.0f, 3, 1},
                           {"just outside the left plane", 10.0f, -13.0f, 0, 0},
                           {"camera inside the box", 0.0f, 0.0f, 3, 1}};
    for (const Case& rCase : aCases) {
        SCOPED_TRACE(rCase.pcName);
        NextFrame();
        VnSgEntityNode* pEntity = Cube(rCase.x, 0.0f, rCase.z);
        Walk(pEntity);
        EXPECT_EQ(pEntity->m_uiRenderFlags & 3u, rCase.uiState);
        EXPECT_EQ(ListLength(VN_RL_DEFAULT_OPAQUE), rCase.uiCommands);
        // Outside: no constants at all.
        EXPECT_EQ(m_pManager->GetConstantBlockCount(Buffer()) == 0u, rCase.uiState == 0);
    }
}

TEST_F(EntityFrame, EntityWithoutSectionsOrMeshDrawsNothingAndDoesNotFail)
{
    VnSgEntityNode* pEmpty = Entity(Mesh({}), 0.0f, 0.0f, 10.0f);
    Walk(pEmpty);
    VnTNodeRef<VnDefEntityNode> definition = m_pEntities->CreateDefEntity(1, 0);
    VnTNodeRef<VnSgNode> instance;
    ASSERT_EQ(definition->CreateInstance(instance, 0, "NoMesh", nullptr, 0), 1);
    instance->SetBaseFlagBits(VN_BF_ENABLED | VN_BF_ACTIVE_RENDER | VN_BF_RENDER_PASS);
    instance->ClearBaseFlagBits(VN_BF_RESET_PENDING);
    instance->RenderTree(0x281u);
    for (int32_t i = 0; i < VN_RENDER_LIST_COUNT; ++i) EXPECT_EQ(ListLength(i), 0u) << i;
    m_Nodes.push_back(definition.Get());
    m_Nodes.push_back(instance.Get());
}

TEST_F(EntityFrame, TheWindowsSceneWalkQueuesAndItsJobDrawsTheSection)
{
    AcceptAll binder;
    VnSeams::SetMeshMaterials(&binder);
    VnSgEntityNode* pEntity = Cube(0.0f, 0.0f, 10.0f);
    ASSERT_EQ(pEntity->GetMesh()->OnInit(), 1);
    VnNodeRef scene(new VnSgSceneNode());
    scene->ClearBaseFlagBits(VN_BF_RESET_PENDING);
    scene->SetBaseFlagBits(VN_BF_ENABLED | VN_BF_ACTIVE_RENDER | VN_BF_RENDER_PASS);
    static_cast<VnSgSceneNode*>(scene.Get())->AddChild(pEntity);
    m_Nodes.push_back(scene);
    VnNodeRef sceneRef = scene;
    m_Window->AddScene(sceneRef);
    m_Window->EmptyPassList(Buffer());
    m_pDevice->ClearCalls();
    {
        VnTestLogCapture quiet; // the recording device refuses draws without a declaration
        m_Window->Render();
        // The job of the next end of frame draws what this frame queued.
        VnApplicationBase::FlipBufferIndices();
        m_Window->RunJob(nullptr);
        VnApplicationBase::FlipBufferIndices();
    }
    VnSeams::RemoveMeshMaterials(&binder);
    std::vector<VnGpuCall> draws;
    std::vector<VnGpuCall> vertex;
    for (const VnGpuCall& rCall : m_pDevice->GetCalls()) {
        if (rCall.m_sName == "DrawIndexedPrimitive") draws.push_back(rCall);
        if (rCall.m_sName == "SetVertexShaderConstantF") vertex.push_back(rCall);
    }
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].m_Args, (std::vector<int64_t>{VnGpuPrim_TriangleList, 0, 0, 3, 0, 1}));
    // The record's world matrix (5), the link's local to clip (1), then the
    // command's world to clip (45) and camera axes (52).
    ASSERT_EQ(vertex.size(), 4u);
    const std::vector<std::vector<int64_t>> aExpected = {{5, 4}, {1, 4}, {45, 4}, {52, 3}};
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(vertex[i].m_Args, aExpected[i]) << i;
    EXPECT_NEAR(vertex[0].m_Floats[14], 10.0f, 1e-5f); // world translation z
    EXPECT_NEAR(vertex[1].m_Floats[15], 10.0f, 1e-5f); // w of the translation row
}

// ---------------------------------------------------------------------------
// Once per frame

TEST_F(EntityFrame, ASecondWindowInTheSameFrameReusesTheEntityConstants)
{
    VnSgEntityNode* pEntity = Cube(0.0f, 0.0f, 10.0f);
    pEntity->SetBaseFlagBits(VN_BF_RUNTIME_LIT);
    Walk(pEntity);
    const VnShaderConstantBlock* pFirstRecord = pEntity->m_aDrawEntries[Buffer()].m_pVertex;
    VnEntityFrameLink* pFirstLink = pEntity->GetFrameLink();
    ASSERT_NE(pFirstRecord, nullptr);
    const uint32_t uiAfterFirst = m_pManager->GetConstantBlockCount(Buffer());

    // The second window: a new link and its own command, the same record.
    NewPass();
    Walk(pEntity);
    EXPECT_NE(pEntity->GetFrameLink(), pFirstLink);
    EXPECT_EQ(pEntity->m_aDrawEntries[Buffer()].m_pVertex, pFirstRecord);
    // One block for the link's local-to-clip, two for the command's.
    EXPECT_EQ(m_pManager->GetConstantBlockCount(Buffer()) - uiAfterFirst, 3u);
    EXPECT_EQ(ListLength(VN_RL_DEFAULT_OPAQUE), 1u);

    // The next frame builds them again.
    NextFrame();
    Walk(pEntity);
    EXPECT_EQ(m_pManager->GetConstantBlockCount(Buffer()), uiAfterFirst);
}

// A skinned entity's whole box is the box its animator keeps, placed by the entity's matrix; an animator without
// one, or a mesh without bones, leaves the mesh's box.
TEST_F(EntityFrame, ASkinnedEntityTakesTheBoxItsAnimatorKeeps)
{
    struct Case
    {
        const char* pcName;
        uint8_t uiBones;
        bool bAnimatorBox;
        VnVector4 vWorldMin;
        VnVector4 vWorldMax;
    };
    const Case aCases[] = {
        {"skinned, animator box", 2, true, VnVector4(-2, -3, 6, 0), VnVector4(2, 3, 14, 0)},
        {"skinned, animator without a box", 2, false, VnVector4(-1, -1, 9, 0), VnVector4(1, 1, 11, 0)},
        {"not skinned", 0, true, VnVector4(-1, -1, 9, 0), VnVector4(1, 1, 11, 0)},
    };
    for (const Case& rCase : aCases) {
        SCOPED_TRACE(rCase.pcName);
        VnTNodeRef<VnResEntity> mesh = Mesh({SectionSpec{{-1, -1, -1}, {1, 1, 1}}});
        mesh->m_uiBoneCount = rCase.uiBones;
        VnSgEntityNode* pEntity = Entity(mesh, 0, 0, 10);
        VnTNodeRef<MorphAnimator> animator(new MorphAnimator());
        if (rCase.bAnimatorBox) {
            animator->m_vBoxMin = VnVector4(-2, -3, -4, 0);
            animator->m_vBoxMax = VnVector4(2, 3, 4, 0);
        }
        pEntity->AddChild(animator.Get());
        m_Nodes.push_back(animator.Get());
        pEntity->UpdateBounds();
        const VnEntityBounds& rWhole = pEntity->GetBoundsArray()[0];
        EXPECT_EQ(rWhole.m_vWorldMin, rCase.vWorldMin);
        EXPECT_EQ(rWhole.m_vWorldMax, rCase.vWorldMax);
        // The mesh's own entry keeps the mesh's box.
        EXPECT_EQ(pEntity->GetBoundsArray()[1].m_vWorldMax, VnVector4(1, 1, 11, 0));
    }
}
} // namespace
