// A state a foe's data lacks: reported once for the foe and the state, and stood in for by half a second in its
// place, so that the behaviour waiting on it goes on.
#include <gtest/gtest.h>

#include <string>
#include <typeinfo>

#include "anim/VnAnimControllerNodes.h"
#include "game/actors/VnActorStateMachine.h"
#include "game/enemies/VnFoeAnimRecord.h"
#include "game/enemies/VnMetraslaveNodes.h"
#include "tests/support/engine/VnTestGuardRoomFixture.h"
#include "tests/support/host/VnTestLogCapture.h"

namespace
{
size_t Occurrences(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}
} // namespace

class FoeAnimRecord : public VnTestGuardRoomFixture
{};

TEST_F(FoeAnimRecord, AMissingStateIsReportedOnceAndStandsInForHalfASecond)
{
    // Names no other test gives them: what was reported is remembered for the whole run, so a repeated run
    // (--gtest_repeat) numbers its foe afresh.
    static int s_iRun = 0;
    const std::string foe = "RecoillessFoe" + std::to_string(++s_iRun) + ":0";
    m_pGuard->SetName("UnriggedGuard:0");
    m_pHero->SetName(foe.c_str());
    VnTestLogCapture capture;
    // The room's guard has no rig: no controller to play on. The hero's rig has a controller without the recoil.
    ASSERT_EQ(m_pGuard->GetAnimController(), nullptr);
    ASSERT_NE(m_pHero->GetAnimController(), nullptr);
    VnFoeAnimRecord recoil;
    for (int i = 0; i < 3; ++i) recoil = VnFoePlayState(*m_pGuard, "_ShootRecoil", 0);
    VnFoePlayState(*m_pGuard, "_Move", 2);
    VnFoeAnimRecord missing;
    for (int i = 0; i < 3; ++i) missing = VnFoePlayState(*m_pHero, "_ShootRecoil", 0);
    EXPECT_EQ(missing.pRecord, nullptr);
    const std::string text = capture.GetText();
    // The controller's lack is the actor's to report; the state's lack is reported once.
    EXPECT_EQ(Occurrences(text, "UnriggedGuard:0"), 0u) << text;
    EXPECT_EQ(Occurrences(text, "The foe \"" + foe +
                                    "\" has no animation state \"_ShootRecoil\"; it goes on after 0.5 s in its place"),
              1u)
        << text;

    // The stand-in (here for a foe without a controller) runs at once and is over after its half second, not
    // before.
    EXPECT_TRUE(recoil.IsSet());
    EXPECT_TRUE(recoil.IsRunning());
    EXPECT_FALSE(recoil.IsQueued());
    EXPECT_FALSE(recoil.IsFinished());
    recoil.Advance(0.49f);
    EXPECT_FALSE(recoil.IsFinished());
    EXPECT_FALSE(recoil.IsOver());
    recoil.Advance(0.02f);
    EXPECT_TRUE(recoil.IsFinished());
    EXPECT_TRUE(recoil.IsOver());
}

// The foes' custom actions, which stay on top while their behaviours drive the animation: each is ready as it is
// entered (a used one too) and asks its actor's controller for the move state ("_Move" finds the hero's
// "Hero_Move"); a second one on the stack is made of its own kind.
TEST_F(FoeAnimRecord, EachFoesCustomActionIsReadyAndAsksForTheMoveState)
{
    VnSgAnimControllerNode* pController = m_pHero->GetAnimController();
    ASSERT_NE(pController, nullptr);
    const struct
    {
        VnActorStateBase* pAction;
        int32_t iId;
    } actions[] = {
        {new MetramanActorAction_CUSTOM(), ACTION_CUSTOM_0},
        {new MetraslaveActorAction_CUSTOM(), ACTION_CUSTOM_0},
        {new MetramatActorAction_CUSTOM_MOVE(), ACTION_CUSTOM_0},
        {new MetramatActorAction_CUSTOM_ON_RAIL(), ACTION_CUSTOM_2},
    };
    for (const auto& c : actions) {
        SCOPED_TRACE(typeid(*c.pAction).name());
        ActorStateMachine machine;
        machine.Init(m_pHero, 32);
        c.pAction->SetStatus(ACTOR_STATE_FINISHED);
        machine.RegisterPrototype(c.pAction);
        pController->PlayState(VnString("Idle"), VN_AC_MODE_CROSS_FADE);
        ASSERT_STREQ(pController->GetRequestedState().GetCStr(), "Idle");
        machine.Push(c.iId);
        ASSERT_EQ(machine.GetTop(), c.pAction);
        EXPECT_EQ(c.pAction->GetStatus(), ACTOR_STATE_READY);
        EXPECT_STREQ(pController->GetRequestedState().GetCStr(), "_Move");
        machine.Push(c.iId);
        ASSERT_NE(machine.GetTop(), c.pAction);
        const auto& rTop = *machine.GetTop();
        EXPECT_EQ(typeid(rTop), typeid(*c.pAction));
    }
}
