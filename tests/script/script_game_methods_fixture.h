// What the game methods' script tests share: a level with a hero, a prop and a foe, and a script run on it.
#pragma once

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

// What the program's actor services do for scripts: reports go to the script
// host's reporter, callbacks to the script node's function.
class ScriptForwarding : public VnActorGameStandIns
{
public:
    // The number is dropped here, so a test can't see an alert through this class.
    void SetHudAlertValue(int) override {}
    // The text goes in as an argument to "%s", so a percent sign inside a message is printed and
    // not read as a format.
    void ReportScriptError(const char* pcText) override { VnLuaScriptManager::ReportScriptError("%s", pcText); }
    int CallScriptFunction(VnNodeBase* pNode, const char* pcFunction, int) override
    {
        // A node that is not a Lua script casts to null and the answer is 0; otherwise the answer
        // is 1 only if the script reports that the call worked. The last int parameter is ignored.
        auto* pScript = VnNodeAs<VnSgLuaScriptNode>(pNode);
        return pScript && pScript->CallScriptFunction(pcFunction, 1) ? 1 : 0;
    }
};

// One row pairs a method's script name with the tag its argument-count error quotes. ExpectTags
// reads characters 4, 7 and 8 of the tag, so a tag must keep this fixed layout with a single digit
// at 7.
struct MethodTag
{
    const char* pcName;
    const char* pcTag;
};

// A method is checked only if it has a row here. The order of the rows doesn't matter, since each
// is called on its own.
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
// Kept apart from the actor's table because shared names can differ: Face expects 4 here and 2
// there, while PlayAnim expects 4 in both but under another tag.
const MethodTag kPropMethods[] = {
    {"GetTransform", "[thktff0f]"}, {"Teleport", "[thktft1f]"}, {"TeleportToOrigin", "[thktft0f]"},
    {"SetCallback", "[thktft2f]"},  {"Face", "[thktft3f]"},     {"Move", "[thktft3f]"},
    {"MoveToOrigin", "[thktft2f]"}, {"PlayAnim", "[thktft3f]"}, {"WaterBob", "[thktft1f]"},
    {"WaterBobSide", "[thktft1f]"}, {"Bounce", "[thktft2f]"},   {"Spin1", "[thktft4f]"},
    {"Spin2", "[thktft4f]"},
};
// Only what the shark adds: it answers the prop methods too, as the tests do when they call Move
// and WaterBob on it.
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
// AddOption's tag gives 4 + 1 = 5, the highest count in these tables.
const MethodTag kDecisionMethods[] = {
    {"AddOption", "[thktft4f]"},
    {"Start", "[thktft0f]"},
};

// SetUp builds a small level under m_root and publishes its nodes as script globals, so a test
// drives them through Run and then reads the C++ nodes directly. PropFrames moves the shark's time
// on, and TearDown takes the level apart before the base class shuts down.
class ScriptGameMethods : public scripttest::ScriptGameTest
{
protected:
    void SetUp() override
    {
        // Called by its qualified name, this goes past the direct base, ScriptGameTest. It comes
        // first because the steps below hang nodes on m_root and set script globals.
        scripttest::ScriptTest::SetUp();
        // The providers that were installed before are kept, because TearDown has to put them
        // back.
        m_previous = VnInstallActorServices(m_forwarding);
        VnSeams::SetFrame(&m_frame);
        m_pGame = VnAdventureGameManager::GetInstance();
        ASSERT_NE(m_pGame, nullptr);
        // The node is made from its class id and then cast, so an id that gives another class ends
        // in null and stops at the assert. A failed assert here skips the test body, but TearDown
        // still runs.
        m_hero = VnNodeAs<VnSgActorNode>(m_pGame->CreateNodeOfClass(VnMakeClassId('V', 'A', 'R', 'S'), 1));
        ASSERT_TRUE(m_hero);
        m_hero->SetName("Hero:0");
        m_root->AddChild(m_hero.Get());
        // The shark on its entity at (1, 0, 2); the eye on one of its own.
        m_sharkEntity->SetName("SharkEntity");
        // The tests work their numbers out from this start: halfway to a mark at x 5, the entity
        // is at 1 + 4 * 0.5 = 3.
        m_sharkEntity->GetLocalMatrixForEdit()->SetTranslation(1.0f, 0.0f, 2.0f);
        m_root->AddChild(m_sharkEntity.Get());
        m_shark = VnNodeAs<VnSgPropSharkNode>(m_pGame->CreateNodeOfClass(VnMakeClassId('V', 'P', '2', 'S'), 1));
        ASSERT_TRUE(m_shark);
        m_shark->SetName("Shark");
        m_sharkEntity->AddChild(m_shark.Get());
        // By now the shark has its name and its parent entity, the node its moves act on. The eye
        // sits directly under the root, and tests rely on it having no entity.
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
        // The shark is not listed because it hangs under its entity. The null check covers a test
        // that has already let the entity go and a SetUp that stopped early. The casts give the
        // list one common type.
        for (VnSgNode* p : {static_cast<VnSgNode*>(m_hero.Get()), static_cast<VnSgNode*>(m_eye.Get()),
                            static_cast<VnSgNode*>(m_sharkEntity.Get())})
            if (p) p->Unlink(1, 1);
        // The references are dropped while the script host and the level are still up, ahead of
        // the base class's TearDown.
        m_hero = nullptr;
        m_shark = nullptr;
        m_eye = nullptr;
        m_sharkEntity = nullptr;
        // m_forwarding is destroyed with the fixture, so the earlier providers must be back in
        // place before that.
        VnInstallActorServices(m_previous);
        scripttest::ScriptTest::TearDown();
    }
    // Each method called with seven arguments fails with its own count and tag.
    template <size_t N>
    void ExpectTags(const char* pcObject, const MethodTag (&methods)[N])
    {
        // The colon call passes the object as well, eight values in all, and no row expects more
        // than 5, so each call must fail on its count.
        for (const MethodTag& m : methods) {
            const std::string tag = m.pcTag;
            // The digit at 7 goes up by one for a 't' at 4 and down by one for a 't' at 8:
            // "[thktft1f]" gives 1 + 1 = 2, "[thkfft6t]" gives 6 - 1 = 5.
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
        // The world matrices are written directly because the node gets no parent and no matrix
        // update; filling both buffers gives the same place whichever one is read.
        for (uint32_t b = 0; b < 2; ++b) p->GetWorldMatrixForWrite(b).SetTranslation(x, y, z);
        Global(pcGlobal, p.Get());
        return p;
    }
    // Runs n frames of fDt seconds each: four of 0.125 complete a move of 0.5 s. The shark must
    // still be held, so this can't follow a test step that clears m_shark.
    void PropFrames(int n, float fDt)
    {
        m_frame.m_fDelta = fDt;
        // The qualified name runs the prop's own Update even if the shark's class overrides it.
        for (int i = 0; i < n; ++i) m_shark->VnSgPropNode::Update();
    }

    ScriptForwarding m_forwarding;
    VnActorServiceProviders m_previous;
    // SetUp hands out this object's address, and PropFrames sets the frame time in it.
    VnTestFrameServices m_frame;
    VnAdventureGameManager* m_pGame = nullptr;
    VnTNodeRef<VnSgActorNode> m_hero;
    // Made together with the fixture, so it exists before SetUp, which only names, places and
    // attaches it.
    VnTNodeRef<VnSgEntityNode> m_sharkEntity{new VnSgEntityNode()};
    VnTNodeRef<VnSgPropSharkNode> m_shark;
    VnTNodeRef<VnSgPropVisEyeNode> m_eye;
};
