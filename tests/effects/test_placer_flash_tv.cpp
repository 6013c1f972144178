// The placer's timed, random placing among its children; the screen flash's
// fade and fill colour; the TV strip's rows and wobble.
#include <gtest/gtest.h>

#include <iterator>
#include <vector>

#include <cmath>
#include <set>

#include "core/maths/VnCrtRandom.h"
#include "core/maths/VnMatrix44.h"
#include "core/object/VnNodeRef.h"
#include "core/scene/VnSgTransformNode.h"
#include "effects/postprocess/VnSgSfxScreenFlash.h"
#include "effects/world/VnSgSfxPlacer.h"
#include "platform/application/VnClockManager.h"
#include "tests/support/engine/VnTestFrameServices.h"

namespace
{
struct Frame : ::testing::Test
{
    VnTestFrameServices m_frame;
    void SetUp() override { VnSeams::SetFrame(&m_frame); }
    void TearDown() override { VnSeams::ResetAll(); }
};

struct Placer
{
    VnTNodeRef<VnDefSfxPlacer> def{new VnDefSfxPlacer()};
    VnTNodeRef<VnSgSfxPlacer> node{new VnSgSfxPlacer()};
    VnTNodeRef<VnSgTransformNode> target{new VnSgTransformNode()};
    VnTNodeRef<VnSgTransformNode> aChild[3] = {VnTNodeRef<VnSgTransformNode>(new VnSgTransformNode()),
                                               VnTNodeRef<VnSgTransformNode>(new VnSgTransformNode()),
                                               VnTNodeRef<VnSgTransformNode>(new VnSgTransformNode())};
    Placer()
    {
        node->SetDefinition(def.Get());
        for (int i = 0; i < 3; ++i) {
            node->AddChild(aChild[i].Get());
            aChild[i]->GetLocalMatrixForEdit()->vTran = VnVector4(10.0f * (i + 1), 1.0f, 2.0f, 1.0f);
        }
        // A name no scene holds: resolving keeps the target given here.
        node->NodeToPlace = "Nowhere";
        node->m_target = VnNodeRef(target.Get());
    }
    ~Placer()
    {
        for (auto& c : aChild) c->Unlink(0, 0);
    }
    float TargetX() const { return target->GetLocalMatrix()->vTran.x; }
};
} // namespace

using PlacerTest = Frame;
using FlashTest = Frame;

TEST_F(PlacerTest, PlacesOnAChildsLocalTranslationKeepingRotationAndScale)
{
    Placer p;
    VnMatrix44* pM = p.target->GetLocalMatrixForEdit();
    pM->vRowX = VnVector4(0.0f, 2.0f, 0.0f, 0.0f);
    std::set<float> seen;
    for (int i = 0; i < 60; ++i) {
        p.node->Trigger();
        seen.insert(p.TargetX());
        EXPECT_EQ(1.0f, p.target->GetLocalMatrix()->vTran.y);
        EXPECT_EQ(2.0f, p.target->GetLocalMatrix()->vTran.z);
        EXPECT_EQ(1.0f, p.target->GetLocalMatrix()->vTran.w);
    }
    EXPECT_EQ((std::set<float>{10.0f, 20.0f, 30.0f}), seen);
    EXPECT_EQ(2.0f, p.target->GetLocalMatrix()->vRowX.y);
    EXPECT_TRUE(p.node->HasBaseFlags(VN_BF_ENABLED | VN_BF_ACTIVE_RENDER | VN_BF_ACTIVE_UPDATE));
    // No target, or no children: nothing moves and nothing fails.
    p.node->m_target.Release();
    p.target->GetLocalMatrixForEdit()->vTran.x = -5.0f;
    p.node->Place();
    EXPECT_EQ(-5.0f, p.TargetX());
    VnTNodeRef<VnSgSfxPlacer> bare(new VnSgSfxPlacer());
    bare->m_target = VnNodeRef(p.target.Get());
    bare->Place();
    EXPECT_EQ(-5.0f, p.TargetX());
}

TEST_F(PlacerTest, TimerPlacesAfterEachDelay)
{
    Placer p;
    m_frame.m_fDelta = 0.5f;
    p.node->InitialDelay = 1.0f;
    p.node->Delay = 2.0f;
    p.node->DelayRandom = 1.0f;
    p.node->OnInit();
    p.target->GetLocalMatrixForEdit()->vTran.x = -1.0f;
    p.node->Update(); // 0.5 left
    EXPECT_EQ(-1.0f, p.TargetX());
    p.node->Update(); // 0: run out, placed
    EXPECT_NE(-1.0f, p.TargetX());
    EXPECT_GE(p.node->m_fTimer, 2.0f);
    EXPECT_LE(p.node->m_fTimer, 2.999f);
    for (int i = 0; i < 200; ++i) {
        const float f = p.node->NextDelay();
        EXPECT_GE(f, 2.0f);
        EXPECT_LE(f, 2.999f);
    }
    // All zero: every update places, even with a step of 0.
    p.node->InitialDelay = p.node->Delay = p.node->DelayRandom = 0.0f;
    p.node->OnInit();
    m_frame.m_fDelta = 0.0f;
    for (int i = 0; i < 3; ++i) {
        p.target->GetLocalMatrixForEdit()->vTran.x = -1.0f;
        p.node->Update();
        EXPECT_NE(-1.0f, p.TargetX()) << i;
    }
    // Delay below 0: only a trigger places.
    p.node->Delay = -1.0f;
    m_frame.m_fDelta = 10.0f;
    p.target->GetLocalMatrixForEdit()->vTran.x = -1.0f;
    p.node->Update();
    EXPECT_EQ(-1.0f, p.TargetX());
    p.node->Trigger();
    EXPECT_NE(-1.0f, p.TargetX());
}

// A reset starts the flash over: a 1 s flash over at 1.5 s shines fully
// again at the first update after the reset.
TEST_F(FlashTest, AResetStartsTheFlashOver)
{
    VnTNodeRef<VnDefSfxScreenFlash> def(new VnDefSfxScreenFlash());
    VnTNodeRef<VnSgSfxScreenFlash> node(new VnSgSfxScreenFlash());
    node->SetDefinition(def.Get());
    def->m_fFlashLength = 1.0f;
    def->m_vColour = VnVector4(1.0f, 1.0f, 1.0f, 1.0f);
    m_frame.m_fDelta = 0.5f;
    node->Trigger();
    for (int i = 0; i < 4; ++i) node->Update();
    EXPECT_EQ(0.0f, node->m_vColour.w);
    node->Reset();
    EXPECT_EQ(0.0f, node->m_fElapsed);
    node->Update();
    EXPECT_FLOAT_EQ(1.0f, node->m_vColour.w);
}

TEST_F(FlashTest, FadesOverTheFlashLength)
{
    VnTNodeRef<VnDefSfxScreenFlash> def(new VnDefSfxScreenFlash());
    VnTNodeRef<VnSgSfxScreenFlash> node(new VnSgSfxScreenFlash());
    node->SetDefinition(def.Get());
    def->m_fFlashLength = 2.0f;
    def->m_vColour = VnVector4(1.0f, 0.5f, 0.0f, 1.0f);
    m_frame.m_fDelta = 0.5f;
    node->Trigger();
    const float afLinear[] = {1.0f, 0.75f, 0.5f, 0.25f, 0.0f};
    for (float f : afLinear) {
        node->Update();
        EXPECT_FLOAT_EQ(f, node->m_vColour.w);
    }
    node->Update(); // elapsed 2.5 > 2: off, elapsed held
    EXPECT_EQ(0.0f, node->m_vColour.w);
    EXPECT_EQ(2.5f, node->m_fElapsed);
    // Rising and falling: 0 at the start, the peak at the middle.
    def->m_uiFadeStrategy = 1;
    def->m_vColour.w = 0.8f;
    node->Trigger();
    node->Update();
    EXPECT_FLOAT_EQ(0.0f, node->m_vColour.w);
    node->Update();
    EXPECT_NEAR(0.8f * 0.70710678f, node->m_vColour.w, 1e-6f);
    node->Update();
    EXPECT_FLOAT_EQ(0.8f, node->m_vColour.w);
    // Length 0: the first update keeps the triggered colour, the next one ends it.
    def->m_fFlashLength = 0.0f;
    node->Trigger();
    node->Update();
    EXPECT_EQ(0.8f, node->m_vColour.w);
    node->Update();
    EXPECT_EQ(0.0f, node->m_vColour.w);
    // A negative length ends the flash at once.
    def->m_fFlashLength = -1.0f;
    node->Trigger();
    node->Update();
    EXPECT_EQ(0.0f, node->m_vColour.w);
    node->Reset();
    EXPECT_EQ(0.0f, node->m_fElapsed);
}

TEST(Flash, FillColourBytesTruncatedAndHeld)
{
    VnSgSfxScreenFlash flash;
    // 0.999 x 255 = 254.7 -> 254; above 1 -> 255; below 0 -> 0; 0.5 -> 127.
    flash.m_vColour = VnVector4(2.0f, -1.0f, 0.5f, 0.999f);
    EXPECT_EQ(0xFEFF007Fu, flash.GetFillColour());
}

// While the clock is paused the TV's strip holds still; resumed, it shakes again.
TEST(TV, APausedClockHoldsTheStrip)
{
    VnManagerBase* pSaved = VnClockManager::ms_pInstance;
    VnClockManager clock;
    VnClockManager::ms_pInstance = &clock;
    VnTNodeRef<VnSgSfxTV> tv(new VnSgSfxTV());
    ASSERT_EQ(tv->OnInit(), 1);
    VnCrtSrand(5);
    tv->Update();
    std::vector<float> held(std::begin(tv->m_afUvs), std::end(tv->m_afUvs));
    clock.RequestPause();
    clock.Tick();
    clock.Tick();
    ASSERT_TRUE(clock.IsPaused());
    VnCrtSrand(9);
    tv->Update();
    EXPECT_EQ(std::vector<float>(std::begin(tv->m_afUvs), std::end(tv->m_afUvs)), held);
    clock.RequestResume();
    clock.Tick();
    ASSERT_FALSE(clock.IsPaused());
    VnCrtSrand(9);
    tv->Update();
    EXPECT_NE(std::vector<float>(std::begin(tv->m_afUvs), std::end(tv->m_afUvs)), held);
    VnClockManager::ms_pInstance = pSaved;
}

TEST(TV, StripCoversTheTopNineTenthsAndOnlyRowsOneTwoAndEightWobble)
{
    VnSgSfxTV tv;
    VnCrtSrand(7);
    bool bMoved = false;
    for (int pass = 0; pass < 20; ++pass) {
        tv.BuildStrip(1000.0f, 1000.0f);
        for (uint32_t i = 0; i < 10; ++i) {
            EXPECT_EQ(0.0f, tv.m_aPositions[2 * i].x);
            EXPECT_EQ(1000.0f, tv.m_aPositions[2 * i + 1].x);
            EXPECT_FLOAT_EQ(100.0f * i, tv.m_aPositions[2 * i].y);
            EXPECT_FLOAT_EQ(0.1f * i, tv.m_afUvs[4 * i + 1]);
            const float dLeft = tv.m_afUvs[4 * i], dRight = tv.m_afUvs[4 * i + 2] - 1.0f;
            EXPECT_NEAR(dLeft, dRight, 1e-6f) << i;
            const float fLimit = i == 1 ? 0.0075f : i == 2 ? 0.0075f * 0.66f + 1e-7f : i == 8 ? 0.005f : 0.0f;
            EXPECT_LE(std::abs(dLeft), fLimit) << i;
            bMoved = bMoved || dLeft != 0.0f;
        }
        EXPECT_EQ(900.0f, tv.m_aPositions[19].y);
    }
    EXPECT_TRUE(bMoved);
}

// A placer with a single child places on it every time.
TEST_F(PlacerTest, ASingleChildIsAlwaysTheOneChosen)
{
    VnTNodeRef<VnSgSfxPlacer> node(new VnSgSfxPlacer());
    VnTNodeRef<VnSgTransformNode> target(new VnSgTransformNode());
    VnTNodeRef<VnSgTransformNode> child(new VnSgTransformNode());
    node->AddChild(child.Get());
    child->GetLocalMatrixForEdit()->vTran = VnVector4(7.0f, 8.0f, 9.0f, 1.0f);
    node->m_target = VnNodeRef(target.Get());
    for (int i = 0; i < 3; ++i) {
        target->GetLocalMatrixForEdit()->vTran = VnVector4(0.0f, 0.0f, 0.0f, 1.0f);
        node->Place();
        EXPECT_EQ(target->GetLocalMatrix()->vTran, VnVector4(7.0f, 8.0f, 9.0f, 1.0f)) << i;
    }
    child->Unlink(0, 0);
}

// The placer's definition makes a placer of itself, named as asked.
TEST(Placer, TheDefinitionMakesAPlacerOfItself)
{
    VnTNodeRef<VnDefSfxPlacer> def(new VnDefSfxPlacer());
    VnTNodeRef<VnSgNode> out;
    ASSERT_EQ(def->CreateInstance(out, 0, "placer", nullptr, 1), 1);
    auto* pPlacer = dynamic_cast<VnSgSfxPlacer*>(out.Get());
    ASSERT_NE(pPlacer, nullptr);
    EXPECT_EQ(pPlacer->GetDefinition(), def.Get());
    EXPECT_STREQ(pPlacer->GetName(), "placer");
}

// A reset waits InitialDelay again before the next placing (1.5 s at 0.5 s a frame: two frames without, the third
// places), whatever was left of the running delay; the node itself starts over too (its
// local time 0, a reset pending).
TEST_F(PlacerTest, AResetWaitsTheInitialDelayAgain)
{
    Placer p;
    m_frame.m_fDelta = 0.5f;
    p.node->InitialDelay = 1.5f;
    p.node->Delay = 5.0f;
    p.node->DelayRandom = 0.0f;
    p.node->OnInit();
    for (int i = 0; i < 3; ++i) p.node->Update(); // placed at the third; 5 s to the next
    EXPECT_FLOAT_EQ(p.node->m_fTimer, 5.0f);
    p.node->SetLocalTimeValue(2.0f);
    p.node->ClearBaseFlagBits(VN_BF_RESET_PENDING);
    EXPECT_EQ(p.node->Reset(), 1);
    EXPECT_FLOAT_EQ(p.node->m_fTimer, 1.5f);
    EXPECT_EQ(p.node->GetLocalTimeValue(), 0.0f);
    EXPECT_TRUE(p.node->HasBaseFlags(VN_BF_RESET_PENDING));
    for (int i = 0; i < 3; ++i) {
        p.target->GetLocalMatrixForEdit()->vTran.x = -1.0f;
        p.node->Update();
        EXPECT_EQ(p.TargetX() != -1.0f, i == 2) << "frame " << i;
    }
}
