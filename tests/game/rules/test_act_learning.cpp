/*
 * Drives a whole stage application through one simulated level load and checks what the next frame
 * leaves in its managers. Old state is planted first and asserted present, then the act is
 * cleared, the load is reported to the act's life, and a single frame is run before the checks.
 */
#include <gtest/gtest.h>

#include <memory>

#include "core/VnCoreTypes.h"
#include "core/object/VnManagerBase.h"
#include "game/rules/VnActLife.h"
#include "game/rules/VnAdventureGameManager.h"
#include "game/rules/VnAdventureGame_InventoryManager.h"
#include "game/rules/VnAdventureGame_NarrativeManager.h"
#include "game/rules/VnGameRulesTypes.h"
#include "platform/VnPlatformTypes.h"
#include "tests/support/engine/VnTestCatalogue.h"
#include "tests/support/engine/VnTestRegistry.h"
#include "tests/support/engine/VnTestUserHome.h"
#include "tests/support/engine/VnTestWindowStage.h"

// An act learnt from its level's load starts its managers afresh: the inventory's catalogue is this act's (none
// here, as the act has no catalogue file), not the one held before, and the narrative's lines and its say callback
// from before are dropped.
TEST(AdventureGameManagerWorkspace, AnActLearntFromItsLoadStartsItsInventoryAndNarrativeAfresh)
{
    // Declared before the application because locals are destroyed in reverse order, so the home
    // outlives it.
    VnTestUserHome home;
    std::unique_ptr<VnTestStageApplication> app;
    ASSERT_GT(VnTestStartTypes(app, {VnRegisterCoreTypes, VnRegisterPlatformTypes, VnRegisterGameRulesTypes}), 0);
    app->FillCached();
    VnManagerBase* pProjects = app->GetProjectManager();
    VnAdventureGameManager* pGame = VnAdventureGameManager::GetInstance();
    VnAdventureGame_InventoryManager* pInventory = VnAdventureGame_InventoryManager::GetInstance();
    VnAdventureGame_NarrativeManager* pNarrative = VnAdventureGame_NarrativeManager::GetInstance();
    ASSERT_TRUE(pProjects && pGame && pInventory && pNarrative);

    // The entry must be found here, or its absence after the frame would prove nothing.
    ASSERT_TRUE(pInventory->LoadCatalogueFrom(VnTestParseXml(VnTestCatalogueText({"KEY_OLD"}))->GetRoot()));
    ASSERT_NE(pInventory->FindCatalogueEntry("KEY_OLD"), nullptr);
    VnNodeRef speaker(new VnDefNode());
    ASSERT_GE(pNarrative->AddSubtitle("A line from before.", 0.0f, 30.0f, nullptr, 0), 0);
    pNarrative->SetSayCallback(speaker.Get(), "OnSaid");
    ASSERT_TRUE(pNarrative->HasSayCallback());

    // With episode and act both at -1, the 3 and 2 checked below can come only from the load.
    pGame->SetEpisodeAct(-1, -1);
    pGame->GetActLife().Reset();
    // Start, successful end, then one frame: the checks come after UpdateFrame, with episode 3 and
    // act 2 expected as given here.
    pGame->GetActLife().LevelLoadStarted(3, 2);
    pGame->GetActLife().LevelLoadEnded(true);
    pGame->UpdateFrame(1.0f / 60.0f, false);

    EXPECT_EQ(pGame->GetEpisode(), 3);
    EXPECT_EQ(pGame->GetAct(), 2);
    EXPECT_EQ(pInventory->FindCatalogueEntry("KEY_OLD"), nullptr);
    EXPECT_TRUE(pInventory->GetCatalogue().empty());
    EXPECT_FALSE(pNarrative->HasSayCallback());

    pGame->SetEpisodeAct(-1, -1);
    app->ForgetCached();
    VnTestRegistryEnd(app.get());
}
