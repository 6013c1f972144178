// Timelines and their events: the duration from the events, the end with its
// rewind, disabling and checkpoint, pause points, time frames; the events'
// windows at their exact edges, the message event's two messages, loop
// regions and events below an intermediate node.
#include "tests/logic/test_logic_fixture.h"

using namespace logictest;

namespace
{
// Stands in for the animation stream instance (its class id is what counts).
class Stream : public VnSgTransformNode
{
    VN_DECLARE_TYPE(Stream)
};

class Timelines : public LogicTest
{
protected:
    VnSgTimelineNode* Timeline(VnSgNode* pParent = nullptr)
    {
        return Instance<VnSgTimelineNode>(Def<VnDefTimelineNode>("Tl"), "Tl:0", pParent);
    }
    template <class TDef = VnDefTimeLineEvent_Attribute>
    VnSgTimeLineEventNodeBase* Event(VnSgNode* pParent, float fStart, float fDuration, TDef** ppDef = nullptr)
    {
        TDef* pDef = Def<TDef>("Ev");
        pDef->SetStart(fStart);
        pDef->SetDuration(fDuration);
        if (ppDef) *ppDef = pDef;
        return Instance<VnSgTimeLineEventNodeBase>(pDef, "Ev:0", pParent);
    }
    // Sets the timeline's time and runs one update of the event and the timeline.
    void At(VnSgTimelineNode* pTimeline, float fTime)
    {
        pTimeline->SetLocalTimeValue(fTime);
        m_frames.m_fDelta = 0.0f;
        Frame();
    }
};
} // namespace

TEST_F(Timelines, DurationCountsEventsOfChildrenAndGrandchildrenOnly)
{
    VnSgTimelineNode* pTimeline = Timeline();
    Event(pTimeline, 0.0f, 2.0f);
    Event(pTimeline, 0.0f, 5.0f);
    Recorder* pGroup = Node("Group", pTimeline);
    Event(pGroup, 4.0f, 3.0f); // ends at 7: counts
    Recorder* pDeeper = Node("Deeper", pGroup);
    Event(pDeeper, 0.0f, 20.0f); // a great-grandchild: does not count
    pTimeline->ComputeDuration();
    EXPECT_FLOAT_EQ(7.0f, pTimeline->GetDuration());
}

TEST_F(Timelines, TheEndRewindsAndDisablesOrLoops)
{
    VnSgTimelineNode* pTimeline = Timeline();
    Event(pTimeline, 0.0f, 2.0f);
    Event(pTimeline, 0.0f, 5.0f);
    pTimeline->ComputeDuration();
    ASSERT_FLOAT_EQ(5.0f, pTimeline->GetDuration());
    m_frames.m_fDelta = 1.0f;
    for (int i = 0; i < 5; ++i) Frame();
    EXPECT_FLOAT_EQ(5.0f, pTimeline->GetLocalTimeValue());
    EXPECT_TRUE(pTimeline->HasBaseFlags(VN_BF_ENABLED));
    Frame(); // sees 5.0: rewinds and switches off without moving on
    EXPECT_FLOAT_EQ(0.0f, pTimeline->GetLocalTimeValue());
    EXPECT_FALSE(pTimeline->HasBaseFlags(VN_BF_ENABLED));

    // Looping: the frame after the end it is back at 0 and running.
    pTimeline->SetDisableAtEnd(false);
    pTimeline->Trigger();
    pTimeline->SetLocalTimeValue(5.0f);
    Frame();
    EXPECT_FLOAT_EQ(0.0f, pTimeline->GetLocalTimeValue());
    EXPECT_TRUE(pTimeline->HasBaseFlags(VN_BF_ENABLED));
    Frame();
    EXPECT_FLOAT_EQ(1.0f, pTimeline->GetLocalTimeValue());

    // Paused node: no time passes.
    pTimeline->SetBaseFlagBits(VN_BF_PAUSED);
    Frame();
    EXPECT_FLOAT_EQ(1.0f, pTimeline->GetLocalTimeValue());
}

TEST_F(Timelines, PausePointsHoldTheTimeExactly)
{
    VnSgTimelineNode* pTimeline = Timeline();
    Event(pTimeline, 0.0f, 10.0f);
    pTimeline->ComputeDuration();
    m_frames.m_fDelta = 0.2f;
    pTimeline->SetLocalTimeValue(2.9f);
    pTimeline->PauseAt(3.0f);
    Frame();
    EXPECT_FLOAT_EQ(3.0f, pTimeline->GetLocalTimeValue());
    Frame();
    EXPECT_FLOAT_EQ(3.0f, pTimeline->GetLocalTimeValue());
    pTimeline->ClearPause();
    Frame();
    EXPECT_FLOAT_EQ(3.2f, pTimeline->GetLocalTimeValue());
    // A pause point already passed does nothing.
    pTimeline->PauseAt(2.0f);
    Frame();
    EXPECT_FLOAT_EQ(3.4f, pTimeline->GetLocalTimeValue());
}

TEST_F(Timelines, AParentTimedTimelineAsksForItsCheckpointOncePerEnd)
{
    Recorder* pClock = Node("Clock");
    VnSgTimelineNode* pTimeline = Timeline(pClock);
    Event(pTimeline, 0.0f, 1.0f);
    pTimeline->ComputeDuration();
    pTimeline->SetTimeFrame(VN_TIMEFRAME_PARENT);
    pTimeline->SetDisableAtEnd(false);
    pTimeline->SetSaveOnEnd(true);
    pClock->SetLocalTimeValue(2.0f);
    m_frames.m_fDelta = 0.5f;
    for (int i = 0; i < 4; ++i) Frame();
    EXPECT_EQ(1, m_pApp->m_iCheckpoints);
    EXPECT_FLOAT_EQ(0.0f, pTimeline->GetLocalTimeValue()); // not rewound: it follows its parent
    pClock->SetLocalTimeValue(0.5f);
    Frame();
    pClock->SetLocalTimeValue(1.5f);
    Frame();
    EXPECT_EQ(2, m_pApp->m_iCheckpoints);
}

TEST_F(Timelines, UnderAnAnimationStreamTheTimelineFollowsItsParent)
{
    VnTypeRecord::AddNodeType(&Stream::ms_pTypeRecord, "LogicStream", &VnSgTransformNode::ms_pTypeRecord,
                              VN_CLASSID("VASN"), nullptr, 0, &Stream::CreateObject);
    VnTNodeRef<Stream> stream(new Stream());
    m_roots.emplace_back(stream.Get());
    VnSgTimelineNode* pTimeline = Timeline(stream);
    EXPECT_EQ(static_cast<uint32_t>(VN_TIMEFRAME_PARENT), pTimeline->GetTimeFrame());
    EXPECT_FALSE(pTimeline->GetDisableAtEnd());
    VnSgTimelineNode* pPlain = Timeline();
    EXPECT_EQ(static_cast<uint32_t>(VN_TIMEFRAME_LOCAL), pPlain->GetTimeFrame());
    EXPECT_TRUE(pPlain->GetDisableAtEnd());
}

TEST_F(Timelines, EventWindowsOpenAfterTheStartAndCloseAtTheEnd)
{
    VnSgTimelineNode* pTimeline = Timeline();
    VnSgTimeLineEventNodeBase* pEvent = Event(pTimeline, 1.0f, 2.0f);
    Event(pTimeline, 0.0f, 10.0f);
    pTimeline->ComputeDuration();
    const struct
    {
        float fTime;
        bool bActive;
    } aSteps[] = {{1.0f, false}, {1.01f, true}, {2.99f, true},
                  {3.0f, false}, {2.0f, true},  {1.0f, true}, // back to the start itself: still open
                  {0.5f, false}};
    for (const auto& step : aSteps) {
        At(pTimeline, step.fTime);
        EXPECT_EQ(step.bActive, pEvent->IsActive()) << step.fTime;
    }

    // An event past the timeline's end closes at the timeline's end; one
    // whose window falls between two frames never opens.
    VnSgTimelineNode* pShort = Timeline();
    VnSgTimeLineEventNodeBase* pLong = Event(pShort, 0.5f, 10.0f);
    VnSgTimeLineEventNodeBase* pBlink = Event(pShort, 1.0f, 0.1f);
    pShort->SetDuration(2.0f);
    At(pShort, 0.9f);
    EXPECT_TRUE(pLong->IsActive());
    At(pShort, 1.2f);
    EXPECT_FALSE(pBlink->IsActive());
    At(pShort, 1.99f);
    EXPECT_TRUE(pLong->IsActive());
    At(pShort, 2.0f);
    EXPECT_FALSE(pLong->IsActive());

    // Below an intermediate node the event still finds its timeline.
    Recorder* pGroup = Node("Group", pTimeline);
    VnSgTimeLineEventNodeBase* pDeep = Event(pGroup, 0.0f, 1.0f);
    At(pTimeline, 0.5f);
    EXPECT_TRUE(pDeep->IsActive());
    EXPECT_EQ(pTimeline, pDeep->GetTimeline());
}

TEST_F(Timelines, MessageEventsSendFunctionToTheScriptChannelAtStartAndEnd)
{
    auto* pScriptDef = Def<VnTestScriptDef>("Script");
    VnSgNode* pScript = Instance(pScriptDef, "Script:0");
    VnSgTimelineNode* pTimeline = Timeline();
    VnDefTimeLineEventNode* pDef = nullptr;
    auto* pEvent = static_cast<VnSgTimeLineEventNode*>(Event<VnDefTimeLineEventNode>(pTimeline, 1.0f, 1.0f, &pDef));
    EXPECT_STREQ("LUA", pDef->m_startMessage.m_handlerName.GetCStr());
    EXPECT_STREQ("FUNCTION", pDef->m_endMessage.m_messageName.GetCStr());
    EXPECT_FALSE(pEvent->HasBaseFlags(VN_BF_ACTIVE_RENDER));
    pEvent->m_startTarget.m_recipient = pScript;
    pEvent->m_startTarget.m_text = "Begin";
    pEvent->m_endTarget.m_recipient = pScript;
    pEvent->m_endTarget.m_text = "Finish";
    pTimeline->SetDuration(4.0f);
    At(pTimeline, 1.5f);
    At(pTimeline, 2.5f);
    const auto& calls = VnTestScriptHost::Calls();
    ASSERT_EQ(2u, calls.size());
    EXPECT_EQ("Begin", calls[0].m_function);
    EXPECT_EQ("Finish", calls[1].m_function);
    EXPECT_EQ("Ev:0", calls[0].m_sender);
    EXPECT_EQ(calls[0].m_uiFrame + 1, calls[1].m_uiFrame);

    // A start message of "NONE" sends only the end message.
    pDef->m_startMessage.m_uiDestination = VN_EVENT_DEST_NONE;
    At(pTimeline, 1.5f);
    At(pTimeline, 2.5f);
    ASSERT_EQ(3u, calls.size());
    EXPECT_EQ("Finish", calls[2].m_function);

    // Frames that see the window's start and then its end exactly never open it,
    // so no end message goes either.
    At(pTimeline, 1.0f);
    At(pTimeline, 2.0f);
    EXPECT_EQ(3u, calls.size());
}

TEST_F(Timelines, LoopRegionsRepeatTheirSpan)
{
    // A region (2, 3] of a 5-second LOCAL timeline that loops; each pass of the
    // timeline counts the rewinds before the time first reaches 4.
    const struct
    {
        int32_t iLoops;
        bool bAutoReset;
        int iFirstPass, iSecondPass;
    } aCases[] = {{2, true, 2, 2}, {2, false, 2, 0}, {0, true, 0, 0}, {-1, true, 100, 100}};
    for (const auto& c : aCases) {
        VnSgTimelineNode* pTimeline = Timeline();
        Event(pTimeline, 0.0f, 5.0f);
        auto* pLoop = static_cast<VnSgTimeLineFlowControlEventNode*>(
            Event<VnDefTimeLineFlowControlEventNode>(pTimeline, 2.0f, 1.0f));
        pLoop->m_iLoopCount = c.iLoops;
        pLoop->m_uiFlags = c.bAutoReset ? VN_FLOW_AUTO_LOOP_COUNT_RESET : 0;
        pTimeline->ComputeDuration();
        pTimeline->SetDisableAtEnd(false);
        m_frames.m_fDelta = 0.25f;
        auto rewindsBeforeFour = [&] {
            int iRewinds = 0;
            for (int i = 0; i < 400 && pTimeline->GetLocalTimeValue() < 4.0f && iRewinds < 100; ++i) {
                const float fBefore = pTimeline->GetLocalTimeValue();
                Frame();
                if (pTimeline->GetLocalTimeValue() < fBefore) ++iRewinds;
            }
            return iRewinds;
        };
        const int iFirst = rewindsBeforeFour();
        if (c.iLoops == -1) {
            // For ever: 400 frames of 0.25 s are all spent in the region.
            EXPECT_GT(iFirst, 50);
            EXPECT_LT(pTimeline->GetLocalTimeValue(), 3.5f);
            continue;
        }
        EXPECT_EQ(c.iFirstPass, iFirst) << c.iLoops << c.bAutoReset;
        // On through the end (the timeline wraps to 0) and a second pass.
        for (int i = 0; i < 20 && pTimeline->GetLocalTimeValue() >= 1.0f; ++i) Frame();
        EXPECT_EQ(c.iSecondPass, rewindsBeforeFour()) << c.iLoops << c.bAutoReset;
    }
}

TEST_F(Timelines, OnlyTimeFramesWithALocalPartMoveTheTimelinesOwnTime)
{
    const struct
    {
        uint32_t uiFrame;
        float fAfterOneFrame;
    } aCases[] = {
        {VN_TIMEFRAME_LOCAL, 0.5f},
        {VN_TIMEFRAME_GLOBAL, 0.0f},
        {VN_TIMEFRAME_PARENT, 0.0f},
        {VN_TIMEFRAME_PARENT_PLUS_LOCAL, 0.5f},
        {VN_TIMEFRAME_GLOBAL_PLUS_LOCAL, 0.5f},
        {VN_TIMEFRAME_GLOBAL_PLUS_PARENT_PLUS_LOCAL, 0.5f},
    };
    m_frames.m_fDelta = 0.5f;
    for (const auto& c : aCases) {
        VnSgTimelineNode* pTimeline = Timeline();
        Event(pTimeline, 0.0f, 10.0f);
        pTimeline->ComputeDuration();
        pTimeline->SetTimeFrame(c.uiFrame);
        Frame();
        EXPECT_EQ(c.fAfterOneFrame, pTimeline->GetLocalTimeValue()) << c.uiFrame;
    }
}

TEST_F(Timelines, AResetForgetsThePausePoint)
{
    VnSgTimelineNode* pTimeline = Timeline();
    Event(pTimeline, 0.0f, 10.0f);
    pTimeline->ComputeDuration();
    pTimeline->PauseAt(0.5f);
    pTimeline->Reset();
    pTimeline->ClearBaseFlagBits(VN_BF_RESET_PENDING);
    pTimeline->SetDuration(10.0f);
    pTimeline->SetLocalTimeValue(0.0f);
    m_frames.m_fDelta = 0.25f;
    for (int i = 0; i < 4; ++i) Frame();
    EXPECT_EQ(1.0f, pTimeline->GetLocalTimeValue());
}

TEST_F(Timelines, ALoopRegionGoesBackOnlyOnceTheTimeIsPastItsEnd)
{
    // The region (2, 3] reads the time its timeline had before the frame's step: it sees 3.0 and lets
    // the timeline go on to 3.25, then sees 3.25, puts the time back to 2, and the timeline steps to 2.25.
    VnSgTimelineNode* pTimeline = Timeline();
    Event(pTimeline, 0.0f, 5.0f);
    auto* pLoop =
        static_cast<VnSgTimeLineFlowControlEventNode*>(Event<VnDefTimeLineFlowControlEventNode>(pTimeline, 2.0f, 1.0f));
    pLoop->m_iLoopCount = 1;
    pTimeline->ComputeDuration();
    pTimeline->SetLocalTimeValue(2.0f);
    m_frames.m_fDelta = 0.25f;
    std::vector<float> times;
    for (int i = 0; i < 6; ++i) {
        Frame();
        times.push_back(pTimeline->GetLocalTimeValue());
    }
    const std::vector<float> expected = {2.25f, 2.5f, 2.75f, 3.0f, 3.25f, 2.25f};
    EXPECT_EQ(expected, times);
}

TEST_F(Timelines, AFlowControlInstanceTakesItsDefinitionsLoopCountAndFlags)
{
    auto* pDef = Def<VnDefTimeLineFlowControlEventNode>("Loop");
    pDef->m_iLoopCount = 3;
    pDef->m_uiFlags = 0;
    auto* pLoop = Instance<VnSgTimeLineFlowControlEventNode>(pDef, "Loop:0", Timeline());
    ASSERT_NE(pLoop, nullptr);
    EXPECT_EQ(3, pLoop->m_iLoopCount);
    EXPECT_EQ(0u, pLoop->m_uiFlags);
}
