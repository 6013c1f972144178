// The paint splasher: its refusals (one message each, the limits exact), the
// turns of its clock at times worked by hand (a splash each Interval, a wash
// in place of the splash after ClearAfter of them, one turn at most a frame),
// and the strokes and washes it makes on a stage of its own.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/object/VnApplicationBase.h"
#include "core/object/VnNodeRef.h"
#include "effects/world/VnSgSfxPaintSplasher.h"
#include "render/core/VnCameraNode.h"
#include "render/materials/VnDefMaterialNode.h"
#include "render/materials/VnDefTextureNode.h"
#include "render/scene/entities/VnDefEntityNode.h"
#include "render/scene/entities/VnSgEntityNode.h"
#include "render/scene/mesh/VnResEntity.h"
#include "tests/effects/world/test_made_instance.h"
#include "tests/support/engine/VnTestTextureWorld.h"
#include "tests/support/host/VnTestLogCapture.h"

namespace paintsplasher
{
// A splasher with a stage of its own (a plain node as the painted copy) and a brush: what SetUp makes from the
// scene's entity, made here without one.
struct Splasher
{
    VnTNodeRef<VnSgSfxPaintSplasher> node{new VnSgSfxPaintSplasher()};
    VnTNodeRef<VnDefTextureNode> brush{new VnDefTextureNode()};
    explicit Splasher(bool bStage = true)
    {
        node->SetName("WallSplasher");
        if (!bStage) return;
        EXPECT_EQ(node->AddInstanceStage(VnTNodeRef<VnSgNode>(new VnSgNode()),
                                         VnTNodeRef<VnDefTextureNode>(new VnDefTextureNode())),
                  0);
        node->GetStage(0)->m_brush = brush;
    }
    void Frame()
    {
        node->Render();
        node->Update();
    }
};

TEST(PaintSplasher, BadSettingsAreRefusedOneMessageEachLimitsIncluded)
{
    const float fNaN = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* pcName;
        std::function<void(VnSgSfxPaintSplasher&)> set;
        const char* pcWant; // null: accepted
    };
    const Case aCases[] = {
        {"defaults", [](VnSgSfxPaintSplasher&) {}, nullptr},
        {"width 2048", [](VnSgSfxPaintSplasher& s) { s.Width = 2048; }, nullptr},
        {"width 2049", [](VnSgSfxPaintSplasher& s) { s.Width = 2049; }, "Width is above 2048"},
        {"width 0 (the texture's own)", [](VnSgSfxPaintSplasher& s) { s.Width = 0; }, nullptr},
        {"height 2048", [](VnSgSfxPaintSplasher& s) { s.Height = 2048; }, nullptr},
        {"height 2049", [](VnSgSfxPaintSplasher& s) { s.Height = 2049; }, "Height is above 2048"},
        {"brush scale 0", [](VnSgSfxPaintSplasher& s) { s.BrushScale = 0.0f; }, "BrushScale is not above 0"},
        {"brush scale -1", [](VnSgSfxPaintSplasher& s) { s.BrushScale = -1.0f; }, "BrushScale is not above 0"},
        {"brush scale NaN", [=](VnSgSfxPaintSplasher& s) { s.BrushScale = fNaN; }, "BrushScale is not above 0"},
        {"brush scale 1e-6", [](VnSgSfxPaintSplasher& s) { s.BrushScale = 1e-6f; }, nullptr},
        {"interval 0", [](VnSgSfxPaintSplasher& s) { s.Interval = 0.0f; }, "Interval is not above 0"},
        {"interval NaN", [=](VnSgSfxPaintSplasher& s) { s.Interval = fNaN; }, "Interval is not above 0"},
        {"scatter 0", [](VnSgSfxPaintSplasher& s) { s.Scatter = 0.0f; }, nullptr},
        {"scatter -0.1", [](VnSgSfxPaintSplasher& s) { s.Scatter = -0.1f; }, "Scatter is below 0"},
        {"scatter NaN", [=](VnSgSfxPaintSplasher& s) { s.Scatter = fNaN; }, "Scatter is below 0"},
        {"distance 0", [](VnSgSfxPaintSplasher& s) { s.Distance = 0.0f; }, "Distance is not above 0"},
    };
    for (const Case& c : aCases) {
        Splasher splasher;
        c.set(*splasher.node);
        const char* pcGot = splasher.node->Refusal();
        if (!c.pcWant) {
            EXPECT_EQ(pcGot, nullptr) << c.pcName;
            continue;
        }
        ASSERT_NE(pcGot, nullptr) << c.pcName;
        EXPECT_NE(std::string(pcGot).find(c.pcWant), std::string::npos) << c.pcName << ": " << pcGot;
        // Refused: its turns never come, so it paints nothing.
        splasher.node->Advance(10.0f);
        EXPECT_EQ(splasher.node->GetRequestCount(), 0u) << c.pcName;
        EXPECT_EQ(splasher.node->GetSplashCount(), 0u) << c.pcName;
    }
}

TEST(PaintSplasher, ARefusalIsSaidOnceAndMakesNoStage)
{
    VnTestLogCapture log;
    Splasher splasher(false);
    splasher.node->Width = 4096;
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(splasher.node->SetUp());
    ASSERT_EQ(log.GetCount(), 1u) << log.GetText();
    EXPECT_TRUE(log.Contains("WallSplasher: Width is above 2048: the splasher paints nothing"));
    EXPECT_EQ(splasher.node->GetStageCount(), 0u);
    // Mended, it looks for its target (none here: one message, said once, however often it looks).
    splasher.node->Width = 256;
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(splasher.node->SetUp());
    EXPECT_EQ(log.GetCount(), 2u) << log.GetText();
}

TEST(PaintSplasher, TurnsAtTimesWorkedByHand)
{
    using T = VnSplashTurn;
    struct Case
    {
        const char* pcName;
        float fInterval;
        uint32_t uiClearAfter;
        std::vector<float> afSteps;
        std::vector<T> aWant;
    };
    const T N = T::None, S = T::Splash, W = T::Wash;
    const Case aCases[] = {
        // The first frame that takes time turns at once; then 0.25 s a turn in steps of 0.125 s: a turn every
        // second step; three splashes, then a wash.
        {"every other step",
         0.25f,
         3,
         {0.125f, 0.125f, 0.125f, 0.125f, 0.125f, 0.125f, 0.125f, 0.125f, 0.125f, 0.125f},
         {S, N, S, N, S, N, W, N, S, N}},
        // Reaching exactly the interval turns; 1/128 s short of it does not.
        {"exact limit", 0.25f, 0, {0.125f, 0.1875f, 0.0625f, 0.2421875f, 0.0078125f}, {S, N, S, N, S}},
        // A step of three intervals turns once; the two it ran past are dropped, not queued.
        {"long frame", 0.25f, 0, {0.125f, 0.75f, 0.125f, 0.125f}, {S, S, N, S}},
        // A step of one and a half intervals turns once and keeps the half: the next 0.125 s turns again.
        {"time carried over", 0.25f, 0, {0.125f, 0.375f, 0.125f, 0.125f, 0.25f}, {S, S, S, N, S}},
        // The yard's: 0.35 s a turn, a wash after 16 splashes, then splashing again.
        {"the yard's",
         0.35f,
         16,
         std::vector<float>(18, 0.35f),
         {S, S, S, S, S, S, S, S, S, S, S, S, S, S, S, S, W, S}},
        // No time (a paused frame) and a time that is not a number never turn, nor start the clock.
        {"no time", 0.25f, 0, {0.0f, std::numeric_limits<float>::quiet_NaN(), 0.125f, 0.125f, 0.125f}, {N, N, S, N, S}},
    };
    for (const Case& c : aCases) {
        Splasher splasher(false);
        splasher.node->Interval = c.fInterval;
        splasher.node->ClearAfter = c.uiClearAfter;
        ASSERT_EQ(c.afSteps.size(), c.aWant.size()) << c.pcName;
        for (size_t i = 0; i < c.afSteps.size(); ++i)
            EXPECT_EQ(static_cast<uint32_t>(splasher.node->Step(c.afSteps[i])), static_cast<uint32_t>(c.aWant[i]))
                << c.pcName << " step " << i;
    }
    // ClearAfter 0 never washes: 40 turns, 40 splashes.
    Splasher never(false);
    never.node->ClearAfter = 0;
    never.node->Interval = 0.5f;
    for (int i = 0; i < 40; ++i) EXPECT_EQ(never.node->Step(0.5f), T::Splash) << i;
}

TEST(PaintSplasher, SplashesAreStrokesWithTheirOwnColourAndPlaceAndTheWashClearsFirst)
{
    Splasher splasher;
    VnSgSfxPaintSplasher& node = *splasher.node;
    node.Interval = 0.25f;
    node.ClearAfter = 2;
    node.Scatter = 0.5f;
    node.BrushScale = 4.0f;
    node.ColourA = VnVector4(1.0f, 0.0f, 0.0f, 1.0f);
    node.ColourB = VnVector4(0.0f, 0.0f, 1.0f, 1.0f);
    node.ClearColour = VnVector4(1.0f, 1.0f, 1.0f, 1.0f);
    // The first frame that takes time: one stroke, in a colour between red and blue, placed within the
    // scatter, at the brush's scale.
    node.Advance(0.125f);
    ASSERT_EQ(node.GetRequestCount(), 1u);
    EXPECT_EQ(node.GetSplashCount(), 1u);
    const VnProjectionPaintStage& stage = *node.GetStage(0);
    EXPECT_FLOAT_EQ(stage.m_vBrushColour.x + stage.m_vBrushColour.z, 1.0f);
    EXPECT_EQ(stage.m_vBrushColour.y, 0.0f);
    EXPECT_GE(stage.m_vBrushColour.x, 0.0f);
    EXPECT_LE(stage.m_vBrushColour.x, 1.0f);
    EXPECT_EQ(stage.m_vScaleOffset.x, 4.0f);
    EXPECT_EQ(stage.m_vScaleOffset.y, 4.0f);
    EXPECT_LE(std::fabs(stage.m_vScaleOffset.z), 0.5f);
    EXPECT_LE(std::fabs(stage.m_vScaleOffset.w), 0.5f);
    splasher.Frame();
    ASSERT_EQ(node.GetPasses().size(), 1u);
    EXPECT_FALSE(node.GetPasses()[0].m_bClear);
    EXPECT_EQ(node.GetRequestCount(), 0u);
    // Not yet a turn; then the second splash; then the wash in place of the third: a clear of the target to the
    // clear colour, no stroke.
    node.Advance(0.125f);
    EXPECT_EQ(node.GetRequestCount(), 0u);
    node.Advance(0.125f);
    EXPECT_EQ(node.GetRequestCount(), 1u);
    splasher.Frame();
    EXPECT_EQ(node.GetSplashCount(), 2u);
    node.Advance(0.25f);
    EXPECT_EQ(node.GetRequestCount(), 0u);
    EXPECT_EQ(node.GetWashCount(), 1u);
    EXPECT_EQ(stage.m_iClearRequest, 1);
    EXPECT_EQ(stage.m_uiClearColour, 0xFFFFFFFFu);
    // The next turn splashes on the washed target: in the frame both fall in, the clear comes first.
    node.Advance(0.25f);
    splasher.Frame();
    ASSERT_EQ(node.GetPasses().size(), 2u);
    EXPECT_TRUE(node.GetPasses()[0].m_bClear);
    EXPECT_FALSE(node.GetPasses()[1].m_bClear);
    EXPECT_EQ(node.GetSplashCount(), 3u);
    // Reset starts again from a washed target, with a splash at the next frame that takes time.
    node.Advance(0.125f);
    EXPECT_EQ(node.GetRequestCount(), 0u);
    EXPECT_EQ(node.Reset(), 1);
    EXPECT_EQ(stage.m_iClearRequest, 1);
    node.Advance(0.125f);
    EXPECT_EQ(node.GetRequestCount(), 1u);
    EXPECT_EQ(node.GetSplashCount(), 4u);
}

TEST(PaintSplasher, WithoutAStageNothingIsPainted)
{
    Splasher splasher(false);
    splasher.node->Advance(1.0f);
    EXPECT_EQ(splasher.node->GetRequestCount(), 0u);
    EXPECT_EQ(splasher.node->GetSplashCount(), 0u);
    EXPECT_EQ(splasher.node->GetWashCount(), 0u);
}
} // namespace paintsplasher

TEST(PaintSplasher, TheDefinitionMakesASplasherOfItself)
{
    ASSERT_NO_FATAL_FAILURE((VnTestMakesItself<VnSgSfxPaintSplasher, VnDefSfxPaintSplasher>("splasher")));
}

namespace paintsplasher
{
// A scene the splasher finds its wall in by name (the application's look-up), with a texture manager that
// makes its paint target and holds its brush, "Splat". The wall stands at (0, 1, 5) turned to look along +x.
class SplasherScene : public VnTestTextureWorld
{
protected:
    SplasherScene() : VnTestTextureWorld(64, 64) {}
    void SetUp() override
    {
        VnTestTextureWorld::SetUp();
        paint->AddTextureLayer();
        auto* pMesh = new VnResEntity();
        pMesh->m_Sections.resize(1);
        pMesh->m_Sections[0].m_Batches.resize(1);
        pMesh->m_Sections[0].m_Batches[0].m_Material = VnNodeRef(paint.Get());
        wallDef->SetResource(pMesh);
        VnTNodeRef<VnSgNode> instance;
        wallDef->CreateInstance(instance, 0, "Wall", nullptr, 1);
        wall = VnTNodeRef<VnSgEntityNode>(dynamic_cast<VnSgEntityNode*>(instance.Get()));
        ASSERT_TRUE(wall);
        VnMatrix44& at = wall->GetWorldMatrixForWrite(VnApplicationBase::GetUpdateIndex());
        at = VnMatrix44::MakeIdentity();
        at.vRowX = VnVector4(0.0f, 0.0f, -1.0f, 0.0f);
        at.vRowZ = VnVector4(1.0f, 0.0f, 0.0f, 0.0f);
        at.vTran = VnVector4(0.0f, 1.0f, 5.0f, 1.0f);
        brush->SetName("Splat");
        splasher.node->Target = "Wall";
        splasher.node->Brush = "Splat";
        splasher.node->Width = 64;
        splasher.node->Height = 32;
        splasher.node->Distance = 2.0f;
        splasher.node->Interval = 0.25f;
        splasher.node->ClearColour = VnVector4(0.0f, 0.0f, 1.0f, 1.0f);
    }
    void TearDown() override
    {
        splasher.node->Cleanup();
        m_pManager->RemoveSgNode(wall.Get());
        m_pManager->RemoveDefNode(brush.Get());
        VnTestTextureWorld::TearDown();
    }
    // The wall and the brush as the application finds them (any manager's lists will do).
    void Publish(bool bWall, bool bBrush)
    {
        if (bWall) m_pManager->AddSgNode(wall.Get());
        if (bBrush) m_pManager->AddDefNode(brush.Get());
    }

    VnTNodeRef<VnDefMaterialNode> paint{new VnDefMaterialNode()};
    VnTNodeRef<VnDefEntityNode> wallDef{new VnDefEntityNode()};
    VnTNodeRef<VnSgEntityNode> wall;
    VnTNodeRef<VnDefTextureNode> brush{new VnDefTextureNode()};
    Splasher splasher{false};
};

// Set up, the splasher paints the named wall with the named brush on a target of the asked size, the wall
// shows the display material, the target is washed to the clear colour first; each splash puts the projector
// 2 m before the wall along its +z: (0, 1, 5) - 2 (1, 0, 0) = (-2, 1, 5), its depth to 4 x 2 = 8 m. Cleaned up,
// the wall shows its own material again.
TEST_F(SplasherScene, SetUpPaintsTheNamedWallAndCleanupGivesItBack)
{
    Publish(true, true);
    VnSgSfxPaintSplasher& node = *splasher.node;
    ASSERT_TRUE(node.SetUp());
    ASSERT_EQ(node.GetStageCount(), 1u);
    VnProjectionPaintStage& stage = *node.GetStage(0);
    EXPECT_EQ(stage.m_brush.Get(), brush.Get());
    ASSERT_TRUE(stage.m_target);
    EXPECT_STREQ(stage.m_target->GetName(), "WallSplasher_VnPP_Rt(64x32)");
    EXPECT_EQ(stage.m_uiClearColour, 0xFF0000FFu);
    EXPECT_EQ(stage.m_iClearRequest, 1);
    auto* pDisplay = dynamic_cast<VnDefMaterialNode*>(wall->m_MaterialOverride.Get());
    ASSERT_NE(pDisplay, nullptr);
    EXPECT_STREQ(pDisplay->GetName(), "ProjectionPaintDisplayMaterial");
    EXPECT_TRUE(node.SetUp()) << "set up once";
    EXPECT_EQ(node.GetStageCount(), 1u);

    node.Advance(0.125f);
    EXPECT_EQ(node.GetSplashCount(), 1u);
    ASSERT_TRUE(stage.m_camera);
    const VnMatrix44& projector = *stage.m_camera->GetLocalMatrix();
    EXPECT_EQ(projector.vTran.x, -2.0f);
    EXPECT_EQ(projector.vTran.y, 1.0f);
    EXPECT_EQ(projector.vTran.z, 5.0f);
    EXPECT_EQ(projector.vRowZ.x, 1.0f);
    EXPECT_EQ(projector.vRowX.z, -1.0f);
    EXPECT_EQ(stage.m_camera->GetFarZ(), 8.0f);

    node.Cleanup();
    EXPECT_EQ(wall->m_MaterialOverride.Get(), nullptr);
    EXPECT_EQ(node.GetStageCount(), 0u);
}

// What is missing is said once each and SetUp is tried again at the next frame: no wall yet, then no brush
// yet; once both are there it sets up. A wall whose material has no layer to paint is refused.
TEST_F(SplasherScene, AMissingWallOrBrushIsWaitedForAndALayerlessMaterialRefused)
{
    VnTestLogCapture log;
    VnSgSfxPaintSplasher& node = *splasher.node;
    EXPECT_FALSE(node.SetUp());
    EXPECT_FALSE(node.SetUp());
    Publish(true, false);
    EXPECT_FALSE(node.SetUp());
    EXPECT_EQ(node.GetStageCount(), 0u);
    EXPECT_EQ(wall->m_MaterialOverride.Get(), nullptr);
    Publish(false, true);
    EXPECT_TRUE(node.SetUp());
    // A material another put on the wall since is not the splasher's to take away.
    VnTNodeRef<VnDefMaterialNode> other(new VnDefMaterialNode());
    wall->m_MaterialOverride = VnNodeRef(other.Get());
    node.Cleanup();
    EXPECT_EQ(wall->m_MaterialOverride.Get(), other.Get());
    wall->m_MaterialOverride.Release();
    EXPECT_EQ(log.GetCount(), 2u) << log.GetText();
    EXPECT_TRUE(log.Contains("WallSplasher: no entity \"Wall\" to paint yet")) << log.GetText();
    EXPECT_TRUE(log.Contains("WallSplasher: no brush texture \"Splat\" yet")) << log.GetText();

    Splasher bare(false);
    bare.node->Target = "Wall";
    bare.node->Brush = "Splat";
    VnTNodeRef<VnDefMaterialNode> plain(new VnDefMaterialNode());
    static_cast<VnResEntity*>(wallDef->GetResource())->m_Sections[0].m_Batches[0].m_Material = VnNodeRef(plain.Get());
    EXPECT_FALSE(bare.node->SetUp());
    EXPECT_TRUE(log.Contains("WallSplasher: the entity \"Wall\" has no material with a layer to paint"))
        << log.GetText();
    EXPECT_EQ(bare.node->GetStageCount(), 0u);
}
} // namespace paintsplasher
