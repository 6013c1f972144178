// The game's script methods as scripts meet them: every method of the actor,
// prop, shark, watching-eye and screen-manager tables with its signature tag
// and argument count; the actors' physics, wall and teeter switches; props
// moved, spun and called back through a script; the callbacks cleared; the
// player's focused interaction; the HUD's callback slots; each target,
// switch and prop slot reached by its own method.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "anim/VnAnimStreamNodes.h"
#include "anim/VnSplineNodes.h"
#include "core/object/VnNodeCast.h"
#include "core/scene/VnSgTransformNode.h"
#include "game/actors/VnActorGameServices.h"
#include "game/actors/VnActorNodes.h"
#include "game/actors/VnGameActorsTypes.h"
#include "game/enemies/VnGameEnemiesTypes.h"
#include "game/enemies/VnKrovalNodes.h"
#include "game/enemies/props/VnPropNodes.h"
#include "game/enemies/props/VnPropSharkNodes.h"
#include "game/enemies/props/VnPropVisEyeNodes.h"
#include "game/rules/VnAdventureGameManager.h"
#include "game/rules/VnAdventureGame_InteractablesManager.h"
#include "game/rules/VnAdventureGame_InventoryItems.h"
#include "game/rules/VnAdventureGame_InventoryManager.h"
#include "game/rules/VnGameRulesTypes.h"
#include "game/rules/VnInteractableNodes.h"
#include "game/ui/overlays/VnAdventureGame_DecisionManager.h"
#include "game/ui/overlays/VnAdventureGame_OverlayManager.h"
#include "game/ui/screens/VnAdventureGame_MenuManager.h"
#include "game/ui/screens/VnAdventureGame_TolvarBase.h"
#include "render/scene/entities/VnSgEntityNode.h"
#include "script/VnScriptBinding.h"
#include "script/VnScriptDecisions.h"
#include "script/VnScriptScreenManagers.h"
#include "script/VnScriptWrap.h"
#include "test_script_fixture.h"
#include "test_script_game_fixture.h"
#include "tests/support/engine/VnTestCatalogue.h"
#include "tests/support/engine/VnTestFrameServices.h"
#include "tests/support/engine/VnTestNotedRing.h"
#include "tests/support/host/VnTestLogCapture.h"

namespace
{
// What the program's actor services do for scripts: reports go to the script
// host's reporter, callbacks to the script node's function.
class ScriptForwarding : public VnActorGameStandIns
{
public:
    void SetHudAlertValue(int) override {}
    void ReportScriptError(const char* pcText) override { VnLuaScriptManager::ReportScriptError("%s", pcText); }
    int CallScriptFunction(VnNodeBase* pNode, const char* pcFunction, int) override
    {
        auto* pScript = VnNodeAs<VnSgLuaScriptNode>(pNode);
        return pScript && pScript->CallScriptFunction(pcFunction, 1) ? 1 : 0;
    }
};

struct MethodTag
{
    const char* pcName;
    const char* pcTag;
};

const MethodTag kActorMethods[] = {
    {"say", "[thkfft4t]"},
    {"AddInventoryItem", "[thktft1f]"},
    {"RemoveInventoryItem", "[thktft1f]"},
    {"IsInventoryItem", "[thkttf1f]"},
    {"IsUsingInventoryItem", "[thkttf1f]"},
    {"GetTransform", "[thktff0f]"},
    {"SetMoveTime", "[thktft1f]"},
    {"EnableMoveWalls", "[thktft0f]"},
    {"SetMaxSpeed", "[thktft1f]"},
    {"SetMinSpeed", "[thktft1f]"},
    {"SetFollowDistance", "[thktft1f]"},
    {"SetAim", "[thktft1f]"},
    {"SetFocus", "[thktft1f]"},
    {"ClearFocus", "[thktft0f]"},
    {"SetTarget", "[thktft1f]"},
    {"SetAnimTarget", "[thktft2f]"},
    {"SetTargetToDefault", "[thktft0f]"},
    {"SetCallback", "[thktft2f]"},
    {"SetBehaviour", "[thktft1f]"},
    {"GetBehaviour", "[thktff0f]"},
    {"DisableSensors", "[thktft0f]"},
    {"EnableSensors", "[thktft0f]"},
    {"PlayAnim", "[thkfft5t]"},
    {"PlayAnimBlendOut", "[thkfft6t]"},
    {"PlayAnimAndWait", "[thkfft5t]"},
    {"PlayAnimAndWaitBlendOut", "[thkfft6t]"},
    {"PlayAnimFacial", "[thktft4f]"},
    {"PlayAnimBase", "[thktft4f]"},
    {"DisableAnimLoop", "[thktft0f]"},
    {"StopAnim", "[thktft1f]"},
    {"StopAnimFacial", "[thktft1f]"},
    {"StopAnimBase", "[thktft1f]"},
    // Face takes its one value, as its arguments and its effect have it.
    {"Face", "[thktft1f]"},
    {"Teleport", "[thktft1f]"},
    {"TeleportToOrigin", "[thktft0f]"},
    {"DisablePhysics", "[thktft0f]"},
    {"EnablePhysics", "[thktft0f]"},
    {"DisableWalls", "[thktft0f]"},
    {"EnableWalls", "[thktft0f]"},
    {"DisableGravity", "[thktft0f]"},
    {"EnableGravity", "[thktft0f]"},
    {"DisableTeeter", "[thktft0f]"},
    {"EnableTeeter", "[thktft0f]"},
    {"DisableStickToFloor", "[thktft0f]"},
    {"EnableStickToFloor", "[thktft0f]"},
    {"DisableStealth", "[thktft0f]"},
    {"EnableStealth", "[thktft0f]"},
    {"DisableStealthMusic", "[thktft0f]"},
    {"IsStealth", "[thkfff2t]"},
    {"IsDetected", "[thktff0f]"},
    {"SetSpline", "[thktft1f]"},
    {"SetSplineToDefault", "[thktft0f]"},
    {"Fire", "[thktft0f]"},
    {"Die", "[thktft1f]"},
    {"StartInvisibilityFading", "[thktft4f]"},
    {"StopInvisibilityFading", "[thktft0f]"},
    {"EnableTurnAnims", "[thktft0f]"},
    {"DisableTurnAnims", "[thktft0f]"},
    {"SetPatrolPauseTime", "[thktft1f]"},
    {"DisableAutoTraverse", "[thktft0f]"},
    {"EnableAutoTraverse", "[thktft0f]"},
    {"IsStandingIdle", "[thkfff2t]"},
};
const MethodTag kPropMethods[] = {
    {"GetTransform", "[thktff0f]"}, {"Teleport", "[thktft1f]"}, {"TeleportToOrigin", "[thktft0f]"},
    {"SetCallback", "[thktft2f]"},  {"Face", "[thktft3f]"},     {"Move", "[thktft3f]"},
    {"MoveToOrigin", "[thktft2f]"}, {"PlayAnim", "[thktft3f]"}, {"WaterBob", "[thktft1f]"},
    {"WaterBobSide", "[thktft1f]"}, {"Bounce", "[thktft2f]"},   {"Spin1", "[thktft4f]"},
    {"Spin2", "[thktft4f]"},
};
const MethodTag kSharkMethods[] = {
    {"SetSpline", "[thktft1f]"},
    {"Charge", "[thktft1f]"},
};
const MethodTag kVisEyeMethods[] = {
    {"SetLevel", "[thktft1f]"},
    {"CutsceneReset", "[thktft0f]"},
};
const MethodTag kOverlayMethods[] = {
    {"SetCallback", "[thktft2f]"},  {"SetHudCallback", "[thktft3f]"}, {"ShowTitles", "[thktft0f]"},
    {"ShowTutorial", "[thktft1f]"}, {"ShowFact", "[thktft2f]"},       {"SetAttr", "[thktft2f]"},
};
const MethodTag kMenuMethods[] = {
    {"SetFEAnimation", "[thktft1f]"},
    {"GetFEAnimation", "[thktff0f]"},
};
const MethodTag kDecisionMethods[] = {
    {"AddOption", "[thktft4f]"},
    {"Start", "[thktft0f]"},
};

class ScriptGameMethods : public scripttest::ScriptGameTest
{
protected:
    void SetUp() override
    {
        scripttest::ScriptTest::SetUp();
        m_previous = VnInstallActorServices(m_forwarding);
        VnSeams::SetFrame(&m_frame);
        m_pGame = VnAdventureGameManager::GetInstance();
        ASSERT_NE(m_pGame, nullptr);
        m_hero = VnNodeAs<VnSgActorNode>(m_pGame->CreateNodeOfClass(VnMakeClassId('V', 'A', 'R', 'S'), 1));
        ASSERT_TRUE(m_hero);
        m_hero->SetName("Hero:0");
        m_root->AddChild(m_hero.Get());
        // The shark on its entity at (1, 0, 2); the eye on one of its own.
        m_sharkEntity->SetName("SharkEntity");
        m_sharkEntity->GetLocalMatrixForEdit()->SetTranslation(1.0f, 0.0f, 2.0f);
        m_root->AddChild(m_sharkEntity.Get());
        m_shark = VnNodeAs<VnSgPropSharkNode>(m_pGame->CreateNodeOfClass(VnMakeClassId('V', 'P', '2', 'S'), 1));
        ASSERT_TRUE(m_shark);
        m_shark->SetName("Shark");
        m_sharkEntity->AddChild(m_shark.Get());
        m_shark->OnPostLoad();
        m_eye = VnNodeAs<VnSgPropVisEyeNode>(m_pGame->CreateNodeOfClass(VnMakeClassId('V', 'P', '0', 'S'), 1));
        ASSERT_TRUE(m_eye);
        m_eye->SetName("Eye");
        m_root->AddChild(m_eye.Get());
        Global("g_Hero", m_hero.Get());
        Global("g_Shark", m_shark.Get());
        Global("g_Eye", m_eye.Get());
        Global("g_Root", m_root.Get());
    }
    void TearDown() override
    {
        for (VnSgNode* p : {static_cast<VnSgNode*>(m_hero.Get()), static_cast<VnSgNode*>(m_eye.Get()),
                            static_cast<VnSgNode*>(m_sharkEntity.Get())})
            if (p) p->Unlink(1, 1);
        m_hero = nullptr;
        m_shark = nullptr;
        m_eye = nullptr;
        m_sharkEntity = nullptr;
        VnInstallActorServices(m_previous);
        scripttest::ScriptTest::TearDown();
    }
    void Global(const char* pcName, VnNodeBase* pNode)
    {
        PushNodeToScript(pNode, L());
        lua_setglobal(L(), pcName);
    }
    // Runs the text as a chunk: "" when it ran, else its error after the chunk's line.
    std::string Run(const std::string& text)
    {
        if (luaL_loadstring(L(), text.c_str()) != 0 || lua_pcall(L(), 0, 0, 0) != 0) {
            std::string error = lua_tostring(L(), -1);
            lua_pop(L(), 1);
            const size_t uiAt = error.find(":1: ");
            return uiAt == std::string::npos ? error : error.substr(uiAt + 4);
        }
        return "";
    }
    // Each method called with seven arguments fails with its own count and tag.
    template <size_t N>
    void ExpectTags(const char* pcObject, const MethodTag (&methods)[N])
    {
        for (const MethodTag& m : methods) {
            const std::string tag = m.pcTag;
            const int iExpected = (tag[7] - '0') + (tag[4] == 't' ? 1 : 0) - (tag[8] == 't' ? 1 : 0);
            EXPECT_EQ(Run(std::string(pcObject) + ":" + m.pcName + "(1, 2, 3, 4, 5, 6, 7)"),
                      "wrong number of args for function -- expecting " + std::to_string(iExpected) + " (" + tag + ")")
                << pcObject << ":" << m.pcName;
        }
    }
    // A point in the world (both frame buffers).
    VnTNodeRef<VnSgTransformNode> Point(const char* pcGlobal, float x, float y, float z)
    {
        VnTNodeRef<VnSgTransformNode> p(new VnSgTransformNode());
        for (uint32_t b = 0; b < 2; ++b) p->GetWorldMatrixForWrite(b).SetTranslation(x, y, z);
        Global(pcGlobal, p.Get());
        return p;
    }
    void PropFrames(int n, float fDt)
    {
        m_frame.m_fDelta = fDt;
        for (int i = 0; i < n; ++i) m_shark->VnSgPropNode::Update();
    }

    ScriptForwarding m_forwarding;
    VnActorServiceProviders m_previous;
    VnTestFrameServices m_frame;
    VnAdventureGameManager* m_pGame = nullptr;
    VnTNodeRef<VnSgActorNode> m_hero;
    VnTNodeRef<VnSgEntityNode> m_sharkEntity{new VnSgEntityNode()};
    VnTNodeRef<VnSgPropSharkNode> m_shark;
    VnTNodeRef<VnSgPropVisEyeNode> m_eye;
};
} // namespace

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

TEST_F(ScriptGameMethods, APropIsMovedSpunAndCallsTheScriptBackOnce)
{
    m_sharkEntity->UpdateWorldMatrix();
    m_sharkEntity->SyncWorldMatrixBuffers();
    VnSgLuaScriptNode* pScript = MakeInstance(
        MakeCompiled("Yard_Def", "global moved\nmoved = 0\nglobal function Moved() moved = moved + 1 end\n"), "Yard");
    pScript->Update();
    Global("me", pScript);
    VnTNodeRef<VnSgTransformNode> mark = Point("mark", 5.0f, 0.0f, 2.0f);
    // The shark bobs in the water from its start; stilled, then the bob's phases start again at pi.
    EXPECT_EQ(Run("g_Shark:WaterBob(0) g_Shark:WaterBobSide(0) g_Shark:WaterBob(0.2)"), "");
    EXPECT_FLOAT_EQ(m_shark->m_fPhaseA, 3.1415927f);
    EXPECT_FLOAT_EQ(m_shark->m_fPhaseB, 3.1415927f);
    EXPECT_EQ(Run("g_Shark:WaterBob(0)"), "");
    // 0.5 s of "lerp" in frames of 0.125 s: halfway (x 3) after two, there (x 5) after four, called back once.
    EXPECT_EQ(Run("g_Shark:SetCallback(me, 'Moved') g_Shark:Move(mark, 0.5, 'LERP')"), "");
    PropFrames(2, 0.125f);
    EXPECT_FLOAT_EQ(m_sharkEntity->GetLocalMatrix()->vTran.x, 3.0f);
    EXPECT_EQ(EnvGlobal(pScript, "moved"), "0");
    PropFrames(2, 0.125f);
    EXPECT_FLOAT_EQ(m_sharkEntity->GetLocalMatrix()->vTran.x, 5.0f);
    EXPECT_EQ(EnvGlobal(pScript, "moved"), "1");
    PropFrames(2, 0.125f);
    EXPECT_EQ(EnvGlobal(pScript, "moved"), "1");
    // Misuse is reported with the prop's name and changes nothing; the script goes on.
    VnTNodeRef<VnDefAnimStreamNode> walk(new VnDefAnimStreamNode());
    Global("walk", walk.Get());
    const std::vector<std::pair<const char*, const char*>> misuses = {
        {"g_Shark:Move(mark, 0, 'lerp')", "VnSgPropNode fTime is negative or zero: 0.000000 (Shark)"},
        {"g_Shark:PlayAnim(walk, 1, -0.5)", "VnSgPropNode PlayAnim animation blend time is negative (Shark)"},
        {"g_Shark:Bounce(1, 1.01)", "VnSgPropNode, damping requires to be between 0 and 1: 1.010000 (Shark)"},
        {"g_Shark:Spin1(mark, 0, 1, 'sine')", "VnSgPropNode, Spin requires non zero revolutions (Shark)"},
        {"g_Shark:Spin2(mark, 2, 0, 'sine')", "VnSgPropNode, Spin requires positive time (Shark)"},
    };
    for (const auto& misuse : misuses) {
        VnTestLogCapture log;
        EXPECT_EQ(Run(misuse.first), "") << misuse.first;
        EXPECT_EQ(log.GetText(), std::string("Script: ") + misuse.second + "\n") << misuse.first;
    }
    EXPECT_EQ(m_shark->m_iMotionActive, 0);
    // Bounce's damping at both ends is accepted.
    EXPECT_EQ(Run("g_Shark:Bounce(2, 0) g_Shark:Bounce(3, 1)"), "");
    EXPECT_FLOAT_EQ(m_shark->m_fBounceSpeed, 3.0f);
    EXPECT_FLOAT_EQ(m_shark->m_fBounceDamping, 1.0f);
    // A teleport puts the entity at the node at once; the transform is the entity, nil without one.
    VnTNodeRef<VnSgTransformNode> gate = Point("gate", -4.0f, 1.0f, 0.5f);
    EXPECT_EQ(Run("g_Shark:Teleport(gate) assert(g_Shark:GetTransform() ~= nil) assert(g_Eye:GetTransform() == nil)"),
              "");
    {
        VnTestLogCapture log;
        EXPECT_EQ(Run("g_Eye:Teleport(gate)"), "");
        EXPECT_EQ(log.GetText(), "Script: Prop teleport to NoName failed, no entity (Eye)\n");
    }
    EXPECT_EQ(m_sharkEntity->GetLocalMatrix()->vTran, VnVector4(-4.0f, 1.0f, 0.5f, 1.0f));
    // The shark's spline is dropped by a charge; the eye refuses a fourth level.
    VnTNodeRef<VnSgSplineNode> route(new VnSgSplineNode());
    Global("route", route.Get());
    EXPECT_EQ(Run("g_Shark:SetSpline(route)"), "");
    EXPECT_EQ(m_shark->m_spline.Get(), route.Get());
    EXPECT_EQ(Run("g_Shark:Charge(mark)"), "");
    EXPECT_EQ(m_shark->m_spline.Get(), nullptr);
    EXPECT_EQ(m_shark->m_chargeTarget.Get(), mark.Get());
    EXPECT_EQ(Run("g_Eye:SetLevel(2) g_Eye:SetLevel(3)"), "");
    EXPECT_EQ(m_eye->Current_Level, 2u);
}

TEST_F(ScriptGameMethods, ThePlayerItsFocusAndTheCallbacksClearedForActorsAndProps)
{
    EXPECT_EQ(Run("assert(FindPlayer() == nil) assert(GetInteractType() == '')"), "");
    m_pGame->SetControlledActor(m_hero.Get());
    VnAdventureGame_InteractablesManager* pInteractables = VnAdventureGame_InteractablesManager::GetInstance();
    ASSERT_NE(pInteractables, nullptr);
    auto* pDefinition =
        VnNodeAs<VnDefInteractableNode>(pInteractables->CreateNodeOfClass(VnMakeClassId('V', 'I', 'A', 'D'), 1));
    ASSERT_NE(pDefinition, nullptr);
    VnNodeRef keep(pDefinition);
    pDefinition->m_uiInteractType = 4;
    VnTNodeRef<VnSgNode> lever;
    pDefinition->CreateInstance(lever, 0, "Lever", m_root.Get(), 0);
    ASSERT_TRUE(lever);
    m_hero->Perception().SetFocus(lever.Get(), nullptr);
    EXPECT_EQ(Run("assert(FindPlayer() == g_Hero) assert(GetInteractType() == 'pickup')"), "");
    // The first and the last name of the table, and a number past it.
    const std::pair<uint32_t, std::string> aTypes[] = {{1u, "examine"}, {9u, "collect"}, {10u, ""}};
    for (const auto& [uiType, name] : aTypes) {
        pDefinition->m_uiInteractType = uiType;
        EXPECT_EQ(Run(("assert(GetInteractType() == '" + name + "')").c_str()), "") << uiType;
    }
    pDefinition->m_uiInteractType = 0; // NONE
    EXPECT_EQ(Run("assert(GetInteractType() == '')"), "");
    m_hero->Perception().SetFocus(nullptr, nullptr);
    lever->Unlink(1, 1);

    VnSgLuaScriptNode* pScript = MakeInstance(MakeCompiled("Cb_Def", "global function Done() end\n"), "Cb");
    pScript->Update();
    Global("me", pScript);
    EXPECT_EQ(Run("g_Hero:SetCallback(me, 'Done') g_Shark:SetCallback(me, 'Done')"), "");
    EXPECT_EQ(m_hero->m_animCallback.GetNode(), pScript);
    EXPECT_EQ(m_shark->m_callback.GetNode(), pScript);
    EXPECT_EQ(Run("ClearCallbacks()"), "");
    EXPECT_EQ(m_hero->m_animCallback.GetNode(), nullptr);
    EXPECT_EQ(m_shark->m_callback.GetNode(), nullptr);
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

// A face takes the time the script gives (the actor turns at once for none).
TEST_F(ScriptGameMethods, AnActorFacesItsTargetOverTheTimeGiven)
{
    VnTNodeRef<VnSgTransformNode> mark = Point("mark", 5.0f, 0.0f, 2.0f);
    const struct
    {
        const char* pcCall;
        float fFaceTime;
    } cases[] = {{"g_Hero:Face(2)", 2.0f}, {"g_Hero:Face(0.25)", 0.25f}, {"g_Hero:Face(0)", 0.0f}};
    for (const auto& c : cases) {
        m_hero->m_fFaceTime = 9.0f;
        EXPECT_EQ(Run(std::string("g_Hero:SetTarget(mark) ") + c.pcCall), "");
        EXPECT_EQ(c.fFaceTime, m_hero->m_fFaceTime) << c.pcCall;
    }
}

// A move takes the interpolation the script names: a quarter of the way
// through its time (one frame of 0.125 s of 0.5 s) the shark has come 0.25
// of the way between x 1 and x 5 by "lerp", 0.146447 by "sine" (0.5 - 0.5
// cos 45 degrees), 0.382683 by "sine_top" (sin 22.5 degrees), 0.076120 by
// "sine_bottom" (1 - cos 22.5 degrees), 0.0625 by "acc" (a quarter squared).
// The moves go there and back.
TEST_F(ScriptGameMethods, APropMovesByTheInterpolationItsScriptNames)
{
    m_sharkEntity->UpdateWorldMatrix();
    m_sharkEntity->SyncWorldMatrixBuffers();
    VnTNodeRef<VnSgTransformNode> mark = Point("mark", 5.0f, 0.0f, 2.0f);
    VnTNodeRef<VnSgTransformNode> home = Point("home", 1.0f, 0.0f, 2.0f);
    EXPECT_EQ(Run("g_Shark:WaterBob(0) g_Shark:WaterBobSide(0)"), "");
    const struct
    {
        const char* pcName;
        float fShare;
    } cases[] = {
        {"lerp", 0.25f}, {"sine", 0.146447f}, {"SINE_TOP", 0.382683f}, {"sine_bottom", 0.076120f}, {"acc", 0.0625f}};
    float fFrom = 1.0f;
    for (const auto& c : cases) {
        const float fTo = 6.0f - fFrom;
        EXPECT_EQ(Run(std::string("g_Shark:Move(") + (fTo == 5.0f ? "mark" : "home") + ", 0.5, '" + c.pcName + "')"),
                  "");
        PropFrames(1, 0.125f);
        EXPECT_NEAR(fFrom + (fTo - fFrom) * c.fShare, m_sharkEntity->GetLocalMatrix()->vTran.x, 1e-4f) << c.pcName;
        PropFrames(3, 0.125f);
        EXPECT_NEAR(fTo, m_sharkEntity->GetLocalMatrix()->vTran.x, 1e-4f) << c.pcName;
        fFrom = fTo;
    }
}

// Stopping the face's or the base's animation leaves the scripted animation
// (the one the waits hold on) playing; only StopAnim ends it.
TEST_F(ScriptGameMethods, OnlyStopAnimEndsTheScriptedAnimation)
{
    VnTNodeRef<VnSgTransformNode> stand(new VnSgTransformNode());
    m_hero->m_ScriptedAnim = stand.Get();
    EXPECT_EQ(Run("g_Hero:StopAnimFacial(0.2) g_Hero:StopAnimBase(0.2)"), "");
    EXPECT_EQ(stand.Get(), m_hero->m_ScriptedAnim.Get());
    EXPECT_EQ(Run("g_Hero:StopAnim(0.2)"), "");
    EXPECT_EQ(nullptr, m_hero->m_ScriptedAnim.Get());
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

TEST_F(ScriptGameMethods, AnActorOrPropTakenOutOfTheLevelIsStillSafeToCall)
{
    VnTNodeRef<VnSgTransformNode> gate = Point("gate", 2.0f, 0.0f, 2.0f);
    // The script keeps its objects; the level lets them go.
    m_sharkEntity->Unlink(1, 1);
    m_sharkEntity = nullptr;
    m_hero->Unlink(1, 1);
    m_shark = nullptr;
    VnTestLogCapture log;
    EXPECT_EQ(Run("g_Shark:Teleport(gate) g_Shark:Move(gate, 1, 'lerp') g_Shark:Spin1(gate, 1, 1, 'lerp')"), "");
    EXPECT_TRUE(log.Contains("Prop teleport to NoName failed, no entity (Shark)")) << log.GetText();
    EXPECT_EQ(Run("assert(g_Shark:GetTransform() == nil)"), "");
    EXPECT_EQ(Run("g_Hero:SetMaxSpeed(4) g_Hero:DisablePhysics() g_Hero:SetTarget(gate) g_Hero:SetBehaviour('wait')"),
              "");
    EXPECT_FLOAT_EQ(m_hero->AI().MaxSpeed(), 4.0f);
    // The script lets them go too: collected, the last references drop.
    EXPECT_EQ(Run("g_Shark = nil"), "");
    lua_gc(L(), LUA_GCCOLLECT, 0);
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

// A death is told its cause by name, in any case; any other name is "other".
TEST_F(ScriptGameMethods, ADeathIsToldItsCauseByName)
{
    const struct
    {
        const char* pcCause;
        uint32_t uiCause;
    } deaths[] = {{"beam", ACTOR_DEATH_BEAM},
                  {"Electric", ACTOR_DEATH_ELECTRIC},
                  {"venom", ACTOR_DEATH_VENOM},
                  {"EXPLOSION", ACTOR_DEATH_EXPLOSION},
                  {"fall", ACTOR_DEATH_OTHER}};
    for (const auto& d : deaths) {
        m_hero->m_uiDeathCause = 99;
        EXPECT_EQ(Run(std::string("g_Hero:Die('") + d.pcCause + "')"), "");
        EXPECT_EQ(d.uiCause, m_hero->m_uiDeathCause) << d.pcCause;
    }
}

// Stealth on and off as the script reads it back, the invisibility fading
// started with its four times and asked to stop, and a foe's patrol pause.
TEST_F(ScriptGameMethods, StealthTheInvisibilityFadingAndAFoesPatrolPause)
{
    EXPECT_EQ(Run("g_Hero:EnableStealth() assert(g_Hero:IsStealth())"), "");
    EXPECT_EQ(Run("g_Hero:DisableStealth() assert(not g_Hero:IsStealth())"), "");
    EXPECT_EQ(Run("g_Hero:StartInvisibilityFading(2, 1, 0.5, 0.25)"), "");
    EXPECT_TRUE(m_hero->Visibility().IsFadeActive());
    EXPECT_FALSE(m_hero->Visibility().IsFadeStopping());
    EXPECT_EQ(2.0f, m_hero->Visibility().GetFadeVisibleTime());
    EXPECT_EQ(1.0f, m_hero->Visibility().GetFadeInvisibleTime());
    EXPECT_EQ(0.5f, m_hero->Visibility().GetFadeOutTime());
    EXPECT_EQ(0.25f, m_hero->Visibility().GetFadeInTime());
    EXPECT_EQ(Run("g_Hero:StopInvisibilityFading()"), "");
    EXPECT_TRUE(m_hero->Visibility().IsFadeStopping());
    VnTNodeRef<Corvane_SgKrovalActorNode> kroval(
        VnNodeAs<Corvane_SgKrovalActorNode>(m_pGame->CreateNodeOfClass(VnMakeClassId('K', 'R', 'V', 'S'), 1)));
    ASSERT_TRUE(kroval);
    m_root->AddChild(kroval.Get());
    Global("g_Kroval", kroval.Get());
    EXPECT_EQ(Run("g_Kroval:SetPatrolPauseTime(6) g_Kroval:SetPatrolPauseTime(-1)"), "");
    EXPECT_EQ(6.0f, kroval->m_Foe.Patrol_Pause_Time); // a negative time is refused
    EXPECT_EQ(Run("g_Kroval:SetPatrolPauseTime(0)"), "");
    EXPECT_EQ(0.0f, kroval->m_Foe.Patrol_Pause_Time); // no pause at all is a pause time
    EXPECT_EQ(Run("g_Kroval = nil"), "");
    lua_gc(L(), LUA_GCCOLLECT, 0);
    kroval->Unlink(1, 1);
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

// A script gives the actor an item, asks whether it carries it and takes it away again, each item by its id in the
// act's catalogue: the first slot counts as carried like any other, a removal takes that item and no other, and an
// item the catalogue lacks is refused with a message naming it.
TEST_F(ScriptGameMethods, AScriptGivesAsksForAndTakesAwayTheActorsItems)
{
    // The act's catalogue, in the inventory manager the game's types made.
    VnAdventureGame_InventoryManager* pInventory = VnAdventureGame_InventoryManager::GetInstance();
    ASSERT_NE(pInventory, nullptr);
    ASSERT_TRUE(pInventory->LoadCatalogueFrom(VnTestParseXml(VnTestCatalogueText({"Key", "Card"}))->GetRoot()));
    std::vector<std::string> calls;
    m_hero->m_pInventory = std::make_unique<VnTestNotedRing>(calls);
    const VnAdventureGame_InventoryItems& items = m_hero->GetInventory()->GetItems();
    std::vector<VnTNodeRef<VnSgInventoryItemNode>> nodes;
    for (const char* pcName : {"Key", "Card", "Stone"}) {
        nodes.emplace_back(
            VnNodeAs<VnSgInventoryItemNode>(m_pGame->CreateNodeOfClass(VnMakeClassId('V', 'I', 'I', 'S'), 1)));
        ASSERT_TRUE(nodes.back());
        nodes.back()->SetName(pcName);
        nodes.back()->m_name = pcName; // the item's id in the catalogue
        m_root->AddChild(nodes.back().Get());
        Global((std::string("g_") + pcName).c_str(), nodes.back().Get());
    }
    EXPECT_EQ(Run("assert(not g_Hero:IsInventoryItem(g_Key))"), "");
    EXPECT_EQ(Run("g_Hero:AddInventoryItem(g_Key) g_Hero:AddInventoryItem(g_Card)"), "");
    EXPECT_STREQ(m_pManager->GetMessageText(0).GetCStr(), ""); // both taken: nothing to report
    ASSERT_EQ(items.Find("Key"), 0);
    ASSERT_EQ(items.Find("Card"), 1);
    EXPECT_EQ(Run("assert(g_Hero:IsInventoryItem(g_Key)) assert(g_Hero:IsInventoryItem(g_Card))"), "");
    // The card given away: the key stays in the first slot, the card is no longer carried.
    EXPECT_EQ(Run("g_Hero:RemoveInventoryItem(g_Card)"), "");
    EXPECT_EQ(items.Find("Key"), 0);
    EXPECT_EQ(items.Find("Card"), -1);
    EXPECT_EQ(Run("assert(g_Hero:IsInventoryItem(g_Key)) assert(not g_Hero:IsInventoryItem(g_Card))"), "");
    // A stone the catalogue lacks is not carried, and the script's author is told; taking away what the actor does
    // not carry changes nothing.
    EXPECT_EQ(Run("g_Hero:AddInventoryItem(g_Stone) g_Hero:RemoveInventoryItem(g_Card)"), "");
    EXPECT_STREQ(m_pManager->GetMessageText(0).GetCStr(),
                 "Unable to add inventory item \"Stone\" (Stone); have you added the item with Drassel?\n");
    EXPECT_EQ(Run("assert(not g_Hero:IsInventoryItem(g_Stone)) assert(g_Hero:IsInventoryItem(g_Key))"), "");
    EXPECT_EQ(items.Find("Key"), 0);
    EXPECT_FALSE(items.IsUsed(1));
    for (VnTNodeRef<VnSgInventoryItemNode>& node : nodes) node->Unlink(1, 1);
    pInventory->LoadCatalogueFrom(VnTestParseXml(VnTestCatalogueText({}))->GetRoot()); // no items for the tests after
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
