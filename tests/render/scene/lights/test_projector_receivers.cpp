// What a receiving entity's command becomes under projectors: one copy per
// projector on the stack in the projector list, carrying the local texture
// matrix and the projector's position, with the original left as it was; none
// in a shadow pass.
#include <gtest/gtest.h>

#include "render/materials/VnDefMaterialNode.h"
#include "render/materials/VnDefTextureNode.h"
#include "render/scene/lights/VnProjectorNode.h"
#include "tests/render/scene/test_entity_frame_fixture.h"
#include "tests/support/engine/VnTestInstanceAs.h"

namespace
{
using namespace vnentityframetest;
using ProjectorReceivers = EntityFrameTest;

TEST_F(ProjectorReceivers, EachProjectorOnTheStackDrawsTheCommandOnceMore)
{
    VnProjectorManager* pProjectors = VnProjectorManager::GetInstance();
    ASSERT_NE(pProjectors, nullptr);
    // A projector at the origin looking down +z, 90 x 90 degrees, near 1, far 11.
    VnTNodeRef<VnDefProjectorNode> definition(new VnDefProjectorNode());
    definition->m_fNearZ = 1.0f;
    definition->m_fFarZ = 11.0f;
    VnTNodeRef<VnSgNode> instance;
    auto* pProjector = VnTestInstanceAs<VnSgProjectorNode>(*definition, instance, "Slide");
    ASSERT_NE(pProjector, nullptr);
    ASSERT_EQ(pProjector->OnInit(), 1);
    VnTNodeRef<VnDefMaterialNode> slideMaterial(new VnDefMaterialNode());
    VnTNodeRef<VnDefTextureNode> slide(new VnDefTextureNode());
    pProjector->SetSlide(slideMaterial.Get(), slide.Get());
    pProjector->SetBaseFlagBits(VN_BF_ACTIVE_RENDER);
    pProjector->GetWorldMatrixForWrite(Buffer()).SetTranslation(0.0f, 0.0f, 0.0f);
    pProjector->LateUpdate();

    VnSgEntityNode* pEntity = Cube(0.0f, 0.0f, 10.0f);
    Walk(pEntity);
    std::vector<VnRenderCommand*> opaque = ListCommands(VN_RL_DEFAULT_OPAQUE);
    ASSERT_EQ(opaque.size(), 1u);
    VnRenderCommand& rCommand = *opaque[0];

    // An empty stack makes nothing.
    EXPECT_EQ(pProjectors->ApplyProjectors(rCommand), 0u);
    ASSERT_EQ(pProjectors->PushProjector(pProjector), 1);
    ASSERT_EQ(pProjectors->PushProjector(pProjector), 1);
    EXPECT_EQ(pProjectors->ApplyProjectors(rCommand), 2u);
    std::vector<VnRenderCommand*> copies = ListCommands(VN_RL_PROJECTOR);
    ASSERT_EQ(copies.size(), 2u);
    const VnEntityCommandView copy{*copies[0]};
    EXPECT_EQ(copies[0]->m_pMesh, rCommand.m_pMesh);
    EXPECT_EQ(ConstantBlocks(copy.VertexHead()), (BlockList{{45, 4}, {52, 3}, {72, 4}, {43, 1}}));
    EXPECT_EQ(ConstantBlocks(VnEntityCommandView{rCommand}.VertexHead()), (BlockList{{45, 4}, {52, 3}}));
    // The local point (1, 2, -5) is the world point (1, 2, 5): texture (3, 3.5, 4.4) over w 5.
    const VnShaderConstantBlock* pMatrix = copy.VertexHead()->m_pNext->m_pNext;
    const float afPoint[4] = {1.0f, 2.0f, -5.0f, 1.0f};
    const float afExpected[4] = {3.0f, 3.5f, 4.4f, 5.0f};
    for (int k = 0; k < 4; ++k) {
        float fDot = 0.0f;
        for (int c = 0; c < 4; ++c) fDot += pMatrix->m_pfData[4 * k + c] * afPoint[c];
        EXPECT_NEAR(fDot, afExpected[k], 1e-4f) << k;
    }
    EXPECT_EQ(pMatrix->m_pNext->m_pfData[3], 0.0f); // the position's w

    // A shadow pass takes no projections.
    m_Window->SetBaseFlagBits(1u << 17);
    EXPECT_EQ(pProjectors->ApplyProjectors(rCommand), 0u);
    m_Window->ClearBaseFlagBits(1u << 17);
    pProjectors->SetProjectorTop(0);
    m_Nodes.push_back(instance.Get());
    m_Nodes.push_back(definition.Get());
}
} // namespace
