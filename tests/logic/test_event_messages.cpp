// Event messages and event nodes: the message word, the four ways of
// delivering, the names kept in files against the positions the send uses,
// the source standing as sender, and cycles of events cut off.
#include "tests/logic/test_logic_fixture.h"

#include "core/containers/VnArray.h"
#include "core/object/VnAttribute.h"
#include "tests/support/host/VnTestLogCapture.h"

using namespace logictest;

namespace
{
class EventMessages : public LogicTest
{
protected:
    // The running position of the handler named in the combined list.
    static int HandlerIndex(const char* pcName)
    {
        int iIndex = -1;
        MessageManager()->FindHandlerByName(VnString(pcName), &iIndex);
        return iIndex;
    }

    VnDefEventNode* EventDef(uint32_t uiDestination, const char* pcText = "hello")
    {
        VnDefEventNode* pDef = Def<VnDefEventNode>("Ev");
        pDef->m_desc.m_uiDestination = uiDestination;
        pDef->m_desc.m_handlerName = "LUA";
        pDef->m_desc.m_messageName = "FUNCTION";
        pDef->m_desc.m_text = pcText;
        pDef->m_desc.ResolveFromNames();
        return pDef;
    }
};
} // namespace

TEST_F(EventMessages, TheWordCarriesTheHandlerAndFifteenBitsOfTheMessageIndex)
{
    // The handler list here: the message manager's three, then the script channel.
    ASSERT_EQ(3, HandlerIndex("LUA"));
    VnDefEventNode* pDef = EventDef(VN_EVENT_DEST_INSTANCE);
    EXPECT_EQ(3u, pDef->m_desc.m_uiHandlerIndex);
    EXPECT_EQ(1u, pDef->m_desc.m_uiMessageIndex);
    Recorder* pTarget = Node("Target");
    auto* pEvent = Instance<VnSgEventNode>(pDef, "Ev:0");
    pEvent->m_target.m_recipient = pTarget;
    pEvent->m_target.m_iValue = -2;

    const struct
    {
        uint32_t uiMessageIndex;
        uint32_t uiWord;
    } aCases[] = {{1, 0x00030002u}, {3, 0x00030006u}, {0x8001, 0x00030002u}};
    for (const auto& c : aCases) {
        m_log.clear();
        pDef->m_desc.m_uiMessageIndex = c.uiMessageIndex;
        EXPECT_EQ(1, pEvent->Trigger());
        ASSERT_EQ(1u, m_log.size());
        EXPECT_EQ(c.uiWord, m_log[0].m_uiWord) << c.uiMessageIndex;
        EXPECT_EQ(0xFFFFFFFEu, m_log[0].m_uiParameter);
        EXPECT_EQ("hello", m_log[0].m_text);
        EXPECT_EQ("Ev:0", m_log[0].m_sender);
    }
}

TEST_F(EventMessages, DestinationsDeliverToChildrenInOrderTheNearestInstanceOrNothing)
{
    // CHILDREN: three children, one message each, in child order.
    auto* pChildren = Instance<VnSgEventNode>(EventDef(VN_EVENT_DEST_CHILDREN), "Kids");
    Node("A", pChildren);
    Node("B", pChildren);
    Node("C", pChildren);
    pChildren->Trigger();
    ASSERT_EQ(3u, m_log.size());
    EXPECT_EQ("A", m_log[0].m_target);
    EXPECT_EQ("B", m_log[1].m_target);
    EXPECT_EQ("C", m_log[2].m_target);
    EXPECT_EQ(m_log[0].m_uiWord, m_log[2].m_uiWord);

    // NEARBY without any recipient sends nothing (not to the first node that
    // has no definition of its own, which every recorder here is).
    m_log.clear();
    auto* pNear = Instance<VnSgEventNode>(EventDef(VN_EVENT_DEST_NEARBY), "Near", pChildren);
    pNear->Trigger();
    EXPECT_TRUE(m_log.empty());

    // NONE: the run flags are set and the answer is 1, and nothing goes out.
    auto* pNone = Instance<VnSgEventNode>(EventDef(VN_EVENT_DEST_NONE), "None", pChildren);
    pNone->ClearBaseFlagBits(VN_BF_ENABLED | VN_BF_ACTIVE_UPDATE);
    m_log.clear();
    EXPECT_EQ(1, pNone->Trigger());
    EXPECT_TRUE(pNone->HasBaseFlags(VN_BF_ENABLED | VN_BF_ACTIVE_UPDATE | VN_BF_ACTIVE_RENDER));
    EXPECT_TRUE(m_log.empty());
}

TEST_F(EventMessages, NearbyInstanceSearchesSiblingsBeforeTheParentsSiblings)
{
    // Recorders made from a definition: instances of a recorder definition.
    class RecorderDef : public VnDefTransformNode
    {
    public:
        int CreateInstance(VnTNodeRef<VnSgNode>& out, uint32_t uiKey, const char* pcName, VnSgNode* pParent,
                           int iCreateChildren) override
        {
            VnTNodeRef<Recorder> node(new Recorder());
            InitInstance(node, uiKey, pcName, pParent, iCreateChildren, 0);
            out = node.Get();
            return 1;
        }
        VnObjectBase* CreateNew() const override { return new RecorderDef(); }
        VnTypeRecord* GetClassRecord() const override { return VnDefTransformNode::ms_pTypeRecord; }
    };
    VnTNodeRef<RecorderDef> lampDef(new RecorderDef());
    VnDefEventNode* pNearDef = EventDef(VN_EVENT_DEST_NEARBY);
    pNearDef->m_desc.m_recipient = lampDef.Get();
    Recorder* pRoom = Node("Room");
    Recorder* pCorner = Node("Corner", pRoom);
    Instance(lampDef.Get(), "UncleLamp", pRoom);
    auto* pNear = Instance<VnSgEventNode>(pNearDef, "Near", pCorner);
    Instance(lampDef.Get(), "Lamp1", pCorner);
    Instance(lampDef.Get(), "Lamp2", pCorner);
    pNear->Trigger();
    ASSERT_EQ(1u, m_log.size());
    EXPECT_EQ("Lamp1", m_log[0].m_target);

    // With the corner's lamps gone the search moves up to the room.
    m_log.clear();
    pCorner->GetFirstChild()->GetNextSibling()->Unlink(1, 1); // Lamp1
    pCorner->GetFirstChild()->GetNextSibling()->Unlink(1, 1); // Lamp2
    pNear->Trigger();
    ASSERT_EQ(1u, m_log.size());
    EXPECT_EQ("UncleLamp", m_log[0].m_target);
    pNearDef->m_desc.m_recipient = nullptr;
}

TEST_F(EventMessages, TextsRecipientsAndTheSourceStandingAsSender)
{
    VnDefEventNode* pEmpty = EventDef(VN_EVENT_DEST_INSTANCE, "");
    VnDefEventNode* pFull = EventDef(VN_EVENT_DEST_INSTANCE, "from def");
    Recorder* pTarget = Node("Target");
    pFull->m_desc.m_recipient = pTarget;

    // An empty definition text leaves the instance's text alone; a full one replaces it.
    VnEventMessageTarget target;
    target.m_text = "mine";
    target.CopyFrom(pEmpty->m_desc);
    EXPECT_STREQ("mine", target.m_text.GetCStr());
    target.CopyFrom(pFull->m_desc);
    EXPECT_STREQ("from def", target.m_text.GetCStr());
    EXPECT_EQ(pTarget, target.m_recipient.Get());

    // INSTANCE without any recipient goes to the handler as SYSTEM does: no node gets it.
    auto* pLoose = Instance<VnSgEventNode>(pEmpty, "Loose");
    pLoose->Trigger();
    EXPECT_TRUE(m_log.empty());

    // A source reports as the sender for one trigger only.
    auto* pEvent = Instance<VnSgEventNode>(pFull, "Ev");
    Recorder* pWalker = Node("Walker");
    pEvent->SetSource(pWalker);
    pEvent->Trigger();
    pEvent->Trigger();
    ASSERT_EQ(2u, m_log.size());
    EXPECT_EQ("Walker", m_log[0].m_sender);
    EXPECT_EQ("Ev", m_log[1].m_sender);
    EXPECT_TRUE(m_log[0].m_bHandler);
}

TEST_F(EventMessages, NamesResolveToPositionsAndUnresolvedPositionsKeepTheirNames)
{
    VnEventMessageDesc desc;
    desc.m_handlerName = "LUA";
    desc.m_messageName = "CALLBACK";
    desc.ResolveFromNames();
    EXPECT_EQ(3u, desc.m_uiHandlerIndex);
    EXPECT_EQ(2u, desc.m_uiMessageIndex);
    ASSERT_NE(nullptr, desc.m_pHandler);

    // A message name the handler lacks: index 0, "INVALID".
    desc.m_messageName = "NOPE";
    desc.ResolveFromNames();
    EXPECT_EQ(0u, desc.m_uiMessageIndex);

    // An unknown handler keeps both indices; writing keeps the names.
    VnEventMessageDesc lost;
    lost.m_handlerName = "GONE";
    lost.m_messageName = "AWAY";
    lost.m_uiHandlerIndex = 40;
    lost.m_uiMessageIndex = 7;
    {
        // Loading a record that names a handler no manager has says so.
        VnTestLogCapture log;
        lost.ResolveFromNames(true, "Door:Ev");
        EXPECT_NE(std::string::npos, log.GetText().find("Event message: no message handler \"GONE\" (Door:Ev)"));
    }
    EXPECT_EQ(nullptr, lost.m_pHandler);
    EXPECT_EQ(40u, lost.m_uiHandlerIndex);
    lost.UpdateNames();
    EXPECT_STREQ("GONE", lost.m_handlerName.GetCStr());
    EXPECT_STREQ("AWAY", lost.m_messageName.GetCStr());

    // Positions in range write the names they stand for.
    lost.m_uiHandlerIndex = 3;
    lost.m_uiMessageIndex = 1;
    lost.UpdateNames();
    EXPECT_STREQ("LUA", lost.m_handlerName.GetCStr());
    EXPECT_STREQ("FUNCTION", lost.m_messageName.GetCStr());

    // The editor's choices: every handler, then the chosen handler's messages.
    VnDefEventNode* pDef = EventDef(VN_EVENT_DEST_SYSTEM);
    pDef->RefreshAttributes();
    VnAttribute* pTable = VnDefEventNode::ms_pTypeRecord->GetAttributes();
    ASSERT_EQ(4, pTable->FindChild("Message")->GetValueNames().GetSize());
    EXPECT_STREQ("LUA", pTable->FindChild("Message")->GetValueNames()[3].GetCStr());
    ASSERT_EQ(3, pTable->FindChild("MessageParam")->GetValueNames().GetSize());
    EXPECT_STREQ("CALLBACK", pTable->FindChild("MessageParam")->GetValueNames()[2].GetCStr());
}

// A message position one past the handler's last (LUA has three messages: position 3) keeps the name the file
// gave; the handler's name is written.
TEST_F(EventMessages, AMessagePositionPastTheHandlersLastKeepsItsName)
{
    VnEventMessageDesc desc;
    desc.m_handlerName = "OLD";
    desc.m_messageName = "KEPT";
    desc.m_uiHandlerIndex = 3;
    desc.m_uiMessageIndex = 3;
    desc.UpdateNames();
    EXPECT_STREQ("LUA", desc.m_handlerName.GetCStr());
    EXPECT_STREQ("KEPT", desc.m_messageName.GetCStr());
    desc.m_uiMessageIndex = 2;
    desc.UpdateNames();
    EXPECT_STREQ("CALLBACK", desc.m_messageName.GetCStr());
}

TEST_F(EventMessages, EventsThatTriggerEachOtherInACycleStopAtTheNestingLimit)
{
    VnDefEventNode* pDef = EventDef(VN_EVENT_DEST_INSTANCE);
    Recorder* pRelay = Node("Relay");
    pDef->m_desc.m_recipient = pRelay;
    auto* pEvent = Instance<VnSgEventNode>(pDef, "Loop");
    pRelay->m_pRelay = pEvent; // each message triggers the event again
    pEvent->Trigger();
    EXPECT_EQ(static_cast<size_t>(VN_EVENT_MESSAGE_MAX_DEPTH), m_log.size());
    // Delivery works again once the cycle has unwound.
    pRelay->m_pRelay = nullptr;
    m_log.clear();
    pEvent->Trigger();
    EXPECT_EQ(1u, m_log.size());
}
