// The projection-paint node: target sizes and flags, material names and
// constants worked by hand, the pool of 40 stroke materials at its limit, the
// order of a frame's passes and strokes made between Render and Update.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "core/object/VnApplicationBase.h"
#include "core/object/VnMessage.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnNodeRef.h"
#include "core/scene/VnSgTransformNode.h"
#include "effects/world/VnSgProjectionPaintNode.h"
#include "render/core/VnCameraNode.h"
#include "render/core/VnSgWindowNode.h"
#include "render/core/VnWindowManagerBase.h"
#include "render/materials/VnDefMaterialNode.h"
#include "render/materials/VnDefTextureNode.h"
#include "render/materials/VnResTexture.h"
#include "render/scene/entities/VnDefEntityNode.h"
#include "render/scene/entities/VnRenderNode.h"
#include "render/scene/mesh/VnResEntity.h"
#include "tests/support/engine/VnTestWindowManager.h"

namespace
{
struct Painter
{
    VnTNodeRef<VnSgProjectionPaintNode> node{new VnSgProjectionPaintNode()};
    VnTNodeRef<VnDefTextureNode> brush{new VnDefTextureNode()};
    Painter(const char* pcName = "Wall")
    {
        if (pcName) node->SetName(pcName);
    }
    int32_t AddStage(bool bBrush = true)
    {
        int32_t i = node->AddInstanceStage(VnTNodeRef<VnSgNode>(new VnSgNode()),
                                           VnTNodeRef<VnDefTextureNode>(new VnDefTextureNode()));
        if (i >= 0 && bBrush) node->GetStage(static_cast<uint32_t>(i))->m_brush = brush;
        return i;
    }
    void Frame()
    {
        node->Render();
        node->Update();
    }
};

void ExpectVector(const VnVector4& v, float x, float y, float z, float w, int iLine)
{
    EXPECT_NEAR(x, v.x, 1e-6f) << "line " << iLine;
    EXPECT_NEAR(y, v.y, 1e-6f) << "line " << iLine;
    EXPECT_NEAR(z, v.z, 1e-6f) << "line " << iLine;
    EXPECT_NEAR(w, v.w, 1e-6f) << "line " << iLine;
}
} // namespace

TEST(ProjectionPaint, TargetSizeFlagsAndBrushKind)
{
    struct Case
    {
        uint32_t uiSw, uiSh, uiKind, uiW, uiH, uiF;
        uint32_t uiWantW, uiWantH, uiWantF;
        int32_t iWantKind;
    };
    const Case aCases[] = {
        {512, 256, 2, 0, 0, 0, 512, 256, 0x2001, 2},   // the source's size, ARGB8888 render target
        {512, 256, 2, 128, 0, 0, 128, 256, 0x2001, 2}, // one side asked
        {0, 0, 2, 0, 0, 0, 256, 256, 0x2001, 2},       // no source: 256 x 256
        {512, 0, 2, 0, 0, 0, 256, 256, 0x2001, 2},     // a zero side gives 256 x 256
        {64, 64, 13, 0, 0, 5, 64, 64, 0x6005, 15},     // kind 13: brush kind 15
        {64, 64, 15, 0, 0, 0, 64, 64, 0x6001, 15},     // kind 15 the same
        {64, 64, 12, 0, 0, 1, 64, 64, 0x82001, 7},     // kind 12: brush kind unchanged
        {0x10200, 32, 2, 0, 0, 0, 512, 32, 0x2001, 2}, // source sides are 16-bit
        {512, 256, 2, 1, 1, 0, 1, 1, 0x2001, 2},       // the smallest size asked is taken
    };
    for (const Case& c : aCases) {
        VnPaintTargetPlan plan = VnSgProjectionPaintNode::PlanTarget(c.uiSw, c.uiSh, c.uiKind, c.uiW, c.uiH, c.uiF, 7);
        EXPECT_EQ(c.uiWantW, plan.m_uiWidth) << c.uiSw << " kind " << c.uiKind;
        EXPECT_EQ(c.uiWantH, plan.m_uiHeight) << c.uiSw << " kind " << c.uiKind;
        EXPECT_EQ(c.uiWantF, plan.m_uiFlags) << c.uiSw << " kind " << c.uiKind;
        EXPECT_EQ(c.iWantKind, plan.m_iBrushKind) << c.uiSw << " kind " << c.uiKind;
    }
}

TEST(ProjectionPaint, StagesAndMaterialNames)
{
    Painter p;
    EXPECT_EQ(-1,
              p.node->AddInstanceStage(VnTNodeRef<VnSgNode>(), VnTNodeRef<VnDefTextureNode>(new VnDefTextureNode())));
    EXPECT_EQ(-1, p.node->AddInstanceStage(VnTNodeRef<VnSgNode>(new VnSgNode()), VnTNodeRef<VnDefTextureNode>()));
    EXPECT_EQ(0u, p.node->GetStageCount());
    EXPECT_EQ(0, p.AddStage());
    EXPECT_EQ(1, p.AddStage());
    EXPECT_STREQ("Wall_PrjMat_1", p.node->GetStage(0)->m_material->GetName());
    EXPECT_STREQ("Wall_PrjMat_2", p.node->GetStage(1)->m_material->GetName());
    EXPECT_STREQ("Wall_PrjInst", p.node->GetStage(1)->m_instance->GetName());
    // Each stage draws its own scene, holding its instance.
    VnProjectionPaintStage* pOne = p.node->GetStage(1);
    ASSERT_NE(nullptr, pOne->m_scene.Get());
    EXPECT_STREQ("Wall_Scene", pOne->m_scene->GetName());
    ASSERT_EQ(1u, pOne->m_aSceneList.GetCount());
    EXPECT_EQ(pOne->m_scene.Get(), pOne->m_aSceneList[0]);
    EXPECT_EQ(pOne->m_scene.Get(), pOne->m_instance->GetParent());
    EXPECT_EQ(nullptr, p.node->GetStage(2));
    // The target samples linear (2) for minification and magnification, point (1) between mips.
    EXPECT_EQ(0x1Au, p.node->GetStage(0)->m_target->m_uiSamplingState & 0x3Fu);

    VnDefMaterialNode* pMaterial = p.node->GetStage(0)->m_material.Get();
    // Over AddAlpha blending, alpha blend and test on, cull off, alpha and depth funcs Always.
    EXPECT_EQ(8u, pMaterial->GetBlendFunc());
    EXPECT_EQ(0u, pMaterial->GetCull());
    EXPECT_EQ(VN_MS0_ALPHA_BLEND | VN_MS0_ALPHA_TEST, pMaterial->m_uiState0 & (VN_MS0_ALPHA_BLEND | VN_MS0_ALPHA_TEST));
    EXPECT_EQ(19u, pMaterial->m_auiShaderWords[0] & 0xFFFu); // custom bit and program 9
    ASSERT_EQ(3u, pMaterial->GetPixelConstants().GetCount());
    EXPECT_EQ(6, pMaterial->GetPixelConstants()[0].m_iRegister);
    EXPECT_EQ(7, pMaterial->GetPixelConstants()[1].m_iRegister);
    EXPECT_EQ(5, pMaterial->GetPixelConstants()[2].m_iRegister);
    ASSERT_EQ(1u, pMaterial->GetVertexConstants().GetCount());
    EXPECT_EQ(50, pMaterial->GetVertexConstants()[0].m_iRegister);

    Painter unnamed(nullptr);
    unnamed.AddStage();
    EXPECT_STREQ("NoName_PrjMat_1", unnamed.node->GetStage(0)->m_material->GetName());
}

// An instance handed to a stage stands at the scene's origin in both frame buffers, wherever it stood before.
TEST(ProjectionPaint, AStageInstanceIsPlacedAtTheOriginInBothFrameBuffers)
{
    Painter p;
    VnTNodeRef<VnSgTransformNode> instance(new VnSgTransformNode());
    for (uint32_t b = 0; b < 2; ++b) instance->GetWorldMatrixForWrite(b).vTran = VnVector4(5, 6, 7, 1);
    instance->GetLocalMatrixForEdit()->vTran = VnVector4(5, 6, 7, 1);
    ASSERT_EQ(0, p.node->AddInstanceStage(VnTNodeRef<VnSgNode>(instance.Get()),
                                          VnTNodeRef<VnDefTextureNode>(new VnDefTextureNode())));
    for (uint32_t b = 0; b < 2; ++b) ExpectVector(instance->GetWorldMatrix(b).vTran, 0, 0, 0, 1, __LINE__ + b);
}

TEST(ProjectionPaint, StrokeConstantsFromStageAndProjector)
{
    Painter p;
    p.AddStage();
    VnProjectionPaintStage* pStage = p.node->GetStage(0);
    pStage->m_vBrushColour = VnVector4(0.5f, 0.25f, 1.0f, 0.75f);
    pStage->m_vScaleOffset = VnVector4(2.0f, 3.0f, 0.1f, 0.2f);
    pStage->m_fRotation = 0.5235987756f; // 30 degrees
    pStage->m_camera->SetNearZ(1.0f);
    pStage->m_camera->SetFarZ(5.0f);

    VnDefMaterialNode* pStroke = p.node->Paint(0, VnTNodeRef<VnSgCameraNode>());
    ASSERT_NE(nullptr, pStroke);
    EXPECT_STREQ("Wall_PrjMat_1_duplicate", pStroke->GetName());
    EXPECT_EQ(p.brush.Get(), pStroke->GetLayer(0).m_texture.Get());
    EXPECT_EQ(2u, pStroke->GetLayer(0).GetKind());
    ExpectVector(pStroke->GetPixelConstants()[0].m_avValue[0], 0.5f, 0.25f, 1.0f, 0.75f, __LINE__);
    ExpectVector(pStroke->GetPixelConstants()[1].m_avValue[0], 2.0f, 3.0f, 0.1f, 0.2f, __LINE__);
    // Perspective projector: ortho 0, falloff 1, NearZ 1, 1 / (5 - 1).
    ExpectVector(pStroke->GetPixelConstants()[2].m_avValue[0], 0.0f, 1.0f, 1.0f, 0.25f, __LINE__);
    ExpectVector(pStroke->GetVertexConstants()[0].m_avValue[0], 1.0f, 1.0f, 0.5f, 0.8660254f, __LINE__);
    EXPECT_EQ(0u, pStroke->m_uiState0 & (VN_MS0_CULL_MASK | VN_MS0_DEPTH_WRITE | VN_MS0_DEPTH));

    // An orthographic projector whose NearZ equals its FarZ: no angle fade, no far fade.
    VnTNodeRef<VnSgCameraNode> ortho(new VnSgCameraNode());
    ortho->SetPerspective(0);
    ortho->SetNearZ(2.0f);
    ortho->SetFarZ(2.0f);
    ortho->SetOrthoScaleX(3.0f);
    ortho->SetOrthoScaleY(0.5f);
    pStroke = p.node->Paint(0, ortho);
    ASSERT_NE(nullptr, pStroke);
    ExpectVector(pStroke->GetPixelConstants()[2].m_avValue[0], 1.0f, 0.0f, 0.0f, 0.0f, __LINE__);
    ExpectVector(pStroke->GetVertexConstants()[0].m_avValue[0], 3.0f, 0.5f, 0.5f, 0.8660254f, __LINE__);
    p.Frame();
}

TEST(ProjectionPaint, PoolOfFortyRefusesTheNextWaitingStroke)
{
    Painter p;
    p.AddStage();
    p.AddStage(false);
    ASSERT_EQ(0u, VnSgProjectionPaintNode::PoolInUse());
    EXPECT_EQ(nullptr, p.node->Paint(1, VnTNodeRef<VnSgCameraNode>())); // no brush
    EXPECT_EQ(nullptr, p.node->Paint(2, VnTNodeRef<VnSgCameraNode>())); // no such stage
    std::set<VnDefMaterialNode*> seen;
    VnDefMaterialNode* pFirst = nullptr;
    for (int i = 0; i < 40; ++i) {
        p.node->GetStage(0)->m_vBrushColour = VnVector4(static_cast<float>(i), 0.0f, 0.0f, 1.0f);
        VnDefMaterialNode* pStroke = p.node->Paint(0, VnTNodeRef<VnSgCameraNode>());
        ASSERT_NE(nullptr, pStroke) << "stroke " << i;
        if (i == 0) pFirst = pStroke;
        seen.insert(pStroke);
    }
    EXPECT_EQ(40u, seen.size());
    EXPECT_EQ(40u, VnSgProjectionPaintNode::PoolCount());
    // The 41st would overwrite the first waiting stroke's settings: refused, the first kept.
    EXPECT_EQ(nullptr, p.node->Paint(0, VnTNodeRef<VnSgCameraNode>()));
    EXPECT_EQ(40u, p.node->GetRequestCount());
    p.node->Render();
    ASSERT_EQ(40u, p.node->GetPasses().size());
    EXPECT_EQ(0.0f, p.node->GetPasses()[0].m_pMaterial->GetPixelConstants()[0].m_avValue[0].x);
    EXPECT_EQ(39.0f, p.node->GetPasses()[39].m_pMaterial->GetPixelConstants()[0].m_avValue[0].x);
    p.node->Update();
    EXPECT_EQ(0u, VnSgProjectionPaintNode::PoolInUse());
    // The next stroke takes the slot after the last one taken, round the pool: the first stroke's again.
    EXPECT_EQ(pFirst, p.node->Paint(0, VnTNodeRef<VnSgCameraNode>()));
    EXPECT_EQ(40u, VnSgProjectionPaintNode::PoolCount()); // no material made past 40
    p.Frame();
}

TEST(ProjectionPaint, FramePassOrderClearsAndLateStrokes)
{
    Painter p;
    p.AddStage();
    p.AddStage();
    p.node->GetStage(1)->m_uiClearColour = 0x80FF0000u;
    VnDefMaterialNode* pFirst = p.node->Paint(1, VnTNodeRef<VnSgCameraNode>());
    VnDefMaterialNode* pSecond = p.node->Paint(0, VnTNodeRef<VnSgCameraNode>());
    p.node->GetStage(0)->m_iPaintRequest = 1;
    VnMessage clearAll(0, VN_MSG_NODE_COMMAND, VN_PAINT_CLEAR_COMMAND);
    p.node->OnMessage(clearAll);
    p.node->Render();
    const std::vector<VnProjectionPaintPass>& passes = p.node->GetPasses();
    ASSERT_EQ(5u, passes.size());
    EXPECT_TRUE(passes[0].m_bClear);
    EXPECT_EQ(0u, passes[0].m_uiStage);
    EXPECT_FALSE(passes[1].m_bClear); // stage 0's own paint after its clear
    EXPECT_EQ(p.node->GetStage(0)->m_material.Get(), passes[1].m_pMaterial);
    EXPECT_EQ(p.node->GetStage(0)->m_camera.Get(), passes[1].m_pCamera);
    EXPECT_TRUE(passes[2].m_bClear);
    EXPECT_EQ(1u, passes[2].m_uiStage);
    EXPECT_EQ(0x80FF0000u, passes[2].m_uiClearColour);
    EXPECT_EQ(pFirst, passes[3].m_pMaterial); // strokes last, in the order made
    EXPECT_EQ(1u, passes[3].m_uiStage);
    EXPECT_EQ(pSecond, passes[4].m_pMaterial);
    EXPECT_EQ(&p.node->GetStage(0)->m_aSceneList, passes[4].m_pScenes);
    EXPECT_EQ(0, p.node->GetStage(0)->m_iPaintRequest);
    EXPECT_EQ(0, p.node->GetStage(1)->m_iClearRequest);

    // A stroke made after Render and before Update waits for the next frame.
    VnDefMaterialNode* pLate = p.node->Paint(1, VnTNodeRef<VnSgCameraNode>());
    ASSERT_NE(nullptr, pLate);
    p.node->Update();
    EXPECT_EQ(1u, p.node->GetRequestCount());
    p.node->Render();
    ASSERT_EQ(1u, p.node->GetPasses().size());
    EXPECT_EQ(pLate, p.node->GetPasses()[0].m_pMaterial);
    p.node->Update();
    EXPECT_EQ(0u, p.node->GetRequestCount());
    p.node->Render();
    EXPECT_EQ(0u, p.node->GetPasses().size());

    // Another command id, or the flag bit set, clears nothing.
    VnMessage other(0, VN_MSG_NODE_COMMAND, 255);
    p.node->OnMessage(other);
    VnMessage flagged(1, VN_MSG_NODE_COMMAND, VN_PAINT_CLEAR_COMMAND);
    p.node->OnMessage(flagged);
    EXPECT_EQ(0, p.node->GetStage(0)->m_iClearRequest);
    // A clear asked of a stage past the last touches none.
    p.node->RequestClear(p.node->GetStageCount());
    p.node->RequestClear(100);
    for (uint32_t i = 0; i < p.node->GetStageCount(); ++i) EXPECT_EQ(0, p.node->GetStage(i)->m_iClearRequest) << i;
}

TEST(ProjectionPaint, DefinitionStageMakesItsInstanceAndMaterial)
{
    Painter p;
    EXPECT_EQ(-1, p.node->AddDefinitionStage(VnTNodeRef<VnDefNode>(), 0, 0));
    EXPECT_EQ(0u, p.node->GetStageCount());
    VnTNodeRef<VnDefNode> definition(new VnDefProjectionPaintNode());
    ASSERT_EQ(0, p.node->AddDefinitionStage(definition, 0, 0));
    VnProjectionPaintStage* pStage = p.node->GetStage(0);
    ASSERT_NE(nullptr, pStage->m_instance.Get());
    EXPECT_STREQ("Wall_PrjInst", pStage->m_instance->GetName());
    EXPECT_EQ(pStage->m_scene.Get(), pStage->m_instance->GetParent());
    EXPECT_STREQ("Wall_PrjMat_1", pStage->m_material->GetName());
    EXPECT_EQ(2, pStage->m_iBrushKind);
    EXPECT_NE(nullptr, pStage->m_camera.Get());
    // A stage without a brush queues nothing.
    EXPECT_EQ(nullptr, p.node->Paint(0, VnTNodeRef<VnSgCameraNode>()));
}

TEST(ProjectionPaint, EntityPaintMakesAStagePerMaskedLayerThroughACopyDrawnWithTheMaterial)
{
    Painter p;
    VnTNodeRef<VnDefEntityNode> wall(new VnDefEntityNode());
    wall->SetResource(new VnResEntity());
    wall->m_uiRenderDefFlags = VN_RDF_SHADOW_CASTER | VN_RDF_SHADOW_FOCUS | VN_RDF_SHADOW_MAP_CAST;
    VnTNodeRef<VnDefMaterialNode> material(new VnDefMaterialNode());
    material->SetName("WallPaint");
    material->AddTextureLayer();
    material->AddTextureLayer();
    material->GetLayer(1).SetKind(13);
    // Nothing from a null definition or material, or an empty mask.
    EXPECT_FALSE(p.node->SetupEntityPaint(nullptr, material.Get(), 1, 0, 0, 0));
    EXPECT_FALSE(p.node->SetupEntityPaint(wall.Get(), nullptr, 1, 0, 0, 0));
    EXPECT_FALSE(p.node->SetupEntityPaint(wall.Get(), material.Get(), 0, 0, 0, 0));
    EXPECT_EQ(0u, p.node->GetStageCount());
    EXPECT_EQ(nullptr, p.node->GetPaintSource());
    // Bits 1, 2 and 5: layer 1 only (the material has two layers).
    VnTNodeRef<VnDefMaterialNode> display = p.node->SetupEntityPaint(wall.Get(), material.Get(), 0x26u, 0, 0, 0);
    ASSERT_TRUE(display);
    EXPECT_NE(material.Get(), display.Get());
    EXPECT_STREQ("ProjectionPaintDisplayMaterial", display->GetName());
    EXPECT_STREQ("WallPaint", material->GetName());
    EXPECT_EQ(2u, display->GetLayerCount());
    ASSERT_EQ(1u, p.node->GetStageCount());
    VnProjectionPaintStage* pStage = p.node->GetStage(0);
    EXPECT_EQ(1, pStage->m_iLayer);
    EXPECT_EQ(15, pStage->m_iBrushKind);
    EXPECT_STREQ("Wall_PrjMat_1", pStage->m_material->GetName());
    EXPECT_STREQ("VnPP_Scene1", pStage->m_scene->GetName());
    ASSERT_TRUE(pStage->m_instance);
    EXPECT_STREQ("VnPP_ProjectionInst_stg1", pStage->m_instance->GetName());
    EXPECT_EQ(pStage->m_scene.Get(), pStage->m_instance->GetParent());
    auto* pInstance = dynamic_cast<VnSgRenderNode*>(pStage->m_instance.Get());
    ASSERT_NE(nullptr, pInstance);
    EXPECT_EQ(pStage->m_material.Get(), pInstance->m_MaterialOverride.Get());
    // The copy: drawn into render targets and normal windows (bits 0 to 4 and 13), never
    // a shadow or projector's (5 to 8); the map-cast bit (14) kept; the original untouched.
    auto* pSource = dynamic_cast<VnDefEntityNode*>(p.node->GetPaintSource());
    ASSERT_NE(nullptr, pSource);
    EXPECT_NE(wall.Get(), pSource);
    EXPECT_EQ(0x1Fu | VN_RDF_NORMAL_WINDOWS | VN_RDF_SHADOW_MAP_CAST, pSource->m_uiRenderDefFlags);
    EXPECT_EQ(VN_RDF_SHADOW_CASTER | VN_RDF_SHADOW_FOCUS | VN_RDF_SHADOW_MAP_CAST, wall->m_uiRenderDefFlags);
    // A second call appends its stages.
    ASSERT_TRUE(p.node->SetupEntityPaint(wall.Get(), material.Get(), 1u, 64, 0, 0));
    ASSERT_EQ(2u, p.node->GetStageCount());
    EXPECT_EQ(0, p.node->GetStage(1)->m_iLayer);
    EXPECT_EQ(2, p.node->GetStage(1)->m_iBrushKind);
    EXPECT_STREQ("Wall_PrjMat_2", p.node->GetStage(1)->m_material->GetName());
}

// An instance stage's target takes the alpha flag (0x20000) besides its
// samplers; the instance of an instance or definition stage draws with the
// stage material and its pending reset is run; a stroke's material has its
// option flag 0x20 (texture-flags bit 5) set; and releasing the stages lets
// the paint source go.
TEST(ProjectionPaint, StagesGiveTheirInstanceTheMaterialAndTheTargetItsAlphaAndAllGoTogether)
{
    Painter p;
    VnTNodeRef<VnDefEntityNode> wall(new VnDefEntityNode());
    wall->SetResource(new VnResEntity());
    VnTNodeRef<VnSgNode> instance;
    wall->CreateInstance(instance, 0, "WallInst", nullptr, 1);
    ASSERT_TRUE(instance);
    instance->SetBaseFlagBits(VN_BF_RESET_PENDING);
    VnTNodeRef<VnDefTextureNode> target(new VnDefTextureNode());
    target->SetResource(new VnResTexture());
    ASSERT_NE(nullptr, target->GetTextureResource());
    target->GetTextureResource()->m_uiFlags = 0;
    ASSERT_EQ(0, p.node->AddInstanceStage(instance, target));
    VnProjectionPaintStage* pStage = p.node->GetStage(0);
    EXPECT_EQ(0x20000u, target->GetTextureResource()->m_uiFlags & 0x20000u);
    auto* pRender = VnNodeAs<VnSgRenderNode>(pStage->m_instance.Get());
    ASSERT_NE(nullptr, pRender);
    EXPECT_EQ(pStage->m_material.Get(), pRender->m_MaterialOverride.Get());
    EXPECT_FALSE(pRender->HasBaseFlags(VN_BF_RESET_PENDING));

    ASSERT_EQ(1, p.node->AddDefinitionStage(VnTNodeRef<VnDefNode>(wall.Get()), 16, 16));
    pStage = p.node->GetStage(1);
    pRender = VnNodeAs<VnSgRenderNode>(pStage->m_instance.Get());
    ASSERT_NE(nullptr, pRender);
    EXPECT_EQ(pStage->m_material.Get(), pRender->m_MaterialOverride.Get());

    pStage->m_brush = p.brush;
    pStage->m_material->m_uiTextureFlags &= ~0x20u;
    VnDefMaterialNode* pStroke = p.node->Paint(1, VnTNodeRef<VnSgCameraNode>());
    ASSERT_NE(nullptr, pStroke);
    EXPECT_EQ(0x20u, pStroke->m_uiTextureFlags & 0x20u);
    p.Frame();

    VnTNodeRef<VnDefMaterialNode> material(new VnDefMaterialNode());
    material->AddTextureLayer();
    ASSERT_TRUE(p.node->SetupEntityPaint(wall.Get(), material.Get(), 1u, 0, 0, 0));
    ASSERT_NE(nullptr, p.node->GetPaintSource());
    p.node->Cleanup();
    EXPECT_EQ(0u, p.node->GetStageCount());
    EXPECT_EQ(nullptr, p.node->GetPaintSource());
}

// The paint source draws every batch of every section with the paint material, whatever each drew before; the
// wall itself keeps its own materials.
TEST(ProjectionPaint, ThePaintSourceDrawsEveryBatchWithThePaintMaterial)
{
    Painter p;
    VnTNodeRef<VnDefMaterialNode> brick(new VnDefMaterialNode()), glass(new VnDefMaterialNode());
    VnTNodeRef<VnDefMaterialNode> paint(new VnDefMaterialNode());
    paint->AddTextureLayer();
    VnTNodeRef<VnDefEntityNode> wall(new VnDefEntityNode());
    auto* pMesh = new VnResEntity();
    pMesh->m_Sections.resize(2);
    pMesh->m_Sections[0].m_Batches.resize(1);
    pMesh->m_Sections[0].m_Batches[0].m_Material = VnNodeRef(brick.Get());
    pMesh->m_Sections[1].m_Batches.resize(3);
    pMesh->m_Sections[1].m_Batches[0].m_Material = VnNodeRef(glass.Get());
    pMesh->m_Sections[1].m_Batches[1].m_Material = VnNodeRef(paint.Get());
    pMesh->m_Sections[1].m_Batches[2].m_Material = VnNodeRef(brick.Get());
    wall->SetResource(pMesh);
    ASSERT_TRUE(p.node->SetupEntityPaint(wall.Get(), paint.Get(), 1u, 0, 0, 0));
    auto* pSource = dynamic_cast<VnDefEntityNode*>(p.node->GetPaintSource());
    ASSERT_NE(nullptr, pSource);
    Vn_TArray<VnNodeBase*> drawn{1};
    EXPECT_EQ(1u, pSource->CollectMaterials(drawn, 0));
    EXPECT_EQ(paint.Get(), drawn[0]);
    Vn_TArray<VnNodeBase*> own{1};
    EXPECT_EQ(3u, wall->CollectMaterials(own, 0));
}

// With a window manager the passes are drawn by windows of this frame under the default window, queued once by
// its walk: a clear of stage 0's target to 0x80FF4020 is a window that clears to (255, 64, 32, 128) / 255, takes
// the target and no material; a stroke is a window that keeps what is there and draws the stage's scenes
// through its camera with the stroke's material. Walked by another window, nothing is queued.
TEST(ProjectionPaint, EachPassIsAWindowOfTheFrameUnderTheDefaultWindow)
{
    VnTestStandInWindows windows;
    VnTestWindowManager* pWindows = windows.Get();
    ASSERT_EQ(pWindows->Open(), 1);
    ASSERT_EQ(pWindows->OnInit(), 1);
    VnSgWindowNode* pDefault = pWindows->GetDefaultWindow();
    ASSERT_NE(pDefault, nullptr);
    const auto frameWindows = [pWindows] {
        std::vector<VnSgWindowNode*> out;
        for (VnNodeBase* p = pWindows->GetFirstSgNode(); p; p = VnManagerBase::NextSg(p))
            if (auto* pWindow = dynamic_cast<VnSgWindowNode*>(p); pWindow && pWindow->HasBaseFlags(VN_BF_TEMP_WINDOW))
                out.push_back(pWindow);
        return out;
    };
    {
        Painter p;
        p.AddStage();
        VnProjectionPaintStage& stage = *p.node->GetStage(0);
        stage.m_uiClearColour = 0x80FF4020u;
        const uint32_t b = VnApplicationBase::GetUpdateIndex() & 1;
        // Another window's walk queues nothing.
        VnTNodeRef<VnSgWindowNode> mirror(pWindows->CreateWindowNode());
        pWindows->SetCurrentWindow(mirror.Get());
        p.node->RequestClear(0);
        p.node->Render();
        EXPECT_EQ(p.node->GetPasses().size(), 1u);
        EXPECT_EQ(pDefault->GetFrameWindowCount(b), 0u);
        p.node->Update();

        pWindows->SetCurrentWindow(pDefault);
        p.node->RequestClear(0);
        VnDefMaterialNode* pStroke = p.node->Paint(0, VnTNodeRef<VnSgCameraNode>());
        ASSERT_NE(pStroke, nullptr);
        p.node->Render();
        ASSERT_EQ(p.node->GetPasses().size(), 2u);
        EXPECT_EQ(pDefault->GetFrameWindowCount(b), 2u);
        const std::vector<VnSgWindowNode*> windows = frameWindows();
        ASSERT_EQ(windows.size(), 2u);
        VnSgWindowNode& clear = *windows[0];
        const float* pf = clear.GetClearColour();
        EXPECT_EQ(pf[0], 1.0f);
        EXPECT_FLOAT_EQ(pf[1], 64.0f / 255.0f);
        EXPECT_FLOAT_EQ(pf[2], 32.0f / 255.0f);
        EXPECT_FLOAT_EQ(pf[3], 128.0f / 255.0f);
        EXPECT_EQ(clear.GetRenderTarget(), stage.m_target.Get());
        EXPECT_NE(clear.GetFlags() & VN_WF_CLEAR_COLOUR, 0u);
        EXPECT_EQ(clear.GetOverrideMaterial(), nullptr);
        VnSgWindowNode& stroke = *windows[1];
        EXPECT_EQ(stroke.GetRenderTarget(), stage.m_target.Get());
        EXPECT_EQ(stroke.GetFlags() & VN_WF_CLEAR_COLOUR, 0u);
        EXPECT_NE(stroke.GetFlags() & VN_WF_NORMAL_RENDER, 0u);
        EXPECT_EQ(stroke.GetActiveCamera(), stage.m_camera.Get());
        EXPECT_EQ(stroke.GetOverrideMaterial(), pStroke);
        p.node->Update();
        pWindows->SetCurrentWindow(nullptr);
    }
    pWindows->Close();
}
