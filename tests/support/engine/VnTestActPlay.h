// What the headless plays of the episode's acts share: the program started
// with its front end, the scripted player of the front-end walk up to the act
// the walk picks, then the test's own steps frame by frame; and the look-ups
// of the game's state the steps check (the act script's globals, objective
// states, the profile's entries, reference pictures).
//
//   VnTestActPlay play(640, 360, VnTestSteadyAct{2});   // 1/30 s a frame; the walk picks act 2
//   ASSERT_TRUE(play.IsReady());                          // its settings written, its data linked
//   play.Run(play.Data().Path(), 2,
//            [&](Halvix_Application& app) { ...; return true; },   // once, as the act plays
//            [&](Halvix_Application& app) { ...; return bDone; }); // each frame after
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>

#include "Common/Source/lua-src/src/lua.h"
#include "TolvarTool/Siff/ObjectEntry.h"
#include "TolvarTool/Siff/ObjectManager.h"
#include "TolvarTool/Siff/SceneManager.h"
#include "TolvarTool/Siff/TolvarHash.h"
#include "TolvarTool/Siff/ToolRenderer.h"
#include "TolvarTool/Siff/VnTolvarToolManager.h"
#include "app/Halvix_Application.h"
#include "app/VnFrontEndSetup.h"
#include "app/VnInstallSeams.h"
#include "app/VnRegisterTypes.h"
#include "core/object/VnNodeCast.h"
#include "core/object/VnTypeRecord.h"
#include "core/scene/VnSgTransformNode.h"
#include "game/actors/VnActorNodes.h"
#include "game/minigames/VnAdventureGame_MiniGameBase.h"
#include "game/minigames/VnAdventureGame_MiniGameManager.h"
#include "game/rules/VnAdventureGame_NarrativeManager.h"
#include "game/rules/VnAdventureGame_ObjectivesManager.h"
#include "game/ui/menus/VnFrontEnd.h"
#include "game/ui/overlays/VnAdventureGame_OverlayManager.h"
#include "game/ui/overlays/VnAdventureGame_PauseManager.h"
#include "game/ui/screens/VnAdventureGame_TolvarBase.h"
#include "platform/application/VnClockManager.h"
#include "platform/files/VnFileManagerBase.h"
#include "render/core/VnScreenshots.h"
#include "render/core/VnWindowManagerBase.h"
#include "script/VnLuaScriptManager.h"
#include "script/VnLuaScriptNodes.h"
#include "tests/support/engine/VnTestBackBuffer.h"
#include "tests/support/engine/VnTestClockCounter.h"
#include "tests/support/engine/VnTestDataFolder.h"
#include "tests/support/engine/VnTestFindNode.h"
#include "tests/support/engine/VnTestFrontEndWalk.h"
#include "tests/support/engine/VnTestImages.h"
#include "tests/support/engine/VnTestProgramStart.h"
#include "tests/support/engine/VnTestSdlPlayer.h"
#include "tests/support/engine/VnTestShots.h"
#include "tests/support/engine/VnTestShownText.h"
#include "tests/support/engine/VnTestUserHome.h"
#include "tests/support/host/VnTestLogCapture.h"

namespace vn_test_act
{
inline VnNodeBase* Find(Halvix_Application& application, const char* pcName)
{
    return VnTestFindNode(application, pcName);
}

// The act is in and settled: its start done, its hero there, no level loading.
inline bool ActIsIn(Halvix_Application& app, int iAct)
{
    return app.GetAct() == iAct && app.IsStartDone() && Find(app, "Hero:0") &&
           app.GetGameManager().GetActLife().GetLoadState() == 0;
}

// The level has started again since the start counted before (a death's reload or restart) and has settled.
inline bool LevelRestarted(Halvix_Application& app, uint32_t uiStartsBefore)
{
    const VnActLife& life = app.GetGameManager().GetActLife();
    return life.GetLevelStarts() != uiStartsBefore && life.GetLoadState() == 0;
}

// Nothing the game asked of the file thread is still on its way: no request waits for the loader, nothing is left
// for the main thread, every screen package asked for is installed and none waits to be given back. A count of
// frames says nothing of this: undrawn frames come so quickly that any count of them can end before the disk has
// answered.
inline bool LoadsSettled(Halvix_Application& app)
{
    auto* pFiles = static_cast<VnFileManagerBase*>(app.GetFileManager());
    if (pFiles) {
        for (uint32_t uiPriority = 0; uiPriority < VN_LOAD_PRIORITY_COUNT; ++uiPriority)
            if (pFiles->GetQueuedCount(uiPriority) != 0) return false;
        if (pFiles->GetMainThreadStepCount() != 0 || pFiles->GetFileNodeBeingRead()) return false;
    }
    const VnTolvarToolNode* pScreens = VnTolvarToolNode::GetInstance();
    if (!pScreens) return true;
    for (const TolvarToolFileJob* pJob : pScreens->GetJobs())
        if (!pJob->IsLoaded()) return false;
    return pScreens->GetPendingReleaseCount() == 0;
}

// A wait inside a play for something the file thread brings (a screen's package, a pop-up's): TooLong, called once a
// frame, answers true once the wait has gone on for more than iFrames frames with nothing on its way from the file
// thread, or for longer than the clock's limit from its first call, whichever comes first. Restart begins a new wait.
class SettledFrameWait
{
public:
    explicit SettledFrameWait(int iFrames, std::chrono::seconds limit = std::chrono::seconds(120))
        : m_iLimit(iFrames), m_limit(limit)
    {}
    void Restart() { m_iCalls = m_iSettled = 0; }
    bool TooLong(Halvix_Application& app)
    {
        const auto now = std::chrono::steady_clock::now();
        if (m_iCalls++ == 0) m_giveUp = now + m_limit;
        if (LoadsSettled(app)) ++m_iSettled;
        return m_iSettled > m_iLimit || now > m_giveUp;
    }

private:
    int m_iLimit;
    std::chrono::seconds m_limit;
    std::chrono::steady_clock::time_point m_giveUp;
    int m_iCalls = 0;
    int m_iSettled = 0;
};

// A global of a script node's environment as text ("nil" when unset).
inline std::string ScriptGlobal(VnSgLuaScriptNode& script, const char* pcName)
{
    lua_State* L = VnLuaScriptManager::GetInstance()->GetMainState();
    lua_rawgeti(L, LUA_REGISTRYINDEX, script.GetEnvironmentRef());
    lua_getfield(L, -1, pcName);
    std::string text = "nil";
    if (lua_isboolean(L, -1))
        text = lua_toboolean(L, -1) ? "true" : "false";
    else if (lua_isstring(L, -1))
        text = lua_tostring(L, -1);
    lua_pop(L, 2);
    return text;
}

// Sets a global of a script node's environment to a number.
inline void SetScriptGlobal(VnSgLuaScriptNode& script, const char* pcName, double dValue)
{
    lua_State* L = VnLuaScriptManager::GetInstance()->GetMainState();
    lua_rawgeti(L, LUA_REGISTRYINDEX, script.GetEnvironmentRef());
    lua_pushnumber(L, dValue);
    lua_setfield(L, -2, pcName);
    lua_pop(L, 1);
}

// The state of an objective of the global list (any depth); -1 when it is not there.
inline int ObjectiveState(const char* pcId)
{
    VnAdventureGame_ObjectivesManager* p = VnAdventureGame_ObjectivesManager::GetInstance();
    const VnAdventureGame_Objective* pObjective = p ? p->GetGlobalObjectives().Find(pcId, true) : nullptr;
    return pObjective ? static_cast<int>(pObjective->m_uiState) : -1;
}

// The states of objectives, blank-separated ("2 3 -1").
inline std::string ObjectiveStates(std::initializer_list<const char*> ids)
{
    std::string text;
    for (const char* pc : ids) text += (text.empty() ? "" : " ") + std::to_string(ObjectiveState(pc));
    return text;
}

// The value of a profile entry ("<Name><Type>...</Type><Value>v</Value>"), "" when it is not there.
inline std::string ProfileValue(const std::string& profile, const std::string& name)
{
    const size_t uiAt = profile.find("<" + name + ">");
    const size_t uiValue = uiAt == std::string::npos ? uiAt : profile.find("<Value>", uiAt);
    const size_t uiEnd = uiValue == std::string::npos ? uiValue : profile.find("</Value>", uiValue);
    return uiEnd == std::string::npos ? std::string() : profile.substr(uiValue + 7, uiEnd - uiValue - 7);
}

// A key goes down or up in the program's window, as the keyboard gives it (a key held is one down each frame).
inline void PressKey(Halvix_Application& app, Uint32 uiType, SDL_Scancode scancode)
{
    SDL_Event event{};
    event.type = uiType;
    event.key.windowID = SDL_GetWindowID(app.GetHWnd()->GetSdlWindow());
    event.key.state = uiType == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = scancode;
    event.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
    EXPECT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

// Standing at (x, 0, z) facing the level direction (dx, 0, dz) (a unit vector).
inline VnMatrix44 Facing(float x, float z, float dx, float dz)
{
    VnMatrix44 m = VnMatrix44::MakeIdentity();
    m.vRowX = VnVector4(dz, 0.0f, -dx, 0.0f);
    m.vRowZ = VnVector4(dx, 0.0f, dz, 0.0f);
    m.vTran = VnVector4(x, 0.0f, z, 1.0f);
    return m;
}

// Where a transform node of the act stands ((0, -100, 0) when it is not there).
inline VnVector4 Place(Halvix_Application& app, const char* pcName)
{
    auto* p = VnNodeAs<VnSgTransformNode>(Find(app, pcName));
    return p ? p->GetWorldMatrix(VnApplicationBase::GetUpdateIndex()).vTran : VnVector4(0, -100, 0, 1);
}

// The hero ("Hero:0") stood in the act as the matrix places her: false, and a failure, when the act has no hero.
inline bool PlaceHero(Halvix_Application& app, const VnMatrix44& at)
{
    auto* pHero = VnNodeAs<VnSgActorNode>(Find(app, "Hero:0"));
    EXPECT_NE(pHero, nullptr);
    if (!pHero) return false;
    pHero->PlaceAt(at);
    return true;
}

// The level distance (x and z) between two places.
inline float LevelDistance(const VnVector4& a, const VnVector4& b)
{
    const float dx = a.x - b.x, dz = a.z - b.z;
    return std::sqrt(dx * dx + dz * dz);
}

// The player walking up to something, a frame at a time: Begin stands her (the actor "Hero:0") at a place facing
// it, with the view put behind her; each Step after holds W while she is farther than the reach from the target
// and answers true once she has come within it (W let go) or has given up after the frames allowed.
class VnTestWalkUp
{
public:
    void Begin(Halvix_Application& app, const VnMatrix44& start, const VnVector4& target, float fReach,
               int iMaxFrames = 240)
    {
        m_target = target;
        m_fReach = fReach;
        m_iFrames = 0;
        m_iMaxFrames = iMaxFrames;
        m_bReached = false;
        m_iStopFrames = 0;
        m_iStill = 0;
        m_fStillSeconds = 0.0f;
        m_fNearest = 1e30f;
        m_fFirst = -1.0f;
        if (auto* pHero = VnNodeAs<VnSgActorNode>(Find(app, "Hero:0"))) pHero->PlaceAt(start);
        app.GetGameManager().Camera().Reset(1);
    }
    bool Step(Halvix_Application& app)
    {
        // The view is put behind her again over the first frames: W walks the way the view looks, and a view that
        // was still turning after a reload would send her elsewhere.
        if (m_iFrames < 3) app.GetGameManager().Camera().Reset(1);
        const float fDistance = LevelDistance(Place(app, "HeroBody:0"), m_target);
        if (m_fFirst < 0.0f) m_fFirst = fDistance;
        // Held back: no centimetre nearer over the frames asked for, and over as much of the act's time as
        // those frames take at 30 a second, once she has set off (10 cm on: her first steps take more frames than
        // that when the frames come quickly; undrawn frames can come so quickly that a walk moves her less than
        // a centimetre in the frames asked for).
        if (fDistance < m_fNearest - 0.01f) {
            m_fNearest = fDistance;
            m_iStill = 0;
            m_fStillSeconds = 0.0f;
        } else {
            ++m_iStill;
            if (const VnClockManager* pClock = VnClockManager::GetInstance())
                m_fStillSeconds += pClock->GetFrameDelta();
        }
        const bool bHeld = m_iStopFrames > 0 && m_iStill >= m_iStopFrames &&
                           m_fStillSeconds >= static_cast<float>(m_iStopFrames) / 30.0f && m_fNearest < m_fFirst - 0.1f;
        if (fDistance > m_fReach && !bHeld && ++m_iFrames < m_iMaxFrames) {
            PressKey(app, SDL_KEYDOWN, SDL_SCANCODE_W);
            return false;
        }
        PressKey(app, SDL_KEYUP, SDL_SCANCODE_W);
        m_bReached = fDistance <= m_fReach;
        return true;
    }
    // Whether a frame's look at the act comes before the step (where the frame left her) or after it (the step's
    // key already pressed).
    enum Order
    {
        LOOK_THEN_STEP,
        STEP_THEN_LOOK
    };
    // The walk to its end, a frame at a time: frame() runs the program's frame, then look() and the step in the
    // order given. A fatal failure in look() ends the walk: call it with ASSERT_NO_FATAL_FAILURE.
    template <typename Frame, typename Look>
    void Run(Halvix_Application& app, Frame frame, Order order, Look look)
    {
        for (bool bDone = false; !bDone;) {
            frame();
            if (order == STEP_THEN_LOOK) bDone = Step(app);
            look();
            if (::testing::Test::HasFatalFailure()) return;
            if (order == LOOK_THEN_STEP) bDone = Step(app);
        }
    }
    bool Reached() const { return m_bReached; }
    int Frames() const { return m_iFrames; }
    // The walk also ends once she has come no nearer for this many frames, and
    // as much of the act's time as they take at 30 a second, after setting off
    // (a wall or a block holds her); 0, the default, walks to the frame limit.
    void EndWhenHeldFor(int iFrames) { m_iStopFrames = iFrames; }

private:
    VnVector4 m_target;
    float m_fReach = 1.0f;
    int m_iFrames = 0;
    int m_iMaxFrames = 240;
    bool m_bReached = false;
    int m_iStopFrames = 0;
    int m_iStill = 0;
    float m_fStillSeconds = 0.0f; // the act's time over the frames she came no nearer
    float m_fNearest = 1e30f;
    float m_fFirst = -1.0f; // the distance at the first step
};

// The back buffer as the player sees it (empty when it cannot be read).
inline VnTestImage Screen(uint32_t uiWidth, uint32_t uiHeight)
{
    VnTestBackBuffer texture(uiWidth, uiHeight);
    VnScreenshots screenshots;
    if (screenshots.CopyBackBufferToTexture(VnGetRenderDevice(), &texture, 0) == 1) return texture.m_image;
    return VnTestImage();
}

// The act plays' pictures (VnTestShots.h); a picture whose play still moves with the file thread's pace keeps at
// most the one per cent it had.
inline constexpr VnTestShot kActShots[] = {
    {"act1_camera_against_wall", 0},
    {"act1_actor_debug_drawing", 0},
    // Played on the machine's clock: the figures' idle pose at the act's first frame follows its pace.
    {"act1_first_frame", 275},
    {"inventory_ring", 0},
    {"act1_hero_walking", 0},
    {"act1_gate_question", 0},
    {"act1_through_the_gate", 0},
    // The guard's patrol goes on behind the load screen for as long as the file thread takes.
    {"act2_first_frame", 433},
    // Moves from run to run by up to 248 pixels; why is not yet found.
    {"act3_after_cut_scene", 248},
    {"card_popup", 0},
    {"episode_credits", 0},
    {"episode_end_popup", 0},
    // The load screen's square pulses by the UI's clock, and the frame act 3 is in behind it follows the file thread
    // (the square, 144 pixels, seen brighter in one run of a loaded suite).
    {"act_change_load_screen", 144},
};
// Compares the picture with tests/app/<name>.png within its allowance (kActShots).
inline void CheckReference(const std::string& name, const VnTestImage& got) { VnTestCheckShot(kActShots, name, got); }

// The UI element of that path ("HUD\\STEALTH_ICON_KEYS") is drawn: shown, visible and not transparent, and its
// groups the same.
inline bool IsDrawn(const char* pcPath)
{
    const CObjectEntry* p = ToolFindObjectByHash(TolvarHash(pcPath));
    return p && p->PassesDrawTest();
}

// The text an element of the UI shows (VnTestShownText).
inline std::string ShownText(const char* pcPath) { return VnTestShownText(pcPath); }

// While a notice pop-up is up (a mini-game's intro or result): true, and it is answered with its OK once (it takes
// a few frames to close); headers, when given, gathers "[header]" of each one answered.
inline bool AnswerPopUp(std::string* pHeaders = nullptr)
{
    VnAdventureGame_OverlayManager* pOverlays = VnAdventureGame_OverlayManager::GetInstance();
    if (!pOverlays || !pOverlays->GetOverlays().IsGenericOpen()) return false;
    VnAdventureGame_Overlays& popups = pOverlays->GetOverlays();
    if (!popups.m_bGenericClosing) {
        if (pHeaders) *pHeaders += "[" + ShownText("POPUP\\HEADER_GENERIC") + "]";
        popups.OnButton(VnAdventureGame_Overlays::BTN_GENERIC_2);
    }
    return true;
}

// The player wins the mini-game of that kind as soon as it is the active one (its own tests play it); bWon says
// it was, and it is won once.
inline void WinMiniGame(int iKind, bool& bWon)
{
    VnAdventureGame_MiniGameManager* pGames = VnAdventureGame_MiniGameManager::GetInstance();
    VnAdventureGame_MiniGameBase* pActive = pGames ? pGames->GetActiveGame() : nullptr;
    if (pActive && pActive->GetKind() == iKind && !bWon) {
        bWon = true;
        pActive->Succeed();
    }
}

// The player's Q once a walk up to something has ended: each frame steps the walk until it ends, then calls
// arrived() (where the walk left her) and holds Q for 3 frames. frames counts from the walk's end (0 before it);
// true in the frame Q is let go.
template <typename Arrived>
bool PressQOnArrival(Halvix_Application& app, VnTestWalkUp& walk, int& iFrames, Arrived arrived)
{
    if (iFrames == 0) {
        if (!walk.Step(app)) return false;
        arrived();
        PressKey(app, SDL_KEYDOWN, SDL_SCANCODE_Q);
    }
    if (++iFrames < 3) return false;
    PressKey(app, SDL_KEYUP, SDL_SCANCODE_Q);
    return true;
}

// For a play's first step in the act that does nothing to it (it plays on).
inline bool LeaveTheActAsItIs(Halvix_Application&) { return true; }

// Every actor of the act bound a rig and a controller below its entity (act 2's guard and sentry, act 3's
// Kroval): neither of the binding's complaints about an actor that stands like a statue was logged.
inline void ExpectActorsAnimate(const VnTestLogCapture& capture)
{
    EXPECT_FALSE(capture.Contains(": its entity has no animator; the head keeps still")) << capture.GetText();
    EXPECT_FALSE(capture.Contains("has no animation controller below its entity; it does not animate"))
        << capture.GetText();
    // Every state a foe played was its rig's own (none stood in for a missing one).
    EXPECT_FALSE(capture.Contains("has no animation state")) << capture.GetText();
}

// A clock counter that moves only as the test's frames pass: 1/30 s a frame, in microseconds, so that a walk's
// frames are the same on a busy machine and a quiet one. The audio thread reads it through the clock while the
// test moves it; it publishes nothing else, so relaxed order is enough.
inline std::atomic<uint64_t> g_uiSteadyCounter{0};
inline uint64_t SteadyCounter() { return g_uiSteadyCounter.load(std::memory_order_relaxed); }
inline uint64_t SteadyFrequency() { return 1000000; }

// While it lives, the program's clock reads the steady counter: Frame runs one frame of the program (a
// VnTestSceneProgram) 1/30 s long, whatever the machine's load.
class SteadyClock
{
public:
    SteadyClock() : m_counter(&SteadyCounter, &SteadyFrequency) {}
    template <class Program>
    static void Frame(Program& program)
    {
        g_uiSteadyCounter.fetch_add(33333u, std::memory_order_relaxed);
        program.Frames(1);
    }

private:
    VnTestClockCounter m_counter;
};
// Escape pressed and let go, then steady frames until the pause menu has finished opening or closing (false when it
// did not get there in 300 frames).
template <class Program>
bool PauseByEscape(Program& program, bool bOpen)
{
    PressKey(program.App(), SDL_KEYDOWN, SDL_SCANCODE_ESCAPE);
    SteadyClock::Frame(program);
    PressKey(program.App(), SDL_KEYUP, SDL_SCANCODE_ESCAPE);
    VnAdventureGame_PauseManager* pPause = VnAdventureGame_PauseManager::GetInstance();
    for (int i = 0; i < 300 && pPause; ++i) {
        if (pPause->IsMenuShown() == bOpen && !pPause->GetMenu().m_bInTransition) return true;
        SteadyClock::Frame(program);
    }
    return false;
}
} // namespace vn_test_act

// The play most tests ask for: steady frames, and the front-end walk to act m_iAct of the episode. For act 2 or 3 the
// new profile has reached that act and the walk picks it from the episode menu; for act 1 it has reached none, and the
// episode menu starts act 1 at once.
struct VnTestSteadyAct
{
    int m_iAct;
    // The game's seconds the play may take (VnTestActPlay::m_dSteadyPlaySeconds).
    double m_dSeconds = 300.0;
    // The episode menu's item the walk picks (Halvix_EpisodeMenu::ITEM_*); -1: the act's own.
    int m_iEpisodeItem = -1;
};

// Runs the program headless from a data folder: the front-end walk (m_log says which act it picks) until the
// act is in and its load screen has gone, then inAct once (false stops the program), then untilDone each frame
// until it answers true (m_bDone) or the play time runs out.
class VnTestActPlay
{
public:
    VnTestActPlay(uint32_t uiWidth, uint32_t uiHeight, double dPlaySeconds = 90.0)
        : m_uiWidth(uiWidth), m_uiHeight(uiHeight), m_dPlaySeconds(dPlaySeconds)
    {
        ::setenv("VN_HEADLESS", "1", 1);
        m_bHomeReady = m_home.WriteDisplaySettings(uiWidth, uiHeight);
    }
    // The steady play also links the run tree's common and first-episode data into a folder of its own (Data()).
    VnTestActPlay(uint32_t uiWidth, uint32_t uiHeight, VnTestSteadyAct act) : VnTestActPlay(uiWidth, uiHeight)
    {
        m_pData = std::make_unique<VnTestDataFolder>(VN_TEST_RUN_TREE,
                                                     std::initializer_list<const char*>{"Common", "Episode_1"});
        m_bSteadyFrames = true;
        m_log.iActReached = act.m_iAct > 1 ? act.m_iAct : 0;
        constexpr int kActItems[] = {Halvix_EpisodeMenu::ITEM_ACT1, Halvix_EpisodeMenu::ITEM_ACT2,
                                     Halvix_EpisodeMenu::ITEM_ACT3};
        m_log.iEpisodeItem = act.m_iEpisodeItem >= 0 ? act.m_iEpisodeItem : kActItems[act.m_iAct - 1];
        m_dSteadyPlaySeconds = act.m_dSeconds;
    }

    void Run(const std::string& dataFolder, int iAct, const std::function<bool(Halvix_Application&)>& inAct,
             const std::function<bool(Halvix_Application&)>& untilDone)
    {
        m_bReachedAct = m_bDone = false;
        TolvarToolRenderer().SetScreenMatrix(VnMatrix44::MakeIdentity());
        if (m_bSteadyFrames)
            VnClockManager::SetCounterFunctions(&vn_test_act::SteadyCounter, &vn_test_act::SteadyFrequency);
        // Each play starts as a new process of the game would: the screens' shared state (the pop-ups counted open,
        // the mouse or pad mode) is not what the last play in this test process left, which showed the pointer
        // over the closing credits only when a play of act 2 had run before.
        VnAdventureGame_TolvarBase::ResetShared();
        {
            VnTestProgramStart program(VnTestProgramStart::WITH_FRONT_END);
            Halvix_Application& application = program.App();
            VnFrontEnd* pFrontEnd = program.FrontEnd();
            m_pFrontEnd = pFrontEnd;
            VnTestWalkScript script(*pFrontEnd, m_log);
            ASSERT_EQ(program.StartUp(dataFolder, VnTestWindowSwitches(m_uiWidth, m_uiHeight)), 1);
            m_pUndrawn = std::make_unique<VnTestSceneLeftUndrawn>(!m_bDrawScene);
            // The front end's screens animate by the game's clock: four times as fast to the act.
            VnClockManager::GetInstance()->SetTimeScale(4.0f);
            const auto start = std::chrono::steady_clock::now();
            bool bInAct = false;
            int iFramesShown = 0;
            VnTestWalkPlayer player(application.GetHWnd()->GetSdlWindow(), m_uiWidth, m_uiHeight);
            // With steady frames the play is bounded by the game's time, not the machine's: a loaded machine
            // draws the same frames more slowly, and a bound in wall time ended acts half played. The wall
            // clock then only catches a play that hangs. Frames while the load screen shows, or while anything
            // asked of the file thread is on its way (a menu's package, the sound bank, a screen opened in the
            // act), are not counted: those come at the file thread's pace, however quickly undrawn frames go by,
            // and on a loaded machine a starved file thread can take thousands of them.
            const int iSteadyFrameLimit = static_cast<int>(m_dSteadyPlaySeconds * 30.0);
            const double dWallLimit = m_bSteadyFrames ? m_dPlaySeconds * 10.0 : m_dPlaySeconds;
            int iSteadyFrames = 0;
            for (int iFrame = 0;
                 std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < dWallLimit &&
                 (!m_bSteadyFrames || iSteadyFrames < iSteadyFrameLimit);
                 ++iFrame) {
                if ((bInAct || !m_log.bLoadScreenOpened) && vn_test_act::LoadsSettled(application)) ++iSteadyFrames;
                if (!bInAct) {
                    VnScreenInput input;
                    script(iFrame, input);
                    player.Play(input);
                }
                vn_test_act::g_uiSteadyCounter.fetch_add(bInAct ? m_uiActFrameMicros : 33333u,
                                                         std::memory_order_relaxed);
                if (!application.Tick()) break;
                application.PumpMessages();
                if (!bInAct) {
                    if (m_onWalkFrame) m_onWalkFrame(application);
                    if (!(m_log.bLoadScreenOpened && application.GetEpisode() == 1 && application.GetAct() == iAct &&
                          application.GetStartWorkspace() && application.IsStartDone()))
                        continue;
                    const VnAdventureGame_MenuBase* pMenu = pFrontEnd->GetMenus().GetCurrentMenu();
                    if (pMenu && pMenu->m_iMenuIndex == VnAdventureGame_MenuManager::MENU_LOAD) continue;
                    if (++iFramesShown < 5) continue;
                    if (VnClockManager::GetInstance()->GetFrameCounter() % m_uiInActFrameMultiple != 0) continue;
                    bInAct = true;
                    VnClockManager::GetInstance()->SetTimeScale(1.0f);
                    m_bReachedAct = true;
                    if (!inAct(application)) break;
                    continue;
                }
                if (untilDone(application)) {
                    m_bDone = true;
                    break;
                }
            }
            program.Shutdown();
            m_pUndrawn.reset();
            m_pFrontEnd = nullptr;
        }
        VnClockManager::SetCounterFunctions(nullptr, nullptr);
    }

    // The user's settings were written and, for a steady play, its data linked.
    ::testing::AssertionResult IsReady() const
    {
        if (!m_bHomeReady) return ::testing::AssertionFailure() << "the user's settings could not be written";
        if (m_pData && !m_pData->IsReady())
            return ::testing::AssertionFailure() << "the run tree's data could not be linked";
        return ::testing::AssertionSuccess();
    }
    // The steady play's data folder.
    const VnTestDataFolder& Data() const { return *m_pData; }

    // The lines the narrative has read or queued so far (-1 without its manager): one more for each line asked for.
    static int LinesSaid()
    {
        const VnAdventureGame_NarrativeManager* p = VnAdventureGame_NarrativeManager::GetInstance();
        return p ? p->GetReadIndex() + p->GetQueuedLineCount() : -1;
    }
    // Inside Run: the frames from here on draw the scene's meshes or leave them out, whatever m_bDrawScene said. A
    // play that reads its pictures at a few moments draws only the frames leading up to each.
    void DrawScene(bool bDraw)
    {
        // The filter kept for the end is the one from before Run: the old guard puts it back first.
        m_pUndrawn.reset();
        m_pUndrawn = std::make_unique<VnTestSceneLeftUndrawn>(!bDraw);
    }
    // The menu the front end shows (MENU_NONE when none is, or outside Run).
    int CurrentMenu() const
    {
        const VnAdventureGame_MenuBase* pMenu = m_pFrontEnd ? m_pFrontEnd->GetMenus().GetCurrentMenu() : nullptr;
        return pMenu ? pMenu->m_iMenuIndex : VnAdventureGame_MenuManager::MENU_NONE;
    }
    // The state of the menu the front end shows (MENU_IDLE when none is).
    int CurrentMenuState() const
    {
        const VnAdventureGame_MenuBase* pMenu = m_pFrontEnd ? m_pFrontEnd->GetMenus().GetCurrentMenu() : nullptr;
        return pMenu ? pMenu->GetState() : MENU_IDLE;
    }

    VnTestUserHome m_home;
    VnTestWalkLog m_log;
    // Called after each frame of the front-end walk, before the act is in.
    std::function<void(Halvix_Application&)> m_onWalkFrame;
    // The game's clock moves 1/30 s a frame rather than with the machine's time.
    bool m_bSteadyFrames = false;
    // The frames draw the scene's meshes: a play whose test reads a picture (Screen, VnTestBackBuffer) asks for
    // them; the others leave them out (VnTestSceneLeftUndrawn), and a picture read without them fails.
    bool m_bDrawScene = false;
    // With steady frames: the game's seconds (1/30 s a frame, the front-end walk included) before the play ends;
    // frames while the file thread still has work asked of it do not count.
    double m_dSteadyPlaySeconds = 300.0;
    // The act is in at a frame whose count on the game's clock is a multiple of this. An actor's proximity ring
    // casts one of its eight directions a frame by that count, and the frames before the act is in come at the file
    // thread's pace: a play that walks her up to a wall asks for 8, so that she finds it at the same frame each run.
    uint32_t m_uiInActFrameMultiple = 1;
    // With steady frames: the length of each of the act's frames in microseconds (the front-end walk keeps 1/30 s),
    // so that a test can play the act at the long frames of a slow machine.
    uint64_t m_uiActFrameMicros = 33333;
    bool m_bHomeReady = false;
    bool m_bReachedAct = false;
    bool m_bDone = false;

private:
    std::unique_ptr<VnTestDataFolder> m_pData;
    VnFrontEnd* m_pFrontEnd = nullptr;
    std::unique_ptr<VnTestSceneLeftUndrawn> m_pUndrawn;
    uint32_t m_uiWidth;
    uint32_t m_uiHeight;
    double m_dPlaySeconds;
};
