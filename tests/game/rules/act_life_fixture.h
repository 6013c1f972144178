// What the act's life's tests share: a game manager whose application and screens are a recorder of the calls
// made to them, and the way the game brings the act into each state.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/scene/VnSgTransformNode.h"
#include "game/actors/VnActorNodes.h"
#include "game/rules/PlayerProfile.h"
#include "game/rules/VnActLife.h"
#include "game/rules/VnAdventureGameManager.h"
#include "game/rules/VnAdventureGame_InventoryManager.h"
#include "game/rules/VnAdventureGame_NarrativeManager.h"
#include "game/rules/VnGameScreenServices.h"
#include "game/rules/VnGameScriptServices.h"
#include "game/rules/VnKrovalSpeechLights.h"
#include "game/rules/VnPlayerProfiles.h"
#include "render/core/VnCameraManager.h"
#include "render/core/VnCameraNode.h"
#include "tests/support/engine/VnTestActLoads.h"
#include "tests/support/engine/VnTestNotedRing.h"
#include "tests/support/engine/VnTestProfiles.h"
#include "tests/support/engine/VnTestStandIn.h"
#include "tests/support/engine/VnTestUserHome.h"

// Every call the act's life makes to the application and the screens, as words in order.
struct Recorder final : VnActHost, VnGameScreenStandIns
{
    std::vector<std::string> calls;
    bool bLetterBoxOver = true;
    bool bPausingPopup = false;
    bool bActiveMenu = false;
    bool bLoadScreenCovering = true;
    bool bMenuScene = false;     // the menus' scene is in
    bool bMenuSceneLoads = true; // a load of the menus' scene brings it in
    int iOverlayFade = -1;       // the last overlay fade asked for; -1 none

    // The loads are the test's act loads' (VnTestActLoads), which stand over the recorder.
    void LoadAct(int, int) override { calls.push_back("load act"); }
    void KeepLeftLevel() override { calls.push_back("keep level"); }
    void UnloadLeftLevel() override { calls.push_back("unload level"); }
    bool HasMenuScene() override { return bMenuScene; }
    void LoadMenuScene() override
    {
        calls.push_back("load menu scene");
        bMenuScene = bMenuSceneLoads;
    }
    void OpenLoadScreen(int iEpisode) override { calls.push_back("load screen " + std::to_string(iEpisode)); }
    void SetMenu(int iMenu) override { calls.push_back("menu " + std::to_string(iMenu)); }
    void ShowFade() override { calls.push_back("fade"); }
    void ResetLevelManagers() override { calls.push_back("reset screens"); }
    void ResetScreenManager(ScreenManager e) override { calls.push_back("reset screen " + std::to_string(e)); }
    void HideLetterBox() override { calls.push_back("hide letterbox"); }
    bool IsLetterBoxTransitionOver() override { return bLetterBoxOver; }
    void ShowEpisodeEnd() override { calls.push_back("episode end"); }
    bool IsPausingPopupOpen() override { return bPausingPopup; }
    bool HasActiveMenu() override { return bActiveMenu; }
    bool IsLoadScreenCovering() override { return bLoadScreenCovering; }
    void SetOverlayFade(bool bOn) override { iOverlayFade = bOn ? 1 : 0; }
};

inline std::string Joined(const std::vector<std::string>& calls)
{
    std::string s;
    for (const std::string& c : calls) s += (s.empty() ? "" : ", ") + c;
    return s;
}

// Each event a state may be given, by its name in the table below.
inline const std::vector<std::pair<const char*, std::function<bool(VnActLife&)>>>& LifeEvents()
{
    static const std::vector<std::pair<const char*, std::function<bool(VnActLife&)>>> events = {
        {"start", [](VnActLife& l) { return l.RequestStart(2, 0); }},
        {"pause", [](VnActLife& l) { return l.Pause(); }},
        {"resume", [](VnActLife& l) { return l.Resume(); }},
        {"die", [](VnActLife& l) { return l.Die(); }},
        {"reload", [](VnActLife& l) { return l.Reload(); }},
        {"end", [](VnActLife& l) { return l.End(1); }},
        {"leave", [](VnActLife& l) { return l.LeaveToMenus(); }},
        // A level's load asked for (a saved game's act): always heard, the state says what came of it.
        {"load",
         [](VnActLife& l) {
             l.BeginLoading();
             return true;
         }},
        // A level's load that came to nothing: heard in every state, acted on only while loading.
        {"load failed",
         [](VnActLife& l) {
             l.LoadFailed();
             return true;
         }},
        // The pause menu's way back: the menus' scene asked for, and the arrival at the menus.
        {"menu scene", [](VnActLife& l) { return l.LoadMenuScene(); }},
        {"arrive", [](VnActLife& l) { return l.ArriveFromPauseMenu(); }},
    };
    return events;
}

// One row of a transition table: the state the act is brought to, the event given, whether it is taken, the state
// after it and the calls it made, in order.
struct ActLifeRow
{
    VnActState eFrom;
    const char* pcEvent;
    bool bTaken;
    VnActState eTo;
    const char* pcCalls;
};

class ActLife : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_pPreviousHost = VnActHost::Set(&m_recorder);
        m_previousScreens = VnInstallGameScreens(m_recorder);
        Fresh();
    }
    void TearDown() override
    {
        // The act loads put back the host they found (the recorder) when they go: they go first, or the recorder
        // would stay the host after the test.
        m_pLoads.reset();
        m_pGame.reset();
        VnActHost::Set(m_pPreviousHost);
        VnInstallGameScreens(m_previousScreens);
    }
    // A new game manager with its act loads (over the recorder's level calls), for the next row of a table.
    void Fresh()
    {
        m_pLoads.reset();
        m_pGame.reset();
        m_pGame = std::make_unique<VnAdventureGameManager>();
        m_pLoads = std::make_unique<VnTestActLoads>(*m_pGame);
        m_recorder.calls.clear();
        m_recorder.bLetterBoxOver = true;
        m_recorder.bPausingPopup = false;
        m_recorder.bActiveMenu = false;
        m_recorder.bLoadScreenCovering = true;
        m_recorder.bMenuScene = false;
        m_recorder.bMenuSceneLoads = true;
        m_recorder.iOverlayFade = -1;
    }

    VnActState State() const { return m_pGame->GetActLife().GetState(); }
    VnActLife& Life() { return m_pGame->GetActLife(); }
    void Frame(float fSeconds = 1.0f / 60.0f) { m_pGame->UpdateFrame(fSeconds, false); }

    // Brings the act into a state the way the game does, then forgets the calls made on the way.
    void Reach(VnActState eState)
    {
        switch (eState) {
        case VnActState::None:
            break;
        case VnActState::Starting:
            // Tile 2 is episode 1; choice 0 its first act.
            Life().RequestStart(2, 0);
            break;
        case VnActState::Loading:
            // The application's load: the manager's loading flag stays up until the workspace is read.
            Life().LevelLoadStarted(1, 1);
            break;
        case VnActState::Playing:
            Reach(VnActState::Loading);
            m_pGame->SetLoading(0);
            Frame();
            break;
        case VnActState::Paused:
            Reach(VnActState::Playing);
            Life().Pause();
            break;
        case VnActState::Dying:
            Reach(VnActState::Playing);
            Life().Die();
            break;
        case VnActState::Leaving:
            Reach(VnActState::Playing);
            Life().End(0);
            break;
        case VnActState::Returning:
            // The pause menu's "Main menu", the engine settled (no application: at once).
            Reach(VnActState::Paused);
            Life().LeaveToMenus();
            Frame();
            break;
        case VnActState::MenuScene:
            Reach(VnActState::Returning);
            Life().LoadMenuScene();
            break;
        case VnActState::Credits:
            // The episode's last act completed; a pausing pop-up is still up, so the credits run on.
            Reach(VnActState::Playing);
            m_pGame->SetEpisodeAct(1, 3);
            Life().End(1);
            m_recorder.bPausingPopup = true;
            Frame();
            m_recorder.bPausingPopup = false;
            break;
        case VnActState::EndPopUp:
            // The pop-up has closed; the letterbox is still lifting.
            Reach(VnActState::Credits);
            m_recorder.bLetterBoxOver = false;
            Frame();
            break;
        }
        ASSERT_EQ(State(), eState) << "reached " << VnActStateName(State()) << " for " << VnActStateName(eState);
        m_recorder.calls.clear();
        m_pLoads->m_loads.clear();
    }

    // Each row from a fresh manager: the state reached, the event given (by its name in LifeEvents), and what came of
    // it.
    void ExpectRows(const ActLifeRow* pRows, size_t uiCount)
    {
        for (size_t i = 0; i < uiCount; ++i) {
            const ActLifeRow& row = pRows[i];
            SCOPED_TRACE(std::string(VnActStateName(row.eFrom)) + " + " + row.pcEvent);
            Fresh();
            ASSERT_NO_FATAL_FAILURE(Reach(row.eFrom));
            bool bFound = false;
            for (const auto& [pcName, event] : LifeEvents()) {
                if (std::string(pcName) != row.pcEvent) continue;
                bFound = true;
                EXPECT_EQ(event(Life()), row.bTaken);
            }
            ASSERT_TRUE(bFound) << row.pcEvent;
            EXPECT_STREQ(VnActStateName(State()), VnActStateName(row.eTo));
            EXPECT_EQ(Joined(m_recorder.calls), row.pcCalls);
        }
    }

    VnTestUserHome m_home; // no saved game or profile of the real home is read
    Recorder m_recorder;
    std::unique_ptr<VnAdventureGameManager> m_pGame;
    std::unique_ptr<VnTestActLoads> m_pLoads;
    VnActHost* m_pPreviousHost = nullptr;
    VnGameScreenProviders m_previousScreens;
};
