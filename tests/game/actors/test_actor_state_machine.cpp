// The actor's stack machine: prototypes and recycled states, the three switch
// modes, requests deferred while the top is busy and applied when its update
// ends the busy status, unwinding, resume ids, and ids outside the range.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/actors/VnActorStateMachine.h"
#include "game/actors/VnActorStates.h"
#include "tests/support/engine/VnTestStateNames.h"

namespace
{
// What the states were told, in order.
std::vector<std::string> g_log;

template <int Id>
class LoggedState : public VnActorStateOf<LoggedState<Id>, Id>
{
public:
    void OnEnter(VnActorStateBase* pPrevious) override
    {
        VnActorStateBase::OnEnter(pPrevious);
        g_log.push_back("enter " + std::to_string(Id) + " from " +
                        (pPrevious ? std::to_string(pPrevious->GetId()) : "-"));
    }
    void OnExit(VnActorStateBase* pNext) override
    {
        VnActorStateBase::OnExit(pNext);
        g_log.push_back("exit " + std::to_string(Id) + " to " + (pNext ? std::to_string(pNext->GetId()) : "-"));
    }
    void OnSwitchRequest(int32_t iNewId) override { m_iAskedFor = iNewId; }
    void OnResume(int32_t iPopped) override
    {
        g_log.push_back("resume " + std::to_string(Id) + " after " + std::to_string(iPopped));
    }
    void Clear() override { ++m_iClears; }
    // A state asked to finish while m_bHold is set stays busy; its update lets go.
    void Finish() override
    {
        ++m_iFinishes;
        if (m_bHold)
            this->SetStatus(ACTOR_STATE_BUSY);
        else
            VnActorStateBase::Finish();
    }
    void Update() override
    {
        if (m_iUpdatesToRelease > 0 && --m_iUpdatesToRelease == 0) {
            m_bHold = false;
            this->SetStatus(ACTOR_STATE_FINISHED);
        }
    }
    bool m_bHold = false;
    int m_iUpdatesToRelease = 0;
    int m_iFinishes = 0, m_iClears = 0; // times asked to finish, to drop its handles
    int32_t m_iAskedFor = -1;           // the last switch asked of the state while it was on top
};

class StateMachine : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_log.clear();
        m.Init(nullptr, 5);
        m.RegisterPrototype(new LoggedState<0>());
        m.RegisterPrototype(new LoggedState<1>());
        m.RegisterPrototype(new LoggedState<2>());
        m.RegisterPrototype(new LoggedState<3>());
    }
    // The actor's per-frame driver: the top's update, then a deferred request once it is no longer busy.
    void Drive()
    {
        VnActorStateBase* pTop = m.GetTop();
        if (!pTop) return;
        const bool bWasBusy = pTop->GetStatus() == ACTOR_STATE_BUSY;
        pTop->Update();
        if (bWasBusy && !m.IsTopBusy()) m.ApplyPendingRequest();
    }
    template <int Id>
    LoggedState<Id>* Top()
    {
        return static_cast<LoggedState<Id>*>(m.GetTop());
    }
    ActorStateMachine m;
};
} // namespace

TEST_F(StateMachine, TheFirstRegistrationOfAnIdWinsAndIdsOutsideTheRangeAreRefused)
{
    m.Push(1);
    ASSERT_EQ(1, m.TopId());
    // A second class for id 1 is deleted at once; the prototype stays (and is on the stack now).
    m.RegisterPrototype(new LoggedState<1>());
    EXPECT_EQ(0u, m.GetFreeCount(1));
    // Ids 5 (the range is 5) and -1 and 40: no prototype, nothing happens.
    for (int32_t iId : {5, -1, 40}) {
        EXPECT_EQ(0, m.Switch(iId, ACTOR_SWITCH_REPLACE)) << iId;
        EXPECT_EQ(0, m.Switch(iId, ACTOR_SWITCH_PUSH)) << iId;
        EXPECT_EQ(nullptr, m.TakeInstance(iId)) << iId;
        m.Request(ACTOR_REQUEST_REPLACE, iId);
        EXPECT_EQ(ACTOR_REQUEST_NONE, m.GetPendingKind()) << iId;
    }
    m.RegisterPrototype(new LoggedState<7>()); // beyond the range: deleted, not stored
    EXPECT_FALSE(m.HasPrototype(7));
    EXPECT_EQ(1, m.TopId());
    EXPECT_EQ(1u, m.GetDepth());
    // A range below 0 is a range of none: not even id 0 is taken. A range of 1 takes id 0 alone, and a later smaller
    // range keeps what the machine holds.
    ActorStateMachine other;
    other.Init(nullptr, -3);
    other.RegisterPrototype(new LoggedState<0>());
    EXPECT_FALSE(other.HasPrototype(0));
    other.Init(nullptr, 1);
    other.RegisterPrototype(new LoggedState<0>());
    other.RegisterPrototype(new LoggedState<1>());
    EXPECT_TRUE(other.HasPrototype(0));
    EXPECT_FALSE(other.HasPrototype(1));
    other.Init(nullptr, -1);
    EXPECT_TRUE(other.HasPrototype(0));
}

TEST_F(StateMachine, ReplaceAndPushOnAnEmptyStackPushAndPopsResumeTheStateBelow)
{
    EXPECT_EQ(1, m.Switch(1, ACTOR_SWITCH_REPLACE));
    EXPECT_EQ(1, m.Switch(2, ACTOR_SWITCH_PUSH));
    EXPECT_EQ(1, m.Switch(3, ACTOR_SWITCH_REPLACE));
    EXPECT_EQ(3, m.TopId());
    EXPECT_EQ(2u, m.GetDepth());
    EXPECT_EQ(1u, m.GetFreeCount(2)); // the replaced state is kept for its id's next use
    EXPECT_EQ(-1, m.PopUnlessBusy(0));
    EXPECT_EQ(1, m.TopId());
    const std::vector<std::string> expected = {"enter 1 from -", "enter 2 from 1", "exit 2 to 3",
                                               "enter 3 from 2", "exit 3 to 1",    "resume 1 after 3"};
    EXPECT_EQ(expected, g_log);
    // The bottom is the one state left; popping it empties both ends (no pointer to a state on the free list).
    EXPECT_EQ(m.GetTop(), m.GetBottom());
    EXPECT_EQ(-1, m.PopUnlessBusy(0));
    EXPECT_EQ(nullptr, m.GetTop());
    EXPECT_EQ(nullptr, m.GetBottom());
    EXPECT_EQ(0u, m.GetDepth());
}

TEST_F(StateMachine, RequestsWaitWhileTheTopIsBusyAndTheReplaceOverridesAnEarlierPush)
{
    m.Switch(0, ACTOR_SWITCH_PUSH);
    Top<0>()->m_bHold = true;
    Top<0>()->m_iUpdatesToRelease = 2;
    // A replace finishes the top first: it stays busy, so the replace waits.
    EXPECT_EQ(0, m.Switch(1, ACTOR_SWITCH_REPLACE));
    EXPECT_EQ(ACTOR_REQUEST_REPLACE, m.GetPendingKind());
    EXPECT_EQ(1, m.GetPendingId());
    // A push cannot take the place of a waiting request...
    EXPECT_EQ(0, m.Switch(2, ACTOR_SWITCH_PUSH));
    EXPECT_EQ(1, m.GetPendingId());
    // ...a replace always does.
    EXPECT_EQ(0, m.Switch(3, ACTOR_SWITCH_REPLACE));
    EXPECT_EQ(3, m.GetPendingId());
    Drive(); // still busy after this update
    EXPECT_EQ(0, m.TopId());
    Drive(); // the update ends the busy status: exactly the replace is applied
    EXPECT_EQ(3, m.TopId());
    EXPECT_EQ(1u, m.GetDepth());
    EXPECT_EQ(ACTOR_REQUEST_NONE, m.GetPendingKind());
}

TEST_F(StateMachine, ClearAndPushAndUnwindEmptyEvenABusyStack)
{
    m.Switch(0, ACTOR_SWITCH_PUSH);
    m.Switch(1, ACTOR_SWITCH_PUSH);
    Top<1>()->m_bHold = true;
    g_log.clear();
    EXPECT_EQ(1, m.Switch(2, ACTOR_SWITCH_CLEAR_AND_PUSH));
    EXPECT_EQ(2, m.TopId());
    EXPECT_EQ(1u, m.GetDepth());
    // Each state unwound is told where the stack goes; the one below it that it has left.
    EXPECT_EQ((std::vector<std::string>{"exit 1 to 0", "resume 0 after 1", "exit 0 to -", "enter 2 from -"}), g_log);
    m.Switch(3, ACTOR_SWITCH_PUSH);
    Top<3>()->m_bHold = true;
    m.Switch(1, ACTOR_SWITCH_PUSH); // waits
    m.UnwindAll();
    EXPECT_EQ(0u, m.GetDepth());
    EXPECT_EQ(-1, m.TopId());
    EXPECT_EQ(ACTOR_REQUEST_NONE, m.GetPendingKind());
}

TEST_F(StateMachine, ABusyTopDefersItsPopUnlessForced)
{
    m.Switch(0, ACTOR_SWITCH_PUSH);
    m.Switch(1, ACTOR_SWITCH_PUSH);
    Top<1>()->m_bHold = true;
    EXPECT_EQ(1, m.PopUnlessBusy(0));
    EXPECT_EQ(ACTOR_REQUEST_POP, m.GetPendingKind());
    EXPECT_EQ(1, m.TopId());
    g_log.clear();
    EXPECT_EQ(-1, m.PopUnlessBusy(1));
    EXPECT_EQ(0, m.TopId());
    EXPECT_EQ(ACTOR_REQUEST_NONE, m.GetPendingKind());
    EXPECT_EQ((std::vector<std::string>{"exit 1 to 0", "resume 0 after 1"}), g_log);
}

TEST_F(StateMachine, ASecondPushOfAnIdMakesAnInstanceAndTheLastPoppedIsTakenFirst)
{
    m.Switch(2, ACTOR_SWITCH_PUSH);
    VnActorStateBase* pPrototype = m.GetTop();
    m.Switch(2, ACTOR_SWITCH_PUSH);
    VnActorStateBase* pMade = m.GetTop();
    EXPECT_NE(pPrototype, pMade);
    EXPECT_EQ(&m, pMade->GetMachine());
    m.PopUnlessBusy(0); // pMade back on the free list
    m.PopUnlessBusy(0); // then the prototype, at the head
    EXPECT_EQ(2u, m.GetFreeCount(2));
    m.Switch(2, ACTOR_SWITCH_PUSH);
    EXPECT_EQ(pPrototype, m.GetTop());
    m.Switch(2, ACTOR_SWITCH_PUSH);
    EXPECT_EQ(pMade, m.GetTop());
    EXPECT_EQ(0u, m.GetFreeCount(2));
}

TEST_F(StateMachine, ADeferredPushAndPopWaitForTheBusyTopAndTellTheStateBelow)
{
    m.Switch(0, ACTOR_SWITCH_PUSH);
    Top<0>()->SetStatus(ACTOR_STATE_BUSY);
    Top<0>()->m_iUpdatesToRelease = 1;
    EXPECT_EQ(0, m.Switch(2, ACTOR_SWITCH_PUSH));
    EXPECT_EQ(ACTOR_REQUEST_PUSH, m.GetPendingKind());
    EXPECT_EQ(0, m.TopId());
    EXPECT_EQ(2, Top<0>()->m_iAskedFor); // told of the switch, though it waits
    g_log.clear();
    Drive(); // 0 lets go: 2 goes on top of it, and 0 stays below
    EXPECT_EQ(2, m.TopId());
    EXPECT_EQ(2u, m.GetDepth());
    EXPECT_EQ(ACTOR_REQUEST_NONE, m.GetPendingKind());

    // A pop asked of a busy 2 waits for its update to let go; then 0 is told which state left it.
    Top<2>()->m_bHold = true;
    Top<2>()->m_iUpdatesToRelease = 2;
    EXPECT_EQ(2, m.PopUnlessBusy(0));
    EXPECT_EQ(ACTOR_REQUEST_POP, m.GetPendingKind());
    Drive();
    EXPECT_EQ(2, m.TopId());
    Drive();
    EXPECT_EQ(0, m.TopId());
    EXPECT_EQ(1u, m.GetDepth());
    EXPECT_EQ(ACTOR_REQUEST_NONE, m.GetPendingKind());
    const std::vector<std::string> expected = {"enter 2 from 0", "exit 2 to 0", "resume 0 after 2"};
    EXPECT_EQ(expected, g_log);

    // Request kinds 0 and 1 count as a push; a pop on an empty stack does nothing.
    for (int32_t iKind : {0, 1}) {
        m.Request(iKind, 3);
        m.ApplyPendingRequest();
        EXPECT_EQ(3, m.TopId()) << iKind;
        m.PopUnlessBusy(0);
    }
    m.UnwindAll();
    m.Request(ACTOR_REQUEST_POP, 0);
    m.ApplyPendingRequest();
    EXPECT_EQ(0u, m.GetDepth());
    // A replace that waited until the stack emptied puts its state on the empty stack.
    g_log.clear();
    m.Request(ACTOR_REQUEST_REPLACE, 2);
    m.ApplyPendingRequest();
    EXPECT_EQ(2, m.TopId());
    EXPECT_EQ(1u, m.GetDepth());
    EXPECT_EQ(ACTOR_REQUEST_NONE, m.GetPendingKind());
    EXPECT_EQ(std::vector<std::string>{"enter 2 from -"}, g_log);
}

// An actor's machines know every action and behaviour of a plain actor, and nothing else: an id without a prototype
// is one the actor would refuse to take (a step back asked of it would do nothing).
TEST(ActorStates, APlainActorKnowsItsOwnActionsAndBehaviours)
{
    ActorStateMachine actions;
    actions.Init(nullptr, ACTION_COUNT);
    VnRegisterActorActionStates(actions);
    for (int32_t iId = 0; iId < ACTION_COUNT; ++iId) {
        const bool bKnown =
            iId <= 3 || (iId >= 6 && iId <= 11) || (iId >= 13 && iId <= 17) || iId == 20 || iId == 23 || iId == 27;
        EXPECT_EQ(bKnown, actions.HasPrototype(iId)) << iId;
    }
    ActorStateMachine behaviours;
    behaviours.Init(nullptr, BEHAVIOUR_COUNT);
    VnRegisterActorBehaviourStates(behaviours);
    const int32_t aiKnown[] = {BEHAVIOUR_HUMANCONTROL, BEHAVIOUR_DEFAULT,   BEHAVIOUR_PATROL, BEHAVIOUR_GUARD,
                               BEHAVIOUR_DEAD,         BEHAVIOUR_FOLLOW,    BEHAVIOUR_WAIT,   BEHAVIOUR_PATHFINDTO,
                               BEHAVIOUR_MOVE,         BEHAVIOUR_MOVE_AWAY, BEHAVIOUR_FACE};
    for (int32_t iId = 0; iId < BEHAVIOUR_COUNT; ++iId) {
        bool bKnown = false;
        for (int32_t k : aiKnown) bKnown = bKnown || k == iId;
        EXPECT_EQ(bKnown, behaviours.HasPrototype(iId)) << g_apcActorBehaviourNames[iId];
    }
}

// The debug display's names come from the family and the id: the same id names a behaviour and an action
// differently, the old spellings stay, and ids without a state class (or outside both ranges) name the base.
TEST(ActorStates, AStateIsNamedByItsFamilyAndId)
{
    const VnTestStateName aStates[] = {
        {std::make_unique<VnActorState_Behaviour_HUMANCONTROL>(), "VnActorBehaviour::HUMANCONTROL"},
        {std::make_unique<VnActorState_Behaviour_FACE>(), "VnActorBehaviour::FACE"},
        {std::make_unique<VnActorState_Behaviour_FOLLOW>(), "VnActorBehaviour::FOLLOW"},
        {std::make_unique<VnActorState_Behaviour_MOVE_AWAY>(), "VN_ACTOR_BEHAVIOUR_MOVE_AWAY"},
        {std::make_unique<VnActorState_Action_RESTING>(), "VN_ACTOR_ACTION_RESTING"},
        {std::make_unique<VnActorState_Action_Turn90_L>(), "VN_ACTOR_ACTION_TURN_90_L"},
        {std::make_unique<VnActorState_Action_Turn90_R>(), "VN_ACTOR_ACTION_TURN90_R"},
        {std::make_unique<VnActorState_Action_WOBBLE_FRONT>(), "VN_ACTOR_ACTION_WOBBLE_FRONT"},
        {std::make_unique<VnActorState_Action_MoveToStealth>(), "VN_ACTOR_ACTION_MoveToStealth"},
        {std::make_unique<VnActorState_Action_DEATH>(), "VN_ACTOR_ACTION_DEATH"},
        {std::make_unique<LoggedState<0>>(), "VnActorStateBase"},
    };
    VnTestExpectStateNames(aStates);

    const struct
    {
        ActorStateFamily family;
        int32_t iId;
        const char* pcName;
    } aIds[] = {
        {ActorStateFamily::Behaviour, 4, "VnActorStateBase"},
        {ActorStateFamily::Behaviour, -1, "VnActorStateBase"},
        {ActorStateFamily::Behaviour, 26, "VnActorStateBase"},
        {ActorStateFamily::Action, 29, "VnActorAction::CUSTOM_2"},
        {ActorStateFamily::Action, 41, "VnActorStateBase"},
        {ActorStateFamily::None, 0, "VnActorStateBase"},
    };
    for (const auto& c : aIds) EXPECT_STREQ(c.pcName, VnActorStateName(c.family, c.iId)) << c.iId;
}

// A replace made once the top is no longer busy takes its place at once and drops the request that waited for it:
// the pop asked of the busy top is not applied to the state that replaced it.
TEST_F(StateMachine, AReplaceOnceTheTopIsFreeDropsTheRequestThatWaited)
{
    m.Switch(1, ACTOR_SWITCH_PUSH);
    m.Switch(0, ACTOR_SWITCH_PUSH);
    Top<0>()->m_bHold = true;
    EXPECT_EQ(0, m.PopUnlessBusy(0));
    ASSERT_EQ(ACTOR_REQUEST_POP, m.GetPendingKind());
    Top<0>()->m_bHold = false;
    EXPECT_EQ(1, m.Switch(2, ACTOR_SWITCH_REPLACE));
    EXPECT_EQ(ACTOR_REQUEST_NONE, m.GetPendingKind());
    EXPECT_EQ(2, m.TopId());
    EXPECT_EQ(2u, m.GetDepth());
    Top<2>()->m_bHold = true;
    m.Switch(3, ACTOR_SWITCH_REPLACE); // busy now: waits, and a later release applies this one only
    Top<2>()->m_iUpdatesToRelease = 1;
    Drive();
    EXPECT_EQ(3, m.TopId());
    EXPECT_EQ(2u, m.GetDepth());
}

// Unwinding asks each state on the stack to drop its handles and to finish (a busy one too) before it leaves, and
// drops the handles of every state kept for later use; a state pushed twice is two states, each told once.
TEST_F(StateMachine, UnwindingFinishesEachStateOnTheStackAndClearsEveryKeptState)
{
    m.Switch(0, ACTOR_SWITCH_PUSH);
    m.Switch(1, ACTOR_SWITCH_PUSH);
    m.Switch(1, ACTOR_SWITCH_PUSH);
    m.Switch(2, ACTOR_SWITCH_PUSH);
    Top<2>()->m_bHold = true;
    LoggedState<2>* pBusy = Top<2>();
    std::vector<VnActorStateBase*> stack;
    for (VnActorStateBase* p = m.GetTop(); p; p = p->m_pNext) stack.push_back(p);
    ASSERT_EQ(4u, stack.size());
    m.UnwindAll();
    EXPECT_EQ(0u, m.GetDepth());
    EXPECT_EQ(1, pBusy->m_iFinishes);
    EXPECT_EQ(2, pBusy->m_iClears); // on top, then on the free list
    EXPECT_EQ(1, static_cast<LoggedState<1>*>(stack[1])->m_iFinishes);
    EXPECT_EQ(1, static_cast<LoggedState<1>*>(stack[2])->m_iFinishes);
    EXPECT_EQ(1, static_cast<LoggedState<0>*>(stack[3])->m_iFinishes);
    EXPECT_EQ(2, static_cast<LoggedState<1>*>(stack[1])->m_iClears);
    EXPECT_EQ(2, static_cast<LoggedState<0>*>(stack[3])->m_iClears);
    // Id 3 was never pushed: its prototype waits on the free list and is only cleared.
    ASSERT_EQ(1, m.Switch(3, ACTOR_SWITCH_PUSH));
    EXPECT_EQ(0, Top<3>()->m_iFinishes);
    EXPECT_EQ(1, Top<3>()->m_iClears);
}
