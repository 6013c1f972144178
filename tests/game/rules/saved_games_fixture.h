// What the saved games' tests share: a game manager with a profile folder, acts and checkpoints.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "anim/VnPlayQueue.h"
#include "audio/VnAudioManager.h"
#include "audio/VnAudioTypes.h"
#include "audio/VnDefAudioNode.h"
#include "audio/VnSgAudioNode.h"
#include "core/VnCoreTypes.h"
#include "core/object/VnAttribute.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnTypeRecord.h"
#include "core/scene/VnSgNode.h"
#include "core/xml/VnStream.h"
#include "core/xml/VnXmlDocument.h"
#include "game/actors/VnActorNodes.h"
#include "game/rules/VnAdventureGameManager.h"
#include "game/rules/VnAdventureGame_InventoryManager.h"
#include "game/rules/VnGameRulesTypes.h"
#include "game/rules/VnGameScreenServices.h"
#include "game/rules/VnSaveNodes.h"
#include "platform/VnPlatformTypes.h"
#include "platform/application/VnApplication.h"
#include "platform/application/VnClockManager.h"
#include "render/core/VnRenderCoreTypes.h"
#include "render/core/VnWindowManagerBase.h"
#include "render/scene/visibility/VnArea.h"
#include "tests/support/engine/VnTestActLoads.h"
#include "tests/support/engine/VnTestAttributeRecords.h"
#include "tests/support/engine/VnTestCatalogue.h"
#include "tests/support/engine/VnTestNotedRing.h"
#include "tests/support/engine/VnTestProfiles.h"
#include "tests/support/engine/VnTestRegistry.h"
#include "tests/support/engine/VnTestSavedThing.h"
#include "tests/support/engine/VnTestSceneTypes.h"
#include "tests/support/engine/VnTestUserHome.h"
#include "tests/support/host/VnTestFileFaults.h"
#include "tests/support/host/VnTestLogCapture.h"
#include "tests/support/host/VnTestWholeFile.h"

namespace fs = std::filesystem;

class SaveServices : public VnGameNoticesStandIn
{
public:
    // LevelSteps writes into this same list, so the save notices and the level's steps stand in
    // one order and a test can check which came first.
    std::vector<std::string> calls;
    void BeginSaveIndicator() override { calls.push_back("save begins"); }
    void EndSaveIndicator() override { calls.push_back("save ends"); }
};

// A manager of the level as the application resets and post-loads them all: each
// noted in the calls, with the game clock's pause as it stands then ("pause on"
// or "pause off", noted when it changed since the last note).
class LevelSteps : public VnManagerBase
{
public:
    // Only references are kept, so the list and the clock must outlive this manager; SavedGames
    // declares both ahead of it.
    LevelSteps(std::vector<std::string>& calls, VnClockManager& clock) : m_calls(calls), m_clock(clock) {}
    int Reset() override
    {
        // The pause is noted before the step, so a change reads as already in force when the step
        // ran: a pause asked for before the reset gives "pause on", then "reset all".
        NotePause();
        m_calls.push_back("reset all");
        return VnManagerBase::Reset();
    }
    void OnPostLoad() override
    {
        NotePause();
        m_calls.push_back("post load");
    }
    // The clock carries out the requests made since its last tick.
    void NotePause()
    {
        m_clock.Tick();
        // Only a change is noted. If the clock is paused at the reset and still paused at the
        // post-load, the second call adds nothing; once it runs again, the next note is "pause
        // off".
        const bool bPaused = m_clock.GetPausedFlag() != 0;
        if (bPaused != m_bPaused) m_calls.push_back(bPaused ? "pause on" : "pause off");
        m_bPaused = bPaused;
    }

private:
    std::vector<std::string>& m_calls;
    VnClockManager& m_clock;
    bool m_bPaused = false;
};

// A saved game of episode 2, act 3 with 59 s of play, as a checkpoint writes it.
const char* const kGoodSave = "<VornicVistaProject><AdventureGameManager><Time>59</Time></AdventureGameManager>"
                              "<Stage><episode>2</episode><act>3</act></Stage></VornicVistaProject>\n";

// The manager, clock and application are plain members here, with no type registry. Their order
// matters: the home folder is set up before the manager and goes after it, and the act loads,
// which refer to the manager, go before it.
class SavedGames : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The program's clock and application below the rules, with one manager of the level in its list.
        m_pPreviousClock = VnClockManager::ms_pInstance;
        VnClockManager::ms_pInstance = &m_clock;
        // The level's manager goes to the front of the application's list, which is what TearDown
        // relies on to take it out again.
        m_app.LinkManagerFront(&m_level);
        VnGameNotices::Set(&m_services);
        // Runs last, when the test's clock, level manager and notices are all in place.
        m_manager.OnInit();
    }
    void TearDown() override
    {
        VnGameNotices::Remove(&m_services);
        // Makes the manager after m_level the first one, which takes m_level out of the list
        // before it is destroyed. Anything a test linked in front of m_level would drop out with
        // it.
        m_app.SetFirstManager(m_level.GetNextManager());
        // The static pointer must not be left on m_clock, which is destroyed with the fixture.
        VnClockManager::ms_pInstance = m_pPreviousClock;
    }
    // Only builds the path; no file or folder is made. Episode 2 gives a name ending in
    // SavedGames/Episode2.xml. The game folder must already end in a separator, as none is added.
    std::string DefaultSave(int iEpisode) const
    {
        return m_home.GameFolder() + "Profiles/Default_Profile/SavedGames/Episode" + std::to_string(iEpisode) + ".xml";
    }
    // Counts whole entries, not parts of them: after "save begins", "save ends", "save begins",
    // asking for "save begins" gives 2 and asking for "save" gives 0.
    int Count(const char* pc) const
    {
        int i = 0;
        for (const std::string& s : m_services.calls) i += s == pc ? 1 : 0;
        return i;
    }

    VnTestUserHome m_home;
    SaveServices m_services;
    VnClockManager m_clock;
    VnManagerBase* m_pPreviousClock = nullptr;
    VnApplication m_app;
    LevelSteps m_level{m_services.calls, m_clock};
    VnAdventureGameManager m_manager;
    VnTestActLoads m_actLoads{m_manager};
    // Another name for the act loads' own list, not a copy, so it must be declared after
    // m_actLoads.
    std::vector<std::pair<int, int>>& m_loads = m_actLoads.m_loads;
};

using SavedThing = VnTestSavedThing;

// Unlike SavedGames, this takes the game manager from the type registry, because the nodes are
// made by class id and their types must be registered first.
class SaveNodes : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_GT(VnTestStartTypes(m_app, {VnRegisterCoreTypes, VnRegisterPlatformTypes, VnRegisterGameRulesTypes,
                                           VnTestRegisterSavedThing}),
                  0);
        m_pGame = VnAdventureGameManager::GetInstance();
        ASSERT_NE(m_pGame, nullptr);
        VnGameNotices::Set(&m_services);
    }
    void TearDown() override
    {
        VnGameNotices::Remove(&m_services);
        // The nodes are unlinked and released before the registry that made them ends.
        for (VnNodeRef& node : m_nodes) node->Unlink(1, 1);
        m_nodes.clear();
        VnTestRegistryEnd(m_app.get());
    }
    // The class id is built from the first four characters of pcClass, so "VSVS" gives 'V', 'S',
    // 'V', 'S' and a shorter string must not be passed. T has to match that class, since the cast
    // is unchecked. A null parent leaves the node as a root.
    template <class T>
    T* Make(const char* pcClass, const char* pcName, VnSgNode* pParent, bool bSerialise = true)
    {
        VnNodeBase* p = m_pGame->CreateNodeOfClass(VnMakeClassId(pcClass[0], pcClass[1], pcClass[2], pcClass[3]), 1);
        EXPECT_NE(p, nullptr) << pcClass;
        auto* pNode = static_cast<T*>(p);
        pNode->SetName(pcName);
        if (bSerialise) pNode->SetBaseFlagBits(VN_BF_SERIALISE);
        if (pParent) pParent->AddChild(pNode);
        m_nodes.emplace_back(pNode);
        return pNode;
    }
    SavedThing* Thing(const char* pcName, VnSgNode* pParent) { return Make<SavedThing>("TSTS", pcName, pParent); }
    VnSgSaveNode* Save(const char* pcName, VnSgNode* pParent, uint32_t uiFlags, bool bSerialise = true)
    {
        VnSgSaveNode* p = Make<VnSgSaveNode>("VSVS", pcName, pParent, bSerialise);
        p->m_uiFlags = uiFlags;
        return p;
    }
    // Keeps the list's order and any duplicates, so a test can compare the result with an expected
    // sequence. No reference in the list may be null.
    static std::vector<std::string> Names(const std::vector<VnNodeRef>& list)
    {
        std::vector<std::string> names;
        for (const VnNodeRef& node : list) names.emplace_back(node->GetNameOrNoName());
        return names;
    }

    VnTestUserHome m_home;
    std::unique_ptr<VnApplication> m_app;
    VnAdventureGameManager* m_pGame = nullptr;
    SaveServices m_services;
    std::vector<VnNodeRef> m_nodes;
};
