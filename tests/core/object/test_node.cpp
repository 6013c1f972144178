// Node base: names and tags, flag operations, node commands by application
// state, the release rule across threads, the delete queue's frame delay and
// stored-image fix-ups, the rarely set fields and names in shared blocks.
#include <cstring>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "core/containers/VnString.h"
#include "core/memory/VnMemoryManager.h"
#include "core/object/VnLockedNodeList.h"
#include "core/object/VnMessage.h"
#include "core/object/VnNameArena.h"
#include "core/object/VnNodeDeleteQueue.h"
#include "core/scene/VnFolderManager.h"
#include "core/seams/VnFileNodeServices.h"
#include "core/seams/VnSceneServices.h"
#include "core/seams/VnSeams.h"
#include "tests/core/object/test_node_fixture.h"

using namespace vntest;

namespace
{
struct TextCase
{
    const char* pcInput;
    const char* pcStored; // null: no text stored
};

const TextCase kTextCases[] = {
    {"Door", "Door"},     {"  Door", "Door"}, // leading blanks go
    {"   ", nullptr},                         // blanks only
    {"", nullptr},                            // empty
    {nullptr, nullptr},                       // null
    {"\xE9tage", "tage"},                     // a high byte below 33 as a signed char goes too
    {"\t\x01x y", "x y"},                     // control characters; inner blanks stay
};
} // namespace

TEST_F(NodeModelTest, SetNameAndSetTagTrimLeadingCharactersBelow33)
{
    for (const TextCase& c : kTextCases) {
        VnTNodeRef<CountedNode> node(new CountedNode());
        node->SetName("old");
        node->SetTag("old");
        EXPECT_EQ(1, node->SetName(c.pcInput));
        EXPECT_EQ(1, node->SetTag(c.pcInput));
        if (c.pcStored) {
            EXPECT_STREQ(c.pcStored, node->GetName()) << "input " << (c.pcInput ? c.pcInput : "(null)");
            EXPECT_STREQ(c.pcStored, node->GetTag());
        } else {
            EXPECT_EQ(nullptr, node->GetName());
            EXPECT_EQ(nullptr, node->GetTag());
            EXPECT_STREQ("NoName", node->GetNameOrNoName());
            EXPECT_STREQ("NoTag", node->GetTagOrNoTag());
        }
    }
}

TEST_F(NodeModelTest, FileImageNodesIgnoreSetNameAndSetTag)
{
    VnTNodeRef<CountedNode> node(new CountedNode());
    node->SetName("Loaded");
    node->SetBaseFlagBits(VN_BF_FROM_FILE);
    EXPECT_EQ(0, node->SetName("Other"));
    EXPECT_EQ(0, node->SetTag("Tag"));
    EXPECT_STREQ("Loaded", node->GetName());
    EXPECT_EQ(nullptr, node->GetTag());
    node->Cleanup(); // keeps the image's name
    EXPECT_STREQ("Loaded", node->GetName());
}

TEST_F(NodeModelTest, LeafNameIsThePartAfterTheLastSeparator)
{
    VnTNodeRef<CountedNode> node(new CountedNode());
    EXPECT_STREQ("NoName", node->GetLeafName());
    node->SetName("A|B/Door");
    EXPECT_STREQ("Door", node->GetLeafName());
    node->SetName("/Root"); // the first character is never a separator
    EXPECT_STREQ("/Root", node->GetLeafName());
    node->SetName("a\\b\\");
    EXPECT_STREQ("", node->GetLeafName());
}

TEST_F(NodeModelTest, GetNameForDisplayCopiesAtMost1023Characters)
{
    VnTNodeRef<CountedNode> node(new CountedNode());
    std::vector<char> buffer(2048, 'z');
    EXPECT_EQ(0, node->GetNameForDisplay(buffer.data(), buffer.size()));
    EXPECT_EQ('z', buffer[0]); // untouched when the text is empty

    node->m_display.assign(2000, 'a');
    EXPECT_EQ(1, node->GetNameForDisplay(buffer.data(), buffer.size()));
    EXPECT_EQ(1023u, std::strlen(buffer.data()));
    EXPECT_EQ('z', buffer[1024]);

    char acSmall[8];
    EXPECT_EQ(1, node->GetNameForDisplay(acSmall, sizeof(acSmall)));
    EXPECT_EQ(7u, std::strlen(acSmall));
}

TEST_F(NodeModelTest, ConstructorValuesAndOnInitSignature)
{
    VnTNodeRef<CountedNode> node(new CountedNode());
    EXPECT_EQ(VN_CLASSID_UNKNOWN, node->GetClassId());
    EXPECT_EQ(VN_CLASSID_UNKNOWN, node->GetInstanceKey());
    EXPECT_EQ(0x40080381u, node->GetBaseFlags());
    EXPECT_EQ(0x1Fu, node->GetExtFlags());
    EXPECT_EQ(1u, node->GetRefCount());
    EXPECT_EQ(1, node->OnInit());
    EXPECT_EQ(VN_CLASSID("VTCN"), node->GetClassId());
    EXPECT_EQ(96u, node->GetSignature().m_uiObjectSize);
    EXPECT_EQ(CountedNode::ms_pTypeRecord->GetPrototype(), node->GetSignature().m_pDispatch);
}

TEST_F(NodeModelTest, TriggerStopTriggerAndFlagMessages)
{
    VnTNodeRef<CountedNode> node(new CountedNode());
    node->SetBaseFlags(VN_BF_PAUSED);
    node->Trigger();
    EXPECT_EQ(VN_BF_ENABLED | VN_BF_ACTIVE_RENDER | VN_BF_ACTIVE_UPDATE, node->GetBaseFlags());
    node->StopTrigger();
    EXPECT_EQ(0u, node->GetBaseFlags());

    VnMessage set(1, VN_MSG_SET_FLAGS, 0, 0x180);
    node->OnMessage(set);
    EXPECT_EQ(0x180u, node->GetBaseFlags());
    VnMessage clearNoFlag(0, VN_MSG_CLEAR_FLAGS, 0, 0x100);
    node->OnMessage(clearNoFlag); // without the flag bit nothing happens
    EXPECT_EQ(0x180u, node->GetBaseFlags());
    VnMessage clear(1, VN_MSG_CLEAR_FLAGS, 0, 0x100);
    node->OnMessage(clear);
    EXPECT_EQ(0x80u, node->GetBaseFlags());
}

// The audio thread clears a playing node's enabled bit while the main thread sets
// and clears other bits of the same word: no change of either is lost (and
// scripts/tsan reports no race).
TEST_F(NodeModelTest, BaseFlagBitsChangedFromTwoThreadsAreAllKeptAcrossThreads)
{
    VnTNodeRef<CountedNode> node(new CountedNode());
    node->SetBaseFlags(0);
    constexpr int ROUNDS = 200000;
    std::thread other([&node] {
        for (int i = 0; i < ROUNDS; ++i) {
            node->SetBaseFlagBits(VN_BF_ENABLED);
            node->ClearBaseFlagBits(VN_BF_ENABLED);
        }
        node->SetBaseFlagBits(VN_BF_ENABLED);
    });
    for (int i = 0; i < ROUNDS; ++i) {
        node->SetBaseFlagBits(VN_BF_ACTIVE_RENDER);
        node->ClearBaseFlagBits(VN_BF_ACTIVE_RENDER);
    }
    node->SetBaseFlagBits(VN_BF_ACTIVE_UPDATE);
    other.join();
    EXPECT_EQ(node->GetBaseFlags(), VN_BF_ENABLED | VN_BF_ACTIVE_UPDATE);
}

TEST_F(NodeModelTest, NodeCommandsActOnlyInApplicationStates037)
{
    for (uint32_t uiState = 0; uiState < 9; ++uiState) {
        const bool bAllowed = uiState == 0 || uiState == 3 || uiState == 7;
        m_pApp->SetState(uiState);
        VnTNodeRef<CountedNode> node(new CountedNode());

        node->SetBaseFlags(0);
        VnMessage trigger(0, VN_MSG_NODE_COMMAND, VN_CMD_TRIGGER); // the flag bit is not needed
        node->OnMessage(trigger);
        EXPECT_EQ(bAllowed, node->HasBaseFlags(VN_BF_ENABLED)) << "state " << uiState;

        node->SetBaseFlags(VN_BF_ENABLED);
        VnMessage stop(1, VN_MSG_NODE_COMMAND, VN_CMD_STOP_TRIGGER);
        node->OnMessage(stop);
        EXPECT_EQ(!bAllowed, node->HasBaseFlags(VN_BF_ENABLED)) << "state " << uiState;

        VnMessage reset(1, VN_MSG_NODE_COMMAND, VN_CMD_RESET);
        node->OnMessage(reset);
        EXPECT_EQ(bAllowed, node->HasBaseFlags(VN_BF_RESET_PENDING)) << "state " << uiState;

        // Sync Data From Def runs in every state and tells the application.
        VnMessage sync(1, VN_MSG_NODE_COMMAND, VN_CMD_SYNC_DATA_FROM_DEF);
        node->OnMessage(sync);
        EXPECT_EQ(1, node->m_iSynced);
        EXPECT_EQ(1, node->m_iChanged);
        EXPECT_EQ(nullptr, node->m_pChangedSource);
    }
    EXPECT_EQ(8u, m_pApp->GetState());
    EXPECT_EQ(7u, m_pApp->GetPreviousState());
}

TEST_F(NodeModelTest, ReferenceAssignmentCountsTheNewNodeFirst)
{
    CountedNode* pA = new CountedNode();
    CountedNode* pB = new CountedNode();
    VnNodeRef ref(pA);
    VnNodeRef keepB(pB);
    ref = pA; // the same node: nothing happens
    EXPECT_EQ(1u, pA->GetRefCount());
    ref = pB;
    EXPECT_EQ(2u, pB->GetRefCount());
    EXPECT_EQ(0u, pA->GetRefCount());
    EXPECT_TRUE(pA->HasExtFlags(VN_EF_PENDING_DELETE)); // unreferenced: queued
    VnNodeRef moved(std::move(ref));
    EXPECT_EQ(nullptr, ref.Get());
    EXPECT_EQ(2u, pB->GetRefCount());
    FlushAll();
    EXPECT_EQ(1, g_iDestroyed.load());
}

TEST_F(NodeModelTest, PrototypesAndSingletonsSurviveTheirLastReference)
{
    VnNodeBase* pPrototype = CountedNode::ms_pTypeRecord->GetPrototype()->GetNodeBase();
    ASSERT_NE(nullptr, pPrototype);
    {
        VnNodeRef ref(pPrototype);
    }
    {
        VnNodeRef ref(m_pManager);
    }                                                 // held once by its record
    VnNodeRef manager = VnNodeRef::Adopt(m_pManager); // the record's own count
    manager.Release();
    EXPECT_FALSE(m_pManager->HasExtFlags(VN_EF_PENDING_DELETE));
    EXPECT_FALSE(pPrototype->HasExtFlags(VN_EF_PENDING_DELETE));
    FlushAll();
    EXPECT_EQ(0, g_iDestroyed.load());
    m_pManager->AddRef(); // give the record its count back for the release at shutdown
}

TEST_F(NodeModelTest, LastReferenceOfALinkedNodeGoesToItsManager)
{
    TestDef* pDef = MakeDef("Linked").Detach();
    VnNodeRef::Adopt(pDef).Release();
    EXPECT_EQ(1, m_pManager->m_iRemoveCalls.load());
    EXPECT_TRUE(pDef->HasExtFlags(VN_EF_PENDING_DELETE));
    EXPECT_FALSE(pDef->HasExtFlags(VN_EF_IN_MANAGER_LIST));
    EXPECT_EQ(nullptr, m_pManager->GetFirstDefNode());

    // An unlinked node goes straight to the queue.
    MakeDef("Loose", false).Release();
    EXPECT_EQ(1, m_pManager->m_iRemoveCalls.load());
    FlushAll();
    EXPECT_EQ(2, g_iDestroyed.load());
}

TEST_F(NodeModelTest, DeleteQueueDestroysANodeAtTheEndOfTheNextFrame)
{
    // Frame n: the last reference goes.
    MakeSg("Gone", false).Release();
    EXPECT_EQ(0, g_iDestroyed.load());
    m_pApp->EndFrame(); // end of frame n
    EXPECT_EQ(0, g_iDestroyed.load());
    m_pApp->EndFrame(); // end of frame n + 1
    EXPECT_EQ(1, g_iDestroyed.load());
}

TEST_F(NodeModelTest, NodesQueuedWhileAFlushDestroysOthersAreNotLost)
{
    // A chain: destroying each node drops the last reference of the next.
    VnNodeRef head;
    {
        VnTNodeRef<CountedNode> next;
        for (int i = 0; i < 50; ++i) {
            VnTNodeRef<CountedNode> node(new CountedNode());
            node->m_held = next;
            next = node;
        }
        head = next;
    }
    head.Release();
    int iFrames = 0;
    while (g_iDestroyed.load() < 50 && iFrames < 200) {
        m_pApp->EndFrame();
        ++iFrames;
    }
    EXPECT_EQ(50, g_iDestroyed.load());
    EXPECT_EQ(0u, m_pApp->GetDeleteQueue()->GetCount(0));
    EXPECT_EQ(0u, m_pApp->GetDeleteQueue()->GetCount(1));

    // Flush(-1) empties everything at once, chains included.
    g_iDestroyed = 0;
    {
        VnTNodeRef<CountedNode> a(new CountedNode());
        a->m_held = new CountedNode();
    }
    FlushAll();
    EXPECT_EQ(2, g_iDestroyed.load());
}

TEST_F(NodeModelTest, QueueingClearsTheSelection)
{
    VnTNodeRef<CountedNode> node(new CountedNode());
    VnTNodeRef<CountedNode> other(new CountedNode());
    m_pApp->SetSelectedNode(node, 0);
    m_pApp->SetSelectedNode2(node);
    node.Release();
    EXPECT_EQ(nullptr, m_pApp->GetSelectedNode());
    EXPECT_EQ(nullptr, m_pApp->GetSelectedNode2());
    m_pApp->SetSelectedNode(other, 0);
    FlushAll();
    EXPECT_EQ(other.Get(), m_pApp->GetSelectedNode());
}

TEST_F(NodeModelTest, ReferencesAcrossThreadsNeverDestroyAHeldNode)
{
    constexpr int kNodes = 64;
    constexpr int kRounds = 20000;
    std::vector<VnTNodeRef<CountedNode>> held;
    std::vector<CountedNode*> raw;
    for (int i = 0; i < kNodes; ++i) {
        held.emplace_back(new CountedNode());
        raw.push_back(held.back());
    }
    auto churn = [&raw](int iSeed) {
        for (int r = 0; r < kRounds; ++r) {
            VnNodeRef a(raw[(r + iSeed) % kNodes]);
            VnNodeRef b(a);
            VnNodeRef c;
            c = raw[(r * 7 + iSeed) % kNodes];
            b = c;
        }
    };
    std::thread t1(churn, 0);
    std::thread t2(churn, 13);
    t1.join();
    t2.join();

    FlushAll();
    EXPECT_EQ(0, g_iDestroyed.load());
    for (CountedNode* p : raw) {
        EXPECT_EQ(1u, p->GetRefCount());
        EXPECT_FALSE(p->HasExtFlags(VN_EF_PENDING_DELETE));
    }

    // Now the two threads drop the last references, half each.
    std::vector<VnTNodeRef<CountedNode>> firstHalf(held.begin(), held.begin() + kNodes / 2);
    std::vector<VnTNodeRef<CountedNode>> secondHalf(held.begin() + kNodes / 2, held.end());
    held.clear();
    std::thread d1([&firstHalf] { firstHalf.clear(); });
    std::thread d2([&secondHalf] { secondHalf.clear(); });
    d1.join();
    d2.join();
    FlushAll();
    EXPECT_EQ(kNodes, g_iDestroyed.load());
}

TEST_F(NodeModelTest, FixupPointersRelocatesSlotsInsideTheImage)
{
    alignas(8) uint8_t aImage[160] = {};
    VnPointerFixup aTable[2] = {{0, 96, 128}, {6, 104, 130}}; // the second is skipped (bits 1 and 2)
    std::memcpy(aImage + 136, aTable, sizeof(aTable));
    VnTNodeRef<CountedNode> node(new CountedNode());
    node->SetFixupTable(2, 136);
    ASSERT_EQ(1, node->FixupPointers(aImage, sizeof(aImage)));
    uint64_t uiSlot = 0;
    std::memcpy(&uiSlot, aImage + 96, 8);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(aImage + 128), uiSlot);
    std::memcpy(&uiSlot, aImage + 104, 8);
    EXPECT_EQ(0u, uiSlot);
    VnPointerFixup entry;
    std::memcpy(&entry, aImage + 136, sizeof(entry));
    EXPECT_EQ(4u, entry.m_uiFlags);
}

TEST_F(NodeModelTest, FixupPointersRefusesEntriesOutsideTheImage)
{
    struct Case
    {
        uint32_t uiSlot, uiTarget, uiTableOffset, uiCount;
    };
    const Case kCases[] = {
        {156, 0, 100, 1},  // slot runs past the end
        {0, 160, 100, 1},  // target at the end
        {0, 0, 150, 1},    // table runs past the end
        {0, 0, 100, 1000}, // count runs past the end
    };
    for (const Case& c : kCases) {
        alignas(8) uint8_t aImage[160] = {};
        const VnPointerFixup first = {0, 8, 16};
        const VnPointerFixup bad = {0, c.uiSlot, c.uiTarget};
        if (c.uiTableOffset + 24 <= sizeof(aImage)) {
            std::memcpy(aImage + c.uiTableOffset, &first, sizeof(first));
            std::memcpy(aImage + c.uiTableOffset + 12, &bad, sizeof(bad));
        }
        uint8_t aBefore[160];
        std::memcpy(aBefore, aImage, sizeof(aImage));
        VnTNodeRef<CountedNode> node(new CountedNode());
        node->SetFixupTable(c.uiCount == 1 ? 2 : c.uiCount, c.uiTableOffset);
        VnTestLogCapture log;
        EXPECT_EQ(0, node->FixupPointers(aImage, sizeof(aImage)));
        EXPECT_EQ(0, std::memcmp(aBefore, aImage, sizeof(aImage))) << "a refused image is left as it was";
        EXPECT_EQ(1u, log.GetCount());
    }
}

TEST_F(NodeModelTest, NodeRefListCountsItsElements)
{
    VnNodeRefList list;
    std::vector<CountedNode*> raw;
    for (int i = 0; i < 10; ++i) {
        raw.push_back(new CountedNode());
        EXPECT_EQ(i, list.Add(raw.back()));
    }
    EXPECT_EQ(10, list.GetCount());
    EXPECT_EQ(13, list.GetCapacity()); // 4, 6, 9, 13
    EXPECT_EQ(1u, raw[3]->GetRefCount());
    const VnNodeBase* pAbsent = reinterpret_cast<const VnNodeBase*>(&list);
    EXPECT_EQ(10, list.IndexOf(pAbsent));
    EXPECT_EQ(nullptr, list.Find(pAbsent));
    EXPECT_EQ(raw[5], list.Find(raw[5]));

    VnNodeRef out;
    list.RemoveAt(2, out);
    EXPECT_EQ(raw[2], out.Get());
    EXPECT_EQ(raw[9], list.GetAt(2)); // the last element fills the hole
    EXPECT_EQ(9, list.GetCount());
    out.Release();
    list.RemoveAll();
    EXPECT_EQ(0, list.GetCount());
    FlushAll();
    EXPECT_EQ(10, g_iDestroyed.load());
}

TEST_F(NodeModelTest, NodesQueuedFromAnotherThreadDuringFramesAreAllDestroyed)
{
    constexpr int kNodes = 20000;
    std::atomic<bool> bDone{false};
    std::thread dropper([&bDone] {
        for (int i = 0; i < kNodes; ++i) VnNodeRef(new CountedNode()).Release();
        bDone = true;
    });
    while (!bDone) m_pApp->EndFrame();
    dropper.join();
    m_pApp->EndFrame();
    m_pApp->EndFrame();
    EXPECT_EQ(kNodes, g_iDestroyed.load());
}

namespace
{
class Overlay : public VnOverlayServices
{
public:
    int IsActive() override { return m_iActive; }
    void ForgetNode(VnNodeBase* pNode) override { m_forgotten.push_back(pNode); }
    int m_iActive = 0;
    std::vector<VnNodeBase*> m_forgotten;
};

class FileManager : public VnFileNodeServices
{
public:
    int TakeBackFileNode(VnNodeBase* pNode) override
    {
        m_taken.push_back(pNode);
        return 7;
    }
    std::vector<VnNodeBase*> m_taken;
};
} // namespace

TEST(NodeHooks, OverlayForgetsReleasedNodesAndFileNodesGoBackToTheFileManager)
{
    VnTypeRecord::DestroyAll();
    g_iDestroyed = 0;
    {
        TestApp app;
        Overlay overlay;
        FileManager files;
        VnSeams::SetOverlay(&overlay);
        VnSeams::SetFileNodes(&files);
        CountedNode* pA = new CountedNode();
        VnNodeRef(pA).Release(); // overlay off: not told
        EXPECT_TRUE(overlay.m_forgotten.empty());
        overlay.m_iActive = 1;
        CountedNode* pB = new CountedNode();
        VnNodeRef(pB).Release();
        EXPECT_EQ((std::vector<VnNodeBase*>{pB}), overlay.m_forgotten);

        // A file image node is handed back; others are deleted.
        CountedNode* pFile = new CountedNode();
        pFile->SetBaseFlagBits(VN_BF_FROM_FILE);
        EXPECT_EQ(7, pFile->Destroy());
        EXPECT_EQ((std::vector<VnNodeBase*>{pFile}), files.m_taken);
        VnSeams::RemoveFileNodes(&files);
        EXPECT_EQ(1, pFile->Destroy()); // without a file manager it is deleted normally
        app.GetDeleteQueue()->Flush(-1);
        EXPECT_EQ(3, g_iDestroyed.load());
        VnSeams::ResetAll();
    }
    EXPECT_EQ(nullptr, VnGetApplication());
}

TEST_F(NodeModelTest, LockedNodeListHandsCountsOver)
{
    VnLockedNodeList list;
    VnTNodeRef<CountedNode> a(new CountedNode());
    VnTNodeRef<CountedNode> b(new CountedNode());
    list.PushBack(a);
    list.PushBack(b);
    EXPECT_EQ(0, list.PushBackUnique(a));
    EXPECT_EQ(2, list.GetCount());
    EXPECT_EQ(2u, a->GetRefCount());

    Vn_TArray<VnNodeRef> snapshot;
    list.Snapshot(snapshot);
    ASSERT_EQ(2u, snapshot.GetCount());
    EXPECT_EQ(a.Get(), snapshot[0].Get());
    snapshot.RemoveAll();

    VnNodeRef popped;
    EXPECT_EQ(1, list.PopFront(popped));
    EXPECT_EQ(a.Get(), popped.Get());
    EXPECT_EQ(2u, a->GetRefCount()); // the list's count passed to the caller
    EXPECT_EQ(1, list.Remove(b));
    EXPECT_EQ(1u, b->GetRefCount());
    EXPECT_EQ(0, list.PopFront(popped));
    EXPECT_EQ(nullptr, popped.Get());

    // Freed entries are reused, and the list drops its counts when it goes.
    list.PushBack(b);
    list.RemoveAll();
    EXPECT_EQ(1u, b->GetRefCount());
    list.PushBack(b);
    EXPECT_EQ(1, list.Contains(b));
}

// Large node files are mostly folder and transform definitions: each must fit
// a 256-byte block (the next size class is 320), or a file's memory grows by
// a quarter.
static_assert(sizeof(VnDefFolderNode) <= 256);
static_assert(sizeof(VnDefTransformNode) <= 256);

// Owned objects, tracks and the fix-up table live in a block made when one is
// set: each keeps its value beside the others, clearing one leaves the rest,
// and a set that cannot get the block throws with nothing changed.
TEST_F(NodeModelTest, RarelySetFieldsKeepTheirValuesAndAFailedSetChangesNothing)
{
    struct Owned : VnNodeOwnedObject
    {
        int m_iHandedBack = 0;
        void HandBack() override { ++m_iHandedBack; }
    };
    Owned a, b;
    VnTNodeRef<CountedNode> node(new CountedNode());
    EXPECT_EQ(nullptr, node->GetOwnedObjectA());
    EXPECT_EQ(nullptr, node->GetOwnedObject());
    EXPECT_EQ(nullptr, node->GetAttributeTracks());
    EXPECT_EQ(0u, node->GetFixupCount());
    EXPECT_EQ(0u, node->GetFixupOffset());

    int iFailures = 0;
    for (uint32_t n = 1;; ++n) {
        ASSERT_LT(n, 100u);
        VnMemoryManager::FailRequestAfter(n);
        bool bThrown = false;
        try {
            node->SetOwnedObjectA(&a);
        } catch (const std::bad_alloc&) {
            bThrown = true;
        }
        VnMemoryManager::FailRequestAfter(0);
        if (!bThrown) break;
        ++iFailures;
        EXPECT_EQ(nullptr, node->GetOwnedObjectA());
    }
    if (!VnMemoryManager::IsEngineHeapChosen()) {
        EXPECT_EQ(iFailures, 1);
    }
    node->SetOwnedObjectB(&b);
    node->SetFixupTable(3, 200);
    EXPECT_EQ(&a, node->GetOwnedObjectA());
    EXPECT_EQ(&b, node->GetOwnedObject());
    EXPECT_EQ(3u, node->GetFixupCount());
    EXPECT_EQ(200u, node->GetFixupOffset());
    EXPECT_EQ(nullptr, node->GetAttributeTracks());

    // Clearing asks for no memory.
    VnMemoryManager::FailRequestAfter(1);
    node->SetFixupTable(0, 0);
    node->SetAttributeTracks(nullptr);
    VnMemoryManager::FailRequestAfter(0);
    EXPECT_EQ(0u, node->GetFixupCount());
    EXPECT_EQ(&a, node->GetOwnedObjectA());
    EXPECT_EQ(&b, node->GetOwnedObject());

    node->Cleanup();
    EXPECT_EQ(1, a.m_iHandedBack);
    EXPECT_EQ(1, b.m_iHandedBack);
    EXPECT_EQ(nullptr, node->GetOwnedObjectA());
    EXPECT_EQ(nullptr, node->GetOwnedObject());
    // Set again after all were cleared.
    node->SetFixupTable(1, 8);
    EXPECT_EQ(1u, node->GetFixupCount());
    EXPECT_EQ(8u, node->GetFixupOffset());
}

// Names given while a scope is open lie one after another in shared blocks;
// a block goes with the last name in it, whatever order the nodes go in.
TEST_F(NodeModelTest, NamesGivenInAScopeShareBlocksAndLiveAsLongAsTheirNodes)
{
    EXPECT_EQ(nullptr, VnNameArena::Take(8)); // no scope open
    const std::string longName(300, 'L');     // past the shared length: a block of its own
    std::vector<VnTNodeRef<CountedNode>> nodes;
    {
        VnNameArena::Scope scope;
        {
            VnNameArena::Scope inner; // nested: the outer scope goes on with the same block
        }
        for (int i = 0; i < 3000; ++i) {
            nodes.emplace_back(new CountedNode());
            nodes.back()->SetName(("  Folder_" + std::to_string(i)).c_str());
        }
        nodes.emplace_back(new CountedNode());
        nodes.back()->SetName(longName.c_str());
        nodes.emplace_back(new CountedNode());
        nodes.back()->AssignNameText("Assigned");
    }
    const auto Block = [](const char* pc) { return reinterpret_cast<uintptr_t>(pc) / VnNameArena::BLOCK_SIZE; };
    // "Folder_0" is 8 characters: with its terminator and the byte before the next name, 10 on.
    EXPECT_EQ(nodes[0]->GetName() + 10, nodes[1]->GetName());
    EXPECT_EQ(Block(nodes[0]->GetName()), Block(nodes[1]->GetName()));
    // 3,000 names of 10 to 13 bytes (with the byte before each) fill more than two 16 KB blocks.
    EXPECT_NE(Block(nodes[0]->GetName()), Block(nodes[2999]->GetName()));
    EXPECT_STREQ(longName.c_str(), nodes[3000]->GetName());
    EXPECT_STREQ("Assigned", nodes[3001]->GetName());
    EXPECT_EQ(nodes[2999]->GetName() + 13, nodes[3001]->GetName()); // "Folder_2999", its end and the next byte before

    // Renamed outside the scope: the old name's room goes back, the new name is a block of its own.
    nodes[1]->SetName("Renamed");
    EXPECT_STREQ("Renamed", nodes[1]->GetName());
    // Even nodes go first, then the rest: every remaining name reads whole
    // (the sanitizer build also checks that no block goes early or stays).
    for (size_t i = 0; i < nodes.size(); i += 2) nodes[i] = nullptr;
    FlushAll();
    for (size_t i = 3; i < 3000; i += 2) ASSERT_EQ("Folder_" + std::to_string(i), nodes[i]->GetName()) << i;
    EXPECT_STREQ("Assigned", nodes[3001]->GetName());
    nodes.clear();
    FlushAll();
}
