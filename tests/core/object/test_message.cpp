/*
 * Drives the message manager through its public calls under a clock the tests set by hand, so due
 * times are exact and nothing sleeps. Messages go in through Post, PostCopy or the Send calls,
 * wait in a pending list while their time lies ahead, and come out in Update to recording nodes,
 * handlers and managers whose vectors are then compared. The fixture owns the clock, application,
 * manager and one receiving node that its tests share, and its set-up and tear-down order matters.
 * A parameterised table checks what the built-in handlers do to a node's flags, and a last test
 * covers editor menu items, which carry messages of their own.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "core/object/VnApplicationBase.h"
#include "core/object/VnEditorMenu.h"
#include "core/object/VnManagerBase.h"
#include "core/object/VnMessage.h"
#include "core/object/VnMessageHandlerBase.h"
#include "core/object/VnMessageManager.h"
#include "core/object/VnNodeBase.h"
#include "core/object/VnNodeRef.h"
#include "core/seams/VnSeams.h"
#include "tests/support/engine/VnTestClock.h"

namespace
{

// Records what reaches it and answers ApproveMessage as told.
class RecordingNode : public VnNodeBase
{
public:
    // Records first, then passes the message on to the base class. That second step is what
    // applies the set and clear flag messages and hands a message to its handler, so
    // ImmediateSends and the handler table both depend on it.
    void OnMessage(VnMessage& message) override
    {
        m_received.push_back(message.GetParameter());
        m_texts.push_back(message.GetText().GetCStr());
        m_uiLastWord = message.GetWord();
        VnNodeBase::OnMessage(message);
    }
    // Asked of the sender, not of the receiver: 1 lets a delayed message through and another value
    // drops it. The default of 1 keeps a node from refusing unless a test changes m_iApprove.
    int ApproveMessage(VnMessage&) override { return m_iApprove; }

    std::vector<uint32_t> m_received;
    std::vector<std::string> m_texts;
    uint32_t m_uiLastWord = 0;
    int m_iApprove = 1;
};

class RecordingHandler : public VnMessageHandlerBase
{
public:
    void HandleMessage(VnMessage& message) override { m_received.push_back(message.GetParameter()); }
    std::vector<uint32_t> m_received;
};

// Stands in as the target of SendToManager. Unlike RecordingNode it does not call the base class,
// so a message has no effect beyond the two vectors.
class RecordingManager : public VnManagerBase
{
public:
    void OnMessage(VnMessage& message) override
    {
        m_texts.push_back(message.GetText().GetCStr());
        m_received.push_back(message.GetParameter());
    }
    std::vector<std::string> m_texts;
    std::vector<uint32_t> m_received;
};

class TestApplication : public VnApplicationBase
{
public:
    VnMessageManager* GetMessageManager() override { return m_pMessageManager; }
    // Knows one class id, "TEST", and answers null for others. SendToManager turns that null into
    // a result of 0, which ImmediateSends checks with "NONE".
    VnManagerBase* FindManagerByClassId(VnClassId cClassId) override
    {
        return cClassId == VN_CLASSID("TEST") ? m_pTestManager : nullptr;
    }
    VnMessageManager* m_pMessageManager = nullptr;
    VnManagerBase* m_pTestManager = nullptr;
};

class MessageTest : public testing::Test
{
protected:
    // The clock is plugged in before the manager opens, and the application learns of the manager
    // only once Open has succeeded. VnMessage::Send goes through that application pointer. The
    // expected times in the tests take the clock to start at 100 seconds.
    void SetUp() override
    {
        VnSeams::SetTime(&m_clock);
        m_pApplication = new TestApplication();
        m_pApplication->SetState(0);
        m_pManager = new VnMessageManager();
        m_pManager->SetExtFlagBits(VN_EF_PERSISTENT);
        ASSERT_EQ(m_pManager->Open(), 1);
        m_pApplication->m_pMessageManager = m_pManager;
        m_node = new RecordingNode();
    }
    // Undoes SetUp: the node reference goes first, then the manager is closed before it is
    // deleted, then the application. The seams are reset last, while m_clock, which they were
    // pointed at, still exists as a fixture member.
    void TearDown() override
    {
        m_node = nullptr;
        m_pManager->Close();
        delete m_pManager;
        delete m_pApplication;
        VnSeams::ResetAll();
    }

    // Valid only while m_node holds the RecordingNode made in SetUp; the static_cast does no
    // check.
    RecordingNode& Node() { return *static_cast<RecordingNode*>(m_node.Get()); }

    // Posts a message to the node, due delay seconds after now.
    void PostAfter(float fDelay, uint32_t uiParameter, VnNodeBase* pSender = nullptr)
    {
        // The record comes from the manager and is handed back to it by Post. It must not be used
        // after that call, since a message that is already due is delivered inside Post.
        VnMessage* pRecord = m_pManager->CreateMessage();
        uint32_t uiSeconds;
        float fFraction;
        m_clock.GetTime(uiSeconds, fFraction);
        // The stamp's fraction carries the delay: stamp at the whole second.
        pRecord->SetTime(uiSeconds, fFraction + fDelay);
        pRecord->SetTarget(m_node.Get());
        pRecord->SetSender(pSender);
        pRecord->SetParameter(uiParameter);
        m_pManager->Post(pRecord);
    }

    VnTestClock m_clock;
    TestApplication* m_pApplication = nullptr;
    VnMessageManager* m_pManager = nullptr;
    // A counting reference, so the node outlives pending messages that also refer to it, and its
    // count can be compared in the tests.
    VnNodeRef m_node;
};

} // namespace

// The posting order is deliberately mixed, so the list has to sort by due time while keeping ties
// in the order they came: 10 before 11, and 20 before 21.
TEST_F(MessageTest, DelayedMessagesArriveInDueOrderAndEqualTimesInPostingOrder)
{
    PostAfter(3.0f, 30);
    PostAfter(1.0f, 10);
    PostAfter(2.0f, 20);
    PostAfter(1.0f, 11);
    PostAfter(2.0f, 21);
    EXPECT_EQ(m_pManager->GetPendingCount(), 5u);
    EXPECT_TRUE(Node().m_received.empty());

    // Between the due times 101 and 102, so just the two one-second messages may arrive.
    m_clock.m_dNow = 101.5;
    m_pManager->Update();
    EXPECT_EQ(Node().m_received, (std::vector<uint32_t>{10, 11}));
    // Exactly the due time of message 30, which shows that a message is due at its time and not
    // only after it. One Update also has to deliver several due times in order.
    m_clock.m_dNow = 103.0;
    m_pManager->Update();
    EXPECT_EQ(Node().m_received, (std::vector<uint32_t>{10, 11, 20, 21, 30}));
    EXPECT_EQ(m_pManager->GetPendingCount(), 0u);
}

// No Update is called here, so whatever the node has recorded was delivered by Post itself.
TEST_F(MessageTest, DueOrImmediateMessagesAreDeliveredInsidePost)
{
    PostAfter(-1.0f - 0.5f, 1); // a negative fraction: at once
    EXPECT_EQ(Node().m_received, (std::vector<uint32_t>{1}));
    PostAfter(0.0f, 2); // due now
    EXPECT_EQ(Node().m_received, (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(m_pManager->GetPendingCount(), 0u);

    VnMessage* pRecord = m_pManager->CreateMessage();
    pRecord->SetTime(50, 0.25f); // stamped long ago
    pRecord->SetTarget(m_node.Get());
    pRecord->SetParameter(3);
    m_pManager->Post(pRecord);
    EXPECT_EQ(Node().m_received.back(), 3u);
}

// Due times keep sub-millisecond precision however long the session runs.
TEST_F(MessageTest, DueTimesStayPreciseAfterLongSessions)
{
    // At this size neighbouring float values are a whole second apart, so a due time summed into
    // one float would lose the 0.001 delay. Keeping whole seconds and fraction apart in the stamp
    // avoids that. The two checks sit on either side of the due time: 0.0005 is too early, 0.002
    // is late enough.
    m_clock.m_dNow = 10000000.0; // about 116 days
    PostAfter(0.001f, 7);
    m_clock.m_dNow = 10000000.0005;
    m_pManager->Update();
    EXPECT_TRUE(Node().m_received.empty());
    m_clock.m_dNow = 10000000.002;
    m_pManager->Update();
    EXPECT_EQ(Node().m_received, (std::vector<uint32_t>{7}));
}

TEST_F(MessageTest, TheSenderCanVetoDelayedDelivery)
{
    VnNodeRef approving(new RecordingNode());
    VnNodeRef refusing(new RecordingNode());
    static_cast<RecordingNode*>(refusing.Get())->m_iApprove = 2; // anything but 1 refuses
    PostAfter(1.0f, 1, approving.Get());
    PostAfter(1.0f, 2, refusing.Get());
    // No sender at all, so there is nobody to ask and the message is delivered like an approved
    // one.
    PostAfter(1.0f, 3);
    m_clock.m_dNow = 102.0;
    m_pManager->Update();
    EXPECT_EQ(Node().m_received, (std::vector<uint32_t>{1, 3}));
}

// Each pending message adds one reference to its target, so two posts raise the count by 2. Reset
// has to give both back, and moving the clock past 105 and 106 afterwards proves that the messages
// are gone and not merely hidden.
TEST_F(MessageTest, PendingMessagesHoldTheirNodesAndResetDropsThem)
{
    const uint32_t uiCount = m_node->GetRefCount();
    PostAfter(5.0f, 1);
    PostAfter(6.0f, 2);
    EXPECT_EQ(m_node->GetRefCount(), uiCount + 2);
    EXPECT_EQ(m_pManager->Reset(), 1);
    EXPECT_EQ(m_pManager->GetPendingCount(), 0u);
    EXPECT_EQ(m_node->GetRefCount(), uiCount);
    m_clock.m_dNow = 200.0;
    m_pManager->Update();
    EXPECT_TRUE(Node().m_received.empty());
}

TEST_F(MessageTest, AFullPoolFallsBackToTheHeap)
{
    // Three times the capacity and 7 more, so the pool is bound to run out whatever its size. If
    // the capacity were 0 the overflow check would prove nothing, hence the assertion that
    // follows.
    const uint32_t uiMessages = m_pManager->GetPoolCapacity() * 3 + 7;
    ASSERT_GT(m_pManager->GetPoolCapacity(), 0u);
    // Ten different delays, from 1.000 to 1.009 seconds, repeat in turn, so records are filed in
    // the middle of the pending list as well as at its end.
    for (uint32_t i = 0; i < uiMessages; ++i) PostAfter(1.0f + 0.001f * static_cast<float>(i % 10), i);
    EXPECT_EQ(m_pManager->GetPendingCount(), uiMessages);
    EXPECT_GT(m_pManager->GetPoolOverflowCount(), 0u);
    m_clock.m_dNow = 110.0;
    m_pManager->Update();
    EXPECT_EQ(Node().m_received.size(), uiMessages);
    // Records go back to the pool: a second round fits again without more overflow.
    const uint32_t uiOverflows = m_pManager->GetPoolOverflowCount();
    // Exactly one pool's worth: it fits without touching the heap only if the first round's
    // records were all returned.
    for (uint32_t i = 0; i < m_pManager->GetPoolCapacity(); ++i) PostAfter(1.0f, i);
    EXPECT_EQ(m_pManager->GetPoolOverflowCount(), uiOverflows);
}

// A receiver posts from inside its own OnMessage, while Update is still working through the
// pending list, so the manager must allow that list to change during a delivery.
TEST_F(MessageTest, ReceiversMayPostWhileBeingDelivered)
{
    class Reposter : public VnNodeBase
    {
    public:
        void OnMessage(VnMessage& message) override
        {
            ++m_iCount;
            if (message.GetParameter() > 0) {
                VnMessage* pNext = m_pManager->CreateMessage();
                // Builds on the stamp of the message received, not on the clock, so the chain
                // stays exactly one second apart: 101, 102, 103, 104.
                pNext->SetTime(message.GetSeconds(), message.GetFraction() + 1.0f);
                pNext->SetTarget(this);
                pNext->SetParameter(message.GetParameter() - 1);
                m_pManager->Post(pNext);
            }
        }
        VnMessageManager* m_pManager = nullptr;
        int m_iCount = 0;
    };
    VnNodeRef node(new Reposter());
    Reposter* pNode = static_cast<Reposter*>(node.Get());
    pNode->m_pManager = m_pManager;
    VnMessage* pRecord = m_pManager->CreateMessage();
    pRecord->SetTime(100, 1.0f);
    pRecord->SetTarget(pNode);
    // The parameter counts down 3, 2, 1, 0, which makes four deliveries. The last one posts
    // nothing, so the pending list ends empty.
    pRecord->SetParameter(3);
    m_pManager->Post(pRecord);
    // The clock stops exactly on each due time. The repost is due a second later, so one Update
    // may deliver one message and no more.
    for (int i = 1; i <= 4; ++i) {
        m_clock.m_dNow = 100.0 + i;
        m_pManager->Update();
        EXPECT_EQ(pNode->m_iCount, i);
    }
    EXPECT_EQ(m_pManager->GetPendingCount(), 0u);
}

// The half-second delay keeps Post from delivering on the posting thread, and the clock does not
// advance while the loop runs. The messages therefore pile up while Update runs against the posts,
// and the node's vectors are filled only on the test's own thread, after the join.
TEST_F(MessageTest, PostingFromAnotherThreadIsSafe)
{
    constexpr int kPerThread = 2000;
    std::atomic<bool> bDone{false};
    std::thread poster([&] {
        for (int i = 0; i < kPerThread; ++i) PostAfter(0.5f, static_cast<uint32_t>(i));
        bDone = true;
    });
    while (!bDone) {
        m_clock.m_dNow = m_clock.m_dNow + 0.0;
        m_pManager->Update();
    }
    poster.join();
    // Far past the due time of 100.5, so a single Update has to bring out all 2000 messages; a
    // smaller count means that a post was lost.
    m_clock.m_dNow = 1000.0;
    m_pManager->Update();
    EXPECT_EQ(Node().m_received.size(), static_cast<size_t>(kPerThread));
}

TEST_F(MessageTest, ImmediateSends)
{
    const uint32_t uiParameter = 0x80;
    // Without a target node the send reports 0. The same call with a node reports 1.
    EXPECT_EQ(m_pManager->SendToNode(1, VN_MSG_SET_FLAGS, 0, &uiParameter, nullptr, nullptr), 0);
    // Makes sure the bit is off beforehand, so that finding it set afterwards can only be the
    // message's doing.
    m_node->ClearBaseFlagBits(0x80);
    EXPECT_EQ(m_pManager->SendToNode(1, VN_MSG_SET_FLAGS, 0, &uiParameter, m_node.Get(), nullptr), 1);
    EXPECT_TRUE(m_node->HasBaseFlags(0x80));
    EXPECT_EQ(m_pManager->SendToNode(1, VN_MSG_CLEAR_FLAGS, 0, &uiParameter, m_node.Get(), nullptr), 1);
    EXPECT_FALSE(m_node->HasBaseFlags(0x80));
    EXPECT_EQ(Node().m_received, (std::vector<uint32_t>{0x80, 0x80}));
    // A null parameter pointer arrives as parameter 0.
    EXPECT_EQ(m_pManager->SendToNode(0, VN_MSG_STRING_EVENT, 3, nullptr, m_node.Get(), nullptr), 1);
    EXPECT_EQ(Node().m_received.back(), 0u);
    EXPECT_EQ(Node().m_uiLastWord, 0x50006u); // kind 5 in the high half, id 3 from bit 1, flag 0

    RecordingHandler handler;
    EXPECT_EQ(m_pManager->SendToHandler(0, 1, 1, &uiParameter, nullptr, nullptr), 0);
    EXPECT_EQ(m_pManager->SendToHandler(0, 1, 1, &uiParameter, &handler, nullptr), 1);
    EXPECT_EQ(handler.m_received, (std::vector<uint32_t>{0x80}));

    VnNodeRef testManager(new RecordingManager());
    m_pApplication->m_pTestManager = static_cast<VnManagerBase*>(testManager.Get());
    EXPECT_EQ(m_pManager->SendToManager(VN_CLASSID("NONE"), VnString("x"), 1), 0);
    EXPECT_EQ(m_pManager->SendToManager(VN_CLASSID("TEST"), VnString("hello"), 5), 1);
    RecordingManager* pRecording = static_cast<RecordingManager*>(testManager.Get());
    EXPECT_EQ(pRecording->m_texts, (std::vector<std::string>{"hello"}));
    EXPECT_EQ(pRecording->m_received, (std::vector<uint32_t>{5}));
    // Takes the plain pointer out of the application before testManager lets go of the manager at
    // the end of the scope.
    m_pApplication->m_pTestManager = nullptr;
}

TEST_F(MessageTest, StringEventsCarryTheirTextThroughThePendingList)
{
    VnMessage event(0, VN_MSG_STRING_EVENT, 1);
    event.SetText("door_opened");
    event.SetTarget(m_node.Get());
    event.SetTime(100, 2.0f);
    // Posts a copy, so the local event stays the test's own and can be given new text and sent
    // again below. The copy has to carry the text until it is due at 102.
    m_pManager->PostCopy(event);
    m_clock.m_dNow = 102.0;
    m_pManager->Update();
    EXPECT_EQ(Node().m_texts, (std::vector<std::string>{"door_opened"}));

    // VnMessage::Send delivers at once through the application's manager.
    event.SetText("now");
    EXPECT_EQ(event.Send(), 1);
    EXPECT_EQ(Node().m_texts.back(), "now");
}

// A message holds a counted reference to both its target and its sender, and a copy takes its own.
// With the original and one copy alive each count is up by 2; leaving the inner scope must bring
// both back to where they began.
TEST_F(MessageTest, CopiesCountTheirNodes)
{
    VnNodeRef sender(new VnNodeBase());
    const uint32_t uiTarget = m_node->GetRefCount();
    const uint32_t uiSender = sender->GetRefCount();
    {
        VnMessage message(1, 4, 9, 0);
        message.SetTarget(m_node.Get());
        message.SetSender(sender.Get());
        VnMessage copy(message);
        EXPECT_EQ(copy.GetWord(), message.GetWord());
        EXPECT_EQ(copy.GetFlag(), 1u);
        EXPECT_EQ(copy.GetKind(), 4u);
        EXPECT_EQ(copy.GetId(), 9u);
        EXPECT_EQ(m_node->GetRefCount(), uiTarget + 2);
        EXPECT_EQ(sender->GetRefCount(), uiSender + 2);
        // Copying a message onto itself must neither drop nor add a reference. Clear then releases
        // what the copy held, leaving the original's single reference to the target.
        copy.CopyFrom(copy);
        copy.Clear();
        EXPECT_EQ(m_node->GetRefCount(), uiTarget + 1);
    }
    EXPECT_EQ(m_node->GetRefCount(), uiTarget);
    EXPECT_EQ(sender->GetRefCount(), uiSender);
}

// ---------------------------------------------------------------------------
// The base handlers

namespace
{

// One row of the table: the handler's name, the message id sent to it, and the node's flags before
// and after.
struct HandlerCase
{
    const char* pcHandler;
    uint32_t uiId;
    uint32_t uiFlagsBefore;
    uint32_t uiFlagsAfter; // of the masks below
};

// GoogleTest finds this by argument lookup, so it has to stay in the namespace of HandlerCase. It
// makes failures name the handler and id instead of dumping raw bytes.
void PrintTo(const HandlerCase& c, std::ostream* os) { *os << c.pcHandler << " id " << c.uiId; }

// The three switches together are 0x181: enabled 0x1, render 0x80 and update 0x100, as the
// expected values in the table show.
constexpr uint32_t kSwitchBits = VN_BF_ENABLED | VN_BF_ACTIVE_RENDER | VN_BF_ACTIVE_UPDATE;

class HandlerTable : public MessageTest, public testing::WithParamInterface<HandlerCase>
{};

} // namespace

TEST_P(HandlerTable, ActsOnTheTargetByTheEntryValue)
{
    const HandlerCase& c = GetParam();
    VnMessageHandlerBase* pHandler = m_pManager->FindHandlerByName(VnString(c.pcHandler), nullptr);
    ASSERT_NE(pHandler, nullptr);
    // Clears just the five flags under test, so a new node's defaults cannot colour the result.
    // The comparison at the end uses the same mask, so a flag added to the table has to be added
    // in both places.
    m_node->ClearBaseFlagBits(kSwitchBits | VN_BF_PAUSED | VN_BF_RESET_PENDING);
    m_node->SetBaseFlagBits(c.uiFlagsBefore);
    VnMessage message(0, 0, c.uiId);
    message.SetTarget(m_node.Get());
    message.SetHandler(pHandler);
    m_pManager->Deliver(message); // the node hands it to its handler
    EXPECT_EQ(m_node->GetBaseFlags() & (kSwitchBits | VN_BF_PAUSED | VN_BF_RESET_PENDING), c.uiFlagsAfter)
        << c.pcHandler << " id " << c.uiId;
}

// BASEIN rows start with the switches off and turn some on; BASEOUT rows start with all on and
// turn the same ones off. For example, BASEOUT 2 takes enabled and update (0x101) away from 0x181
// and leaves 0x80. Ids past a handler's last entry, BASEIN 9 and CALLBACK 4, must leave the flags
// as they were.
INSTANTIATE_TEST_SUITE_P(
    BaseHandlers, HandlerTable,
    testing::Values(
        HandlerCase{"BASEIN", 0, 0, 0}, HandlerCase{"BASEIN", 1, 0, 0x1}, HandlerCase{"BASEIN", 2, 0, 0x101},
        HandlerCase{"BASEIN", 3, 0, 0x81}, HandlerCase{"BASEIN", 4, 0, 0x181}, HandlerCase{"BASEIN", 5, 0, 0x100},
        HandlerCase{"BASEIN", 6, 0, 0x80}, HandlerCase{"BASEIN", 7, 0, 0x180}, // update and render, as the name says
        HandlerCase{"BASEIN", 8, VN_BF_PAUSED, kSwitchBits},                   // Trigger: switches on, unpauses
        HandlerCase{"BASEIN", 9, 0, 0},                                        // beyond the table
        HandlerCase{"BASEOUT", 1, kSwitchBits, 0x180}, HandlerCase{"BASEOUT", 2, kSwitchBits, 0x80},
        HandlerCase{"BASEOUT", 3, kSwitchBits, 0x100}, HandlerCase{"BASEOUT", 4, kSwitchBits, 0},
        HandlerCase{"BASEOUT", 5, kSwitchBits, 0x81}, HandlerCase{"BASEOUT", 6, kSwitchBits, 0x101},
        HandlerCase{"BASEOUT", 7, kSwitchBits, 0x1}, HandlerCase{"BASEOUT", 8, kSwitchBits, 0},
        HandlerCase{"CALLBACK", 1, VN_BF_PAUSED, kSwitchBits}, HandlerCase{"CALLBACK", 2, kSwitchBits, 0},
        HandlerCase{"CALLBACK", 3, 0, VN_BF_RESET_PENDING}, HandlerCase{"CALLBACK", 4, kSwitchBits, kSwitchBits}));

TEST_F(MessageTest, HandlersIgnoreMessagesWithoutATarget)
{
    VnMessage message(0, 0, 2);
    m_pManager->GetBaseIn().HandleMessage(message); // nothing to act on, nothing happens
    // The result is still 1: it tells that there was a handler to send to, not that the handler
    // found anything to do.
    EXPECT_EQ(m_pManager->SendToHandler(0, 0, 2, nullptr, &m_pManager->GetBaseIn(), nullptr), 1);
}

// A name's position in the table is its message id, which the handler rows above use as numbers,
// so reordering or inserting a name changes what existing ids mean.
TEST_F(MessageTest, MessageTablesAreTheFileNames)
{
    const struct
    {
        const char* pcHandler;
        std::vector<std::string> names;
    } tables[] = {
        {"BASEIN",
         {"INVALID", "ENABLE", "ENABLE_ACTIVEUPDATE", "ENABLE_ACTIVERENDER", "ENABLE_ACTIVEUPDATE_ACTIVERENDER",
          "ACTIVEUPDATE", "ACTIVERENDER", "ACTIVEUPDATE_ACTIVERENDER", "TRIGGER"}},
        {"BASEOUT",
         {"INVALID", "ENABLE", "ENABLE_ACTIVEUPDATE", "ENABLE_ACTIVERENDER", "ENABLE_ACTIVEUPDATE_ACTIVERENDER",
          "ACTIVEUPDATE", "ACTIVERENDER", "ACTIVEUPDATE_ACTIVERENDER", "STOP_TRIGGER"}},
        {"CALLBACK", {"INVALID", "TRIGGER", "STOPTRIGGER", "RESET"}},
    };
    for (const auto& table : tables) {
        VnMessageHandlerBase* pHandler = m_pManager->FindHandlerByName(VnString(table.pcHandler), nullptr);
        ASSERT_NE(pHandler, nullptr);
        VnArray<VnString> names;
        pHandler->GetMessageNames(names);
        ASSERT_EQ(names.GetSize(), static_cast<int>(table.names.size()));
        for (int i = 0; i < names.GetSize(); ++i) {
            EXPECT_EQ(names[i].GetCStr(), table.names[static_cast<size_t>(i)]);
            EXPECT_EQ(pHandler->FindMessage(names[i]), static_cast<uint32_t>(i));
        }
    }
    // An unknown or empty name gives 0, the same id as INVALID, so callers cannot tell the two
    // apart. STOP_TRIGGER belongs to BASEOUT and is therefore unknown to BASEIN.
    EXPECT_EQ(m_pManager->GetBaseIn().FindMessage(VnString("STOP_TRIGGER")), 0u);
    EXPECT_EQ(m_pManager->GetCallback().FindMessage(VnString("NOT_A_MESSAGE")), 0u);
    EXPECT_EQ(m_pManager->GetCallback().FindMessage(VnString()), 0u);

    // A handler with no table of its own has no names at all, yet a lookup still answers 0.
    VnMessageHandlerBase plain;
    EXPECT_TRUE(plain.GetName() == "Invalid");
    EXPECT_EQ(plain.GetMessageCount(), 0u);
    EXPECT_EQ(plain.FindMessage(VnString("INVALID")), 0u);
}

TEST_F(MessageTest, HandlersAreFoundByNameOverEveryManager)
{
    VnNodeRef other(new VnManagerBase());
    VnManagerBase* pOther = static_cast<VnManagerBase*>(other.Get());
    RecordingHandler first, second;
    first.SetName("FIRST");
    second.SetName("SECOND");
    pOther->AddHandler(&first);
    pOther->AddHandler(&second);
    // Each link goes to the front, so pOther, linked second, is searched first. The running index
    // counts across managers: FIRST 0, SECOND 1, BASEIN 2, BASEOUT 3, CALLBACK 4.
    m_pApplication->LinkManagerFront(m_pManager);
    m_pApplication->LinkManagerFront(pOther);

    int iIndex = -1;
    EXPECT_EQ(m_pManager->FindHandlerByName(VnString("CALLBACK"), &iIndex), &m_pManager->GetCallback());
    EXPECT_EQ(iIndex, 4);
    EXPECT_EQ(m_pManager->FindHandlerByName(VnString("SECOND"), &iIndex), &second);
    EXPECT_EQ(iIndex, 1);
    // A marker value: a failed search must leave the caller's index untouched.
    iIndex = 77;
    EXPECT_EQ(m_pManager->FindHandlerByName(VnString("MISSING"), &iIndex), nullptr);
    EXPECT_EQ(iIndex, 77);

    VnArray<VnString> names;
    m_pManager->GetHandlerNames(names);
    ASSERT_EQ(names.GetSize(), 5);
    EXPECT_TRUE(names[0] == "FIRST");
    EXPECT_TRUE(names[2] == "BASEIN");
    EXPECT_TRUE(names[4] == "CALLBACK");

    // The two handlers live on the stack, so the manager must let go of them before the scope
    // ends, and the application must forget its manager list before the managers are destroyed.
    pOther->RemoveAllHandlers();
    m_pApplication->SetFirstManager(nullptr);
}

TEST_F(MessageTest, CloseEmptiesTheHandlerListAndThePool)
{
    // Leaves a message pending, so Close has to empty the list as well as the handlers and the
    // pool.
    PostAfter(5.0f, 1);
    EXPECT_EQ(m_pManager->GetHandlerCount(), 3u);
    m_pManager->Close();
    EXPECT_EQ(m_pManager->GetHandlerCount(), 0u);
    EXPECT_EQ(m_pManager->GetPendingCount(), 0u);
    EXPECT_EQ(m_pManager->GetPoolCapacity(), 0u);
    ASSERT_EQ(m_pManager->Open(), 1); // TearDown closes again
}

// Needs no application or message manager, so it does not use the fixture. Indices run through the
// whole menu and not level by level: the submenu is 0, its child 1 and the second top entry 2,
// while the root counts just its two direct children.
TEST(EditorMenu, ItemsCarryTheirMessages)
{
    VnEditorMenu menu;
    VnMenuItem* pSub = menu.AddSubMenu("Fixed Function Ramps");
    VnMenuItem* pItem = pSub->AddItem("Add Linear Ramp", 1, VN_MSG_EDITOR_MENU, 1, VN_CLASSID("VRLL"), 5);
    VnMenuItem* pTop = menu.AddItem("Add Template Node", 1, VN_MSG_EDITOR_MENU, 1, VN_CLASSID("VTED"));

    // A submenu only groups other items, so it has no message, and code that walks the items has
    // to expect null here.
    EXPECT_EQ(pSub->GetMessage(), nullptr);
    ASSERT_NE(pItem->GetMessage(), nullptr);
    // Kind 1 in the high half, id 1 shifted up by one bit, and flag 1 in the lowest bit: 0x10000 +
    // 2 + 1 = 0x10003.
    EXPECT_EQ(pItem->GetMessage()->GetWord(), (1u << 16) + 1u * 2 + 1u);
    EXPECT_EQ(pItem->GetMessage()->GetParameter(), VN_CLASSID("VRLL"));
    EXPECT_EQ(pItem->GetExtra(), 5u);
    EXPECT_EQ(pItem->GetParent(), pSub);
    EXPECT_EQ(pItem->GetMenu(), &menu);
    EXPECT_TRUE(pItem->GetLabel() == "Add Linear Ramp");
    EXPECT_EQ(menu.GetItemCount(), 3u);
    EXPECT_EQ(pSub->GetIndex(), 0);
    EXPECT_EQ(pItem->GetIndex(), 1);
    EXPECT_EQ(pTop->GetIndex(), 2);
    EXPECT_EQ(menu.GetItem(1), pItem);
    EXPECT_EQ(menu.GetRoot().GetChildCount(), 2u);
}
