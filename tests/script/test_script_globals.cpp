// The global script functions: their tags and arity, lookups, waits, and the
// game-layer functions reaching their managers and the game's camera.
#include "tests/script/test_script_fixture.h"

#include "audio/VnAudioManager.h"
#include "audio/VnDefAudioNode.h"
#include "audio/VnSgAudioNode.h"
#include "core/scene/VnSgTransformNode.h"
#include "game/actors/VnAdventureGameCamera.h"
#include "game/rules/VnAdventureGameManager.h"
#include "game/rules/VnAdventureGame_NarrativeManager.h"
#include "game/rules/VnAdventureGame_ObjectivesManager.h"
#include "game/ui/overlays/VnAdventureGame_OverlayManager.h"
#include "host/sound/VnHostSound.h"
#include "logic/VnTimeline.h"
#include "logic/VnTriggerVolume.h"
#include "script/VnScriptGlobals.h"
#include "tests/support/engine/VnTestAudioClock.h"

namespace scripttest
{

// Test fixture that runs a piece of Lua source in the base fixture's state and hands back its
// outcome as one string, so that results, nil and errors are all checked by comparing text.
class ScriptGlobals : public ScriptTest
{
protected:
    // Compiles and runs the code. A compile failure comes back with the prefix "syntax: ", a
    // run-time error with "error: ". lua_pcall is asked for exactly one result, so a chunk
    // returning nothing reads as nil, and further results are dropped. Hence the many chunks
    // ending in "return 1": a "1" shows that each call before it ended without an error.
    std::string Eval(const char* pcCode)
    {
        if (luaL_loadstring(L(), pcCode) != 0) return std::string("syntax: ") + lua_tostring(L(), -1);
        return ScriptResultText(L(), lua_pcall(L(), 0, 1, 0));
    }
};

TEST_F(ScriptGlobals, EveryGlobalHasItsTagAndArity)
{
    // One row for each global. The argument count has its own column because it cannot be read off
    // the tag: in most rows the tag's digit equals the count, but for Wait, WaitFrame, Yield and
    // GetActor, whose tags end in "t]", it is one higher.
    const struct
    {
        const char* pcName;
        int iArgs;
        const char* pcTag;
    } globals[] = {
        {"FindManagerByName", 1, "[thkfff1f]"},
        {"FindNodeByName", 1, "[thkfff1f]"},
        {"FindNodeByShortName", 1, "[thkfff1f]"},
        {"FindNodeByPartialName", 1, "[thkfff1f]"},
        {"FindNodeByTag", 1, "[thkfff1f]"},
        {"FindPlayer", 0, "[thkfff0f]"},
        {"SayPrep", 2, "[thkfft2f]"},
        {"SetSayCallback", 2, "[thkfft2f]"},
        {"IsLoadingSavedGame", 0, "[thkfff0f]"},
        {"SaveCheckpoint", 0, "[thkfft0f]"},
        {"AddGlobalObjective", 1, "[thkfft1f]"},
        {"SetGlobalObjectiveState", 2, "[thkfft2f]"},
        {"UseGlobalObjectives", 1, "[thkfft1f]"},
        {"EndAct", 0, "[thkfft0f]"},
        {"GetTimeStep", 0, "[thkfff0f]"},
        {"Wait", 1, "[thkfft2t]"},
        {"WaitFrame", 0, "[thkfft1t]"},
        {"Random", 1, "[thkfff1f]"},
        {"ShowLetterBox", 0, "[thkfft0f]"},
        {"CutToLetterBox", 0, "[thkfft0f]"},
        {"HideLetterBox", 0, "[thkfft0f]"},
        {"ShowFade", 0, "[thkfft0f]"},
        {"CutToFade", 0, "[thkfft0f]"},
        {"HideFade", 0, "[thkfft0f]"},
        {"CutFromFade", 0, "[thkfft0f]"},
        {"GetNumberOfQueryableObjectives", 0, "[thkfff0f]"},
        {"QueryObjective", 1, "[thkfff1f]"},
        {"Yield", 0, "[thkfff1t]"},
        {"GetActor", 1, "[thkfff2t]"},
        {"ClearCallbacks", 0, "[thkfft0f]"},
        {"Normalize", 1, "[thkfff1f]"},
        {"Dot", 2, "[thkfff2f]"},
        {"Cross", 2, "[thkfff2f]"},
        {"Lerp", 3, "[thkfff3f]"},
        {"vector", 3, "[thkfff3f]"},
        {"ResetPlayerCamera", 0, "[thkfft0f]"},
        {"SetPOILookAtNode", 1, "[thkfft1f]"},
        {"SetPOIPositionNode", 1, "[thkfft1f]"},
        {"SetPOIPosAndLookZ", 1, "[thkfft1f]"},
        {"SetPOILookAt", 1, "[thkfft1f]"},
        {"SetPOIPosition", 1, "[thkfft1f]"},
        {"BeginPOI", 5, "[thkfft5f]"},
        {"LockActorCamera", 0, "[thkfft0f]"},
        {"FreeActorCamera", 0, "[thkfft0f]"},
        {"StopPOIWait", 0, "[thkfft0f]"},
        {"DisableActorCameraCollision", 0, "[thkfft0f]"},
        {"EnableActorCameraCollision", 0, "[thkfft0f]"},
        {"StartCutScene", 0, "[thkfft0f]"},
        {"EndCutScene", 0, "[thkfft0f]"},
        {"GetTriggerNode", 0, "[thkfff0f]"},
        {"PlayMusic", 1, "[thkfft1f]"},
        {"StopMusic", 0, "[thkfft0f]"},
        {"RunAsync", 2, "[thkfft2f]"},
        {"GetInteractType", 0, "[thkfff0f]"},
        {"Start2dMode", 0, "[thkfft0f]"},
        {"Stop2dMode", 0, "[thkfft0f]"},
        {"StartHighlight", 0, "[thkfft0f]"},
        {"StopHighlight", 0, "[thkfft0f]"},
        {"DebugPrint", 1, "[thkfft1f]"},
        {"ShowIntroTitle", 0, "[thkfft0f]"},
        {"ShowEpisodeTitle", 0, "[thkfft0f]"},
        {"ShowEndCredits", 0, "[thkfft0f]"},
        {"HideEndCredits", 0, "[thkfft0f]"},
        {"LetterBoxOverride", 1, "[thkfft1f]"},
    };
    // The count is pinned, so a row cannot be dropped unnoticed. A new global needs its row here
    // and this number raised.
    EXPECT_EQ(sizeof globals / sizeof globals[0], 64u);
    for (const auto& g : globals) {
        // Seven arguments are more than any row takes (the highest is BeginPOI's 5), so each call
        // must end in the arity error. For vector the text is "error: wrong number of args for
        // function -- expecting 3 ([thkfff3f])".
        const std::string code = std::string("return ") + g.pcName + "(1, 2, 3, 4, 5, 6, 7)";
        const std::string expected =
            "error: wrong number of args for function -- expecting " + std::to_string(g.iArgs) + " (" + g.pcTag + ")";
        EXPECT_EQ(Eval(code.c_str()), expected) << g.pcName;
    }
    // The fact card is the overlay manager's method, not a global of its own.
    EXPECT_EQ(Eval("return rawget(_G, 'ShowFact') == nil"), "true");
}

TEST_F(ScriptGlobals, LookupsReportMissesAndReturnNil)
{
    VnTNodeRef<VnSgNode> node(new VnSgNode());
    node->SetName("Lamp");
    m_root->AddChild(node.Get());
    EXPECT_EQ(Eval("return FindNodeByTag('nothing')"), "nil");
    // Messages are read by their position, oldest first: this miss is number 0 and the next one
    // number 1. A call that logs something, placed above these, would shift both.
    EXPECT_STREQ(m_pManager->GetMessageText(0).GetCStr(), "FindNodeByTag error: unable to find - nothing\n");
    EXPECT_EQ(Eval("return FindNodeByName('Nobody')"), "nil");
    EXPECT_STREQ(m_pManager->GetMessageText(1).GetCStr(), "FindNodeByName error: unable to find - Nobody\n");
    // The manager's name is read, not written out, so the test holds whatever the manager is
    // called. Looking it up in lower case and getting the original spelling back shows that the
    // search ignores case.
    const std::string managerName = m_pManager->GetNameOrNoName();
    std::string lower = managerName;
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which a plain char may hold.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(Eval(("return FindManagerByName('" + lower + "'):GetName()").c_str()), managerName);
    EXPECT_EQ(Eval("return FindManagerByName('NoSuchManager')"), "nil");
    // Unlike the Find functions, GetActor raises an error on a miss, so a script that does not
    // catch it stops there.
    EXPECT_EQ(Eval("return GetActor('Hero')"), "error: actor \"Hero\" not found.");
    EXPECT_EQ(Eval("return Random(1)"), "1");
    // Zero raises no error but gives the lowest signed 32-bit integer.
    EXPECT_EQ(Eval("return Random(0)"), "-2147483648");
    EXPECT_EQ(Eval("DebugPrint(5) return 1"), "1");
    EXPECT_EQ(Eval("return IsLoadingSavedGame()"), "false");
}

TEST_F(ScriptGlobals, WaitsCountFrameTimeAndResumes)
{
    // A quarter second is exact in binary, so four frames add up to exactly the one second that
    // Wait(1) asks for.
    g_fFrameTime = 0.25f;
    VnSgLuaScriptNode* pNode = MakeInstance(
        MakeCompiled("Def", "global stage\nstage = 0\nWait(0)\nstage = 1\nWait(-1)\nstage = 2\nWait(1)\nstage = 3\n"
                            "WaitFrame()\nstage = 4\nYield()\nstage = 5\n"),
        "Node");
    // The stage after each of nine updates. Wait(0) and Wait(-1) still give up the rest of their
    // update, so 0 and 1 each show once. Wait(1) starts in the third update and ends in the
    // seventh, 4 x 0.25 s later, so "2" shows four times. WaitFrame and Yield cost one update
    // each.
    const char* apcAfterStep[] = {"0", "1", "2", "2", "2", "2", "3", "4", "5"};
    for (const char* pcStage : apcAfterStep) {
        pNode->Update();
        EXPECT_EQ(EnvGlobal(pNode, "stage"), pcStage);
    }
    // The ninth update runs the chunk to its end, which leaves the node idle and not waiting.
    EXPECT_EQ(pNode->GetRunStatus(), VnSgLuaScriptNode::STATUS_IDLE);
}

TEST_F(ScriptGlobals, GameFunctionsReachTheGameManagers)
{
    // The managers are passed to nothing: the script functions find them by themselves, so each
    // must exist before the Eval that needs it.
    VnAdventureGameManager game;
    game.OnInit(); // makes the camera controller
    VnSgAdventureGame_CameraController* pCamera = game.Camera().GetController();
    ASSERT_NE(pCamera, nullptr);
    VnAdventureGame_NarrativeManager narrative;
    narrative.AddSubtitle("Until skipped", 0.0f, -1.0f, nullptr, 1);
    EXPECT_EQ(Eval("EndAct() SayPrep('SKIP', 'ASYNC') return 1"), "1");
    EXPECT_TRUE(game.GetActLife().IsEndRequested()); // the game manager's own request
    // A step of zero seconds, so that passing time cannot be what empties the queue.
    narrative.UpdateFrame(0.0f);
    EXPECT_EQ(narrative.GetQueuedLineCount(), 0); // the narrative manager's skip
    // The async setting outlives the Eval that made it and stays until another SayPrep changes it.
    EXPECT_TRUE(VnScriptIsSayAsync());
    EXPECT_EQ(Eval("SayPrep('', '') return 1"), "1");
    EXPECT_FALSE(VnScriptIsSayAsync());
    // The point of interest: blend in 1 s, hold 2 s, blend out 3 s.
    EXPECT_EQ(Eval("BeginPOI(1, 2, 3, true, false) return 1"), "1");
    // BeginPOI acts within the call: the state has changed although the camera has not been
    // updated.
    EXPECT_EQ(pCamera->m_uiPoiState, VnSgAdventureGame_CameraController::POI_BLEND_IN);
    EXPECT_FLOAT_EQ(pCamera->m_fPoiBlendIn, 1.0f);
    EXPECT_FLOAT_EQ(pCamera->m_fPoiHold, 2.0f);
    EXPECT_FLOAT_EQ(pCamera->m_fPoiBlendOut, 3.0f);
    // No player is bound: the camera is not freed (its release waits for a player to follow).
    EXPECT_EQ(Eval("StopPOIWait() return 1"), "1");
    EXPECT_FLOAT_EQ(pCamera->m_fPoiHold, 2.0f);
    EXPECT_EQ(Eval("FreeActorCamera() return 1"), "1");
    EXPECT_FLOAT_EQ(pCamera->m_fPoiHold, 2.0f);
    EXPECT_EQ(pCamera->m_uiFollowing, 0u);
    EXPECT_EQ(Eval("DisableActorCameraCollision() return 1"), "1");
    // The whole flag word is compared, 4 and then 0, so a call that touched another bit would fail
    // too.
    EXPECT_EQ(pCamera->m_uiFlags, 4u);
    EXPECT_EQ(Eval("EnableActorCameraCollision() return 1"), "1");
    EXPECT_EQ(pCamera->m_uiFlags, 0u);
    // No player: no interaction, no player to find.
    EXPECT_EQ(Eval("return GetInteractType()"), "");
    EXPECT_EQ(Eval("return FindPlayer() == nil"), "true");
    // The objectives manager's: activated by a lower-case ID, made active, asked for its hint.
    VnAdventureGame_ObjectivesManager objectives;
    VnAdventureGame_Objective key;
    key.m_id = "KEY";
    key.m_hints.emplace_back("find the key");
    objectives.GetCatalogue().AddCopy(key);
    // Both spellings of the ID find "KEY". Queries count from 0, and an index past the end gives
    // empty text, not nil, which would make the concatenation fail: "find the key", nothing, then
    // the count 1.
    EXPECT_EQ(Eval("AddGlobalObjective('key') SetGlobalObjectiveState('Key', 2) "
                   "return QueryObjective(0) .. '|' .. QueryObjective(9) .. '|' .. GetNumberOfQueryableObjectives()"),
              "find the key||1");
    // select('#') counts the results. Eval alone shows nil both for no result and for a returned
    // nil.
    EXPECT_EQ(Eval("return select('#', UseGlobalObjectives(false))"), "0");
    EXPECT_FALSE(objectives.IsUsingGlobalObjectives());
    // A nil is refused and not taken as false, so a misspelt variable in a script is reported.
    EXPECT_EQ(Eval("return UseGlobalObjectives(nil)"), "error: arg 1 is nil but it should be bool");

    VnTNodeRef<VnSgTransformNode> mark(new VnSgTransformNode());
    // The matrix is written straight into the slot of the current update, as no scene update runs
    // here to compute it.
    VnMatrix44& world = mark->GetWorldMatrixForWrite(VnApplicationBase::GetUpdateIndex());
    world.vTran = VnVector4(1, 2, 3, 1);
    world.vRowZ = VnVector4(0, 0, 1, 0);
    PushNodeToScript(mark.Get(), L());
    lua_setglobal(L(), "mark");
    EXPECT_EQ(Eval("SetPOIPosAndLookZ(mark) return 1"), "1");
    EXPECT_EQ(pCamera->m_vPoiPosition, VnVector4(1, 2, 3, 0));
    // The look-at point is the position plus the node's Z row: (1, 2, 3) + (0, 0, 1) = (1, 2, 4).
    // Both points are stored with w = 0, though the matrix's translation has w = 1.
    EXPECT_EQ(pCamera->m_vPoiLookAt, VnVector4(1, 2, 4, 0));
    // Drops the script's reference and collects at once, while mark still holds the node.
    lua_pushnil(L());
    lua_setglobal(L(), "mark");
    lua_gc(L(), LUA_GCCOLLECT, 0);
}

TEST_F(ScriptGlobals, RunAsyncStartsAnotherScriptsFunction)
{
    VnSgLuaScriptNode* pTarget =
        MakeInstance(MakeCompiled("Target_Def", "global hit\nglobal function Go() hit = true end\n"), "Target");
    // The target's chunk must run first, since running it is what defines Go.
    pTarget->Update();
    VnSgLuaScriptNode* pCaller =
        MakeInstance(MakeCompiled("Caller_Def", "global target\nRunAsync(target, 'Go')\n"), "Caller");
    // Set before the caller's first update, because its chunk calls RunAsync straight away.
    SetEnvNode(pCaller, "target", pTarget);
    pCaller->Update();
    // The target is not updated again, so Go ran within the caller's update.
    EXPECT_EQ(EnvGlobal(pTarget, "hit"), "true");
}
TEST_F(ScriptGlobals, OverlayAndCutSceneFunctionsReachTheOverlayScreenAndTheGameManager)
{
    VnAdventureGameManager game;
    VnAdventureGame_OverlayManager overlays;
    VnAdventureGame_Overlays& o = overlays.GetOverlays();
    EXPECT_EQ(Eval("CutToLetterBox() return 1"), "1");
    // The cut is checked on the shown flag, the gradual calls on the wanted flag: no overlay
    // update runs here to carry a transition forward.
    EXPECT_TRUE(o.m_bLetterBoxShown);
    EXPECT_TRUE(game.IsInCutScene());
    EXPECT_EQ(Eval("HideLetterBox() return 1"), "1");
    EXPECT_FALSE(o.m_bLetterBoxWanted);
    EXPECT_FALSE(game.IsInCutScene());
    // The override shows the letterbox without the actors' cut-scene mode.
    EXPECT_EQ(Eval("LetterBoxOverride(1) return 1"), "1");
    EXPECT_TRUE(o.m_bLetterBoxWanted);
    EXPECT_FALSE(game.IsInCutScene());
    // Shown gradually, the letterbox also starts the actors' cut-scene mode.
    EXPECT_EQ(Eval("LetterBoxOverride(0) return 1"), "1");
    // The override must be off again, or the wanted flag checked after ShowLetterBox would prove
    // nothing.
    EXPECT_FALSE(o.m_bLetterBoxWanted);
    EXPECT_EQ(Eval("ShowLetterBox() return 1"), "1");
    EXPECT_TRUE(o.m_bLetterBoxWanted);
    EXPECT_TRUE(game.IsInCutScene());
    EXPECT_EQ(Eval("HideLetterBox() return 1"), "1");
    EXPECT_FALSE(game.IsInCutScene());
    EXPECT_EQ(Eval("CutToFade() return 1"), "1");
    EXPECT_TRUE(o.m_bFadeShown);
    EXPECT_EQ(Eval("CutFromFade() return 1"), "1");
    EXPECT_FALSE(o.m_bFadeShown);
    // The 2D mode counts the overlay screen as a pop-up and hands the screens the mouse.
    VnAdventureGame_TolvarBase::s_bMouseMode = 0;
    EXPECT_EQ(Eval("Start2dMode() return 1"), "1");
    EXPECT_EQ(VnAdventureGame_TolvarBase::GetOpenPopups(), 1);
    EXPECT_EQ(VnAdventureGame_TolvarBase::s_bMouseMode, 1);
    EXPECT_EQ(Eval("Stop2dMode() return 1"), "1");
    EXPECT_EQ(VnAdventureGame_TolvarBase::GetOpenPopups(), 0);
    EXPECT_EQ(VnAdventureGame_TolvarBase::s_bMouseMode, 0);
    // The pop-up count and the mouse mode are static and outlive the managers, so they are reset
    // for the next test.
    VnAdventureGame_TolvarBase::ResetShared();
}

TEST_F(ScriptGlobals, MusicGoesThroughTheMusicQueueAndTheTriggerNodeIsTheVolumesLast)
{
    // Declared before the audio manager, so that the clock is destroyed after the manager that
    // points to it.
    VnTestAudioClock clock;
    VnAudioManager audio;
    audio.SetClock(&clock);
    // Without the thread, the queue changes only through the calls made here, so entry states can
    // be checked exactly.
    audio.SetThreadEnabled(false);
    audio.UseDevice(VnHostSoundDevice::Create(VnHostSoundOutput::VIRTUAL));
    // PlayMusic reaches the manager through this pointer. It is set by hand to a local object and
    // so must be cleared before the test ends.
    VnAudioManagerBase::ms_pInstance = &audio;
    ASSERT_EQ(audio.Open(), 1);
    VnTNodeRef<VnDefAudioNode> music(new VnDefAudioNode());
    music->SetName("Theme");
    music->m_data.m_fDuration = 4.0f;
    PushNodeToScript(music.Get(), L());
    lua_setglobal(L(), "theme");
    EXPECT_EQ(Eval("PlayMusic(theme) return 1"), "1");
    VnSgAudioNode* pQueued = audio.GetLastQueuedSound(0);
    ASSERT_NE(pQueued, nullptr);
    EXPECT_EQ(pQueued->GetDefinition(), music.Get());
    // Half-second fades; a sound that does not loop plays for its own 4 seconds.
    VnPlayQueueEntry* pEntry = audio.GetPlayQueue().GetFirst();
    ASSERT_NE(pEntry, nullptr);
    EXPECT_FLOAT_EQ(pEntry->m_fFadeIn, 0.5f);
    EXPECT_FLOAT_EQ(pEntry->m_fFadeOut, 0.5f);
    EXPECT_FLOAT_EQ(pEntry->m_fDuration, 4.0f);
    EXPECT_EQ(pEntry->m_uiState, uint32_t(VN_PQ_WAITING));
    EXPECT_EQ(Eval("StopMusic() return 1"), "1");
    // Stopping marks the entry but leaves it in the queue, so pEntry stays valid and the next
    // PlayMusic adds its entry behind it.
    EXPECT_EQ(pEntry->m_uiState, uint32_t(VN_PQ_STOP));
    // A looped sound plays until it is stopped: no duration of its own (-1).
    music->m_data.m_uiFlags |= VN_ADF_PLAY_LOOPED;
    EXPECT_EQ(Eval("PlayMusic(theme) return 1"), "1");
    ASSERT_NE(pEntry->m_pNext, nullptr);
    EXPECT_FLOAT_EQ(pEntry->m_pNext->m_fDuration, -1.0f);
    lua_pushnil(L());
    lua_setglobal(L(), "theme");
    lua_gc(L(), LUA_GCCOLLECT, 0);
    audio.StopAllSounds();
    audio.Cleanup();
    VnAudioManagerBase::ms_pInstance = nullptr;

    EXPECT_EQ(Eval("return GetTriggerNode() == nil"), "true");
    VnTriggerVolumeManager* pTriggers = VnTriggerVolumeManager::GetInstance();
    ASSERT_NE(pTriggers, nullptr);
    pTriggers->SetLastTriggerNode(m_root.Get());
    EXPECT_EQ(Eval("return GetTriggerNode():GetName()"), "Root");
    // The trigger manager was not made by this test, so it must not keep a pointer to this test's
    // root.
    pTriggers->SetLastTriggerNode(nullptr);
}
} // namespace scripttest
