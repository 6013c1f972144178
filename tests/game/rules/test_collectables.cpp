#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "TolvarTool/Siff/TolvarHash.h"
#include "core/object/VnAttribute.h"
#include "core/scene/VnSgTransformNode.h"
#include "core/xml/VnStream.h"
#include "core/xml/VnXmlDocument.h"
#include "game/rules/PlayerProfile.h"
#include "game/rules/VnAdventureGameManager.h"
#include "game/rules/VnAdventureGame_CollectablesManager.h"
#include "game/rules/VnAdventureGame_InventoryManager.h"
#include "game/rules/VnCatalogue.h"
#include "game/rules/VnGameRulesTypes.h"
#include "game/rules/VnGameScreenServices.h"
#include "platform/application/VnApplication.h"
#include "render/scene/entities/VnSgEntityNode.h"
#include "tests/support/engine/VnTestCatalogue.h"
#include "tests/support/engine/VnTestInstalled.h"
#include "tests/support/engine/VnTestInstalledScreens.h"
#include "tests/support/engine/VnTestRegistry.h"
#include "tests/support/engine/VnTestSceneTypes.h"
#include "tests/support/engine/VnTestUserHome.h"
#include "tests/support/host/VnTestLogCapture.h"

namespace
{
// A catalogue of n cards "C0".."C(n-1)", each with its three texts.
std::string CatalogueOf(int n, const char* pcKind = "Collectables")
{
    std::vector<std::string> ids;
    for (int i = 0; i < n; ++i) ids.push_back("C" + std::to_string(i));
    return VnTestCatalogueText(ids, pcKind);
}

class CardRecorder : public VnGameScreenStandIns
{
public:
    void ShowCollectedCard(uint32_t uiTitle, uint32_t, uint32_t) override { cards.push_back(uiTitle); }
    void BeginSaveIndicator() override { ++saves; }
    int OpenCollections(int, int iOpen) override
    {
        opens.push_back(iOpen);
        return 1;
    }
    bool IsPausingPopupOpen() override { return bPausingPopup; }
    std::vector<uint32_t> cards;
    std::vector<int> opens; // what the cards screen was asked, in order
    bool bPausingPopup = false;
    int saves = 0;
    const VnTestInstalledScreens<CardRecorder> installed{*this};
};
} // namespace

TEST(Catalogues, EntriesFillTheSetsInOrderAndBadOnesAreRefused)
{
    VnAdventureGame_CollectablesManager manager;
    // 23 cards: two full sets and three of the third.
    ASSERT_EQ(manager.LoadCatalogueFrom(VnTestParseXml(CatalogueOf(23))->GetRoot()), 1);
    EXPECT_STREQ(manager.GetCard(1, 9).m_id.GetCStr(), "C19");
    EXPECT_STREQ(manager.GetCard(2, 2).m_id.GetCStr(), "C22");
    EXPECT_EQ(manager.GetCard(2, 2).m_uiTitle, TolvarHash("C22_T"));
    EXPECT_STREQ(manager.GetCard(2, 3).m_id.GetCStr(), "");
    EXPECT_STREQ(manager.GetCard(4, 9).m_id.GetCStr(), "");

    // 53 cards: the fifty the sets hold, the rest refused; the last set full.
    ASSERT_EQ(manager.LoadCatalogueFrom(VnTestParseXml(CatalogueOf(53))->GetRoot()), 1);
    EXPECT_EQ(manager.GetRawCatalogue().size(), 50u);
    EXPECT_STREQ(manager.GetCard(4, 9).m_id.GetCStr(), "C49");
    // Each card is found by its id at its set and place, the first and the last of a set alike.
    const std::tuple<const char*, int, int> places[] = {{"C0", 0, 0}, {"C9", 0, 9}, {"C10", 1, 0}, {"C49", 4, 9}};
    for (const auto& [pcId, iSet, iPlace] : places) {
        int iCategory = -1, iIndex = -1;
        EXPECT_EQ(manager.FindEntry(pcId, iCategory, iIndex), &manager.GetCard(iSet, iPlace)) << pcId;
        EXPECT_EQ(iCategory, iSet) << pcId;
        EXPECT_EQ(iIndex, iPlace) << pcId;
    }
    int iCategory = -1, iIndex = -1;
    EXPECT_EQ(manager.FindEntry("C50", iCategory, iIndex), nullptr);

    // An inventory catalogue, or no catalogue at all, leaves the sets as they were.
    EXPECT_EQ(manager.LoadCatalogueFrom(VnTestParseXml(CatalogueOf(3, "Inventory"))->GetRoot()), 0);
    EXPECT_EQ(manager.LoadCatalogueFrom(VnTestParseXml("<Other><Type>Collectables</Type></Other>")->GetRoot()), 0);
    // A whole catalogue under a root of another name is none either.
    std::string renamed = CatalogueOf(3);
    for (size_t at = renamed.find("CollectablesEditor"); at != std::string::npos;
         at = renamed.find("CollectablesEditor"))
        renamed.replace(at, std::strlen("CollectablesEditor"), "Catalogue");
    EXPECT_EQ(manager.LoadCatalogueFrom(VnTestParseXml(renamed)->GetRoot()), 0);
    // So is one of the right kind with no list of entries.
    EXPECT_EQ(manager.LoadCatalogueFrom(
                  VnTestParseXml("<CollectablesEditor><Type>Collectables</Type></CollectablesEditor>")->GetRoot()),
              0);
    EXPECT_STREQ(manager.GetCard(4, 9).m_id.GetCStr(), "C49");

    // An entry without an ID is skipped, and counted in the log; missing texts hash as 0.
    std::vector<VnCatalogueEntry> entries;
    VnTestLogCapture log;
    ASSERT_TRUE(VnReadCatalogue(VnTestParseXml("<CollectablesEditor><Type>Inventory</Type><Collectables>"
                                               "<Collectable><TitleHash>X</TitleHash></Collectable>"
                                               "<Collectable><ID>KEY</ID></Collectable></Collectables>"
                                               "</CollectablesEditor>")
                                    ->GetRoot(),
                                "Inventory", 10, entries));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_STREQ(entries[0].m_id.GetCStr(), "KEY");
    EXPECT_EQ(entries[0].m_uiTitle, 0u);
    EXPECT_TRUE(log.Contains("The Inventory catalogue has 1 entries without an \"ID\"; they are skipped"))
        << log.GetText();
}

// Only "Collectable" elements of the list are entries: another element with an ID of its own is passed over, and the
// entries after it keep their places.
TEST(Catalogues, OnlyCollectableElementsAreEntries)
{
    std::unique_ptr<VnXmlDocument> document =
        VnTestParseXml("<CollectablesEditor><Type>Collectables</Type><Collectables><Note><ID>N</ID></Note>"
                       "<Collectable><ID>A</ID></Collectable><Item><ID>I</ID></Item><Collectable><ID>B</ID>"
                       "</Collectable></Collectables></CollectablesEditor>");
    std::vector<VnCatalogueEntry> entries;
    ASSERT_TRUE(VnReadCatalogue(document->GetRoot(), "Collectables", 50, entries));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_STREQ(entries[0].m_id.GetCStr(), "A");
    EXPECT_STREQ(entries[1].m_id.GetCStr(), "B");
}

TEST(Catalogues, PickingUpRecordsTheCardOnceShowsItAndHidesTheModel)
{
    VnTestUserHome home;
    std::unique_ptr<VnApplication> app;
    ASSERT_GT(VnTestStartSceneTypes(app, {VnRegisterGameRulesTypes}), 0);
    {
        CardRecorder screens;
        VnAdventureGame_CollectablesManager* pManager = VnAdventureGame_CollectablesManager::GetInstance();
        ASSERT_NE(pManager, nullptr);
        ASSERT_EQ(pManager->LoadCatalogueFrom(VnTestParseXml(CatalogueOf(12))->GetRoot()), 1);
        VnTNodeRef<VnSgEntityNode> model(new VnSgEntityNode());
        model->SetName("Card11Model");
        model->SetBaseFlagBits(VN_BF_ENABLED);
        VnTNodeRef<VnSgCollectableItemNode> item(new VnSgCollectableItemNode());
        item->m_name = "C11";
        model->AddChild(item.Get());
        model->GetLocalMatrixForEdit()->vTran = VnVector4(3.0f, 0.5f, -2.0f, 1.0f);
        // The level's pick-up effect, at the world's origin until an item is taken.
        VnTNodeRef<VnSgTransformNode> effect(new VnSgTransformNode());
        effect->SetName("COLLECT_EFFECT");
        VnManagerBase* pHolder = app->GetFirstManager(); // any manager's list: the effect is found by its name
        ASSERT_NE(pHolder, nullptr);
        ASSERT_EQ(pHolder->AddSgNode(effect.Get()), 1);
        // Waiting in the level: switched off, neither drawn nor updated, paused.
        effect->ClearBaseFlagBits(VN_BF_ENABLED | VN_BF_ACTIVE_RENDER | VN_BF_ACTIVE_UPDATE);
        effect->SetBaseFlagBits(VN_BF_PAUSED);

        pManager->Add(item.Get());
        // The effect plays where the model stood: switched on, drawn, updated and no longer paused.
        const VnVector4 place = effect->GetLocalMatrix()->vTran;
        EXPECT_EQ(place.x, 3.0f);
        EXPECT_EQ(place.y, 0.5f);
        EXPECT_EQ(place.z, -2.0f);
        EXPECT_TRUE(effect->HasBaseFlags(VN_BF_ENABLED | VN_BF_ACTIVE_RENDER | VN_BF_ACTIVE_UPDATE));
        EXPECT_FALSE(effect->HasBaseFlags(VN_BF_PAUSED));
        pHolder->RemoveSgNode(effect.Get());
        EXPECT_EQ(screens.cards, std::vector<uint32_t>{TolvarHash("C11_T")});
        EXPECT_EQ(screens.saves, 1);
        EXPECT_FALSE(model->HasBaseFlags(VN_BF_ENABLED));
        EXPECT_EQ(pManager->GetCurrentCategory(), 1);
        EXPECT_EQ(pManager->GetCurrentCard(), 1);
        EXPECT_EQ(pManager->GetCard(1, 1).m_uiCollected, 1u);
        EXPECT_EQ(pManager->GetCard(1, 1).m_uiViewed, 0u);
        // The pick-up is written to the profile's file at once.
        int iFilesWithIt = 0;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(home.Path()))
            if (entry.is_regular_file() && VnTestReadWholeFile(entry.path().string()).find("C11") != std::string::npos)
                ++iFilesWithIt;
        EXPECT_EQ(iFilesWithIt, 1);

        // The second time nothing happens: no save, no card, the model stays as it is.
        model->SetBaseFlagBits(VN_BF_ENABLED);
        pManager->Add(item.Get());
        EXPECT_EQ(screens.saves, 1);
        EXPECT_EQ(screens.cards.size(), 1u);
        EXPECT_TRUE(model->HasBaseFlags(VN_BF_ENABLED));

        // A reset forgets it until the profile restores it, seen this time.
        pManager->LoadCatalogueFrom(VnTestParseXml(CatalogueOf(12))->GetRoot());
        EXPECT_EQ(pManager->GetCard(1, 1).m_uiCollected, 0u);
        VnAdventureGameManager::GetInstance()->RestoreCollectables();
        EXPECT_EQ(pManager->GetCard(1, 1).m_uiCollected, 1u);
        EXPECT_EQ(pManager->GetCard(1, 1).m_uiViewed, 0u); // "Viewed" is still "False" in the profile
        item->Unlink(1, 1);
    }
    VnTestRegistryEnd(app.get());
}

// The cards screen is not opened or closed while the player dies, once the act's end is asked for, or under a
// pausing pop-up.
TEST(Catalogues, TheCardsScreenIsLeftAloneWhileThePlayerDiesOrTheActEnds)
{
    struct Case
    {
        const char* pcName;
        int iState; // 0 playing, 1 dying, 2 the act ending, 3 a pausing pop-up up
        bool bAsked;
    };
    for (const Case& c : {Case{"playing", 0, true}, Case{"dying", 1, false}, Case{"act ending", 2, false},
                          Case{"pausing pop-up", 3, false}}) {
        VnAdventureGameManager game;
        VnAdventureGame_CollectablesManager cards;
        CardRecorder screens;
        screens.bPausingPopup = c.iState == 3;
        if (c.iState == 1) game.GetActLife().Die();
        if (c.iState == 2) game.GetActLife().RequestEnd();
        cards.OpenCollections(0, 1);
        cards.OpenCollections(0, 0);
        EXPECT_EQ((c.bAsked ? std::vector<int>{1, 0} : std::vector<int>{}), screens.opens) << c.pcName;
        EXPECT_EQ(c.bAsked ? 1 : 0, cards.GetOpenResult()) << c.pcName;
    }
}

// The options a profile carries reach the screens: the tutorials' switch as it is set, 0 or 1.
TEST(Catalogues, ApplyingTheOptionsSwitchesTheTutorialsAsTheProfileSays)
{
    class TutorialRecorder : public VnGameOverlayScreenStandIn
    {
    public:
        void ApplyTutorials(int iOn) override { applied.push_back(iOn); }
        std::vector<int> applied;
        const VnTestInstalled<VnGameOverlayScreen> installed{*this};
    };
    VnAdventureGameManager game;
    TutorialRecorder screens;
    for (int iOn : {0, 1}) {
        game.GetOptions().SetTutorialsOn(iOn);
        game.ApplyOptions();
    }
    EXPECT_EQ((std::vector<int>{0, 1}), screens.applied);
}

TEST(Catalogues, TheChosenProfilesCardsAreMarkedCollectedAndThoseNotYetSeenStayNew)
{
    VnAdventureGameManager game;
    VnAdventureGame_CollectablesManager manager;
    ASSERT_EQ(manager.LoadCatalogueFrom(VnTestParseXml(CatalogueOf(12))->GetRoot()), 1);
    // The profile holds C3 (picked up, not yet looked at) and C11 (looked at).
    PlayerProfile& profile = game.GetProfiles().GetCurrent();
    ASSERT_EQ(profile.RecordCollectable("C3", "Model3", 10.0f, nullptr), 1);
    ASSERT_EQ(profile.RecordCollectable("C11", "Model11", 20.0f, nullptr), 1);
    ProfileEntry* pSeen = profile.FindEntry("Collectables", true)->m_subEntries[1]->FindSubEntry("Viewed", false);
    ASSERT_NE(pSeen, nullptr);
    pSeen->m_value = "True";
    // Another kind of entry under the list names no card, even when its value is a card's id.
    profile.FindEntry("Collectables", true)
        ->m_subEntries.push_back(std::make_unique<ProfileEntry>("Note", PROFILE_STRING, "C4"));
    // The screen's current card (set 0, card 7) is where the marking leaves it; C7 is not the profile's.
    ASSERT_EQ(manager.SetCollected("C7", false), 1);
    manager.Update();
    EXPECT_EQ(manager.GetCurrentCategory(), 0);
    EXPECT_EQ(manager.GetCurrentCard(), 7);
    EXPECT_EQ(manager.GetCard(0, 7).m_uiCollected, 0u);
    const struct
    {
        int iCategory, iCard;
        uint32_t uiCollected, uiViewed;
    } cards[] = {{0, 3, 1, 0}, {1, 1, 1, 1}, {0, 4, 0, 0}, {0, 0, 0, 0}};
    for (const auto& c : cards) {
        EXPECT_EQ(manager.GetCard(c.iCategory, c.iCard).m_uiCollected, c.uiCollected) << c.iCategory << "/" << c.iCard;
        EXPECT_EQ(manager.GetCard(c.iCategory, c.iCard).m_uiViewed, c.uiViewed) << c.iCategory << "/" << c.iCard;
    }
}

// A level's reset forgets the cards' marks and takes them again from the chosen profile at the next update.
TEST(Catalogues, AfterALevelResetTheProfilesCardsAreMarkedAgain)
{
    VnAdventureGameManager game;
    VnAdventureGame_CollectablesManager manager;
    ASSERT_EQ(manager.LoadCatalogueFrom(VnTestParseXml(CatalogueOf(12))->GetRoot()), 1);
    ASSERT_EQ(game.GetProfiles().GetCurrent().RecordCollectable("C3", "Model3", 10.0f, nullptr), 1);
    manager.Update();
    ASSERT_EQ(manager.GetCard(0, 3).m_uiCollected, 1u);
    manager.Reset(); // no application: the catalogue stays as it was read
    EXPECT_EQ(manager.GetCard(0, 3).m_uiCollected, 0u);
    manager.Update();
    EXPECT_EQ(manager.GetCard(0, 3).m_uiCollected, 1u);
    EXPECT_EQ(manager.GetCard(0, 3).m_uiViewed, 0u);
}

// Each catalogue entry keeps its three texts apart, the inventory's items as the cards: the title, the description
// and the image each by the hash of its own text.
TEST(Catalogues, EachEntryKeepsItsTitleDescriptionAndImageApart)
{
    VnAdventureGame_InventoryManager inventory;
    ASSERT_TRUE(inventory.LoadCatalogueFrom(VnTestParseXml(CatalogueOf(3, "Inventory"))->GetRoot()));
    const VnAdventureGame_InventorySlot* pItem = inventory.FindCatalogueEntry("C1");
    ASSERT_NE(pItem, nullptr);
    EXPECT_EQ(pItem->m_uiTitle, TolvarHash("C1_T"));
    EXPECT_EQ(pItem->m_uiDescription, TolvarHash("C1_D"));
    EXPECT_EQ(pItem->m_uiImage, TolvarHash("C1_I"));
    VnAdventureGame_CollectablesManager cards;
    ASSERT_EQ(cards.LoadCatalogueFrom(VnTestParseXml(CatalogueOf(3))->GetRoot()), 1);
    const VnAdventureGame_CollectableEntry& card = cards.GetCard(0, 2);
    EXPECT_EQ(card.m_uiTitle, TolvarHash("C2_T"));
    EXPECT_EQ(card.m_uiDescription, TolvarHash("C2_D"));
    EXPECT_EQ(card.m_uiImage, TolvarHash("C2_I"));
}
