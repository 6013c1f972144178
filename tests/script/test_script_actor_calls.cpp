// The game methods scripts call on actors and props: moved, spun and faced, taken out and still safe to
// call, a death told its cause, stealth and fading, a foe's patrol pause, and the actor's items.
#include "tests/script/script_game_methods_fixture.h"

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
