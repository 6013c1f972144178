// Act 1's gate and the yard's edges: the closed gate holding her and Odo's answer, a handle taken before
// the gate's line, the south wall, and the run up the yard at long and uneven frames.
#include "tests/app/act1_play_fixture.h"

// The yard's walls hold: S (towards the camera) turns Tamsin round and takes her back to the yard's south wall, whose
// face is at z -4, where she stops; without the walls' faces she walked on through the stone and out of the yard.
TEST_F(ActOnePlay, TamsinStopsAtTheSouthWall)
{
    ASSERT_TRUE(data.Link({"Common", "Episode_1"}));
    VnTestLogCapture capture;
    m_bSteadyFrames = true;
    float fSouthmost = 0.0f;
    VnVector4 last;
    int iFrames = 0;
    Play(data.Path(), HoldingKey(SDL_SCANCODE_S), [&](Halvix_Application& app) {
        auto* pHero = VnNodeAs<VnSgTransformNode>(Find(app, "HeroBody:0"));
        if (!pHero) return true;
        last = pHero->GetWorldMatrix(VnApplicationBase::GetUpdateIndex()).vTran;
        fSouthmost = std::min(fSouthmost, last.z);
        // S for 4 s of the game's clock: the 4 m to the wall take under 3 s at a run.
        ++iFrames;
        if (iFrames < 120) {
            PressKey(app, SDL_KEYDOWN, SDL_SCANCODE_S);
            return false;
        }
        PressKey(app, SDL_KEYUP, SDL_SCANCODE_S);
        return true;
    });
    ASSERT_TRUE(m_bReachedAct) << "act 1 did not load in " << kPlaySeconds << " s\n" << capture.GetText();
    ASSERT_TRUE(m_bDone);
    // She reached the wall and stopped before its face (her capsule's radius from it): her middle came within
    // 0.6 m of the face and never reached it, and she stands there still, on the line she set off along.
    EXPECT_LT(fSouthmost, -3.4f);
    EXPECT_GT(fSouthmost, -4.0f);
    EXPECT_LT(last.z, -3.4f);
    EXPECT_NEAR(last.x, 0.0f, 0.5f);
}

// On a slow machine the frames are long and uneven. Held W takes Tamsin up the yard at such frames to the closed gate
// all the same, over the gate's line (z 14), and the script finds the gate: at frames of 0.08 s (the clock's longest
// step: a run covers 0.44 m a frame), of 0.25 s (cut to 0.08 s by the clock), and at frames of 3 ms to 203 ms in a
// fixed uneven order.
TEST_F(ActOnePlay, AtLongAndUnevenFramesTheRunUpTheYardCrossesTheGatesLine)
{
    ASSERT_TRUE(data.Link({"Common", "Episode_1"}));
    struct Case
    {
        const char* pcName;
        uint64_t uiFrameMicros; // 0: uneven
    };
    for (const Case& c : {Case{"0.08 s", 80000}, Case{"0.25 s", 250000}, Case{"uneven", 0}}) {
        SCOPED_TRACE(c.pcName);
        VnTestLogCapture capture;
        m_bSteadyFrames = true;
        m_play.m_uiActFrameMicros = c.uiFrameMicros ? c.uiFrameMicros : 33333;
        uint32_t uiSeed = 4;
        int iFrames = 0;
        int iHeld = 0;
        float fNorthmost = 0.0f;
        std::string stepAtGate, walk;
        Play(data.Path(), HoldingKey(SDL_SCANCODE_W), [&](Halvix_Application& app) {
            auto* pScript = VnNodeAs<VnSgLuaScriptNode>(Find(app, "Act1Script:0"));
            if (!pScript) return true;
            const float fZ = Place(app, "HeroBody:0").z;
            // Frames since she last came a centimetre further north.
            iHeld = fZ > fNorthmost + 0.01f ? 0 : iHeld + 1;
            fNorthmost = std::max(fNorthmost, fZ);
            walk += " " + std::to_string(fZ);
            if (!c.uiFrameMicros) {
                uiSeed = uiSeed * 1664525u + 1013904223u;
                m_play.m_uiActFrameMicros = 3000 + (uiSeed >> 8) % 200000;
            }
            // Up to 200 frames of W: at least 12 s of the game's clock for the 16 m to the gate (about 3 s at a
            // run); past the line, 15 frames without coming further end the run (the gate holds her).
            const bool bHeld = fNorthmost > 14.5f && iHeld >= 15;
            if (++iFrames < 200 && !bHeld) {
                PressKey(app, SDL_KEYDOWN, SDL_SCANCODE_W);
                return false;
            }
            PressKey(app, SDL_KEYUP, SDL_SCANCODE_W);
            stepAtGate = ScriptGlobal(*pScript, "Act1Step");
            return true;
        });
        ASSERT_TRUE(m_bReachedAct) << "act 1 did not load in " << kPlaySeconds << " s\n" << capture.GetText();
        EXPECT_TRUE(m_bDone);
        // The closed gate's face is at z 15.8: she came past the line and the gate held her.
        EXPECT_GT(fNorthmost, 14.5f) << walk;
        EXPECT_LT(fNorthmost, 15.8f) << walk;
        EXPECT_EQ(stepAtGate, "open_gate") << "she came to z " << fNorthmost << ":" << walk;
    }
}

// Once the question's answers have come in, a tap of key 1 picks the first (the question's picture taken the first
// time); true once the script has its answer or 600 frames have gone.
static bool AnswerOdosQuestion(Halvix_Application& app, VnSgLuaScriptNode& script, int iFrames, VnTestActPlay& play,
                               bool& bAsked, std::string& answer, VnTestImage& question)
{
    VnAdventureGame_DecisionManager* pDecisions = VnAdventureGame_DecisionManager::GetInstance();
    const VnAdventureGame_DecisionUi* pUi = pDecisions ? &pDecisions->GetUi() : nullptr;
    if (pUi && pUi->m_bShown && !pUi->m_bAnimating && !pUi->m_bChosen) {
        if (!bAsked) {
            question = Screen(kPlayWidth, kPlayHeight);
            play.DrawScene(false);
        }
        bAsked = true;
        PressKey(app, SDL_KEYDOWN, SDL_SCANCODE_1);
        PressKey(app, SDL_KEYUP, SDL_SCANCODE_1);
    }
    answer = ScriptGlobal(script, "GateAnswer");
    return !(answer.empty() && iFrames < 600);
}

// The question gone, she steps up to the panel's post (at the closed gate the camera comes in to its close-quarters
// distance, level with her head, and the post beside her is out of its view): the HUD comes back with the lever's
// prompt, its square and its verb drawn (the question's screen hid them, and they came back as an empty group). Once
// it is back (or 120 frames have gone) the panel game is won: the gate opens and she goes back before the opening;
// true then.
static bool StepUpToThePostThenOpenTheGate(Halvix_Application& app, VnSgLuaScriptNode& script, int iFrames,
                                           bool& bPromptBack)
{
    if (iFrames == 1) {
        if (auto* pHero = VnNodeAs<VnSgActorNode>(Find(app, "Hero:0"))) pHero->PlaceAt(Facing(2.2f, 14.2f, 0.0f, 1.0f));
        app.GetGameManager().Camera().Reset(1);
    }
    bPromptBack = iFrames > 1 && IsDrawn("HUD\\INT_ICON_BLUE") && IsDrawn("HUD\\STRING_BLU");
    if (!bPromptBack && iFrames < 120) return false;
    script.CallScriptFunction("GateOpened", 1);
    if (auto* pHero = VnNodeAs<VnSgActorNode>(Find(app, "Hero:0"))) pHero->PlaceAt(Facing(0.0f, 14.6f, 0.0f, 1.0f));
    app.GetGameManager().Camera().Reset(1);
    return true;
}

// The key held down this frame while bHold (true), let go once it is not (false).
static bool KeyHeldWhile(Halvix_Application& app, SDL_Scancode key, bool bHold)
{
    PressKey(app, bHold ? SDL_KEYDOWN : SDL_KEYUP, key);
    return bHold;
}

// She stands until her head's ring of wall probes (one of eight directions a frame, by the clock's frame count) is
// round to its first direction again, so that her run samples the walls at the same places each time (the camera
// comes in close while a wall is within 1.5 m of her head); true then, and after 10 frames at least.
static bool RingRoundToItsFirstDirection(int iFrames)
{
    const VnClockManager* pClock = VnClockManager::GetInstance();
    return !(iFrames < 10 || (pClock && pClock->GetFrameCounter() % 8u != 0u));
}

// Walking up the yard, Tamsin crosses the gate's line (Odo's line, then his question on the decision screen) and the
// closed gate holds her; key 1 answers "Ask Odo where it went", and he tells of the crate. Once the gate is open the
// act ends by walking: W takes her through the opening, over the line past the gate, and act 2 follows. (The closed
// gate held nobody; the squares past the gate were impassable, and the line past the gate was set to fire at most
// 0 times, so the act's end could be reached only by the script.)
TEST_F(ActOnePlay, TheClosedGateHoldsHerOdoIsAnsweredAndThroughTheOpenGateTheActEnds)
{
    // The two pictures are read at the question and a second into the run through the gate: the scene is drawn up to
    // the question, and again through the gate's first second.
    m_play.m_bDrawScene = true;
    ASSERT_TRUE(data.Link({"Common", "Episode_1"}));
    VnTestLogCapture capture;
    m_bSteadyFrames = true;
    int iFrames = 0, iPhase = 0;
    float fNorthmost = 0.0f, fHeldAt = 0.0f;
    bool bAsked = false, bOdoNods = false, bPromptBack = false;
    std::string answer, stepAtGate, odosLine;
    VnTestImage question, throughTheGate;
    // Her run up the yard samples the walls from the same step of her head's ring each time.
    m_play.m_uiInActFrameMultiple = 8;
    Play(data.Path(), HoldingKey(SDL_SCANCODE_W), [&](Halvix_Application& app) {
        if (app.GetAct() == 2) return app.IsStartDone();
        auto* pScript = VnNodeAs<VnSgLuaScriptNode>(Find(app, "Act1Script:0"));
        if (!pScript) return true;
        fNorthmost = std::max(fNorthmost, Place(app, "HeroBody:0").z);
        ++iFrames;
        // While Odo says his line at the gate its lip-sync plays on his rig: his head nods.
        if (auto* pOdo = VnNodeAs<VnSgActorNode>(Find(app, "Companion:0")))
            if (VnSgAnimatorNode* pRig = pOdo->GetAnimator())
                bOdoNods = bOdoNods || pRig->GetQueue(LIPSYNC).GetActiveCount() > 0;
        if (iPhase == 0) {
            // 6 s of W up the yard (the 16 m to the gate take about 3 s at a run).
            if (KeyHeldWhile(app, SDL_SCANCODE_W, iFrames < 180)) return false;
            fHeldAt = fNorthmost;
            stepAtGate = ScriptGlobal(*pScript, "Act1Step");
            iPhase = 1;
            iFrames = 0;
            return false;
        }
        if (iPhase == 1) {
            // Odo's line said, his question is up: once its answers have come in, a tap of key 1 picks the first.
            if (!AnswerOdosQuestion(app, *pScript, iFrames, m_play, bAsked, answer, question)) return false;
            iPhase = 3;
            iFrames = 0;
            return false;
        }
        // Odo's answer as its subtitle shows it.
        if (iPhase >= 1 && odosLine.empty() && ShownText("SUBS_TXT\\STRING").find("crate") != std::string::npos)
            odosLine = ShownText("SUBS_TXT\\STRING");
        if (iPhase == 3) {
            if (!StepUpToThePostThenOpenTheGate(app, *pScript, iFrames, bPromptBack)) return false;
            iPhase = 4;
            iFrames = 0;
            return false;
        }
        if (iPhase == 4) {
            if (!RingRoundToItsFirstDirection(iFrames)) return false;
            iPhase = 2;
            iFrames = 0;
            m_play.DrawScene(true);
            return false;
        }
        // 12 s of the game's clock at most: the 5 m to the line past the gate take about 2 s at a run. A second
        // on, she runs through the open gate.
        if (iFrames == 30) {
            throughTheGate = Screen(kPlayWidth, kPlayHeight);
            m_play.DrawScene(false);
        }
        if (iFrames < 360) {
            PressKey(app, SDL_KEYDOWN, SDL_SCANCODE_W);
            return false;
        }
        return true;
    });
    ASSERT_TRUE(m_bReachedAct) << "act 1 did not load in " << kPlaySeconds << " s\n" << capture.GetText();
    // Over the gate's line (z 14) the script found the gate; the closed gate's face is at z 15.8 and her middle
    // stopped a capsule's radius short of it.
    EXPECT_EQ(stepAtGate, "open_gate");
    EXPECT_GT(fHeldAt, 14.5f);
    EXPECT_LT(fHeldAt, 15.8f);
    EXPECT_TRUE(bAsked) << "Odo's question did not come up";
    EXPECT_EQ(answer, "ask");
    EXPECT_TRUE(bPromptBack) << "the lever's prompt did not come back after the question";
    EXPECT_FALSE(capture.Contains("no recording of SID_0105")) << capture.GetText();
    // The crate is named as the screen shows it with the gate ahead (the yard's data puts it by the west wall, which
    // the camera shows on the right; a player sent "west" looked left).
    EXPECT_EQ(odosLine,
              "A guard threw something in the crate by the right-hand wall, as you face the gate.\nLook there.");
    // The act's lines have their lip-sync: Odo's head nodded as he spoke.
    EXPECT_FALSE(capture.Contains("no lip-sync data")) << capture.GetText();
    EXPECT_TRUE(bOdoNods) << "no lip-sync played on Odo's rig while he spoke";
    // The question at the closed gate and the run through the open gate, as the player saw them.
    ASSERT_NE(question.m_uiWidth, 0u);
    CheckReference("act1_gate_question", question);
    ASSERT_NE(throughTheGate.m_uiWidth, 0u);
    // In the opening the camera stands at its close-quarters distance, 1.25 m from her head: her steps' phase moves
    // the whole textured view. The play comes in at the first step of her ring (m_uiInActFrameMultiple) and turns
    // back to it before the run, so the run is the same frame for frame each time.
    CheckReference("act1_through_the_gate", throughTheGate);
    EXPECT_GT(fNorthmost, 18.0f);
    EXPECT_TRUE(m_bDone);
    EXPECT_LT(iFrames, 360) << "act 2 did not follow; she came to z " << fNorthmost << "\n" << capture.GetText();
}

// The crate stands before the gate's line, so a player may take the handle first. The part "find the handle" is given
// only at the gate's line: found then, it is counted done at once, and Odo neither says the handle is gone nor asks
// where to look (he did, of the handle in her hand). The gate's opening completes the gate's objective. With the gate
// open, Q at the panel's post does nothing (no panel game, no line). (The handle taken first
// left its part active for good: the pause menu kept "Open the north gate" with the handle still to find after the
// gate had opened; and the panel's post told her it was dead without its handle while she held it.)
TEST_F(ActOnePlay, AHandleTakenBeforeTheGatesLineCountsOnceTheGateIsFound)
{
    ASSERT_TRUE(data.Link({"Common", "Episode_1"}));
    VnTestLogCapture capture;
    m_bSteadyFrames = true;
    int iFrames = 0;
    std::string atCrate, atGate, afterOpening, panelAfterOpening;
    int iLinesAtPanel = -1;
    Play(
        data.Path(),
        [&](Halvix_Application& app) -> bool {
            // Tamsin beside the crate facing it, the gate's line not yet crossed, and Q.
            auto* pHero = VnNodeAs<VnSgActorNode>(Find(app, "Hero:0"));
            if (!pHero) return false;
            pHero->PlaceAt(Facing(-5.3f, 6.0f, -1.0f, 0.0f));
            PressKey(app, SDL_KEYDOWN, SDL_SCANCODE_Q);
            return true;
        },
        [&](Halvix_Application& app) {
            auto* pScript = VnNodeAs<VnSgLuaScriptNode>(Find(app, "Act1Script:0"));
            if (!pScript) return true;
            if (atCrate.empty()) {
                if (ScriptGlobal(*pScript, "HandleTaken") != "true" && ++iFrames < 30) return false;
                PressKey(app, SDL_KEYUP, SDL_SCANCODE_Q);
                // Taken; the gate's objective and its parts are not given yet (-1).
                atCrate = ScriptGlobal(*pScript, "HandleTaken") + " " +
                          ObjectiveStates({"FIND_GATE", "OPEN_GATE", "FIND_HANDLE", "FIX_LEVER"});
                // She crosses the gate's line: the gate found, its objective given with the handle's part done; no
                // line is queued and no question put.
                const int iLinesBefore = VnTestActPlay::LinesSaid();
                pScript->CallScriptFunction("ReachGate", 1);
                const VnAdventureGame_DecisionManager* pDecisions = VnAdventureGame_DecisionManager::GetInstance();
                atGate = ObjectiveStates({"FIND_GATE", "OPEN_GATE", "FIND_HANDLE", "FIX_LEVER"}) + " lines " +
                         std::to_string(VnTestActPlay::LinesSaid() - iLinesBefore) + " asked " +
                         std::to_string(pDecisions && pDecisions->IsStarted());
                // The panel game won: the lever fixed completes the gate's objective.
                pScript->CallScriptFunction("GateOpened", 1);
                afterOpening = ObjectiveStates({"OPEN_GATE", "FIND_HANDLE", "FIX_LEVER"});
                iFrames = 0;
                return false;
            }
            // The gate open, Q at the panel's post once the lines said so far are queued.
            if (++iFrames < 5) return false;
            if (iLinesAtPanel < 0) {
                iLinesAtPanel = VnTestActPlay::LinesSaid();
                pScript->CallScriptFunction("UseHandle", 1);
                return false;
            }
            if (iFrames < 15) return false;
            VnAdventureGame_MiniGameManager* pMiniGames = VnAdventureGame_MiniGameManager::GetInstance();
            panelAfterOpening = ScriptGlobal(*pScript, "PanelTries") + " " +
                                std::to_string(pMiniGames && pMiniGames->GetActiveGame() != nullptr) + " " +
                                std::to_string(VnTestActPlay::LinesSaid() - iLinesAtPanel);
            return true;
        });
    ASSERT_TRUE(m_bReachedAct) << "act 1 did not load\n" << capture.GetText();
    // States: 2 active, 3 complete, -1 not given.
    EXPECT_EQ(atCrate, "true 2 -1 -1 -1");
    EXPECT_EQ(atGate, "3 2 3 2 lines 0 asked 0");
    EXPECT_EQ(afterOpening, "3 3 3");
    // No try at the panel, no game up, no line said.
    EXPECT_EQ(panelAfterOpening, "0 0 0");
    EXPECT_TRUE(m_bDone);
}
