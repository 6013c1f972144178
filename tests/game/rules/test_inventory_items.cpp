// What an actor carries: four slots filled from the act's catalogue (IDs matched exactly), closed up when an item
// goes, and the saved ring element read back, an oversized one refused.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "TolvarTool/Siff/TolvarHash.h"
#include "core/object/VnAttribute.h"
#include "core/xml/VnXmlDocument.h"
#include "game/rules/VnAdventureGameManager.h"
#include "game/rules/VnAdventureGame_InventoryItems.h"
#include "game/rules/VnAdventureGame_InventoryManager.h"
#include "tests/support/engine/VnTestCatalogue.h"

namespace
{
class InventoryItems : public ::testing::Test
{
protected:
    // Items "A" to "E", "key" and "Key" (two items: IDs match exactly).
    void SetUp() override
    {
        ASSERT_TRUE(m_manager.LoadCatalogueFrom(
            VnTestParseXml(VnTestCatalogueText({"A", "B", "C", "D", "E", "key", "Key"}))->GetRoot()));
    }
    std::string Ids() const
    {
        std::string s;
        for (int i = 0; i < VnAdventureGame_InventoryItems::SLOT_COUNT; ++i)
            s += m_items.GetSlot(i).m_uiUsed ? m_items.GetSlot(i).m_id.GetCStr() : "-";
        return s;
    }
    VnAdventureGameManager m_game;
    VnAdventureGame_InventoryManager m_manager;
    VnAdventureGame_InventoryItems m_items;
};
} // namespace

TEST_F(InventoryItems, ItemsFillFourSlotsCompactInOrderAndMatchExactly)
{
    EXPECT_FALSE(m_items.HasItems());
    EXPECT_EQ(m_items.Add("unknown"), 0);
    EXPECT_FALSE(m_items.HasItems()); // an item the act's catalogue lacks is not carried
    EXPECT_EQ(m_items.Add("A"), 1);
    EXPECT_TRUE(m_items.HasItems());
    EXPECT_EQ(m_items.Add("A"), 1); // twice: two slots
    EXPECT_EQ(m_items.Add("unknown"), 0);
    EXPECT_EQ(m_items.Add("key"), 1);
    EXPECT_EQ(m_items.Add("C"), 1);
    EXPECT_EQ(Ids(), "AAkeyC");
    EXPECT_EQ(m_items.Add("D"), 0); // a fifth changes nothing
    EXPECT_EQ(Ids(), "AAkeyC");
    EXPECT_EQ(m_items.GetSlot(2).m_uiTitle, TolvarHash("key_T"));
    EXPECT_EQ(m_items.GetSlot(2).m_uiImage, TolvarHash("key_I"));
    EXPECT_EQ(m_items.Find("Key"), -1);
    EXPECT_EQ(m_items.Find("key"), 2);
    // Removing slot 1 of a full ring: 0, 2, 3 move to 0, 1, 2 and slot 3 is free.
    m_items.Remove(1);
    EXPECT_EQ(Ids(), "AkeyC-");
    m_items.Remove(0);
    EXPECT_EQ(Ids(), "keyC--");
    EXPECT_EQ(m_items.Add("Key"), 1);
    EXPECT_EQ(Ids(), "keyCKey-");
    // The last item taken away is found no more, though nothing moved into its slot; an empty slot is no item.
    m_items.Remove(2);
    EXPECT_EQ(Ids(), "keyC--");
    EXPECT_EQ(m_items.Find("Key"), -1);
    EXPECT_EQ(m_items.Find(""), -1);
}

// Only a used slot can be chosen; the item in use is the one chosen, by its exact id, until the ring is cleared.
TEST_F(InventoryItems, OnlyACarriedItemIsChosenAndAClearedRingUsesNothing)
{
    VnAdventureGame_InventoryItems& items = m_items;
    EXPECT_FALSE(items.IsUsing("")); // nothing chosen yet: not even the empty id
    ASSERT_EQ(items.Add("A"), 1);
    ASSERT_EQ(items.Add("B"), 1);
    for (int iSlot : {-1, 2, 3, 4}) EXPECT_FALSE(items.Choose(iSlot)) << iSlot;
    EXPECT_FALSE(items.IsUsing("A"));
    EXPECT_TRUE(items.Choose(1));
    EXPECT_TRUE(items.IsUsing("B"));
    // A slot outside the ring takes nothing away, the item chosen included.
    for (int iSlot : {-1, 4}) {
        items.Remove(iSlot);
        EXPECT_EQ(Ids(), "AB--") << iSlot;
        EXPECT_EQ(items.GetChosen().m_uiUsed, 1u) << iSlot;
        EXPECT_TRUE(items.IsUsing("B")) << iSlot;
    }
    EXPECT_FALSE(items.IsUsing("A"));
    EXPECT_FALSE(items.IsUsing("b"));
    EXPECT_FALSE(items.IsUsing(nullptr));
    items.Clear();
    EXPECT_FALSE(items.IsUsing("B"));
    EXPECT_FALSE(items.HasItems());
}

TEST_F(InventoryItems, CatalogueOfAnotherKindIsRefusedAndLeavesNothingToAdd)
{
    EXPECT_FALSE(m_manager.LoadCatalogueFrom(
        VnTestParseXml(VnTestCatalogueText({"A", "B", "C", "D", "E", "key", "Key"}, "Collectables"))->GetRoot()));
    EXPECT_TRUE(m_manager.GetCatalogue().empty());
    EXPECT_EQ(m_items.Add("A"), 0);
    EXPECT_EQ(Ids(), "----");
}

TEST_F(InventoryItems, SavedItemsComeBackAndAnOversizedElementChangesNothing)
{
    for (const char* pcId : {"A", "B", "C", "D"}) ASSERT_EQ(m_items.Add(pcId), 1);
    VnXmlDocument saved;
    VnAttribute* pInventory = saved.GetRoot().AddElement("Inventory");
    pInventory->AddElement("ActorName")->SetValueText("Orlen");
    m_items.Save(*pInventory);
    ASSERT_EQ(pInventory->GetChildCount(), 5u);
    EXPECT_STREQ(pInventory->GetChild(4)->GetName().GetCStr(), "InventoryItem");
    // Only the slots in use are written: a ring of two items gives two elements after the name.
    VnAdventureGame_InventoryItems two;
    ASSERT_EQ(two.Add("A"), 1);
    ASSERT_EQ(two.Add("B"), 1);
    VnAttribute* pTwo = saved.GetRoot().AddElement("Inventory");
    pTwo->AddElement("ActorName")->SetValueText("Orlen");
    two.Save(*pTwo);
    ASSERT_EQ(pTwo->GetChildCount(), 3u);
    EXPECT_STREQ(pTwo->GetChild(1)->FindChild("ItemTxt")->GetValueText().GetCStr(), "A");
    EXPECT_STREQ(pTwo->GetChild(2)->FindChild("ItemTxt")->GetValueText().GetCStr(), "B");

    VnAdventureGame_InventoryItems restored;
    ASSERT_EQ(restored.Add("E"), 1);
    EXPECT_TRUE(restored.Load(*pInventory)); // five children: the name and four items, the most it takes
    for (int i = 0; i < 4; ++i) EXPECT_STREQ(restored.GetSlot(i).m_id.GetCStr(), m_items.GetSlot(i).m_id.GetCStr());

    // An item without its text ends the reading: the item before it is carried, the one after it is not.
    std::unique_ptr<VnXmlDocument> damaged =
        VnTestParseXml("<Inventory><ActorName>Orlen</ActorName><InventoryItem><ItemTxt>B</ItemTxt></InventoryItem>"
                       "<InventoryItem><Other>C</Other></InventoryItem><InventoryItem><ItemTxt>D</ItemTxt>"
                       "</InventoryItem></Inventory>");
    VnAdventureGame_InventoryItems partial;
    EXPECT_TRUE(partial.Load(damaged->GetRoot()));
    EXPECT_STREQ(partial.GetSlot(0).m_id.GetCStr(), "B");
    EXPECT_EQ(partial.GetSlot(1).m_uiUsed, 0u);

    // Six children (a fifth item): ignored, the ring keeps what it holds.
    pInventory->AddElement("InventoryItem")->AddElement("ItemTxt")->SetValueText("E");
    VnAdventureGame_InventoryItems kept;
    ASSERT_EQ(kept.Add("E"), 1);
    EXPECT_FALSE(kept.Load(*pInventory));
    EXPECT_STREQ(kept.GetSlot(0).m_id.GetCStr(), "E");
    EXPECT_EQ(kept.GetSlot(1).m_uiUsed, 0u);
    // An element without children (not even the name) is refused the same way.
    EXPECT_FALSE(kept.Load(*saved.GetRoot().AddElement("Inventory")));
    EXPECT_STREQ(kept.GetSlot(0).m_id.GetCStr(), "E");
}
