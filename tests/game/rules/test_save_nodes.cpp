// Save nodes and saved music: the nodes marked for saving, their parents, children and siblings, the
// order of a checkpoint, when a saved game is applied, and the music queued from a save.
#include "tests/game/rules/saved_games_fixture.h"

// The saved music comes back through the audio's play queue, crossing over in half a second each way: a looped
// piece for ever (length -1), a piece played once for its own length; a save names it again.
TEST(SavedMusic, ALoopedPieceIsQueuedForEverAndAOneShotForItsOwnLength)
{
    std::unique_ptr<VnApplication> app;
    ASSERT_GT(VnTestStartTypes(
                  app, {VnRegisterCoreTypes, VnRegisterPlatformTypes, VnRegisterAudioTypes, VnRegisterGameRulesTypes}),
              0);
    auto* pAudio = VnNodeAs<VnAudioManager>(VnAudioManagerBase::GetInstance());
    VnAdventureGameManager* pGame = VnAdventureGameManager::GetInstance();
    ASSERT_TRUE(pAudio && pGame);
    struct Case
    {
        const char* pcName;
        uint32_t uiFlags;
        float fQueued;
    };
    const Case cases[] = {{"Theme", VN_ADF_PLAY_LOOPED, -1.0f}, {"Fanfare", 0u, 12.5f}};
    std::vector<VnTNodeRef<VnDefAudioNode>> pieces;
    for (const Case& c : cases) {
        pieces.emplace_back(new VnDefAudioNode());
        VnDefAudioNode& piece = *pieces.back();
        piece.SetName(c.pcName);
        piece.m_data.m_uiFlags = c.uiFlags;
        piece.m_data.m_fDuration = 12.5f;
        ASSERT_EQ(pGame->AddDefNode(&piece), 1);
        VnAttribute root;
        root.AddElement("AdventureGameManager")->AddElement("Music")->SetValueText(c.pcName);
        pGame->LoadState(&root);
        ASSERT_EQ(pGame->GetSavedGames().GetPendingMusic(), &piece) << c.pcName;
        pGame->OnPostLoad();
        EXPECT_EQ(pGame->GetSavedGames().GetPendingMusic(), nullptr) << c.pcName;
        VnPlayQueueEntry* pLast = nullptr;
        for (VnPlayQueueEntry* p = pAudio->GetPlayQueue().GetFirst(); p; p = p->m_pNext) pLast = p;
        ASSERT_NE(pLast, nullptr) << c.pcName;
        auto* pSound = VnNodeAs<VnSgAudioNode>(pLast->m_node.Get());
        ASSERT_NE(pSound, nullptr) << c.pcName;
        EXPECT_EQ(pSound->GetAudioDefinition(), &piece) << c.pcName;
        EXPECT_EQ(pLast->m_fDuration, c.fQueued) << c.pcName;
        EXPECT_EQ(pLast->m_uiBehaviour, static_cast<uint32_t>(CROSS)) << c.pcName;
        EXPECT_EQ(pLast->m_fFadeIn, 0.5f) << c.pcName;
        EXPECT_EQ(pLast->m_fFadeOut, 0.5f) << c.pcName;
        // The next save names the piece queued last.
        VnAttribute saved;
        pGame->SaveState(&saved);
        const VnAttribute* pState = saved.FindChild("AdventureGameManager");
        const VnAttribute* pMusic = pState ? pState->FindChild("Music") : nullptr;
        ASSERT_NE(pMusic, nullptr) << c.pcName;
        EXPECT_STREQ(pMusic->GetValueText().GetCStr(), c.pcName);
    }
    pAudio->GetPlayQueue().StopAll(0, 0.0f);
    pAudio->StopAllSounds();
    for (VnTNodeRef<VnDefAudioNode>& piece : pieces) pGame->RemoveDefNode(piece.Get());
    VnTestRegistryEnd(app.get());
}

TEST_F(SaveNodes, SaveNodesMarkTheirParentAndOnRequestItsChildrenAndTheirSiblingsEachOnce)
{
    SavedThing* pHall = Thing("Hall", nullptr);
    VnSgSaveNode* pSaveA = Save("SaveA", pHall, VnSgSaveNode::SAVE_SIBLINGS | VnSgSaveNode::SAVE_CHILDREN);
    Thing("Door", pHall);
    Thing("Lamp", pHall);
    Thing("Handle", pSaveA);
    Save("SaveB", pHall, 0);
    // Without the serialise flag a save node marks nothing.
    SavedThing* pCellar = Thing("Cellar", nullptr);
    Save("SaveOff", pCellar, VnSgSaveNode::SAVE_CHILDREN, false);

    std::vector<VnNodeRef> list;
    m_pGame->GetSavedGames().CollectSaveNodeTargets(list);
    std::vector<std::string> names = Names(list);
    std::sort(names.begin(), names.end());
    // The save nodes' siblings include SaveB, a save node too, but never the marking node itself.
    EXPECT_EQ(names, (std::vector<std::string>{"Door", "Hall", "Handle", "Lamp", "SaveB"}));
}

TEST_F(SaveNodes, ACheckpointSavesTheMarkedNodesAfterTheirAncestorsAndALoadGivesTheirStateBack)
{
    SavedThing* pHall = Thing("Hall", nullptr);
    SavedThing* pChest = Thing("Chest", pHall);
    SavedThing* pKey = Thing("Key", pChest);
    Save("SaveKey", pKey, 0);
    pKey->m_iOpened = 1;
    pChest->m_iOpened = 2;
    pKey->m_iColour = 5;

    VnXmlDocument document;
    m_pGame->GetSavedGames().BuildSaveData(document);
    EXPECT_EQ(std::string(document.GetRoot().GetName().GetCStr()), "VornicVistaProject");
    EXPECT_EQ(VnTestInstanceRecordNames(document, "I-VAGM-TSTS"), (std::vector<std::string>{"Hall", "Chest", "Key"}));
    ASSERT_NE(document.GetRoot().FindChild("AdventureGameManager"), nullptr);
    // The list the save was written from goes with the frame's deletions; the level's nodes stay in their places
    // under their names.
    m_app->GetDeleteQueue()->Flush(-1);
    EXPECT_EQ(pKey->GetParent(), static_cast<VnSgNode*>(pChest));
    EXPECT_EQ(pChest->GetParent(), static_cast<VnSgNode*>(pHall));
    EXPECT_STREQ(pKey->GetNameOrNoName(), "Key");
    EXPECT_STREQ(pHall->GetNameOrNoName(), "Hall");

    // The level goes on; the saved game then gives back what was saved, and
    // only the values kept in saved games.
    pKey->m_iOpened = 0;
    pChest->m_iOpened = 0;
    pKey->m_iColour = 9;
    auto copy = std::make_unique<VnXmlDocument>();
    VnStringStream text("save");
    ASSERT_EQ(document.Save(&text), 1);
    VnStringStream reading(text.GetText(), "save");
    ASSERT_EQ(copy->Load(&reading), 1);
    m_pGame->GetSavedGames().BeginApply(std::move(copy));
    EXPECT_EQ(pKey->m_iOpened, 1);
    EXPECT_EQ(pChest->m_iOpened, 2);
    EXPECT_EQ(pKey->m_iColour, 9);
    EXPECT_TRUE(m_pGame->IsLoading());
    EXPECT_TRUE(m_pGame->GetSavedGames().IsApplied());
    m_pGame->GetSavedGames().EndApply();
    EXPECT_FALSE(m_pGame->IsLoading());
    // No document: nothing is applied and nothing waits.
    m_pGame->GetSavedGames().BeginApply(nullptr);
    EXPECT_FALSE(m_pGame->IsLoading());
    EXPECT_TRUE(m_pGame->GetSavedGames().IsApplied());
    EXPECT_EQ(pKey->m_iOpened, 1);
}

// A save node's two switches, as the level editor shows and sets them, are the flags' own bits: "Children" is
// SAVE_CHILDREN, "Siblings" SAVE_SIBLINGS, each leaving the other as it is; a level file keeps the flags whole.
TEST_F(SaveNodes, TheChildrenAndSiblingsSwitchesAreTheFlagsOwnBits)
{
    EXPECT_EQ(VnTestOwnAttributeNames(VnSgSaveNode::ms_pTypeRecord),
              (std::vector<std::string>{"Children", "Siblings"}));
    const VnAttribute* pTable = VnSgSaveNode::ms_pTypeRecord->GetAttributes();
    ASSERT_NE(pTable, nullptr);
    const struct
    {
        const char* pcSwitch;
        uint32_t uiOwn, uiOther;
    } rows[] = {
        {"Children", 1u, 2u}, // SAVE_CHILDREN, SAVE_SIBLINGS
        {"Siblings", 2u, 1u},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.pcSwitch);
        const VnAttribute* pDeclared = pTable->FindChild(row.pcSwitch);
        ASSERT_NE(pDeclared, nullptr);
        VnSgSaveNode* pNode = Save("Switched", nullptr, 0);
        VnAttribute view;
        VnAttribute* pSwitch = view.AddChildBound(static_cast<VnObjectBase*>(pNode), *pDeclared);
        pSwitch->SetBitIndex(pDeclared->GetBitIndex()); // (a bound copy takes no bit of its own)
        pSwitch->SetBit(true);
        EXPECT_EQ(pNode->m_uiFlags, row.uiOwn);
        pNode->m_uiFlags = row.uiOther;
        EXPECT_FALSE(pSwitch->GetBit());
        pSwitch->SetBit(true);
        EXPECT_EQ(pNode->m_uiFlags, 3u);
        pSwitch->SetBit(false);
        EXPECT_EQ(pNode->m_uiFlags, row.uiOther);
    }
    for (const uint32_t uiFlags : {0u, 1u, 2u, 3u}) {
        VnSgSaveNode* pRead = Save("Read", nullptr, 0);
        pRead->ReadAttributes(&VnTestSavedAttributes(Save("Written", nullptr, uiFlags), "save node")->GetRoot());
        EXPECT_EQ(pRead->m_uiFlags, uiFlags);
    }
}

// A saved game counts as applied only once every other manager has finished loading its state; the game manager's
// own answer does not hold it.
TEST_F(SaveNodes, ASavedGameIsAppliedOnceEveryOtherManagerHasLoaded)
{
    struct Slow final : VnManagerBase
    {
        int iComplete = 0;
        int IsLoadComplete() override { return iComplete; }
    } slow;
    m_app->LinkManagerFront(&slow);
    auto document = std::make_unique<VnXmlDocument>();
    m_pGame->GetSavedGames().BuildSaveData(*document);
    m_pGame->GetSavedGames().BeginApply(std::move(document));
    EXPECT_FALSE(m_pGame->GetSavedGames().IsApplied());
    slow.iComplete = 1;
    EXPECT_TRUE(m_pGame->GetSavedGames().IsApplied());
    m_pGame->GetSavedGames().EndApply();
    m_app->SetFirstManager(slow.GetNextManager());
}

TEST_F(SaveNodes, ALevelWithNothingToSaveStillWritesTheManagersAndTheStage)
{
    m_pGame->SetEpisodeAct(1, 2);
    ASSERT_EQ(m_pGame->GetSavedGames().SaveCheckpoint(0), 1);
    const std::string text = VnTestReadWholeFile(m_pGame->GetSavedGames().GetPath(-1, 1));
    EXPECT_NE(text.find("<VornicVistaProject>"), std::string::npos) << text;
    EXPECT_EQ(text.find("<I-"), std::string::npos) << text;
    EXPECT_NE(text.find("<AdventureGameManager>"), std::string::npos) << text;
    EXPECT_NE(text.find("<act>2</act>"), std::string::npos) << text;
}

TEST_F(SaveNodes, ALevelResetDropsTheMusicASavedGameLeftPending)
{
    VnNodeRef theme(new VnDefAudioNode());
    theme->SetName("Theme");
    ASSERT_EQ(m_pGame->AddDefNode(theme.Get()), 1);
    VnAttribute root;
    root.AddElement("AdventureGameManager")->AddElement("Music")->SetValueText("Theme");
    m_pGame->LoadState(&root);
    EXPECT_EQ(m_pGame->GetSavedGames().GetPendingMusic(), theme.Get());
    m_pGame->Reset();
    EXPECT_EQ(m_pGame->GetSavedGames().GetPendingMusic(), nullptr);
    m_pGame->RemoveDefNode(theme.Get());
}

// A node saved under another saved node brings no ancestors of its own: the chest, saved itself, is written once as a
// saved node, and the hall above it once, first.
TEST_F(SaveNodes, ANodeSavedUnderASavedNodeBringsNoSecondCopyOfIt)
{
    SavedThing* pHall = Thing("Hall", nullptr);
    SavedThing* pChest = Thing("Chest", pHall);
    SavedThing* pKey = Thing("Key", pChest);
    Save("SaveKey", pKey, 0);
    Save("SaveChest", pChest, 0);
    VnXmlDocument document;
    m_pGame->GetSavedGames().BuildSaveData(document);
    std::vector<std::string> names = VnTestInstanceRecordNames(document, "I-VAGM-TSTS");
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[0], "Hall");
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Chest", "Hall", "Key"}));
}
