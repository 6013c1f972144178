// The placer's timed, random placing among its children.
#include <gtest/gtest.h>

#include <set>

#include "core/maths/VnCrtRandom.h"
#include "core/maths/VnMatrix44.h"
#include "core/object/VnNodeRef.h"
#include "core/scene/VnSgTransformNode.h"
#include "effects/world/VnSgSfxPlacer.h"
#include "platform/application/VnClockManager.h"
#include "tests/effects/world/test_made_instance.h"
#include "tests/support/engine/VnTestDefs.h"
#include "tests/support/engine/VnTestFrameFixture.h"

namespace
{
struct Placer : VnTestDefinedNode<VnDefSfxPlacer, VnSgSfxPlacer>
{
    VnTNodeRef<VnSgTransformNode> target{new VnSgTransformNode()};
    VnTNodeRef<VnSgTransformNode> aChild[3] = {VnTNodeRef<VnSgTransformNode>(new VnSgTransformNode()),
                                               VnTNodeRef<VnSgTransformNode>(new VnSgTransformNode()),
                                               VnTNodeRef<VnSgTransformNode>(new VnSgTransformNode())};
    Placer()
    {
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
    // The timer's three settings, then the node initialised with them.
    void StartTimer(float fInitialDelay, float fDelay, float fDelayRandom)
    {
        node->InitialDelay = fInitialDelay;
        node->Delay = fDelay;
        node->DelayRandom = fDelayRandom;
        node->OnInit();
    }
};
} // namespace

using PlacerTest = VnTestFrameFixture;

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
    p.StartTimer(1.0f, 2.0f, 1.0f);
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
    p.StartTimer(0.0f, 0.0f, 0.0f);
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
    ASSERT_NO_FATAL_FAILURE((VnTestMakesItself<VnSgSfxPlacer, VnDefSfxPlacer>("placer")));
}

// A reset waits InitialDelay again before the next placing (1.5 s at 0.5 s a frame: two frames without, the third
// places), whatever was left of the running delay; the node itself starts over too (its
// local time 0, a reset pending).
TEST_F(PlacerTest, AResetWaitsTheInitialDelayAgain)
{
    Placer p;
    m_frame.m_fDelta = 0.5f;
    p.StartTimer(1.5f, 5.0f, 0.0f);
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
