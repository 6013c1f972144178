// The prototype scripts of Data/Prototype/Scripts run as the level runs them,
// headless, with their outcomes checked in the scene: the hero walks to
// its goal, speaks and waits on its animation (ActorScene.lua); the crate
// spins and is teleported when the spin ends (PropScene.lua); a decision is
// started and its answer completes an objective (DecisionScene.lua).
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <memory>
#include <string>

#include "anim/VnAnimStreamNodes.h"
#include "anim/VnAnimatorNodes.h"
#include "core/object/VnNodeCast.h"
#include "core/scene/VnSgTransformNode.h"
#include "game/actors/VnActorBody.h"
#include "game/actors/VnActorDialogue.h"
#include "game/actors/VnActorGameServices.h"
#include "game/actors/VnActorNodes.h"
#include "game/actors/VnActorStates.h"
#include "game/actors/VnGameActorsTypes.h"
#include "game/enemies/VnGameEnemiesTypes.h"
#include "game/enemies/props/VnPropNodes.h"
#include "game/rules/VnAdventureGameManager.h"
#include "game/rules/VnAdventureGame_NarrativeManager.h"
#include "game/rules/VnAdventureGame_ObjectivesManager.h"
#include "game/rules/VnGameRulesTypes.h"
#include "game/ui/overlays/VnAdventureGame_DecisionManager.h"
#include "physics/VnCollisionMesh.h"
#include "physics/VnCollisionObject.h"
#include "physics/VnPhysicsManager.h"
#include "render/scene/entities/VnSgEntityNode.h"
#include "script/VnLuaScriptManager.h"
#include "script/VnLuaScriptNodes.h"
#include "script/VnScriptBinding.h"
#include "script/VnScriptTypes.h"
#include "test_script_fixture.h"
#include "test_script_game_fixture.h"
#include "tests/support/engine/VnTestActorRoom.h"
#include "tests/support/engine/VnTestFrameServices.h"
#include "tests/support/engine/VnTestNavMesh.h"
#include "tests/support/engine/VnTestOwnPhysics.h"
#include "tests/support/engine/VnTestPointNode.h"
#include "tests/support/host/VnTestWholeFile.h"

namespace
{
std::string ReadPrototypeSource(const std::string& path)
{
    return VnTestReadWholeFile(std::string(VN_TEST_SOURCE_ROOT) + "/" + path);
}

// An actor's line goes to the narrative manager, as in the program.
class SceneLinesToNarrative : public VnActorDialogueServices
{
public:
    int AddSubtitle(const char* pcText, float fReveal, float fSeconds, VnNodeBase* pActor, bool) override
    {
        VnAdventureGame_NarrativeManager* p = VnAdventureGame_NarrativeManager::GetInstance();
        return p ? p->AddSubtitle(pcText, fReveal, fSeconds, pActor, 0) : -1;
    }
};

// The actor room with the game's managers and the script host.
void RegisterRoomWithScripts()
{
    VnRegisterActorRoomLibraries();
    VnRegisterGameActorsTypes(&VnAdventureGameManager::ms_pInstance);
    VnRegisterGameRulesTypes();
    VnRegisterScriptTypes();
}

// The script definition compiled from the text and its instance under the node.
VnSgLuaScriptNode* MakeScriptFromText(const char* pcText, const char* pcFile, const char* pcName, VnSgNode* pParent,
                                      VnNodeRef& keep)
{
    VnLuaScriptManager* pManager = VnLuaScriptManager::GetInstance();
    auto* pDefinition = VnNodeAs<VnDefLuaScriptNode>(pManager->CreateNodeOfClass(VnMakeClassId('V', 'S', 'L', 'D'), 1));
    if (!pDefinition) return nullptr;
    keep = pDefinition;
    pDefinition->SetScriptFilename(pcFile);
    EXPECT_EQ(pDefinition->CompileFromText(pcText), 1) << pDefinition->GetCompileError().GetCStr();
    VnTNodeRef<VnSgNode> out;
    pDefinition->CreateInstance(out, 0, pcName, pParent, 0);
    auto* pNode = VnNodeAs<VnSgLuaScriptNode>(out.Get());
    if (pNode) pNode->Reset();
    return pNode;
}

// The script definition compiled from the prototype file and its instance under the node.
VnSgLuaScriptNode* MakeScript(const char* pcFile, const char* pcName, VnSgNode* pParent, VnNodeRef& keep)
{
    const std::string text = ReadPrototypeSource(std::string("Data/Prototype/Scripts/") + pcFile);
    return MakeScriptFromText(text.c_str(), pcFile, pcName, pParent, keep);
}

void SetEnv(VnSgLuaScriptNode* pNode, const char* pcName, VnNodeBase* pValue)
{
    lua_State* L = VnLuaScriptManager::GetInstance()->GetMainState();
    lua_rawgeti(L, LUA_REGISTRYINDEX, pNode->GetEnvironmentRef());
    PushNodeToScript(pValue, L);
    lua_setfield(L, -2, pcName);
    lua_pop(L, 1);
}

std::string Env(VnSgLuaScriptNode* pNode, const char* pcName)
{
    lua_State* L = VnLuaScriptManager::GetInstance()->GetMainState();
    lua_rawgeti(L, LUA_REGISTRYINDEX, pNode->GetEnvironmentRef());
    lua_getfield(L, -1, pcName);
    std::string text = lua_isstring(L, -1) ? lua_tostring(L, -1) : "nil";
    lua_pop(L, 2);
    return text;
}
} // namespace

TEST(ScriptPrototypes, TheWalkerWalksToItsGoalSpeaksAndWaitsOnItsAnimation)
{
    VnTestActorRoom room(VN_TEST_SOURCE_ROOT, VnTestHeroNodeFile(VN_TEST_SOURCE_ROOT), &RegisterRoomWithScripts);
    VnNodeRef course =
        room.LoadProject("ActorCourse.vvp", ReadPrototypeSource("Data/Prototype/Actors/ActorCourse.vvp"));
    auto* pCompanion = VnNodeAs<VnSgActorNode>(room.Find("Companion:0"));
    // The scene's walker is the room's figure, which has an animator to play on.
    VnSgActorNode* pHero = room.Hero();
    auto* pStand = room.Find("HeroStand");
    VnLuaScriptManager* pScripts = VnLuaScriptManager::GetInstance();
    ASSERT_TRUE(course && pCompanion && pHero && pStand && pScripts && pScripts->GetMainState());
    room.Scene()->PostLoadTree();
    SceneLinesToNarrative lines;
    VnActorDialogueServices* pPreviousLines = VnActorDialogueServices::Set(&lines);
    VnAdventureGame_NarrativeManager* pNarrative = VnAdventureGame_NarrativeManager::GetInstance();
    ASSERT_NE(pNarrative, nullptr);
    // The course's floor: a navigation mesh 24 m square from the origin, in the collision world.
    VnTestNavMesh grid = VnTestNavMesh::Grid(12, 12, 2.0f);
    ASSERT_NE(nullptr, grid.Build());
    VnTestOwnPhysics physics;
    VnPhysicsManager* pPhysics = &physics.Manager();
    auto floor = std::make_unique<VnSgRigidBodyNode>(VnSgRigidBodyNode::NavigationBody{});
    floor->SetShape(new VnCollMeshShape(grid.mesh));
    floor->SetStatic(true);
    pPhysics->AddStaticBody(floor.get());
    for (int i = 0; i < 2; ++i) room.Frame();
    // The others out of the way; the hero at (12, 0), its goal 8 m along +Z.
    auto place = [](VnSgActorNode* p, float x, float z) {
        VnSgTransformNode* pBody = p->GetEntityTransform();
        pBody->GetLocalMatrixForEdit()->SetTranslation(x, 0.0f, z);
        pBody->MarkTransformTreeChanged(pBody, nullptr);
        pBody->SyncWorldMatrixBuffers();
    };
    place(pCompanion, 40.0f, 40.0f);
    if (auto* pWatcher = VnNodeAs<VnSgActorNode>(room.Find("Watcher:0"))) place(pWatcher, 44.0f, 40.0f);
    place(pHero, 12.0f, 0.0f);
    VnTNodeRef<VnSgTransformNode> goal(new VnSgTransformNode());
    for (uint32_t b = 0; b < 2; ++b) goal->GetWorldMatrixForWrite(b).SetTranslation(12.0f, 0.0f, 8.0f);
    room.Frame();

    VnNodeRef definition;
    VnSgLuaScriptNode* pScript = MakeScript("ActorScene.lua", "ActorScene:0", room.Scene(), definition);
    ASSERT_NE(pScript, nullptr);
    SetEnv(pScript, "Walker", pHero);
    SetEnv(pScript, "Goal", goal.Get());
    SetEnv(pScript, "Stand", pStand);
    auto frame = [&] {
        room.Frame();
        pNarrative->UpdateFrame(1.0f / 30.0f);
        pScript->Update();
    };
    frame();
    EXPECT_EQ(Env(pScript, "Stage"), "walking");
    // Two seconds of walking (60 frames) and a few to settle: at the goal, waiting.
    for (int i = 0; i < 70 && Env(pScript, "Stage") == "walking"; ++i) frame();
    const VnVector4 end = pHero->GetEntityWorldMatrix().vTran;
    EXPECT_NEAR(end.x, 12.0f, 1e-2f);
    EXPECT_NEAR(end.z, 8.0f, 1e-2f);
    EXPECT_EQ(Env(pScript, "Stage"), "speaking");
    // The line shows for 11/16 + 1 = 1.6875 s ("We made it." after its id): the script waits on it.
    const int iSlot = pNarrative->GetReadIndex();
    EXPECT_STREQ(pNarrative->GetLine(iSlot).m_text.GetCStr(), "We made it.");
    for (int i = 0; i < 45; ++i) frame();
    EXPECT_EQ(Env(pScript, "Stage"), "speaking");
    for (int i = 0; i < 10 && Env(pScript, "Stage") == "speaking"; ++i) frame();
    EXPECT_EQ(Env(pScript, "Stage"), "animating");
    // The stand loops: the script waits on it until it is stopped.
    EXPECT_TRUE(pHero->m_ScriptedAnim);
    for (int i = 0; i < 45; ++i) frame();
    EXPECT_EQ(Env(pScript, "Stage"), "animating");
    pHero->StopAnim(0.2f);
    frame();
    EXPECT_EQ(Env(pScript, "Stage"), "done");
    EXPECT_EQ(pScript->GetRunStatus(), VnSgLuaScriptNode::STATUS_IDLE);

    pScript->Unlink(1, 1);
    pPhysics->RemoveAllBodies();
    VnActorDialogueServices::Set(pPreviousLines);
}

namespace
{
// A play call of the walker, the queue it plays on, whether the walker keeps it as its scripted animation and whether
// the script waits for it, and its fades.
struct PlayCase
{
    const char* pcCall;
    uint32_t uiQueue;
    bool bScripted, bWaits;
    float fIn, fOut;
};
} // namespace

// The walker plays the stand by the call in a script of its own, then another script stops it: the fades, the
// scripted animation and where the first script stands before and after.
static void PlayAndStop(VnTestActorRoom& room, VnSgActorNode& hero, VnNodeBase* pStand, VnSgAnimatorNode& animator,
                        const PlayCase& c)
{
    for (uint32_t q : {BASE, CUTSCENE, FACIAL_EXPRESSION}) animator.GetQueue(q).Clear();
    hero.m_ScriptedAnim.Release();
    VnNodeRef definition;
    const std::string text =
        std::string("global Walker, Stand, Stage\nStage = 1\nWalker:") + c.pcCall + "\nStage = 2\n";
    VnSgLuaScriptNode* pScript = MakeScriptFromText(text.c_str(), "Plays.lua", "Plays:0", room.Scene(), definition);
    ASSERT_NE(pScript, nullptr);
    SetEnv(pScript, "Walker", &hero);
    SetEnv(pScript, "Stand", pStand);
    room.Frame();
    pScript->Update();
    const VnPlayQueueEntry* pEntry = animator.GetQueue(c.uiQueue).GetFirst();
    ASSERT_NE(pEntry, nullptr);
    while (pEntry->m_pNext) pEntry = pEntry->m_pNext;
    EXPECT_EQ(c.fIn, pEntry->m_fFadeIn);
    EXPECT_EQ(c.fOut, pEntry->m_fFadeOut);
    EXPECT_EQ(c.bScripted, static_cast<bool>(hero.m_ScriptedAnim));
    if (c.bScripted) {
        EXPECT_EQ(pEntry->m_node.Get(), hero.m_ScriptedAnim.Get());
    }
    EXPECT_EQ(Env(pScript, "Stage"), c.bWaits ? "1" : "2");
    for (int i = 0; i < 10; ++i) {
        room.Frame();
        pScript->Update();
    }
    EXPECT_EQ(Env(pScript, "Stage"), c.bWaits ? "1" : "2");
    // Another script stops the stand.
    VnNodeRef stopperDefinition;
    VnSgLuaScriptNode* pStopper = MakeScriptFromText("global Walker\nWalker:StopAnim(0.2)\n", "Stop.lua", "Stop:0",
                                                     room.Scene(), stopperDefinition);
    ASSERT_NE(pStopper, nullptr);
    SetEnv(pStopper, "Walker", &hero);
    pStopper->Update();
    EXPECT_FALSE(hero.m_ScriptedAnim);
    room.Frame();
    pScript->Update();
    EXPECT_EQ(Env(pScript, "Stage"), "2");
    pStopper->Unlink(1, 1);
    EXPECT_EQ(pScript->GetRunStatus(), VnSgLuaScriptNode::STATUS_IDLE);
    pScript->Unlink(1, 1);
}

// A teleport puts the walker at the node.
static void TeleportToAMark(VnTestActorRoom& room, VnSgActorNode& hero)
{
    VnTNodeRef<VnSgTransformNode> mark(new VnSgTransformNode());
    for (uint32_t b = 0; b < 2; ++b) mark->GetWorldMatrixForWrite(b).SetTranslation(5.0f, 0.0f, 3.0f);
    {
        VnNodeRef definition;
        VnSgLuaScriptNode* pScript = MakeScriptFromText("global Walker, Mark\nWalker:Teleport(Mark)\n", "Teleport.lua",
                                                        "Teleport:0", room.Scene(), definition);
        ASSERT_NE(pScript, nullptr);
        SetEnv(pScript, "Walker", &hero);
        SetEnv(pScript, "Mark", mark.Get());
        pScript->Update();
        const VnVector4 at = hero.GetEntityWorldMatrix().vTran;
        EXPECT_NEAR(5.0f, at.x, 1e-4f);
        EXPECT_NEAR(3.0f, at.z, 1e-4f);
        pScript->Unlink(1, 1);
    }
}

// Back to its origin: the pose its entity's own attributes give, where the course placed it.
static void TeleportToTheOrigin(VnTestActorRoom& room, VnSgActorNode& hero)
{
    {
        VnSgTransformNode* pEntity = hero.GetEntityTransform();
        ASSERT_NE(pEntity, nullptr);
        VnMatrix44 origin;
        pEntity->ComposeLocalMatrix(origin);
        ASSERT_FALSE(std::fabs(origin.vTran.x - 5.0f) < 0.5f && std::fabs(origin.vTran.z - 3.0f) < 0.5f);
        VnNodeRef definition;
        VnSgLuaScriptNode* pScript = MakeScriptFromText(
            "global Walker, Holder\nWalker:TeleportToOrigin()\nHolder = Walker:GetTransform():GetName()\n",
            "Origin.lua", "Origin:0", room.Scene(), definition);
        ASSERT_NE(pScript, nullptr);
        SetEnv(pScript, "Walker", &hero);
        pScript->Update();
        const VnVector4 at = hero.GetEntityWorldMatrix().vTran;
        EXPECT_NEAR(origin.vTran.x, at.x, 1e-4f);
        EXPECT_NEAR(origin.vTran.z, at.z, 1e-4f);
        // The node that places the walker is its entity's transform.
        EXPECT_EQ(Env(pScript, "Holder"), pEntity->GetName());
        pScript->Unlink(1, 1);
    }
}

// The play methods on the walker's stand (a looping animation), one script
// each: every one passes its speed's fades to its queue of the animator (a
// fade-out of -1: none given); the scripted plays make the stand the actor's
// scripted animation; only the two waits hold the script, until another
// script stops the stand. The walls on and off and a teleport, by script.
TEST(ScriptPrototypes, ThePlayMethodsPassTheirFadesAndOnlyTheWaitsHoldTheScript)
{
    VnTestActorRoom room(VN_TEST_SOURCE_ROOT, VnTestHeroNodeFile(VN_TEST_SOURCE_ROOT), &RegisterRoomWithScripts);
    VnNodeRef course =
        room.LoadProject("ActorCourse.vvp", ReadPrototypeSource("Data/Prototype/Actors/ActorCourse.vvp"));
    VnSgActorNode* pHero = room.Hero();
    VnNodeBase* pStand = room.Find("HeroStand");
    ASSERT_TRUE(course && pHero && pStand);
    room.Scene()->PostLoadTree();
    VnTestOwnPhysics physics;
    VnPhysicsManager* pPhysics = &physics.Manager();
    for (int i = 0; i < 2; ++i) room.Frame();
    VnSgAnimatorNode* pAnimator = pHero->GetAnimator();
    ASSERT_NE(pAnimator, nullptr);
    const PlayCase cases[] = {
        {"PlayAnim(Stand, 1, 0.25)", CUTSCENE, true, false, 0.25f, -1.0f},
        {"PlayAnimBlendOut(Stand, 1, 0.25, 0.5)", CUTSCENE, true, false, 0.25f, 0.5f},
        {"PlayAnimAndWait(Stand, 1, 0.25)", CUTSCENE, true, true, 0.25f, -1.0f},
        {"PlayAnimAndWaitBlendOut(Stand, 1, 0.25, 0.5)", CUTSCENE, true, true, 0.25f, 0.5f},
        {"PlayAnimFacial(Stand, 1, 0.25, 0.5)", FACIAL_EXPRESSION, false, false, 0.25f, 0.5f},
        {"PlayAnimBase(Stand, 1, 0.25, 0.5)", BASE, false, false, 0.25f, 0.5f},
    };
    for (const PlayCase& c : cases) {
        SCOPED_TRACE(c.pcCall);
        ASSERT_NO_FATAL_FAILURE(PlayAndStop(room, *pHero, pStand, *pAnimator, c));
    }
    // The walls on and off: the actor's body joins the physics world's broad phase and leaves it.
    auto* pBody = pHero->m_Physics.m_pBody;
    ASSERT_NE(pBody, nullptr);
    // In a cut-scene the body takes no part: the walls switch on, the body stays out of the broad phase.
    const struct
    {
        const char* pcCall;
        bool bCutscene, bIn;
    } walls[] = {{"EnableWalls()", false, true},     {"DisableWalls()", false, false}, {"EnablePhysics()", false, true},
                 {"DisablePhysics()", false, false}, {"EnableWalls()", true, false},   {"DisableWalls()", true, false}};
    for (const auto& w : walls) {
        pHero->SetCutscene(w.bCutscene ? ACTOR_CUTSCENE_ACTIVE : ACTOR_CUTSCENE_NONE);
        VnNodeRef definition;
        const std::string text = std::string("global Walker\nWalker:") + w.pcCall + "\n";
        VnSgLuaScriptNode* pScript = MakeScriptFromText(text.c_str(), "Walls.lua", "Walls:0", room.Scene(), definition);
        ASSERT_NE(pScript, nullptr);
        SetEnv(pScript, "Walker", pHero);
        pScript->Update();
        EXPECT_EQ(w.bIn, pBody->IsInBroadphase()) << w.pcCall << " " << w.bCutscene;
        pScript->Unlink(1, 1);
    }
    pHero->SetCutscene(ACTOR_CUTSCENE_NONE);
    ASSERT_NO_FATAL_FAILURE(TeleportToAMark(room, *pHero));
    ASSERT_NO_FATAL_FAILURE(TeleportToTheOrigin(room, *pHero));
    // A scripted animation's loop is switched off: its two looping flags go, the others stay.
    {
        VnNodeRef definition;
        VnSgLuaScriptNode* pScript = MakeScriptFromText("global Walker, Stand\nWalker:PlayAnim(Stand, 1, 0)\n",
                                                        "Loop.lua", "Loop:0", room.Scene(), definition);
        ASSERT_NE(pScript, nullptr);
        SetEnv(pScript, "Walker", pHero);
        SetEnv(pScript, "Stand", pStand);
        pScript->Update();
        auto* pStream = VnNodeAs<VnSgAnimStreamNode>(pHero->m_ScriptedAnim.Get());
        ASSERT_NE(pStream, nullptr);
        pStream->SetFlags(0x2u | 0x4u | 0x200000u | 0x400000u);
        VnNodeRef stopDefinition;
        VnSgLuaScriptNode* pStop = MakeScriptFromText("global Walker\nWalker:DisableAnimLoop()\n", "NoLoop.lua",
                                                      "NoLoop:0", room.Scene(), stopDefinition);
        ASSERT_NE(pStop, nullptr);
        SetEnv(pStop, "Walker", pHero);
        pStop->Update();
        EXPECT_EQ(pStream->GetFlags(), 0x4u | 0x400000u);
        pStop->Unlink(1, 1);
        pScript->Unlink(1, 1);
    }
    pPhysics->RemoveAllBodies();
}

namespace
{
// What the program's actor services do for scripts: a prop's callback reaches the script node's function.
class CallbacksToScripts : public VnActorGameStandIns
{
public:
    void SetHudAlertValue(int) override {}
    void ReportScriptError(const char* pcText) override { VnLuaScriptManager::ReportScriptError("%s", pcText); }
    int CallScriptFunction(VnNodeBase* pNode, const char* pcFunction, int iReport) override
    {
        auto* pScript = VnNodeAs<VnSgLuaScriptNode>(pNode);
        return pScript && pScript->CallScriptFunction(pcFunction, iReport) ? 1 : 0;
    }
};

// The script host over the game's managers; the decision manager exists
// before the script state is made, as the program's does.
class ScriptPrototypeScenes : public scripttest::ScriptGameTest
{
protected:
    void SetUp() override
    {
        scripttest::ScriptTest::SetUp();
        m_previous = VnInstallActorServices(m_callbacks);
        VnSeams::SetFrame(&m_frame);
        // A decision needs an act's answers.
        if (VnAdventureGameManager* pGame = VnAdventureGameManager::GetInstance()) pGame->SetEpisodeAct(0, 1);
    }
    void TearDown() override
    {
        m_decisions.Reset();
        VnAdventureGame_TolvarBase::ResetShared();
        VnInstallActorServices(m_previous);
        scripttest::ScriptTest::TearDown();
    }
    VnSgLuaScriptNode* Prototype(const char* pcFile, const char* pcName)
    {
        const std::string text = ReadPrototypeSource(std::string("Data/Prototype/Scripts/") + pcFile);
        return MakeInstance(MakeCompiled((std::string(pcName) + "_Def").c_str(), text.c_str(), pcFile), pcName);
    }

    VnAdventureGame_DecisionManager m_decisions;
    CallbacksToScripts m_callbacks;
    VnActorServiceProviders m_previous;
    VnTestFrameServices m_frame;
};
} // namespace

TEST_F(ScriptPrototypeScenes, TheCrateSpinsTwiceAndIsTeleportedOntoTheGateWhenTheSpinEnds)
{
    VnAdventureGameManager* pGame = VnAdventureGameManager::GetInstance();
    ASSERT_NE(pGame, nullptr);
    VnTNodeRef<VnSgEntityNode> entity(new VnSgEntityNode());
    entity->GetLocalMatrixForEdit()->SetTranslation(1.0f, 0.0f, 2.0f);
    m_root->AddChild(entity.Get());
    entity->UpdateWorldMatrix();
    entity->SyncWorldMatrixBuffers();
    VnTNodeRef<VnSgPropNode> crate(
        VnNodeAs<VnSgPropNode>(pGame->CreateNodeOfClass(VnMakeClassId('V', 'P', 'R', 'S'), 1)));
    ASSERT_TRUE(crate);
    crate->SetName("Crate");
    entity->AddChild(crate.Get());
    crate->OnPostLoad();
    // The pivot is the crate's own place: the spin turns it where it stands.
    VnTNodeRef<VnSgTransformNode> pivot = VnTestPointNode(1.0f, 0.0f, 2.0f);
    VnTNodeRef<VnSgTransformNode> gate = VnTestPointNode(-3.0f, 0.5f, 6.0f);

    VnSgLuaScriptNode* pScript = Prototype("PropScene.lua", "PropScene:0");
    lua_rawgeti(L(), LUA_REGISTRYINDEX, pScript->GetEnvironmentRef());
    for (auto [pcName, pNode] :
         {std::pair<const char*, VnNodeBase*>{"Crate", crate.Get()}, {"Pivot", pivot.Get()}, {"Gate", gate.Get()}}) {
        PushNodeToScript(pNode, L());
        lua_setfield(L(), -2, pcName);
    }
    lua_pop(L(), 1);
    pScript->Update();
    EXPECT_EQ(EnvGlobal(pScript, "Stage"), "spinning");
    // One second of "sine" in frames of 0.125 s: halfway (0.5 s) the crate has turned one whole turn of two.
    m_frame.m_fDelta = 0.125f;
    for (int i = 0; i < 4; ++i) crate->Update();
    const VnMatrix44& local = *entity->GetLocalMatrix();
    EXPECT_NEAR(local.vRowX.x, 1.0f, 1e-4f);
    EXPECT_NEAR(local.vTran.x, 1.0f, 1e-4f);
    EXPECT_EQ(EnvGlobal(pScript, "Spun"), "0");
    crate->Update();
    // At 0.625 s "sine" has gone 0.5 - 0.5 cos(0.625 pi) = 0.69134 of the way: 1.38268 turns, cos = -0.74041.
    EXPECT_NEAR(local.vRowX.x, -0.74041f, 1e-3f);
    for (int i = 0; i < 3; ++i) crate->Update();
    // The spin has ended and called the script back, which teleports the crate.
    pScript->Update();
    EXPECT_EQ(EnvGlobal(pScript, "Spun"), "1");
    EXPECT_EQ(EnvGlobal(pScript, "Stage"), "teleported");
    EXPECT_EQ(local.vTran, VnVector4(-3.0f, 0.5f, 6.0f, 1.0f));
    crate->Update();
    EXPECT_EQ(entity->GetLocalMatrix()->vTran, VnVector4(-3.0f, 0.5f, 6.0f, 1.0f));
    EXPECT_EQ(EnvGlobal(pScript, "Spun"), "1");
    entity->Unlink(1, 1);
}

// The prop yard's script (Data/Prototype/Scripts/PropYard.lua) finds the
// yard's crate, the vine's body and its own node by name and takes the crate
// round its three steps, each started by the last one's callback: two spins
// over 2 s, then a turn over 1.5 s to face the vine, then 1.5 s back to
// where it stands (20, 0, 20).
TEST_F(ScriptPrototypeScenes, TheYardsCrateGoesRoundItsStepsEachStartedByTheLastOnesCallback)
{
    VnAdventureGameManager* pGame = VnAdventureGameManager::GetInstance();
    ASSERT_NE(pGame, nullptr);
    VnTNodeRef<VnSgEntityNode> entity(new VnSgEntityNode());
    // Placed as a level places it: its authored place is where it goes back to.
    entity->GetLocalMatrixForEdit()->SetTranslation(20.0f, 0.0f, 20.0f);
    m_root->AddChild(entity.Get());
    entity->TakeComponentsFromLocalMatrix();
    VnTNodeRef<VnSgPropNode> crate(
        VnNodeAs<VnSgPropNode>(pGame->CreateNodeOfClass(VnMakeClassId('V', 'P', 'R', 'S'), 1)));
    ASSERT_TRUE(crate);
    crate->SetName("Crate:0");
    entity->AddChild(crate.Get());
    crate->OnPostLoad();
    VnTNodeRef<VnSgTransformNode> vine = VnTestPointNode(30.0f, 0.0f, 20.0f);
    vine->SetName("VineBody:0");
    pGame->AddSgNode(vine.Get());

    VnSgLuaScriptNode* pScript = Prototype("PropYard.lua", "PropYard:0");
    pScript->Update();
    EXPECT_EQ(EnvGlobal(pScript, "Step"), "spinning");
    EXPECT_EQ(0.15f, crate->m_fBobAmplitude);
    // Frames of 0.125 s: the spin ends in the 16th (2 s) and calls back.
    m_frame.m_fDelta = 0.125f;
    for (int i = 0; i < 16; ++i) crate->Update();
    pScript->Update();
    EXPECT_EQ(EnvGlobal(pScript, "Step"), "facing");
    // 1.5 s of turning: the crate faces +X (its Z row along X).
    for (int i = 0; i < 12; ++i) crate->Update();
    pScript->Update();
    EXPECT_EQ(EnvGlobal(pScript, "Step"), "going back");
    for (int i = 0; i < 12; ++i) crate->Update();
    pScript->Update();
    EXPECT_EQ(EnvGlobal(pScript, "Rounds"), "1");
    EXPECT_EQ(EnvGlobal(pScript, "Step"), "spinning");
    EXPECT_NEAR(crate->m_Current.vTran.x, 20.0f, 1e-3f);
    EXPECT_NEAR(crate->m_Current.vTran.z, 20.0f, 1e-3f);
    pGame->RemoveSgNode(vine.Get());
    entity->Unlink(1, 1);
}

TEST_F(ScriptPrototypeScenes, ADecisionIsStartedAndItsAnswerCompletesTheObjective)
{
    VnAdventureGame_ObjectivesManager* pObjectives = VnAdventureGame_ObjectivesManager::GetInstance();
    ASSERT_NE(pObjectives, nullptr);
    VnAdventureGame_Objective gate;
    gate.m_id = "OPEN_GATE";
    pObjectives->GetCatalogue().AddCopy(gate);
    VnSgLuaScriptNode* pScript = Prototype("DecisionScene.lua", "DecisionScene:0");
    pScript->Update();
    EXPECT_TRUE(m_decisions.IsStarted());
    EXPECT_EQ(m_decisions.GetOptionCount(), 2);
    EXPECT_EQ(pScript->GetRunStatus(), VnSgLuaScriptNode::STATUS_IDLE) << pScript->GetError().GetCStr();
    VnAdventureGame_Objective* pObjective = pObjectives->GetGlobalObjectives().Find("OPEN_GATE", false);
    ASSERT_NE(pObjective, nullptr);
    EXPECT_EQ(pObjective->m_uiState, VN_OBJECTIVE_ACTIVE);
    // The player picks the first option on the decision screen, which has finished closing.
    VnAdventureGame_DecisionUi& ui = m_decisions.GetUi();
    ui.m_iChosen = 0;
    ui.m_bShown = 0;
    ui.m_bAnimating = 0;
    m_decisions.Update();
    EXPECT_FALSE(m_decisions.IsStarted());
    pScript->Update();
    EXPECT_EQ(EnvGlobal(pScript, "Answer"), "open");
    EXPECT_EQ(pObjective->m_uiState, VN_OBJECTIVE_COMPLETE);
}
