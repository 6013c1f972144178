// The managers' name index: names folded as the finds compare them, slots
// that collide and wrap around the table's end, removals in any order, the
// table's growth at three quarters full, and a manager list whose naming or
// filing runs out of memory left as it was.
#include <gtest/gtest.h>

#include <map>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "core/memory/VnMemoryManager.h"
#include "core/object/VnNameIndex.h"
#include "tests/core/object/test_node_fixture.h"

using namespace vntest;

namespace
{
// Unlinked nodes named "N0", "N1", ... (the index reads names from its nodes).
std::vector<VnTNodeRef<TestDef>> Named(int iCount)
{
    std::vector<VnTNodeRef<TestDef>> nodes;
    for (int i = 0; i < iCount; ++i) {
        nodes.emplace_back(new TestDef());
        nodes.back()->SetName(("N" + std::to_string(i)).c_str());
    }
    return nodes;
}
} // namespace

TEST(NameIndexTest, NamesAreFoldedAsTheFindsCompareThem)
{
    struct Case
    {
        const char* pcA;
        const char* pcB;
        bool bSame;
    };
    const Case aCases[] = {
        {"Door", "dOOR", true}, {nullptr, "NoName", true}, {nullptr, "noname", true}, {"Door", "Doors", false},
        {"", nullptr, false},   {"Door1", "Door2", false}, {"\xC4x", "\xE4x", false}, // bytes past ASCII are not folded
        {"a_b", "A_B", true},
    };
    for (const Case& c : aCases) {
        EXPECT_EQ(VnNameIndex::SameName(c.pcA, c.pcB), c.bSame) << (c.pcA ? c.pcA : "(null)") << " " << c.pcB;
        if (c.bSame) {
            EXPECT_EQ(VnNameIndex::Hash(c.pcA), VnNameIndex::Hash(c.pcB)) << c.pcB;
        }
    }
    EXPECT_NE(VnNameIndex::Hash("Door1"), VnNameIndex::Hash("Door2"));
}

TEST(NameIndexTest, TheTableGrowsPastThreeQuartersFull)
{
    VnNameIndex index;
    EXPECT_EQ(index.GetCapacity(), 0u);
    index.Reserve(12); // 12 of 16 is three quarters
    EXPECT_EQ(index.GetCapacity(), 16u);
    index.Reserve(13);
    EXPECT_EQ(index.GetCapacity(), 32u);
    VnNameIndex other;
    other.Reserve(25); // 24 of 32 fit, 25 need 64
    EXPECT_EQ(other.GetCapacity(), 64u);

    // Growing keeps every name where a find reaches it.
    auto nodes = Named(100);
    for (int i = 0; i < 100; ++i) {
        index.Reserve(1);
        index.Insert(VnNameIndex::Hash(nodes[i]->GetName()), nodes[i].Get());
    }
    EXPECT_EQ(index.GetCount(), 100u);
    EXPECT_EQ(index.GetCapacity(), 256u); // 100 > 96 (three quarters of 128)
    for (int i = 0; i < 100; ++i) {
        VnNodeBase** pp = index.Find(nodes[i]->GetName(), VnNameIndex::Hash(nodes[i]->GetName()));
        ASSERT_NE(pp, nullptr) << i;
        EXPECT_EQ(*pp, nodes[i].Get());
    }
    EXPECT_EQ(index.Find("N100", VnNameIndex::Hash("N100")), nullptr);
    index.Clear();
    EXPECT_EQ(index.GetCount(), 0u);
    EXPECT_EQ(index.Find("N1", VnNameIndex::Hash("N1")), nullptr);
}

// Hashes given by hand put names on chosen home slots of a 16-slot table, so
// that probe runs collide and wrap past the last slot; each removal order
// leaves every other name found and the removed one not.
TEST(NameIndexTest, RemovalsCloseCollidingRunsThatWrapAround)
{
    const uint64_t auiHomes[] = {14, 14, 15, 15, 0, 14, 1, 0};
    const std::vector<std::vector<int>> orders = {
        {0, 1, 2, 3, 4, 5, 6, 7}, {7, 6, 5, 4, 3, 2, 1, 0}, {2, 5, 0, 7, 4, 1, 6, 3}, {4, 0, 6, 2, 1, 7, 3, 5}};
    for (const std::vector<int>& order : orders) {
        auto nodes = Named(8);
        VnNameIndex index;
        index.Reserve(8);
        ASSERT_EQ(index.GetCapacity(), 16u);
        for (int i = 0; i < 8; ++i) index.Insert(auiHomes[i], nodes[i].Get());
        std::vector<bool> present(8, true);
        for (int iGone : order) {
            VnNodeBase** pp = index.Find(nodes[iGone]->GetName(), auiHomes[iGone]);
            ASSERT_NE(pp, nullptr) << iGone;
            index.Erase(pp);
            present[iGone] = false;
            for (int i = 0; i < 8; ++i) {
                VnNodeBase** ppFound = index.Find(nodes[i]->GetName(), auiHomes[i]);
                if (present[i]) {
                    ASSERT_NE(ppFound, nullptr) << "after " << iGone << ", " << i;
                    EXPECT_EQ(*ppFound, nodes[i].Get());
                } else {
                    EXPECT_EQ(ppFound, nullptr) << "after " << iGone << ", " << i;
                }
            }
        }
        EXPECT_EQ(index.GetCount(), 0u);
    }
}

// Many names on few home slots, added and removed at random, against a map.
TEST(NameIndexTest, RandomAddsAndRemovalsMatchAMap)
{
    auto nodes = Named(400);
    VnNameIndex index;
    std::map<int, bool> in;
    std::mt19937 random(39);
    for (int step = 0; step < 20000; ++step) {
        const int i = static_cast<int>(random() % 400);
        const uint64_t uiHash = uint64_t(i % 7) * 0x9E37u; // seven hashes: long runs
        VnNodeBase** pp = index.Find(nodes[i]->GetName(), uiHash);
        ASSERT_EQ(pp != nullptr, in[i]) << step;
        if (pp) {
            index.Erase(pp);
            in[i] = false;
        } else {
            index.Reserve(1);
            index.Insert(uiHash, nodes[i].Get());
            in[i] = true;
        }
    }
    uint32_t uiIn = 0;
    for (const auto& [i, bIn] : in) {
        uiIn += bIn ? 1 : 0;
        VnNodeBase** pp = index.Find(nodes[i]->GetName(), uint64_t(i % 7) * 0x9E37u);
        ASSERT_EQ(pp != nullptr, bIn) << i;
        if (pp) {
            EXPECT_EQ(*pp, nodes[i].Get());
        }
    }
    EXPECT_EQ(index.GetCount(), uiIn);
}

// Naming a listed node and filing nodes into the list, with memory failing at
// each request in turn: a failed rename keeps the old name, found by it; a
// failed filing leaves the node out of the list and the index; the others stay.
TEST_F(NodeModelTest, NamingOrFilingThatRunsOutOfMemoryLeavesTheListAsItWas)
{
    auto door = MakeDef("Door");
    const std::string longName(200, 'w'); // a block of its own on any heap
    int iFailures = 0;
    for (uint32_t n = 1;; ++n) {
        ASSERT_LT(n, 1000u);
        VnMemoryManager::FailRequestAfter(n);
        bool bThrown = false;
        try {
            door->SetName(longName.c_str());
        } catch (const std::bad_alloc&) {
            bThrown = true;
        }
        VnMemoryManager::FailRequestAfter(0);
        VnNodeRef found;
        if (!bThrown) {
            ASSERT_EQ(1, m_pManager->FindDefNodeByName(found, longName.c_str()));
            EXPECT_EQ(door.Get(), found.Get());
            EXPECT_EQ(0, m_pManager->FindDefNodeByName(found, "door"));
            break;
        }
        ++iFailures;
        EXPECT_STREQ(door->GetName(), "Door");
        ASSERT_EQ(1, m_pManager->FindDefNodeByName(found, "door")) << n;
        EXPECT_EQ(door.Get(), found.Get());
        EXPECT_EQ(0, m_pManager->FindDefNodeByName(found, longName.c_str()));
    }
    if (!VnMemoryManager::IsEngineHeapChosen()) {
        EXPECT_GE(iFailures, 1);
    }

    // Enough filings to make the index grow more than once; each is tried with
    // memory failing at each request in turn until it goes in.
    std::vector<VnTNodeRef<TestDef>> added;
    iFailures = 0;
    for (int i = 0; i < 80; ++i) {
        VnTNodeRef<TestDef> node = MakeDef(("Filed" + std::to_string(i)).c_str(), false);
        for (uint32_t n = 1;; ++n) {
            ASSERT_LT(n, 1000u);
            VnMemoryManager::FailRequestAfter(n);
            bool bThrown = false;
            try {
                m_pManager->AddDefNodeLast(node);
            } catch (const std::bad_alloc&) {
                bThrown = true;
            }
            VnMemoryManager::FailRequestAfter(0);
            if (!bThrown) break;
            ++iFailures;
            EXPECT_FALSE(node->HasExtFlags(VN_EF_IN_MANAGER_LIST)) << i;
            EXPECT_EQ(node->GetListOwner(), nullptr) << i;
            VnNodeRef found;
            EXPECT_EQ(0, m_pManager->FindDefNodeByName(found, node->GetName())) << i;
        }
        added.push_back(node);
    }
    if (!VnMemoryManager::IsEngineHeapChosen()) {
        EXPECT_GE(iFailures, 3); // 16 -> 32 -> 64 -> 128 slots
    }
    // Every node is listed once, in order, and found by its name.
    uint32_t uiListed = 0;
    for (VnNodeBase* p = m_pManager->GetFirstDefNode(); p; p = VnManagerBase::NextDef(p)) ++uiListed;
    EXPECT_EQ(uiListed, 81u);
    for (const auto& node : added) {
        VnNodeRef found;
        ASSERT_EQ(1, m_pManager->FindDefNodeByName(found, node->GetName()));
        EXPECT_EQ(node.Get(), found.Get());
    }
}
