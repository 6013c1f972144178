// The game's script methods as scripts meet them: every method of the actor,
// prop, shark, watching-eye and screen-manager tables with its signature tag
// and argument count; the actors' physics, wall and teeter switches; props
// moved, spun and called back through a script; the callbacks cleared; the
// player's focused interaction; the HUD's callback slots; each target,
// switch and prop slot reached by its own method.
// What scripts ask of actors and props has a file of its own.
#include "tests/script/script_game_methods_fixture.h"

TEST_F(ScriptGameMethods, EveryMethodHasItsTagAndArgumentCount)
{
    EXPECT_EQ(sizeof kActorMethods / sizeof kActorMethods[0], 62u);
    ExpectTags("g_Hero", kActorMethods);
    ExpectTags("g_Shark", kPropMethods);
    ExpectTags("g_Shark", kSharkMethods);
    ExpectTags("g_Eye", kPropMethods);
    ExpectTags("g_Eye", kVisEyeMethods);
    // The shark's own methods are not the eye's, nor an actor's.
    EXPECT_NE(Run("g_Eye:Charge(g_Root)").find("attempt to call method 'Charge'"), std::string::npos);
    EXPECT_EQ(Run("g_Hero.SetLevel(g_Shark, 1)"), "attempt to call field 'SetLevel' (a nil value)");
    EXPECT_EQ(Run("g_Shark.SetSpline(g_Hero, g_Root)"), "arg -1 is not a Vornic object");
    // The screen managers, as the program names them.
    VnAdventureGame_OverlayManager overlays;
    VnAdventureGame_MenuManager menus;
    VnAdventureGame_DecisionManager decisions;
    VnScriptSetScreenManagerGlobals(L());
    VnScriptSetDecisionGlobal(L());
    ExpectTags("g_VnAdventureGame_OverlayManager", kOverlayMethods);
    ExpectTags("g_VnAdventureGame_MenuManager", kMenuMethods);
    ExpectTags("g_VnAdventureGame_DecisionManager", kDecisionMethods);
}

TEST_F(ScriptGameMethods, PhysicsWallsAndTeeterSwitchesAndTheAnimationTargetsKinds)
{
    VnTNodeRef<VnDefAnimStreamNode> walk(new VnDefAnimStreamNode());
    Global("walk", walk.Get());
    VnTNodeRef<VnSgTransformNode> mark = Point("mark", 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(Run("g_Hero:DisablePhysics() g_Hero:DisableTeeter()"), "");
    EXPECT_EQ(m_hero->m_Physics.PhysicsCollision, 0u);
    EXPECT_EQ(m_hero->GetStickToFloor(), 0u);
    EXPECT_EQ(m_hero->GetGravity(), 0u);
    EXPECT_EQ(m_hero->GetTeeter(), 0u);
    // Walls alone leave the floor and gravity switches as they are.
    EXPECT_EQ(Run("g_Hero:EnableWalls() g_Hero:EnableTeeter()"), "");
    EXPECT_EQ(m_hero->m_Physics.PhysicsCollision, 1u);
    EXPECT_EQ(m_hero->GetStickToFloor(), 0u);
    EXPECT_EQ(m_hero->GetGravity(), 0u);
    EXPECT_EQ(m_hero->GetTeeter(), 1u);
    EXPECT_EQ(Run("g_Hero:DisableWalls()"), "");
    EXPECT_EQ(m_hero->m_Physics.PhysicsCollision, 0u);
    EXPECT_EQ(Run("g_Hero:EnablePhysics()"), "");
    EXPECT_EQ(m_hero->m_Physics.PhysicsCollision, 1u);
    EXPECT_EQ(m_hero->GetStickToFloor(), 1u);
    EXPECT_EQ(m_hero->GetGravity(), 1u);
    // The animation target takes an animation definition and a transform node, nothing else.
    EXPECT_EQ(Run("g_Hero:SetAnimTarget(walk, mark)"), "");
    EXPECT_EQ(Run("g_Hero:SetAnimTarget(mark, mark)"), "arg 1 is not a Vornic object");
    EXPECT_EQ(Run("g_Hero:SetAnimTarget(walk, g_Root)"), "arg 2 is not a Vornic object");
    // The Kroval's own method is no plain actor's; on the Kroval it switches random fire on.
    EXPECT_EQ(Run("g_Hero:EnableRandomFire()"), "attempt to call method 'EnableRandomFire' (a nil value)");
    VnTNodeRef<Corvane_SgKrovalActorNode> kroval(
        VnNodeAs<Corvane_SgKrovalActorNode>(m_pGame->CreateNodeOfClass(VnMakeClassId('K', 'R', 'V', 'S'), 1)));
    ASSERT_TRUE(kroval);
    m_root->AddChild(kroval.Get());
    Global("g_Kroval", kroval.Get());
    EXPECT_EQ(Run("g_Kroval.EnableRandomFire(g_Hero)"), "arg -1 is not a Vornic object");
    EXPECT_EQ(kroval->Random_Fire, 0u);
    EXPECT_EQ(Run("g_Kroval:EnableRandomFire() g_Kroval:SetMaxSpeed(3)"), "");
    EXPECT_EQ(kroval->Random_Fire, 1u);
    EXPECT_FLOAT_EQ(kroval->AI().MaxSpeed(), 3.0f);
    EXPECT_EQ(Run("g_Kroval:EnableRandomFire(1)"), "wrong number of args for function -- expecting 1 ([thktft0f])");
    EXPECT_EQ(Run("g_Kroval = nil"), "");
    lua_gc(L(), LUA_GCCOLLECT, 0);
    kroval->Unlink(1, 1);
}

TEST_F(ScriptGameMethods, TheHudSlotsTheTitlesCallbackAndTheFrontEndAnimation)
{
    VnAdventureGame_OverlayManager overlays;
    VnAdventureGame_MenuManager menus;
    VnScriptSetScreenManagerGlobals(L());
    VnSgLuaScriptNode* pScript = MakeInstance(
        MakeCompiled("Hud_Def", "global pressed\npressed = 0\nglobal function Pressed() pressed = pressed + 1 end\n"),
        "Hud");
    pScript->Update();
    Global("me", pScript);
    EXPECT_EQ(Run("local o = g_VnAdventureGame_OverlayManager\n"
                  "o:SetHudCallback(6, me, 'Pressed') o:SetHudCallback(7, me, 'Never')"),
              "");
    // The HUD's button of the same index holds it, and pressing the button runs it once.
    VnAdventureGame_Overlays& buttons = overlays.GetOverlays();
    EXPECT_EQ(buttons.GetHudCallbackNode(6), pScript);
    EXPECT_STREQ(buttons.GetHudCallbackFunction(6), "Pressed");
    buttons.OnButton(6);
    buttons.OnButton(6); // once
    EXPECT_EQ(EnvGlobal(pScript, "pressed"), "1");
    EXPECT_FALSE(buttons.FireHudCallback(6));
    // Cleared (the scripts' manager closing), no button calls back.
    EXPECT_EQ(Run("g_VnAdventureGame_OverlayManager:SetHudCallback(2, me, 'Pressed')"), "");
    VnScriptClearHudCallbacks();
    EXPECT_EQ(buttons.GetHudCallbackNode(2), nullptr);
    EXPECT_FALSE(buttons.FireHudCallback(2));
    // The menu manager's value, given as an unsigned number.
    EXPECT_EQ(Run("g_VnAdventureGame_MenuManager:SetFEAnimation(3) "
                  "assert(g_VnAdventureGame_MenuManager:GetFEAnimation() == 3)"),
              "");
    EXPECT_EQ(menus.GetFEAnimation(), 3);
    // Past a byte and past two: kept whole both ways.
    EXPECT_EQ(Run("g_VnAdventureGame_MenuManager:SetFEAnimation(70000) "
                  "assert(g_VnAdventureGame_MenuManager:GetFEAnimation() == 70000)"),
              "");
    EXPECT_EQ(menus.GetFEAnimation(), 70000);
    EXPECT_EQ(Run("g_VnAdventureGame_MenuManager:SetFEAnimation(-1)"), "");
    // A method of one manager on another is refused.
    EXPECT_EQ(Run("g_VnAdventureGame_MenuManager.ShowTitles(g_VnAdventureGame_MenuManager)"),
              "attempt to call field 'ShowTitles' (a nil value)");
    EXPECT_EQ(Run("g_VnAdventureGame_OverlayManager.ShowTitles(g_VnAdventureGame_MenuManager)"),
              "arg -1 is not a VnAdventureGame_OverlayManager [wrong env]");
}

// The titles call the script back once, at the first update after their card
// ends (without the overlay package at once); a tutorial opens by its name,
// whatever its case, and an unknown name opens none.
TEST_F(ScriptGameMethods, TheTitlesCallTheScriptBackOnceAndATutorialOpensByItsName)
{
    VnAdventureGame_OverlayManager overlays;
    VnScriptSetScreenManagerGlobals(L());
    VnSgLuaScriptNode* pScript = MakeInstance(
        MakeCompiled("Titles_Def", "global ended\nended = 0\nglobal function Ended() ended = ended + 1 end\n"),
        "Titles");
    pScript->Update();
    Global("me", pScript);
    EXPECT_EQ(Run("local o = g_VnAdventureGame_OverlayManager o:SetCallback(me, 'Ended') o:ShowTitles()"), "");
    EXPECT_TRUE(overlays.GetOverlays().m_bTitlesShown);
    EXPECT_EQ(EnvGlobal(pScript, "ended"), "0");
    overlays.Update(0.016f);
    EXPECT_EQ(EnvGlobal(pScript, "ended"), "1");
    overlays.Update(0.016f);
    EXPECT_EQ(EnvGlobal(pScript, "ended"), "1");

    EXPECT_EQ(Run("g_VnAdventureGame_OverlayManager:ShowTutorial('nothing')"), "");
    EXPECT_FALSE(overlays.GetOverlays().m_bTutorialOpen);
    EXPECT_EQ(Run("g_VnAdventureGame_OverlayManager:ShowTutorial('Stealth')"), "");
    EXPECT_TRUE(overlays.GetOverlays().m_bTutorialOpen);
    // The open pop-up is counted across the screens: closed, and the count left as it was.
    overlays.GetOverlays().CloseTutorial();
    VnAdventureGame_TolvarBase::ResetShared();
}

// The eye's cut-scene reset takes it back to the start of its sweep, with nobody caught.
TEST_F(ScriptGameMethods, TheEyesCutsceneResetStartsItsSweepAfresh)
{
    m_eye->m_iState = VN_VISEYE_CAUGHT;
    m_eye->m_fPhase = 1.5f;
    m_eye->m_fPupilTime = 0.75f;
    EXPECT_EQ(Run("g_Eye:CutsceneReset()"), "");
    EXPECT_EQ(m_eye->m_iState, VN_VISEYE_START);
    EXPECT_EQ(m_eye->m_fPhase, 0.0f);
    EXPECT_EQ(m_eye->m_fPupilTime, 0.0f);
}

// Each target, switch and prop slot a script sets lands in its own field:
// the target, focus, aim and spline set and cleared apart; the sensors; the
// two spins in their own channels; the bob and the side bob apart; a face
// that turns without moving and a move back to the origin over its time; the
// eye takes the levels 0 to 2 and keeps its level for 3 and 4.
TEST_F(ScriptGameMethods, EachMethodSetsItsOwnTargetSwitchOrSlot)
{
    VnTNodeRef<VnSgTransformNode> mark = Point("mark", 5.0f, 0.0f, 2.0f);
    VnTNodeRef<VnSgTransformNode> gate = Point("gate", -4.0f, 1.0f, 0.5f);
    VnTNodeRef<VnSgSplineNode> route(new VnSgSplineNode());
    Global("route", route.Get());
    VnActorAIManager& ai = m_hero->AI();
    EXPECT_EQ(Run("g_Hero:SetFocus(mark) g_Hero:SetAim(gate) g_Hero:SetSpline(route)"), "");
    EXPECT_EQ(ai.Focus(), mark.Get());
    EXPECT_EQ(ai.Aim(), gate.Get());
    EXPECT_EQ(ai.Spline(), route.Get());
    EXPECT_EQ(Run("g_Hero:ClearFocus()"), "");
    EXPECT_EQ(ai.Focus(), nullptr);
    EXPECT_EQ(ai.Aim(), gate.Get());
    EXPECT_EQ(Run("g_Hero:SetSplineToDefault()"), "");
    EXPECT_EQ(ai.Spline(), nullptr);
    EXPECT_EQ(ai.Aim(), gate.Get());
    EXPECT_EQ(Run("g_Hero:SetTarget(mark)"), "");
    EXPECT_EQ(ai.SavedTarget(), mark.Get());
    EXPECT_EQ(Run("g_Hero:SetTargetToDefault()"), "");
    EXPECT_EQ(ai.SavedTarget(), nullptr);
    EXPECT_EQ(Run("g_Hero:DisableSensors()"), "");
    EXPECT_EQ(ai.SensorsActive(), 0u);
    EXPECT_EQ(Run("g_Hero:EnableSensors()"), "");
    EXPECT_EQ(ai.SensorsActive(), 1u);
    // Standing idle is the move state of its animation controller at rest: an actor without one is not.
    EXPECT_EQ(Run("assert(not g_Hero:IsStandingIdle())"), "");
    ai.SetStealthArea(1);
    EXPECT_EQ(Run("assert(g_Hero:IsStealth())"), "");
    ai.SetStealthArea(0);
    EXPECT_EQ(Run("assert(not g_Hero:IsStealth())"), "");

    EXPECT_EQ(Run("g_Shark:Spin1(mark, 1, 2, 'lerp')"), "");
    EXPECT_EQ(m_shark->m_aSpins[0].interpolation.fDuration, 2.0f);
    EXPECT_EQ(m_shark->m_aSpins[0].iRevolutions, 1);
    EXPECT_EQ(m_shark->m_aSpins[1].interpolation.fDuration, 0.0f);
    EXPECT_EQ(Run("g_Shark:Spin2(gate, -3, 4, 'sine')"), "");
    EXPECT_EQ(m_shark->m_aSpins[1].interpolation.fDuration, 4.0f);
    EXPECT_EQ(m_shark->m_aSpins[1].iRevolutions, -3);
    EXPECT_EQ(m_shark->m_aSpins[0].interpolation.fDuration, 2.0f);
    const float fBob = m_shark->m_fBobAmplitude; // the shark bobs from its start
    EXPECT_EQ(Run("g_Shark:WaterBobSide(0.3)"), "");
    EXPECT_FLOAT_EQ(m_shark->m_fSideAmplitude, 0.3f);
    EXPECT_EQ(m_shark->m_fBobAmplitude, fBob);
    EXPECT_EQ(Run("g_Shark:WaterBob(0.2)"), "");
    EXPECT_FLOAT_EQ(m_shark->m_fBobAmplitude, 0.2f);
    EXPECT_FLOAT_EQ(m_shark->m_fSideAmplitude, 0.3f);
    // A face turns the shark where it stands (its entity at (1, 0, 2)), toward the mark along +X.
    m_sharkEntity->UpdateWorldMatrix();
    m_sharkEntity->SyncWorldMatrixBuffers();
    EXPECT_EQ(Run("g_Shark:Face(mark, 0.5, 'lerp')"), "");
    EXPECT_EQ(m_shark->m_iMotionActive, 1);
    EXPECT_EQ(m_shark->m_vTranslationChange, VnVector4(0.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_EQ(Run("g_Shark:MoveToOrigin(0.75, 'lerp')"), "");
    EXPECT_EQ(m_shark->m_iMotionActive, 1);
    EXPECT_EQ(m_shark->m_motion.fDuration, 0.75f);
    EXPECT_EQ(m_shark->m_motion.iKind, VN_PROP_LERP);
    // The interpolation by the name the script gives: "sine_bottom" is kind 3.
    EXPECT_EQ(Run("g_Shark:MoveToOrigin(0.5, 'sine_bottom')"), "");
    EXPECT_EQ(m_shark->m_motion.fDuration, 0.5f);
    EXPECT_EQ(m_shark->m_motion.iKind, 3);

    const uint32_t auiKept[5] = {0, 1, 2, 2, 2};
    for (uint32_t uiLevel = 0; uiLevel < 5; ++uiLevel) {
        EXPECT_EQ(Run("g_Eye:SetLevel(" + std::to_string(uiLevel) + ")"), "");
        EXPECT_EQ(m_eye->Current_Level, auiKept[uiLevel]) << uiLevel;
    }
}

// Every switch a script turns off and on reaches its own field of the actor;
// the one-way switches too.
TEST_F(ScriptGameMethods, EachSwitchTurnsItsOwnFieldOffAndOn)
{
    const struct
    {
        const char* pcOff;
        const char* pcOn;
        uint32_t (*read)(const VnSgActorNode&);
    } switches[] = {
        {"DisableGravity", "EnableGravity", [](const VnSgActorNode& a) { return a.GetGravity(); }},
        // the floor's switch is gravity's
        {"DisableStickToFloor", "EnableStickToFloor", [](const VnSgActorNode& a) { return a.GetGravity(); }},
        {"DisableTeeter", "EnableTeeter", [](const VnSgActorNode& a) { return a.GetTeeter(); }},
        {"DisableTurnAnims", "EnableTurnAnims", [](const VnSgActorNode& a) { return a.GetTurnOnSpot(); }},
        {"DisableAutoTraverse", "EnableAutoTraverse", [](const VnSgActorNode& a) { return a.GetAutoTraverse(); }},
        {"DisableWalls", "EnableWalls", [](const VnSgActorNode& a) { return a.m_Physics.PhysicsCollision; }},
        {"DisableSensors", "EnableSensors", [](const VnSgActorNode& a) { return a.AI().SensorsActive(); }},
    };
    for (const auto& c : switches) {
        EXPECT_EQ(Run(std::string("g_Hero:") + c.pcOff + "()"), "");
        EXPECT_EQ(0u, c.read(*m_hero)) << c.pcOff;
        EXPECT_EQ(Run(std::string("g_Hero:") + c.pcOn + "()"), "");
        EXPECT_EQ(1u, c.read(*m_hero)) << c.pcOn;
    }
    const float fMax = m_hero->AI().MaxSpeed();
    EXPECT_EQ(Run("g_Hero:SetMinSpeed(2) assert(not g_Hero:IsDetected())"), "");
    EXPECT_EQ(2.0f, m_hero->AI().MinSpeed());
    EXPECT_EQ(fMax, m_hero->AI().MaxSpeed());
    EXPECT_EQ(Run("g_Hero:DisableStealthMusic() g_Hero:EnableMoveWalls()"), "");
    EXPECT_EQ(0u, m_hero->AI().StealthMusic());
    EXPECT_EQ(1u, m_hero->AI().MoveWalls());
    // A prop teleported away goes back to its origin.
    VnTNodeRef<VnSgTransformNode> gate = Point("gate", -4.0f, 1.0f, 0.5f);
    EXPECT_EQ(Run("g_Shark:Teleport(gate)"), "");
    EXPECT_EQ(m_sharkEntity->GetLocalMatrix()->vTran, VnVector4(-4.0f, 1.0f, 0.5f, 1.0f));
    EXPECT_EQ(Run("g_Shark:TeleportToOrigin()"), "");
    EXPECT_NE(m_sharkEntity->GetLocalMatrix()->vTran, VnVector4(-4.0f, 1.0f, 0.5f, 1.0f));
}

// A fact from a script opens the fact pop-up, not a collectable's card; a second fact while it is up is refused.
TEST_F(ScriptGameMethods, AFactFromAScriptOpensTheFactPopUp)
{
    VnAdventureGame_OverlayManager overlays;
    VnScriptSetScreenManagerGlobals(L());
    EXPECT_EQ(overlays.GetFacts().m_bCardShown, 0);
    const int iPopups = VnAdventureGame_TolvarBase::GetOpenPopups();
    EXPECT_EQ(Run("g_VnAdventureGame_OverlayManager:ShowFact('GATE_FACT_TITLE', 'GATE_FACT_DESC')"), "");
    EXPECT_EQ(overlays.GetFacts().m_bCardShown, 1);
    EXPECT_EQ(overlays.GetFacts().m_bIsCard, 0);
    EXPECT_EQ(VnAdventureGame_TolvarBase::GetOpenPopups(), iPopups + 1);
    EXPECT_EQ(Run("g_VnAdventureGame_OverlayManager:ShowFact('OTHER_TITLE', 'OTHER_DESC')"), "");
    EXPECT_EQ(VnAdventureGame_TolvarBase::GetOpenPopups(), iPopups + 1);
    VnAdventureGame_TolvarBase::ResetShared();
}

// The scripts' highlight switch reaches the interactables manager's highlight mode, on and off.
TEST_F(ScriptGameMethods, TheScriptsStartAndStopTheHighlightMode)
{
    VnAdventureGame_InteractablesManager* pInteractables = VnAdventureGame_InteractablesManager::GetInstance();
    ASSERT_NE(pInteractables, nullptr);
    ASSERT_FALSE(pInteractables->IsHighlightMode());
    EXPECT_EQ(Run("StartHighlight()"), "");
    EXPECT_TRUE(pInteractables->IsHighlightMode());
    EXPECT_EQ(Run("StopHighlight()"), "");
    EXPECT_FALSE(pInteractables->IsHighlightMode());
}
