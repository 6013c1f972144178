// Entity frame processing, the scope and the lighting: what an entity pushes
// for its subtree and pops again, the constants the light gathering leaves on
// the frame record (runtime lights, spherical harmonics from mood lights, the
// default light of viewer mode), fog, scattering and shadow receiving.
#include <gtest/gtest.h>

#include <cmath>

#include "core/seams/VnMaterialLinkServices.h"
#include "core/seams/VnSceneServices.h"
#include "core/seams/VnSeams.h"
#include "render/materials/VnMaterialLinks.h"
#include "render/scene/mesh/VnMeshDraw.h"
#include "render/scene/mesh/VnMeshMaterialBinder.h"
#include "tests/render/scene/test_entity_frame_fixture.h"

namespace
{
using namespace vnentityframetest;

// The four floats of register uiRegister as the device ends up with them (the
// last block of the chain that has it), or NaNs when none has.
std::vector<float> LightRegister(const VnShaderConstantBlock* p, uint32_t uiRegister)
{
    // NaN equals nothing, itself included, so a comparison with a register that no block carries
    // fails instead of passing by chance on zeros.
    std::vector<float> out = {NAN, NAN, NAN, NAN};
    for (; p; p = p->m_pNext) {
        // The range is half-open and a register is four floats wide. A block with first 3 and
        // count 5 holds registers 3 to 7, and register 7 starts at float 4 * (7 - 3) = 16. The
        // loop does not stop at a hit, so a later block of the chain replaces an earlier one's
        // values.
        if (uiRegister >= p->m_uiFirst && uiRegister < p->m_uiFirst + p->m_uiCount) {
            const float* pf = p->m_pfData + 4 * (uiRegister - p->m_uiFirst);
            out = {pf[0], pf[1], pf[2], pf[3]};
        }
    }
    return out;
}
// True for an empty chain as well, so it says nothing about whether a block was written. Where
// that matters, a test checks the block list or a single register next to it.
bool LightAllFinite(const VnShaderConstantBlock* p)
{
    for (; p; p = p->m_pNext)
        for (uint32_t i = 0; i < 4 * p->m_uiCount; ++i)
            if (!std::isfinite(p->m_pfData[i])) return false;
    return true;
}

// Shared ground of these tests: helpers that make lights and lit cubes, read back the constants a
// walk left for the current buffer, and check that the walk popped what it pushed. The usual order
// is to build the nodes, call Walk, read the records, and call NextFrame before walking again.
class EntityLights : public EntityFrameTest
{
protected:
    // A light of a new definition at the position, enabled and bright.
    VnSgLightNode* Light(uint32_t uiFlags, float fRadius, const VnVector4& vAt, float fRed = 1.0f)
    {
        // Flags, radius and colour go into the definition before the instance is created from it.
        // A test that edits the definition afterwards, as the spot light test does with its cone
        // angles, calls RefreshFromDefinition on the instance.
        VnTNodeRef<VnDefLightNode> definition = m_pLights->CreateLightDefinition();
        definition->m_uiFlags = uiFlags;
        definition->m_fRadius = fRadius;
        // Only red is a parameter. Green and blue keep the definition's own values, which the
        // record test below reads back as 1: fRed 0.5 arrives as (0.5, 1, 1).
        definition->m_afColour[0] = fRed;
        VnTNodeRef<VnSgNode> instance;
        EXPECT_EQ(definition->CreateInstance(instance, 0, "L", nullptr, 0), 1);
        auto* pLight = dynamic_cast<VnSgLightNode*>(instance.Get());
        EXPECT_NE(pLight, nullptr);
        pLight->SetBaseFlagBits(VN_BF_ENABLED);
        pLight->ClearBaseFlagBits(VN_BF_RESET_PENDING);
        pLight->m_fLightIntensity = 1.0f;
        // Both copies of the world matrix get the position, so the light stands in the same place
        // whichever index a frame reads, also after NextFrame. Tests that give a light a direction
        // write vRowZ of both copies for the same reason.
        for (uint32_t i = 0; i < 2; ++i) pLight->GetWorldMatrixForWrite(i).vTran = vAt;
        // The local references end with this method. The entries in m_Nodes keep definition and
        // instance alive, so the raw pointer handed back stays usable for the rest of the test.
        m_Nodes.push_back(definition.Get());
        m_Nodes.push_back(instance.Get());
        return pLight;
    }
    VnSgEntityNode* LitCube(float z)
    {
        VnSgEntityNode* p = Cube(0.0f, 0.0f, z);
        // Tests that look at the ambient, the light records or the harmonics need this bit on the
        // entity. Fog, scattering and shadow receiving are tested below on entities without it.
        p->SetBaseFlagBits(VN_BF_RUNTIME_LIT);
        return p;
    }
    const VnShaderConstantBlock* VertexRecord(VnSgEntityNode* p)
    {
        // Records are kept per buffer index, so this shows what the last Walk wrote only as long
        // as it is read before the next NextFrame.
        return p->m_aFrameRecords[Buffer()].m_Vertex.m_pHead;
    }
    const VnShaderConstantBlock* PixelRecord(VnSgEntityNode* p) { return p->m_aFrameRecords[Buffer()].m_Pixel.m_pHead; }
    // The entity of each command of the list, in queue order.
    std::vector<VnSgEntityNode*> Drawn(int32_t iList)
    {
        std::vector<VnSgEntityNode*> out;
        for (VnRenderCommand* p : ListCommands(iList)) {
            VnEntityFrameLink* pLink = VnEntityCommandView{*p}.FrameLink();
            // A command without a frame link or records yields a null entry instead of being
            // skipped. The result keeps the list's length, and an unexpected command makes the
            // comparison fail.
            out.push_back(pLink && pLink->m_pRecords ? pLink->m_pRecords[0].m_pOwner : nullptr);
        }
        return out;
    }
    // Call it after a walk. A push without its pop, or a pop that takes too much, leaves one of
    // these counts off zero, including on the paths where an entity is skipped early or a list was
    // full.
    void ExpectBalanced()
    {
        VnLightStacks& stacks = m_pLights->GetStacks();
        EXPECT_EQ(stacks.GetFogCount(), 0u);
        EXPECT_EQ(stacks.GetScatterCount(), 0u);
        EXPECT_EQ(stacks.GetActiveLightEnd(0), 0u);
        EXPECT_EQ(stacks.GetActiveLightEnd(1), 0u);
        EXPECT_EQ(stacks.GetSecondActiveLightCount(), 0u);
        EXPECT_EQ(m_projectors.GetProjectorTop(), 0u);
        // These two starts are what a light stack reset has to put back. A start left above 0
        // would hide lights from entities walked later.
        EXPECT_EQ(m_pLights->m_uiRuntimeStart, 0u);
        EXPECT_EQ(m_pLights->m_uiMoodStart, 0u);
    }
};

// ---------------------------------------------------------------------------
// The scope

TEST_F(EntityLights, WhatAnEntityPushesReachesItsChildrenAndIsPoppedAfterwards)
{
    VnSgEntityNode* pParent = Cube(0.0f, 0.0f, 10.0f);
    // Fog, scattering, two kinds of light and a projector are all put on the parent, so that the
    // balance check at the end has something to find on several stacks at once.
    pParent->m_Fog.FogFar = 50.0f;
    pParent->m_Scatter.RaylieghHeight = 1.0f;
    VnSgLightNode* pPoint = Light(VN_LIGHT_POINT | VN_LF_ALLOW_RUNTIME_ENTITY, 100.0f, VnVector4(0, 0, 10, 0));
    // Bit 30 stands here in place of VN_LF_ALLOW_RUNTIME_ENTITY. The light is folded into the
    // harmonics and left out of the runtime count, which is why the child is expected to count one
    // light and not two.
    VnSgLightNode* pMood = Light(VN_LIGHT_DIRECTIONAL | (1u << 30), 1.0f, VnVector4(0, 0, 0, 0));
    pParent->GetListA().Add(pPoint);
    pParent->GetListA().Add(pMood);
    VnNodeRef projector(new VnNodeBase());
    projector->SetBaseFlagBits(VN_BF_ENABLED);
    pParent->GetListB().Add(projector.Get());
    m_Nodes.push_back(projector);
    // The child carries no lights of its own, so whatever its light word shows must have come down
    // from the parent.
    VnSgEntityNode* pChild = LitCube(10.0f);
    pParent->AddChild(pChild);

    Walk(pParent);
    // The child saw one runtime light and the mood light (spherical harmonics).
    EXPECT_EQ((pChild->m_uiLightWord >> 20) & 0x1Fu, 1u);
    EXPECT_NE(pChild->m_uiLightWord & VN_LK_SPHERICAL_HARMONICS, 0u);
    ExpectBalanced();
}

// Every render node scopes what it carries, not only entities: a plain render node (as particle systems and effects
// are) between a light and fog and the entity below it.
TEST_F(EntityLights, APlainRenderNodeScopesItsFogAndLightsForItsSubtreeToo)
{
    VnTNodeRef<VnSgRenderNode> parent(new VnSgRenderNode());
    parent->ClearBaseFlagBits(VN_BF_RESET_PENDING);
    parent->SetBaseFlagBits(VN_BF_ENABLED | VN_BF_ACTIVE_RENDER | VN_BF_RENDER_PASS);
    m_Nodes.push_back(parent.Get());
    parent->m_Fog.FogNear = 10.0f;
    parent->m_Fog.FogFar = 30.0f;
    parent->m_Fog.FogMax = 0.5f;
    parent->GetListA().Add(Light(VN_LIGHT_POINT | VN_LF_ALLOW_RUNTIME_ENTITY, 100.0f, VnVector4(0, 0, 10, 0)));
    VnSgEntityNode* pChild = LitCube(10.0f);
    parent->AddChild(pChild);
    parent->RenderTree(0x281u);
    EXPECT_EQ((pChild->m_uiLightWord >> 20) & 0x1Fu, 1u);
    // The second component is the fog minimum, which this test leaves unset and expects as 0. The
    // last is maximum minus minimum, here 0.5 - 0 = 0.5.
    EXPECT_EQ(LightRegister(pChild->m_aFrameRecords[Buffer()].m_Vertex.m_pHead, 42),
              (std::vector<float>{10.0f, 0.0f, 0.05f, 0.5f}));
    ExpectBalanced();
}

TEST_F(EntityLights, ResetLightStackHidesTheLightsAboveAndRestoresTheBases)
{
    VnSgEntityNode* pParent = Cube(0.0f, 0.0f, 10.0f);
    pParent->GetListA().Add(Light(VN_LIGHT_POINT | VN_LF_ALLOW_RUNTIME_ENTITY, 100.0f, VnVector4(0, 0, 10, 0)));
    pParent->GetListA().Add(Light(VN_LIGHT_DIRECTIONAL | (1u << 31), 1.0f, VnVector4(0, 0, 0, 0)));
    VnSgEntityNode* pChild = LitCube(10.0f);
    // With this flag the child must see neither of the parent's lights. It has none of its own, so
    // a light word of exactly 0 proves that no runtime count and no harmonics bit leaked through.
    pChild->m_uiRenderFlags |= VN_RF_RESET_LIGHT_STACK;
    pParent->AddChild(pChild);
    Walk(pParent);
    EXPECT_EQ(pChild->m_uiLightWord, 0u);
    EXPECT_EQ(pChild->m_uiRenderFlags & (0xFFu << 17), 0u);
    ExpectBalanced();
}

TEST_F(EntityLights, FullListsDropFurtherLightsAndTheWalkStaysBalanced)
{
    VnSgEntityNode* pParent = Cube(0.0f, 0.0f, 10.0f);
    // A light too dim to count, then 130 local lights in reach, 2 above the
    // list's 128 (and far above the 50 candidates).
    VnSgLightNode* pDim = Light(VN_LIGHT_POINT | VN_LF_ALLOW_RUNTIME_ENTITY, 1.0f, VnVector4(0, 0, 10, 0));
    pDim->m_fLightIntensity = 0.0009f;
    pParent->GetListA().Add(pDim);
    for (int i = 0; i < 130; ++i)
        pParent->GetListA().Add(Light(VN_LIGHT_POINT | VN_LF_ALLOW_RUNTIME_ENTITY, 1.0f, VnVector4(0, 0, 10, 0)));
    VnSgEntityNode* pChild = LitCube(10.0f);
    pParent->AddChild(pChild);
    // The stacks are empty again once the walk is over, so the fill level has to be read during
    // it. As a child of pChild this node renders while the parent's lights are still pushed.
    struct Probe : VnSgNode
    {
        uint32_t* puiSeen;
        void Render() override { *puiSeen = VnSeams::Lights().GetActiveLightEnd(0); }
    };
    // Starts at 0 so that a probe which never rendered fails the check for 128. The probe writes
    // through a pointer to this local, which has to be set before the walk.
    uint32_t uiSeen = 0;
    VnTNodeRef<Probe> probe(new Probe());
    probe->puiSeen = &uiSeen;
    probe->ClearBaseFlagBits(VN_BF_RESET_PENDING);
    probe->SetBaseFlagBits(VN_BF_ENABLED | VN_BF_ACTIVE_RENDER | VN_BF_RENDER_PASS);
    pChild->AddChild(probe.Get());
    m_Nodes.push_back(probe.Get());
    Walk(pParent);
    // The last 2 of the 130 lights found no room. The pops must then take back 128 and not 130,
    // which the balance check at the end covers.
    EXPECT_EQ(uiSeen, 128u);
    // Two lights are sent, all constants finite.
    EXPECT_EQ(pChild->m_uiLightWord, (2u << 5) | (2u << 20));
    // One register for the ambient at 3 and two for each of the two lights sent make 1 + 2 * 2 =
    // 5. The vertex stage gets the same four light registers from 10, next to the four of the
    // world matrix at 5.
    EXPECT_EQ(ConstantBlocks(PixelRecord(pChild)), (BlockList{{3, 5}}));
    EXPECT_EQ(ConstantBlocks(VertexRecord(pChild)), (BlockList{{5, 4}, {10, 4}}));
    EXPECT_TRUE(LightAllFinite(VertexRecord(pChild)));
    EXPECT_TRUE(LightAllFinite(PixelRecord(pChild)));
    ExpectBalanced();
}

TEST_F(EntityLights, AnEntityLeftOutOfCubeEnvironmentWindowsSkipsItsSubtreeButWalksItsSiblings)
{
    // This entity is not given VN_RF_CUBE_ENV, while its sibling gets it below. In a window with
    // VN_WF_CUBE_ENV_RENDER that decides which of the two is drawn.
    VnSgEntityNode* pFirst = Entity(Mesh({{{-1, -1, -1}, {1, 1, 1}}}), 0, 0, 10, 1u << 22);
    // Fog on an entity that is left out checks that the early way out does not leave a fog entry
    // on the stack.
    pFirst->m_Fog.FogFar = 50.0f;
    VnSgEntityNode* pChild = Cube(0.0f, 0.0f, 10.0f);
    // The low two bits hold the result of the visibility test. They are seeded with 1, and a cube
    // tested in this place would get 2, as the sibling does, so a 1 after the walk shows that the
    // child was not reached.
    pChild->m_uiRenderFlags |= 1u;
    pFirst->AddChild(pChild);
    VnSgEntityNode* pSibling = Cube(0.0f, 0.0f, 10.0f);
    pSibling->m_uiRenderFlags |= VN_RF_CUBE_ENV;
    VnTNodeRef<VnSgNode> root(new VnSgNode());
    root->AddChild(pFirst);
    root->AddChild(pSibling);
    m_Nodes.push_back(root.Get());
    m_Window->SetFlags(VN_WF_CUBE_ENV_RENDER, VN_WF_CUBE_ENV_RENDER);
    // The walk starts at the first child and not at the root, and still has to go on to the
    // sibling. Leaving out pFirst must therefore end only its own subtree.
    Walk(pFirst);
    EXPECT_EQ(ListLength(VN_RL_DEFAULT_OPAQUE), 1u); // the sibling's
    EXPECT_EQ(pChild->m_uiRenderFlags & 3u, 1u);     // never tested
    EXPECT_EQ(pSibling->m_uiRenderFlags & 3u, 2u);
    ExpectBalanced();
}

TEST_F(EntityLights, AnEntityStillLoadingHidesItsSubtreeButNotItsSiblings)
{
    VnSgEntityNode* pLoading = Cube(0.0f, 0.0f, 10.0f);
    pLoading->m_Fog.FogFar = 50.0f;
    // Only the parent is marked as out of service. The child could be drawn by itself, so its
    // absence from the list comes from the parent alone.
    pLoading->SetExtFlagBits(VN_EF_ASYNC_OUT_OF_SERVICE);
    VnSgEntityNode* pChild = Cube(0.0f, 0.0f, 10.0f);
    pLoading->AddChild(pChild);
    VnSgEntityNode* pSibling = Cube(0.0f, 0.0f, 10.0f);
    VnTNodeRef<VnSgNode> root(new VnSgNode());
    root->AddChild(pLoading);
    root->AddChild(pSibling);
    m_Nodes.push_back(root.Get());
    Walk(pLoading);
    EXPECT_EQ(Drawn(VN_RL_DEFAULT_OPAQUE), (std::vector<VnSgEntityNode*>{pSibling}));
    ExpectBalanced();
}

// ---------------------------------------------------------------------------
// Gathering

TEST_F(EntityLights, WithoutLightsOnlyTheAmbientIsSentAndTheKeyIsZero)
{
    VnSgEntityNode* pEntity = LitCube(10.0f);
    Walk(pEntity);
    // Just the world matrix: with no lights there is no block at 10 for the vertex stage, while
    // the pixel stage still gets its ambient register, black with a fourth component of 1.
    EXPECT_EQ(ConstantBlocks(VertexRecord(pEntity)), (BlockList{{5, 4}}));
    EXPECT_EQ(ConstantBlocks(PixelRecord(pEntity)), (BlockList{{3, 1}}));
    EXPECT_EQ(LightRegister(PixelRecord(pEntity), 3), (std::vector<float>{0, 0, 0, 1}));
    EXPECT_EQ(pEntity->m_uiLightWord, 0u);
}

// The ambient's fourth component is the current window's scalar, whatever the
// ambient lights and the entity's ambient scale make of it; a new window's is
// 1, so the lit shaders leave a material's alpha as it is.
TEST_F(EntityLights, TheAmbientsFourthComponentComesFromTheCurrentWindow)
{
    struct Case
    {
        const char* m_pcWhat;
        float m_fWindowScalar; // < 0: the window's own
        bool m_bAmbientLight;
        float m_fEntityScaleW;
        float m_fExpected;
    };
    const Case cases[] = {
        {"a new window", -1.0f, false, 1.0f, 1.0f},
        {"a new window, an ambient light, scale w 0.25", -1.0f, true, 0.25f, 1.0f},
        {"a window of 0.5", 0.5f, false, 1.0f, 0.5f},
        {"a window of 0.5, an ambient light", 0.5f, true, 1.0f, 0.5f},
        {"a window of 0", 0.0f, true, 1.0f, 0.0f},
    };
    for (const Case& c : cases) {
        // A new entity for each case, so that neither the ambient light nor the scale of one case
        // carries over into the next.
        VnSgEntityNode* pEntity = LitCube(10.0f);
        // If this scale reached the fourth component, the second case would read 0.25. It expects
        // 1, the window's scalar.
        pEntity->m_afAmbientScale[3] = c.m_fEntityScaleW;
        if (c.m_bAmbientLight) {
            VnSgLightNode* pAmbient = Light(VN_LIGHT_AMBIENT | VN_LF_ALLOW_RUNTIME_ENTITY, 1.0f, VnVector4(0, 0, 0, 0));
            for (float& f : pAmbient->m_afColour) f = 0.25f;
            pEntity->GetListA().Add(pAmbient);
        }
        if (c.m_fWindowScalar >= 0.0f) m_Window->SetAmbientScalar(c.m_fWindowScalar);
        Walk(pEntity);
        // Put back at once, because the cases with a negative scalar count on the window's initial
        // 1. The constants checked below were written during the walk and no longer change with
        // it.
        m_Window->SetAmbientScalar(1.0f);
        const float fRgb = c.m_bAmbientLight ? 0.25f : 0.0f;
        EXPECT_EQ(LightRegister(PixelRecord(pEntity), 3), (std::vector<float>{fRgb, fRgb, fRgb, c.m_fExpected}))
            << c.m_pcWhat;
        EXPECT_EQ(pEntity->m_afAmbient[3], c.m_fExpected) << c.m_pcWhat;
    }
}

// The light word packs counts: directional lights from bit 0, point lights from bit 5, spot lights
// from bit 10 and the total from bit 20. One directional and one point light give 1 + 32 + (2 <<
// 20) = 0x200021. The ambient light is in the list too but is not counted, since it goes into
// register 3.
TEST_F(EntityLights, RuntimeLightsBecomeRecordsForBothStagesAndKeyBits)
{
    VnSgEntityNode* pEntity = LitCube(10.0f);
    // A point light of radius 4 at (0, 0, 12), a directional light along -y,
    // an ambient of 0.25.
    VnSgLightNode* pPoint = Light(VN_LIGHT_POINT | VN_LF_ALLOW_RUNTIME_ENTITY, 4.0f, VnVector4(0, 0, 12, 0), 0.5f);
    // The inverse of radius 4, which comes out as the fourth component of the point light's
    // position, in pixel register 7 and vertex register 13.
    pPoint->m_fInvRadius = 0.25f;
    VnSgLightNode* pSun = Light(VN_LIGHT_DIRECTIONAL | VN_LF_ALLOW_RUNTIME_ENTITY, 1.0f, VnVector4(0, 0, 0, 0));
    // A light's direction is the z row of its world matrix. It arrives unchanged in register 5,
    // where the fourth component of -1000000 takes the place of an inverse radius.
    for (uint32_t i = 0; i < 2; ++i) pSun->GetWorldMatrixForWrite(i).vRowZ = VnVector4(0, -1, 0, 0);
    VnSgLightNode* pAmbient = Light(VN_LIGHT_AMBIENT | VN_LF_ALLOW_RUNTIME_ENTITY, 1.0f, VnVector4(0, 0, 0, 0));
    for (float& f : pAmbient->m_afColour) f = 0.25f;
    pEntity->GetListA().Add(pPoint);
    pEntity->GetListA().Add(pSun);
    pEntity->GetListA().Add(pAmbient);
    Walk(pEntity);

    // One directional, one point, two in all.
    EXPECT_EQ(pEntity->m_uiLightWord, 1u | (1u << 5) | (2u << 20));
    // The ambient and the pixel records are one block from 3; the directional light first.
    EXPECT_EQ(ConstantBlocks(PixelRecord(pEntity)), (BlockList{{3, 5}}));
    EXPECT_EQ(LightRegister(PixelRecord(pEntity), 3), (std::vector<float>{0.25f, 0.25f, 0.25f, 1.0f}));
    // The point light was added to the list first and still comes second, so the registers are
    // ordered by the type of light and not by the list.
    EXPECT_EQ(LightRegister(PixelRecord(pEntity), 4), (std::vector<float>{1, 1, 1, 0}));
    EXPECT_EQ(LightRegister(PixelRecord(pEntity), 5), (std::vector<float>{0, -1, 0, -1000000.0f}));
    EXPECT_EQ(LightRegister(PixelRecord(pEntity), 6), (std::vector<float>{0.5f, 1, 1, 0}));
    EXPECT_EQ(LightRegister(PixelRecord(pEntity), 7), (std::vector<float>{0, 0, 12, 0.25f}));
    // The vertex stage's copy at 10, clear of the world matrix at 5.
    EXPECT_EQ(ConstantBlocks(VertexRecord(pEntity)), (BlockList{{5, 4}, {10, 4}}));
    // The vertex copy starts at 10 where the pixel records start at 4, so vertex register 13
    // matches pixel register 7. Register 8 is the last row of the world matrix, 5 + 3, and holds
    // the entity's translation.
    EXPECT_EQ(LightRegister(VertexRecord(pEntity), 13), (std::vector<float>{0, 0, 12, 0.25f}));
    EXPECT_EQ(LightRegister(VertexRecord(pEntity), 8), (std::vector<float>{0, 0, 10, 1}));
}

TEST_F(EntityLights, SpotLightsAddTheSpotBlockAt20)
{
    VnSgEntityNode* pEntity = LitCube(10.0f);
    VnSgLightNode* pSpot = Light(VN_LIGHT_SPOT | VN_LF_ALLOW_RUNTIME_ENTITY, 10.0f, VnVector4(0, 0, 5, 0));
    // These are full angles, and the constants hold the cosines of their halves: 60 gives cos 30 =
    // 0.866 and 120 gives cos 60 = 0.5. The instance already exists at this point, hence the
    // refresh.
    pSpot->GetLightDefinition()->m_fInnerConeAngle = 60.0f;
    pSpot->GetLightDefinition()->m_fOuterConeAngle = 120.0f;
    pSpot->RefreshFromDefinition();
    pEntity->GetListA().Add(pSpot);
    Walk(pEntity);
    EXPECT_EQ(pEntity->m_uiLightWord, (1u << 10) | (1u << 20));
    // cos 30 and cos 60 degrees.
    EXPECT_EQ(ConstantBlocks(PixelRecord(pEntity)), (BlockList{{3, 3}, {20, 3}}));
    // Register 22 is the third and last of the spot block, with the inner cosine first and the
    // outer one second.
    const std::vector<float> cosines = LightRegister(PixelRecord(pEntity), 22);
    EXPECT_NEAR(cosines[0], 0.8660254f, 1e-6f);
    EXPECT_NEAR(cosines[1], 0.5f, 1e-6f);
}

TEST_F(EntityLights, AMoodLightIsFoldedIntoSphericalHarmonicsAt12)
{
    VnSgEntityNode* pEntity = LitCube(10.0f);
    // Directional along +y, colour 1: c0 = 0.2352944, y = 0.4705892, x^2 - y^2 = -0.2205881.
    VnSgLightNode* pMood = Light(VN_LIGHT_DIRECTIONAL | (1u << 30), 1.0f, VnVector4(0, 0, 0, 0));
    for (uint32_t i = 0; i < 2; ++i) pMood->GetWorldMatrixForWrite(i).vRowZ = VnVector4(0, 1, 0, 0);
    pEntity->GetListA().Add(pMood);
    Walk(pEntity);
    EXPECT_EQ(pEntity->m_uiLightWord, VN_LK_SPHERICAL_HARMONICS);
    EXPECT_EQ(ConstantBlocks(PixelRecord(pEntity)), (BlockList{{12, 7}, {3, 1}}));
    // The linear terms sit in x, y and z and the constant term in w. A light along +y therefore
    // leaves x and z at 0.
    const std::vector<float> r0 = LightRegister(PixelRecord(pEntity), 12);
    EXPECT_NEAR(r0[0], 0.0f, 1e-7f);
    EXPECT_NEAR(r0[1], 0.4705892f, 1e-6f);
    EXPECT_NEAR(r0[2], 0.0f, 1e-7f);
    EXPECT_NEAR(r0[3], 0.2352944f, 1e-6f);
    const std::vector<float> r6 = LightRegister(PixelRecord(pEntity), 18);
    EXPECT_NEAR(r6[0], -0.2205881f, 1e-6f);
    EXPECT_EQ(r6[3], 1.0f);

    // Switched off, no harmonics; an entity's own pre-lit record switches it
    // on again, after the mood lights were passed over for this entity.
    NextFrame();
    // Four walks build on each other. The first had the mood light alone. With the switch off the
    // second finds nothing. In the third the entity's own record counts alone, 0.5, although it
    // turns the switch on. The fourth then has both, 0.2352944 + 0.5 = 0.7352944.
    m_pLights->m_uiEnableSphericalHarmonics = 0;
    Walk(pEntity);
    EXPECT_EQ(pEntity->m_uiLightWord, 0u);
    NextFrame();
    pEntity->m_Lighting.m_uiFlags = VnSHLighting::VALID;
    pEntity->m_Lighting.m_avCoefficients[0] = VnVector4(0.5f, 0.5f, 0.5f, 0.0f);
    Walk(pEntity);
    EXPECT_EQ(m_pLights->m_uiEnableSphericalHarmonics, 1u);
    EXPECT_NEAR(LightRegister(PixelRecord(pEntity), 12)[3], 0.5f, 1e-6f);
    NextFrame();
    Walk(pEntity);
    EXPECT_NEAR(LightRegister(PixelRecord(pEntity), 12)[3], 0.2352944f + 0.5f, 1e-6f);
}

TEST_F(EntityLights, LightsWithoutReachLeaveFiniteConstantsAndAreNotSent)
{
    VnSgEntityNode* pEntity = LitCube(10.0f);
    // Radius 0 and -5 point lights far from the box, a negative-radius mood
    // point light, and a mood spot with equal cone angles of 0.
    pEntity->GetListA().Add(Light(VN_LIGHT_POINT | VN_LF_ALLOW_RUNTIME_ENTITY, 0.0f, VnVector4(0, 0, 40, 0)));
    pEntity->GetListA().Add(Light(VN_LIGHT_POINT | VN_LF_ALLOW_RUNTIME_ENTITY, -5.0f, VnVector4(0, 0, 40, 0)));
    // This light sits at the entity's own position, so the distance is 0 on top of the negative
    // radius.
    pEntity->GetListA().Add(Light(VN_LIGHT_POINT | (1u << 30), -5.0f, VnVector4(0, 0, 10, 0)));
    VnSgLightNode* pSpot = Light(VN_LIGHT_SPOT | (1u << 30), 5.0f, VnVector4(0, 0, 5, 0));
    pSpot->GetLightDefinition()->m_fInnerConeAngle = 0.0f;
    pSpot->GetLightDefinition()->m_fOuterConeAngle = 0.0f;
    for (uint32_t i = 0; i < 2; ++i) pSpot->GetWorldMatrixForWrite(i).vRowZ = VnVector4(0, 0, 1, 0);
    pEntity->GetListA().Add(pSpot);
    Walk(pEntity);
    EXPECT_EQ((pEntity->m_uiLightWord >> 20) & 0x1Fu, 0u);
    // A division by a radius of 0, a distance of 0 or the difference of two equal cones would show
    // up here as infinity or NaN.
    EXPECT_TRUE(LightAllFinite(VertexRecord(pEntity)));
    EXPECT_TRUE(LightAllFinite(PixelRecord(pEntity)));
}

TEST_F(EntityLights, InViewerModeTheDefaultPointLightAtTheCameraLightsAnEntityWithoutLights)
{
    m_pLights->m_uiDefaultLightDisabled = 0;
    // Away from the origin, so that the light's position in register 5 can be told from an unset
    // (0, 0, 0).
    PlaceCamera(0.0f, 0.0f, 2.0f);
    VnSgEntityNode* pEntity = LitCube(10.0f);
    Walk(pEntity);
    EXPECT_EQ(pEntity->m_uiLightWord, (1u << 5) | (1u << 20));
    // At the camera, with no finite radius to speak of.
    EXPECT_EQ(LightRegister(PixelRecord(pEntity), 5), (std::vector<float>{0, 0, 2, -1000000.0f}));
    // Sets both ends of the active light lists back to 0 by hand. The other tests leave that to
    // the pops of the walk and check it with ExpectBalanced.
    m_pLights->GetStacks().RestoreActiveLights(0, 0);
}

// ---------------------------------------------------------------------------
// Fog, scattering, shadows

TEST_F(EntityLights, TheInnermostFogGivesRegister42AndThePixelColour)
{
    VnSgEntityNode* pParent = Cube(0.0f, 0.0f, 10.0f);
    pParent->m_Fog.FogNear = 10.0f;
    pParent->m_Fog.FogFar = 30.0f;
    pParent->m_Fog.FogMin = 0.25f;
    pParent->m_Fog.FogMax = 0.75f;
    pParent->m_Fog.FogColour = VnVector4(0.5f, 0.625f, 0.75f, 1.0f);
    VnSgEntityNode* pChild = Cube(0.0f, 0.0f, 10.0f);
    pParent->AddChild(pChild);
    Walk(pParent);
    const VnEntityFrameRecord& rRecord = pChild->m_aFrameRecords[Buffer()];
    // Near, minimum, 1 / (far - near) and maximum - minimum: with near 10, far 30, minimum 0.25
    // and maximum 0.75 that is 10, 0.25, 1 / 20 = 0.05 and 0.5. The child sets no fog itself, so
    // these are the parent's values.
    EXPECT_EQ(LightRegister(rRecord.m_Vertex.m_pHead, 42), (std::vector<float>{10.0f, 0.25f, 0.05f, 0.5f}));
    EXPECT_EQ(LightRegister(rRecord.m_Pixel.m_pHead, 2), (std::vector<float>{0.5f, 0.625f, 0.75f, 1.0f}));
    EXPECT_NE(rRecord.m_uiStateFlags & VN_EFR_FOG, 0u);
    // The bit reaches the material's shader choice: the feature word the
    // entity's material links give the program key (bit 25: fog).
    VnMaterialLinkServices* pBefore = &VnGetMaterialLinks();
    VnInstallEntityMaterialLinks(true);
    // Remembers whether the call above changed the installed links. Only then are they removed at
    // the end, so links that were in place before the test stay there.
    const bool bInstalledHere = &VnGetMaterialLinks() != pBefore;
    VnMaterialInstanceFacts facts;
    ASSERT_TRUE(pChild->DescribeForMaterial(facts));
    EXPECT_EQ(VnGetMaterialLinks().GetFeatureWord(facts) & (VN_EFR_FOG | VN_EFR_SCATTER), VN_EFR_FOG);

    // No fog range (near = far): no constants; a definition without fog: none either.
    NextFrame();
    // The third component of register 42 is 1 / (far - near), which has no value when both are 30.
    // The fog is dropped altogether: no register, no state flag and no fog bit in the feature
    // word.
    pParent->m_Fog.FogNear = 30.0f;
    Walk(pParent);
    EXPECT_EQ(ConstantBlocks(pChild->m_aFrameRecords[Buffer()].m_Vertex.m_pHead), (BlockList{{5, 4}}));
    EXPECT_EQ(pChild->m_aFrameRecords[Buffer()].m_uiStateFlags & VN_EFR_FOG, 0u);
    // The facts are filled again, since those taken above describe the frame in which the fog was
    // still on.
    ASSERT_TRUE(pChild->DescribeForMaterial(facts));
    EXPECT_EQ(VnGetMaterialLinks().GetFeatureWord(facts) & VN_EFR_FOG, 0u);
    if (bInstalledHere) VnInstallEntityMaterialLinks(false);
}

TEST_F(EntityLights, ScatteringNeedsASunAndGivesRegisters84To88)
{
    VnSgEntityNode* pEntity = Cube(0.0f, 0.0f, 10.0f);
    pEntity->m_Scatter.RaylieghHeight = 2.0f;
    pEntity->m_Scatter.MieHeight = 4.0f;
    pEntity->m_Scatter.SunIntensity = 3.0f;
    pEntity->m_Scatter.DepthMultiplier = 1.5f;
    pEntity->m_Scatter.RaylieghScatter = VnVector4(0.5f, 1.0f, 2.0f, 0.0f);
    pEntity->m_Scatter.MieScatter = VnVector4(0.5f, 1.0f, 2.0f, 0.0f);
    pEntity->m_Scatter.MieScatterParams = VnVector4(7, 8, 9, 10);
    Walk(pEntity);
    EXPECT_EQ(pEntity->m_aFrameRecords[Buffer()].m_uiStateFlags & VN_EFR_SCATTER, 0u); // no sun yet
    EXPECT_EQ(pEntity->m_uiLightWord & VN_EFR_SCATTER, 0u);

    // Neither a runtime nor a mood light and not in the entity's list. It takes effect only as the
    // sun set on the light manager.
    VnSgLightNode* pSun = Light(VN_LIGHT_DIRECTIONAL, 1.0f, VnVector4(0, 0, 0, 0));
    for (uint32_t i = 0; i < 2; ++i) pSun->GetWorldMatrixForWrite(i).vRowZ = VnVector4(0, -1, 0, 0);
    m_pLights->SetSunLight(pSun);
    NextFrame();
    Walk(pEntity);
    const VnShaderConstantBlock* p = pEntity->m_aFrameRecords[Buffer()].m_Vertex.m_pHead;
    EXPECT_NE(pEntity->m_aFrameRecords[Buffer()].m_uiStateFlags & VN_EFR_SCATTER, 0u);
    // The shader choice sees it (bit 26 of the light word; no fog).
    EXPECT_EQ(pEntity->m_uiLightWord & (VN_EFR_FOG | VN_EFR_SCATTER), VN_EFR_SCATTER);
    EXPECT_EQ(LightRegister(p, 84), (std::vector<float>{0, -1, 0, 3}));
    // Both scatter vectors are (0.5, 1, 2), so their sums are (1, 2, 4) and the first three values
    // are the reciprocals of these. The fourth is the depth multiplier.
    EXPECT_EQ(LightRegister(p, 85), (std::vector<float>{1.0f, 0.5f, 0.25f, 1.5f}));
    // The scatter vector as set, with 1 / height in the fourth component: 1 / 2 = 0.5 here, and 1
    // / 4 = 0.25 for the Mie height in register 87.
    EXPECT_EQ(LightRegister(p, 86), (std::vector<float>{0.5f, 1.0f, 2.0f, 0.5f}));
    EXPECT_EQ(LightRegister(p, 87), (std::vector<float>{0.5f, 1.0f, 2.0f, 0.25f}));
    EXPECT_EQ(LightRegister(p, 88), (std::vector<float>{7, 8, 9, 10}));
    // Takes the light off the manager again, so that the manager does not go on pointing at a node
    // of this test.
    m_pLights->SetSunLight(nullptr);
}

TEST_F(EntityLights, AShadowReceiverTakesTheThreeCascadeMatricesWhenShadowMappingIsOn)
{
    VnSgEntityNode* pEntity = Entity(Mesh({{{-1, -1, -1}, {1, 1, 1}}}), 0, 0, 10, VN_RDF_SHADOW_MAP_RECEIVE);
    // The receive flag of the definition is not enough by itself: while shadow mapping is off, the
    // first walk must leave the state flag clear.
    Walk(pEntity);
    EXPECT_EQ(pEntity->m_aFrameRecords[Buffer()].m_uiStateFlags & VN_EFR_SHADOW_RECEIVE, 0u);
    m_fake.m_bShadowMapping = true;
    for (int i = 0; i < 3; ++i) m_fake.m_aCascades[i].vTran = VnVector4(0, 0, static_cast<float>(i + 1), 1);
    NextFrame();
    Walk(pEntity);
    const VnShaderConstantBlock* p = pEntity->m_aFrameRecords[Buffer()].m_Vertex.m_pHead;
    EXPECT_NE(pEntity->m_aFrameRecords[Buffer()].m_uiStateFlags & VN_EFR_SHADOW_RECEIVE, 0u);
    // Three matrices of four registers each, from 30 to 41. The translation row is the last of
    // each matrix, hence registers 33, 37 and 41 below.
    EXPECT_EQ(ConstantBlocks(p), (BlockList{{5, 4}, {30, 12}}));
    // World (0, 0, 10) then the cascade's translation: z 11, 12 and 13.
    EXPECT_EQ(LightRegister(p, 33), (std::vector<float>{0, 0, 11, 1}));
    EXPECT_EQ(LightRegister(p, 37), (std::vector<float>{0, 0, 12, 1}));
    EXPECT_EQ(LightRegister(p, 41), (std::vector<float>{0, 0, 13, 1}));
}

TEST_F(EntityLights, ShadowMapWindowsTestOnlyAllowedEntitiesBelowTheClipHeight)
{
    m_Window->SetFlags(VN_WF_SHADOW_MAP, VN_WF_SHADOW_MAP);
    struct Case
    {
        const char* pcName;
        bool bAllowed;
        float fClip;
        float fY;
        uint32_t uiState;
    };
    // Focus height 0: centre 5 above it is cut at a clip height of 4, kept at 5 (not greater).
    const Case aCases[] = {{"not allowed", false, 0.0f, 0.0f, 1},
                           {"allowed, no clip height", true, 0.0f, 5.0f, 2},
                           {"above the clip height", true, 4.0f, 5.0f, 1},
                           {"exactly at the clip height", true, 5.0f, 5.0f, 2}};
    m_fake.m_bFocus = true;
    for (const Case& rCase : aCases) {
        SCOPED_TRACE(rCase.pcName);
        NextFrame();
        m_fake.m_fClipHeight = rCase.fClip;
        VnSgEntityNode* pEntity = Cube(0.0f, rCase.fY, 10.0f);
        if (rCase.bAllowed) pEntity->m_uiRenderFlags |= VN_RF_SHADOW_MAP;
        pEntity->m_uiRenderFlags |= 1u; // a state no test writes
        Walk(pEntity);
        // A 1 is the seed left as it was: the entity dropped out before the visibility test,
        // either for lack of VN_RF_SHADOW_MAP or by the clip height. A 2 means that the test ran
        // and found the box in view.
        EXPECT_EQ(pEntity->m_uiRenderFlags & 3u, rCase.uiState);
    }
}
TEST_F(EntityLights, UpdateFeedsTheShadowFocusAndCastersAndStopsForAPlainEntity)
{
    struct Case
    {
        const char* pcName;
        uint32_t uiDefFlags;
        bool bProjected;
        size_t uiFocus;
        size_t uiCasters;
        bool bStops;
    };
    const Case aCases[] = {{"plain", 0, false, 0, 0, true},
                           {"focus", VN_RDF_SHADOW_FOCUS, false, 1, 0, false},
                           {"caster, projected shadows on", VN_RDF_SHADOW_CASTER, true, 0, 1, false},
                           {"caster, projected shadows off", VN_RDF_SHADOW_CASTER, false, 0, 0, false}};
    for (const Case& rCase : aCases) {
        SCOPED_TRACE(rCase.pcName);
        // The fake is shared by the cases and collects what it is given, so its lists are emptied
        // before each one.
        m_fake.m_FocusMatrices.clear();
        m_fake.m_Casters.clear();
        m_fake.m_bProjectedShadows = rCase.bProjected;
        VnSgEntityNode* pEntity = Entity(Mesh({{{-1, -1, -1}, {1, 1, 1}}}), 0, 0, 10, rCase.uiDefFlags);
        // Cleared first, so that finding the flag set afterwards means that this Update call set
        // it.
        pEntity->ClearExtFlagBits(VN_EF_DISABLE_UPDATE);
        pEntity->Update();
        EXPECT_EQ(m_fake.m_FocusMatrices.size(), rCase.uiFocus);
        for (const VnMatrix44& m : m_fake.m_FocusMatrices) EXPECT_EQ(m.vTran.z, 10.0f);
        EXPECT_EQ(m_fake.m_Casters.size(), rCase.uiCasters);
        // Whether updating stops depends on the definition's flags and not on the projected shadow
        // switch: the last case registers no caster and keeps updating all the same.
        EXPECT_EQ((pEntity->GetExtFlags() & VN_EF_DISABLE_UPDATE) != 0, rCase.bStops);
    }
}

TEST_F(EntityLights, UpdateAppliesTheChannelOfAnActiveAnimatorOnly)
{
    struct Case
    {
        const char* pcName;
        int32_t iChannel;
        bool bAnimatorActive;
        size_t uiApplied;
    };
    const Case aCases[] = {{"no channel", -1, true, 0}, {"channel 0", 0, true, 1}, {"inactive animator", 0, false, 0}};
    for (const Case& rCase : aCases) {
        SCOPED_TRACE(rCase.pcName);
        VnSgEntityNode* pEntity = Entity(Mesh({{{-1, -1, -1}, {1, 1, 1}}}), 0, 0, 10);
        VnTNodeRef<MorphAnimator> animator(new MorphAnimator());
        // The bit is written in both cases, so the outcome does not hang on the state in which the
        // animator is constructed.
        if (rCase.bAnimatorActive)
            animator->SetBaseFlagBits(VN_BF_ACTIVE_UPDATE);
        else
            animator->ClearBaseFlagBits(VN_BF_ACTIVE_UPDATE);
        pEntity->AddChild(animator.Get());
        m_Nodes.push_back(animator.Get());
        pEntity->SetAnimatorChannel(rCase.iChannel);
        pEntity->Update();
        // Has to be an assertion that ends the test, because element 0 is read next.
        ASSERT_EQ(animator->m_Applied.size(), rCase.uiApplied);
        if (rCase.uiApplied) {
            EXPECT_EQ(animator->m_Applied[0], pEntity);
        }
        // An entity with a channel keeps updating.
        EXPECT_EQ((pEntity->GetExtFlags() & VN_EF_DISABLE_UPDATE) != 0, rCase.iChannel == -1);
    }
}

// ---------------------------------------------------------------------------
// Pre-lit sample volumes

// Answers at its uiAnswerAt-th question (1-based; 0 never) with a record of
// constant 0.5 and a dominant direction (0, 3, 4).
class RecordingVolume final : public VnPlsSampler
{
public:
    int SamplePoint(const VnVector4& vPoint, VnSHLighting& out) override
    {
        // Recorded before the answer is decided, so the size is the number of the current
        // question. Clearing m_Heights therefore restarts the count, and an m_uiAnswerAt of 0
        // never matches, as the size is at least 1 here.
        m_Heights.push_back(vPoint.y);
        if (m_Heights.size() != m_uiAnswerAt) return 0;
        out = VnSHLighting();
        out.m_uiFlags = VnSHLighting::VALID;
        out.m_avCoefficients[0] = VnVector4(0.5f, 0.5f, 0.5f, 0.0f);
        // The length of (3, 4) is 5, so the normalised direction is (0, 0.6, 0.8). The 7 in the
        // fourth component is there to show that it is not passed on: the test expects 0.
        out.m_vDominantDirection = VnVector4(0.0f, 3.0f, 4.0f, 7.0f);
        return 1;
    }
    std::vector<float> m_Heights;
    size_t m_uiAnswerAt = 0;
};

TEST_F(EntityLights, VolumesAreSampledAtTheCentreThenHalfAndOneAboveThenBelowUntilOneAnswers)
{
    RecordingVolume volume;
    m_pLights->RegisterPreLitVolume(&volume);
    struct Case
    {
        const char* pcName;
        size_t uiAnswerAt;
        std::vector<float> heights;
        bool bLit;
    };
    // The box centre is at height 2.
    const Case aCases[] = {{"third answers", 3, {2.0f, 2.5f, 3.0f}, true},
                           {"none answers", 0, {2.0f, 2.5f, 3.0f, 1.5f, 1.0f}, false},
                           {"the centre answers", 1, {2.0f}, true}};
    for (const Case& rCase : aCases) {
        SCOPED_TRACE(rCase.pcName);
        NextFrame();
        volume.m_Heights.clear();
        volume.m_uiAnswerAt = rCase.uiAnswerAt;
        VnSgEntityNode* pEntity = Cube(0.0f, 2.0f, 10.0f);
        pEntity->SetBaseFlagBits(VN_BF_RUNTIME_LIT);
        // The entity is made the shadow focus and the use of pre-lit samples is switched on in the
        // fake, so a sample that is found must also pass on its direction, exactly once. Without
        // an answer no direction may arrive.
        m_fake.m_pFocus = pEntity;
        m_fake.m_bUsePls = true;
        m_fake.m_Directions.clear();
        Walk(pEntity);
        EXPECT_EQ(volume.m_Heights, rCase.heights);
        EXPECT_EQ((pEntity->m_uiLightWord & VN_LK_SPHERICAL_HARMONICS) != 0, rCase.bLit);
        // The focus entity's sample turns the shadow light: (0, 3, 4) normalised, w 0.
        if (rCase.bLit) {
            EXPECT_NEAR(LightRegister(PixelRecord(pEntity), 12)[3], 0.5f, 1e-6f);
            ASSERT_EQ(m_fake.m_Directions.size(), 1u);
            EXPECT_NEAR(m_fake.m_Directions[0].y, 0.6f, 1e-6f);
            EXPECT_NEAR(m_fake.m_Directions[0].z, 0.8f, 1e-6f);
            EXPECT_EQ(m_fake.m_Directions[0].w, 0.0f);
        } else {
            EXPECT_TRUE(m_fake.m_Directions.empty());
        }
    }

    // A proxy's record is taken whole, and switched-off sampling asks nothing.
    NextFrame();
    volume.m_Heights.clear();
    // The volume would answer the very first question. The empty list of heights after both walks
    // thus shows that it was not asked, not merely that it had no answer.
    volume.m_uiAnswerAt = 1;
    VnSgEntityNode* pProxy = Cube(0.0f, 0.0f, 10.0f);
    pProxy->m_Lighting.m_uiFlags = VnSHLighting::VALID;
    pProxy->m_Lighting.m_avCoefficients[0] = VnVector4(0.25f, 0.25f, 0.25f, 0.0f);
    VnSgEntityNode* pUser = Cube(0.0f, 0.0f, 10.0f);
    pUser->SetBaseFlagBits(VN_BF_RUNTIME_LIT);
    // The proxy is not walked itself; only its record is used. Its 0.25 differs from the volume's
    // 0.5, so the constant read below tells which of the two was taken.
    pUser->m_SHLightingProxy = pProxy;
    VnSgEntityNode* pOff = Cube(0.0f, 0.0f, 10.0f);
    pOff->SetBaseFlagBits(VN_BF_RUNTIME_LIT);
    pOff->m_uiRenderFlags |= VN_RF_DISABLE_PLS;
    Walk(pUser);
    Walk(pOff);
    EXPECT_TRUE(volume.m_Heights.empty());
    EXPECT_NEAR(LightRegister(PixelRecord(pUser), 12)[3], 0.25f, 1e-6f);
    EXPECT_EQ(pOff->m_uiLightWord & VN_LK_SPHERICAL_HARMONICS, 0u);
    // The volume is a local of this test and the manager was given its address, so it has to be
    // taken out before the test returns. The sampling call that follows checks that nobody answers
    // any more.
    m_pLights->RemovePreLitVolume(&volume);
    EXPECT_EQ(m_pLights->SamplePLSVolumes(VnVector4(0, 0, 0, 0), pOff->m_Lighting), 0);
}
} // namespace
