// The HUD's prompts, stealth icon and hide requests, without a package: the
// screen is marked shown, so the calls act on their flags as they would with one.
#include <gtest/gtest.h>

#include "TolvarTool/Siff/TolvarHash.h"
#include "core/object/VnNodeRef.h"
#include "game/actors/VnActorGameServices.h"
#include "game/actors/VnActorNodes.h"
#include "game/rules/VnAdventureGame_CollectablesManager.h"
#include "game/rules/VnAdventureGame_InventoryManager.h"
#include "game/ui/overlays/VnActorOverlayProviders.h"
#include "game/ui/overlays/VnAdventureGame_DecisionManager.h"
#include "game/ui/overlays/VnAdventureGame_Hud.h"
#include "game/ui/overlays/VnAdventureGame_HudManager.h"
#include "game/ui/overlays/VnAdventureGame_PauseManager.h"
#include "tests/support/engine/VnTestLoadedScreen.h"
#include "tests/support/engine/VnTestUiKeyScene.h"

namespace
{
class ShownHud : public VnTestLoaded<VnAdventureGame_Hud>
{
public:
    void MarkShown(bool b) { m_iShown = b ? 1 : 0; }
    int GetHideRequest() const { return m_iHideRequest; }
};

ShownHud& Hud(VnAdventureGame_HudManager& manager) { return static_cast<ShownHud&>(manager.GetHud()); }

// The manager's HUD shown on screen, and with its package in where asked.
ShownHud& HudShown(VnAdventureGame_HudManager& manager, bool bLoaded = false)
{
    ShownHud& hud = Hud(manager);
    hud.MarkShown(true);
    if (bLoaded) hud.MarkLoaded();
    return hud;
}
} // namespace

TEST(Hud, PromptsFollowTheTypeAndTheClimbPromptWins)
{
    VnAdventureGame_HudManager manager;
    ShownHud& hud = Hud(manager);
    EXPECT_EQ(hud.GetSceneId(), TolvarHash("HUD"));
    EXPECT_EQ(hud.m_iInteractType, -1);
    // Not shown: nothing happens.
    hud.SetInteractType(9);
    hud.ShowInteractPrompt(0, 1);
    EXPECT_EQ(hud.m_bPromptShown, 0);
    hud.MarkShown(true);
    hud.ShowInteractPrompt(0, 1);
    EXPECT_EQ(hud.m_bPromptShown, 1);
    EXPECT_EQ(hud.m_iInteractType, 9);
    // Blue to green while up: the type changes at once; off clears the type.
    hud.SetInteractType(1);
    EXPECT_EQ(hud.m_iInteractType, 1);
    hud.ShowInteractPrompt(0, 0);
    EXPECT_EQ(hud.m_bPromptShown, 0);
    EXPECT_EQ(hud.m_iInteractType, -1);
    // The climb prompt is blue and says CLIMB; off keeps the type.
    manager.ShowClimbPrompt(1);
    EXPECT_EQ(manager.GetHudFlags(), VnAdventureGame_HudManager::HUD_CLIMB_PROMPT);
    EXPECT_EQ(hud.m_iInteractType, VnAdventureGame_Hud::TYPE_CLIMB);
    EXPECT_EQ(hud.m_bPromptShown, 1);
    manager.ShowClimbPrompt(0);
    EXPECT_EQ(manager.GetHudFlags(), 0u);
    EXPECT_EQ(hud.m_bPromptShown, 0);
    EXPECT_EQ(hud.m_iInteractType, VnAdventureGame_Hud::TYPE_CLIMB);
}

TEST(Hud, TheStealthIconRestartsGreenAndAnUnknownLoopCountsAsRed)
{
    VnAdventureGame_HudManager manager;
    ShownHud& hud = HudShown(manager);
    hud.m_uiStealthLoopKey = TolvarHash("RED_LOOP_START");
    manager.ShowStealthIcon(1);
    EXPECT_EQ(manager.GetHudFlags(), VnAdventureGame_HudManager::HUD_STEALTH_ICON);
    EXPECT_EQ(hud.m_bStealthIconShown, 1);
    EXPECT_EQ(hud.m_uiStealthLoopKey, TolvarHash("GREEN_LOOP_START"));
    manager.ShowStealthIcon(0);
    EXPECT_EQ(hud.m_bStealthIconShown, 0);
    EXPECT_EQ(manager.GetHudFlags(), 0u);
}

TEST(Hud, HideRequestsHideUntilTheLastOwnerLeaves)
{
    VnAdventureGame_HudManager manager;
    ShownHud& hud = HudShown(manager);
    hud.SetInteractType(1);
    hud.ShowInteractPrompt(0, 1);
    hud.ShowStealthIcon(0, 1);
    int iPause = 0, iMenus = 0;
    manager.SetHideRequest(&iPause, 0);
    // Both go at once and the screen is asked to hide.
    EXPECT_EQ(hud.m_bPromptShown, 0);
    EXPECT_EQ(hud.m_bStealthIconShown, 0);
    EXPECT_EQ(hud.GetHideRequest(), 1);
    hud.MarkShown(false); // the screen base hid it
    manager.SetHideRequest(&iMenus, 0);
    manager.SetHideRequest(&iMenus, 0); // twice: still one entry
    EXPECT_EQ(manager.GetHideRequestCount(), 2);
    manager.SetHideRequest(&iPause, 1);
    EXPECT_EQ(manager.GetHideRequestCount(), 1);
    EXPECT_EQ(hud.GetHideRequest(), 1);
    int iStranger = 0;
    manager.SetHideRequest(&iStranger, 1); // not registered: nothing changes
    EXPECT_EQ(manager.GetHideRequestCount(), 1);
    manager.SetHideRequest(&iMenus, 1);
    EXPECT_EQ(manager.GetHideRequestCount(), 0);
    // Until the package is in, the HUD stays hidden; Reset empties the owners.
    EXPECT_EQ(hud.GetHideRequest(), 1);
    manager.SetHideRequest(&iPause, 0);
    EXPECT_EQ(manager.Reset(), 1);
    EXPECT_EQ(manager.GetHideRequestCount(), 0);
}

// The HUD comes up when its package is in, unless an owner (a mini-game, the pause menu) asked it hidden before:
// then it waits for the last owner to let go.
TEST(Hud, ItsPackageInTheHudShowsOnlyWhenNoOwnerHoldsItHidden)
{
    for (const bool bHeld : {false, true}) {
        SCOPED_TRACE(bHeld ? "an owner holds it hidden" : "no owner");
        VnAdventureGame_HudManager manager;
        ShownHud& hud = Hud(manager);
        int iOwner = 0;
        if (bHeld) manager.SetHideRequest(&iOwner, 0);
        EXPECT_EQ(hud.GetHideRequest(), 1); // hidden until the package is in
        hud.MarkLoaded();
        manager.Update();
        EXPECT_EQ(hud.GetHideRequest(), bHeld ? 1 : 0);
        manager.SetHideRequest(&iOwner, 1);
        EXPECT_EQ(hud.GetHideRequest(), 0);
    }
}

// A prompt comes in from its in-start key to its in-end key, in its own colour's element, and goes out the other way.
TEST(Hud, APromptPlaysInAndBackOutInItsOwnColour)
{
    const char *pcBlue = "HUD\\INT_ANIM_BLU", *pcGreen = "HUD\\INT_ANIM__GREEN";
    VnTestUiKeyScene scene("HUD",
                           {{pcBlue, {"ANIMIN_START", "ANIMIN_END"}}, {pcGreen, {"ANIMIN_START", "ANIMIN_END"}}});
    VnAdventureGame_HudManager manager;
    ShownHud& hud = HudShown(manager);
    for (const int iType : {9, 1}) {
        SCOPED_TRACE(iType);
        hud.SetInteractType(iType);
        hud.ShowInteractPrompt(0, 1);
        const bool bBlue = scene.Range(pcBlue) == "ANIMIN_START-ANIMIN_END";
        const char* pcMine = bBlue ? pcBlue : pcGreen;
        ASSERT_EQ(scene.Range(pcMine), "ANIMIN_START-ANIMIN_END");
        EXPECT_TRUE(VnTestUiKeyScene::Entry(pcMine)->m_bShown);
        EXPECT_FALSE(VnTestUiKeyScene::Entry(bBlue ? pcGreen : pcBlue)->m_bShown);
        VnTestUiKeyScene::FinishAll({pcBlue, pcGreen});
        hud.ShowInteractPrompt(0, 0);
        EXPECT_EQ(scene.Range(pcMine), "ANIMIN_END-ANIMIN_START");
        VnTestUiKeyScene::FinishAll({pcBlue, pcGreen});
    }
}

// A hide request takes a prompt of either colour away at once: its element hidden and stood at its in-start key.
TEST(Hud, AHideRequestTakesAPromptOfEitherColourAwayAtOnce)
{
    const char *pcBlue = "HUD\\INT_ANIM_BLU", *pcGreen = "HUD\\INT_ANIM__GREEN";
    VnTestUiKeyScene scene("HUD",
                           {{pcBlue, {"ANIMIN_START", "ANIMIN_END"}}, {pcGreen, {"ANIMIN_START", "ANIMIN_END"}}});
    for (const int iType : {9, 1}) {
        SCOPED_TRACE(iType);
        VnAdventureGame_HudManager manager;
        ShownHud& hud = HudShown(manager);
        hud.SetInteractType(iType);
        hud.ShowInteractPrompt(0, 1);
        VnTestUiKeyScene::FinishAll({pcBlue, pcGreen});
        const char* pcMine = VnTestUiKeyScene::Entry(pcBlue)->m_bShown ? pcBlue : pcGreen;
        int iOwner = 0;
        manager.SetHideRequest(&iOwner, 0);
        EXPECT_FALSE(VnTestUiKeyScene::Entry(pcBlue)->m_bShown);
        EXPECT_FALSE(VnTestUiKeyScene::Entry(pcGreen)->m_bShown);
        EXPECT_EQ(scene.Range(pcMine), "ANIMIN_START-ANIMIN_START");
    }
}

// A prompt put up again while a hide request is still pending (the HUD not yet hidden: a cut-scene's focus as it
// starts), then taken down while the HUD is hidden, is gone when the HUD comes back: its element hidden at its in-start
// key and no type kept. It came back over nothing to use, where Q did nothing.
TEST(Hud, APromptTakenDownWhileTheHudIsHiddenIsGoneWhenItComesBack)
{
    const char* pcBlue = "HUD\\INT_ANIM_BLU";
    VnTestUiKeyScene scene("HUD", {{pcBlue, {"ANIMIN_START", "ANIMIN_END"}}});
    VnAdventureGame_HudManager manager;
    ShownHud& hud = Hud(manager);
    hud.MarkShown(true);
    hud.SetInteractType(9);
    hud.ShowInteractPrompt(0, 1);
    int iOwner = 0;
    manager.SetHideRequest(&iOwner, 0);
    ASSERT_EQ(hud.m_bPromptShown, 0);
    hud.SetInteractType(9);
    hud.ShowInteractPrompt(0, 1); // the request is pending: the HUD is still shown
    ASSERT_EQ(hud.m_bPromptShown, 1);
    VnTestUiKeyScene::FinishAll({pcBlue});
    hud.MarkShown(false); // the screen base hid it
    hud.ShowInteractPrompt(0, 0);
    EXPECT_EQ(hud.m_bPromptShown, 0);
    EXPECT_EQ(hud.m_iInteractType, -1);
    manager.SetHideRequest(&iOwner, 1);
    hud.MarkShown(true); // and shows it again
    EXPECT_FALSE(VnTestUiKeyScene::Entry(pcBlue)->m_bShown);
    EXPECT_EQ(scene.Range(pcBlue), "ANIMIN_START-ANIMIN_START");
    // Put up while hidden, a prompt still waits for the HUD (the focus asks again every frame).
    hud.MarkShown(false);
    hud.SetInteractType(9);
    hud.ShowInteractPrompt(0, 1);
    EXPECT_EQ(hud.m_bPromptShown, 0);
}

TEST(Hud, TheStealthIconsLoopFollowsTheAlertColourThroughGreenYellowAndRed)
{
    VnAdventureGame_HudManager manager;
    ShownHud& hud = HudShown(manager, true);
    manager.ShowStealthIcon(1);
    ASSERT_EQ(hud.m_uiStealthLoopKey, TolvarHash("GREEN_LOOP_START"));
    // A new HUD knows of no alert: its first frame stays on the green loop.
    hud.Update();
    EXPECT_EQ(hud.m_uiStealthLoopKey, TolvarHash("GREEN_LOOP_START"));
    // Each frame plays the way from the loop now running to the wanted colour's loop; a colour past red is
    // no colour and leaves the loop as it is.
    const struct
    {
        uint32_t uiColour;
        const char* pcLoop;
    } steps[] = {{1, "YELLOW_LOOP_START"}, {2, "RED_LOOP_START"}, {0, "GREEN_LOOP_START"},
                 {2, "RED_LOOP_START"},    {3, "RED_LOOP_START"}, {1, "YELLOW_LOOP_START"}};
    for (const auto& step : steps) {
        hud.SetAlertColour(step.uiColour);
        hud.Update();
        EXPECT_EQ(hud.m_uiStealthLoopKey, TolvarHash(step.pcLoop)) << "colour " << step.uiColour;
    }
}

// A reset takes the prompts' and the stealth icon's flags down with the prompt and the icon; the climb prompt's flag
// stays with its own owner (the actor sets it again).
TEST(Hud, AResetTakesThePromptAndStealthFlagsDown)
{
    VnAdventureGame_HudManager manager;
    ShownHud& hud = HudShown(manager);
    hud.SetInteractType(1);
    manager.ShowStealthIcon(1);
    ASSERT_EQ(manager.GetHudFlags(), VnAdventureGame_HudManager::HUD_STEALTH_ICON);
    hud.ShowInteractPrompt(0, 1);
    // The focused thing's prompt, as the actors set it.
    manager.SetHudFlags(manager.GetHudFlags() | VnAdventureGame_HudManager::HUD_FOCUS_PROMPT);
    EXPECT_EQ(manager.Reset(), 1);
    EXPECT_EQ(manager.GetHudFlags() & VnAdventureGame_HudManager::HUD_STEALTH_ICON, 0u);
    EXPECT_EQ(manager.GetHudFlags() & VnAdventureGame_HudManager::HUD_FOCUS_PROMPT, 0u);
    EXPECT_EQ(hud.m_bStealthIconShown, 0);
    EXPECT_EQ(hud.m_bPromptShown, 0);
}

// The actors reach the HUD through its manager while there is one; without one their calls do nothing and the
// flags read 0.
TEST(UiActorHud, TheActorsHudCallsReachTheManagersHudAndNothingWithoutOne)
{
    VnActorHud& actorHud = VnGetUiActorHud();
    ASSERT_EQ(VnAdventureGame_HudManager::GetInstance(), nullptr);
    actorHud.SetHudFlags(VnAdventureGame_HudManager::HUD_CLIMB_PROMPT);
    actorHud.ShowClimbPrompt(true);
    EXPECT_EQ(actorHud.GetHudFlags(), 0u);
    {
        VnAdventureGame_HudManager manager;
        ShownHud& hud = HudShown(manager);
        actorHud.SetHudAlertValue(2);
        EXPECT_EQ(hud.GetAlertColour(), 2u);
        actorHud.SetInteractType(3);
        EXPECT_EQ(hud.m_iInteractType, 3);
        actorHud.ShowInteractPrompt(1, true);
        EXPECT_EQ(hud.m_bPromptShown, 1);
        actorHud.ShowInteractPrompt(0, false);
        EXPECT_EQ(hud.m_bPromptShown, 0);
        actorHud.ShowClimbPrompt(true);
        EXPECT_EQ(actorHud.GetHudFlags(), VnAdventureGame_HudManager::HUD_CLIMB_PROMPT);
        EXPECT_EQ(hud.m_iInteractType, VnAdventureGame_Hud::TYPE_CLIMB);
        actorHud.ShowClimbPrompt(false);
        EXPECT_EQ(actorHud.GetHudFlags(), 0u);
        actorHud.SetHudFlags(VnAdventureGame_HudManager::HUD_STEALTH_ICON);
        EXPECT_EQ(manager.GetHudFlags(), VnAdventureGame_HudManager::HUD_STEALTH_ICON);
    }
    EXPECT_EQ(actorHud.GetHudFlags(), 0u);
}

// A prompt that changes colour while it is up moves to the other colour's element at once: the old one hidden, the
// new one shown standing at its in-end key, not played in again.
TEST(Hud, APromptThatChangesColourWhileUpStandsInTheOtherColourAtOnce)
{
    const char *pcBlue = "HUD\\INT_ANIM_BLU", *pcGreen = "HUD\\INT_ANIM__GREEN";
    VnTestUiKeyScene scene("HUD",
                           {{pcBlue, {"ANIMIN_START", "ANIMIN_END"}}, {pcGreen, {"ANIMIN_START", "ANIMIN_END"}}});
    // From a blue type (1, examine) to a green one (9, collect), and back.
    const struct
    {
        int iFrom, iTo;
        const char *pcOld, *pcNew;
    } cases[] = {{1, 9, pcBlue, pcGreen}, {9, 1, pcGreen, pcBlue}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pcNew);
        VnAdventureGame_HudManager manager;
        ShownHud& hud = HudShown(manager);
        hud.SetInteractType(c.iFrom);
        hud.ShowInteractPrompt(1, 1);
        VnTestUiKeyScene::FinishAll({pcBlue, pcGreen});
        ToolSetAnimPosByHash(TolvarHash(c.pcNew), TolvarHash("ANIMIN_START"), TolvarHash("ANIMIN_START"), 0.0f);
        hud.SetInteractType(c.iTo);
        EXPECT_FALSE(VnTestUiKeyScene::Entry(c.pcOld)->m_bShown);
        EXPECT_TRUE(VnTestUiKeyScene::Entry(c.pcNew)->m_bShown);
        EXPECT_EQ(scene.Range(c.pcNew), "ANIMIN_END-ANIMIN_END");
        EXPECT_FALSE(VnTestUiKeyScene::Playing(c.pcNew));
        VnTestUiKeyScene::FinishAll({pcBlue, pcGreen});
        hud.ShowInteractPrompt(1, 0);
    }
}

// The stealth icon taken away plays out, shown, and once played out is hidden.
TEST(Hud, TheStealthIconIsHiddenOncePlayedOut)
{
    const char* pcIcon = "HUD\\STEALTH_ICON_ANIMIN";
    VnTestUiKeyScene scene("HUD", {{pcIcon, {"ANIMIN_START", "ANIMIN_END"}}});
    VnAdventureGame_HudManager manager;
    ShownHud& hud = HudShown(manager, true);
    hud.SetHideRequest(false); // the HUD's package is in and no owner holds it hidden
    manager.ShowStealthIcon(1);
    EXPECT_TRUE(VnTestUiKeyScene::Entry(pcIcon)->m_bShown);
    VnTestUiKeyScene::FinishAll({pcIcon});
    manager.ShowStealthIcon(0);
    EXPECT_EQ(scene.Range(pcIcon), "ANIMIN_END-ANIMIN_START");
    EXPECT_TRUE(VnTestUiKeyScene::Entry(pcIcon)->m_bShown);
    VnTestUiKeyScene::FinishAll({pcIcon});
    EXPECT_TRUE(VnTestUiKeyScene::Entry(pcIcon)->m_bShown);
    hud.Update();
    EXPECT_FALSE(VnTestUiKeyScene::Entry(pcIcon)->m_bShown);
}

// The stealth icon's keys play from the loop now running to the wanted colour's loop, each of the nine ways by its
// own range.
TEST(Hud, TheStealthIconPlaysEachWayBetweenTheColoursLoopsByItsOwnRange)
{
    const char* pcKeys = "HUD\\STEALTH_ICON_KEYS";
    VnTestUiKeyScene scene("HUD", {{pcKeys,
                                    {"GREEN_LOOP_START", "GREEN_LOOP_END", "YELLOW_LOOP_START", "YELLOW_LOOP_END",
                                     "RED_LOOP_START", "RED_LOOP_END"}}});
    VnAdventureGame_HudManager manager;
    ShownHud& hud = HudShown(manager, true);
    manager.ShowStealthIcon(1);
    ASSERT_EQ(hud.m_uiStealthLoopKey, TolvarHash("GREEN_LOOP_START"));
    const struct
    {
        uint32_t uiColour;
        const char* pcRange;
    } steps[] = {
        {1, "GREEN_LOOP_END-YELLOW_LOOP_START"}, {1, "YELLOW_LOOP_START-YELLOW_LOOP_END"},
        {2, "YELLOW_LOOP_END-RED_LOOP_START"},   {2, "RED_LOOP_START-RED_LOOP_END"},
        {1, "RED_LOOP_START-YELLOW_LOOP_END"},   {0, "YELLOW_LOOP_START-GREEN_LOOP_END"},
        {0, "GREEN_LOOP_START-GREEN_LOOP_END"},  {2, "GREEN_LOOP_END-RED_LOOP_START"},
        {0, "RED_LOOP_START-GREEN_LOOP_END"},
    };
    for (const auto& step : steps) {
        VnTestUiKeyScene::FinishAll({pcKeys});
        hud.SetAlertColour(step.uiColour);
        hud.Update();
        EXPECT_EQ(scene.Range(pcKeys), step.pcRange) << "colour " << step.uiColour;
    }
}

// Without their managers (before the program makes them, after an act goes) the screens the actors ask about are
// all closed, and what the actors tell them is dropped.
TEST(UiActorScreens, WithoutTheirManagersNoScreenIsOpenAndTheCallsAreDropped)
{
    VnActorInventoryScreen& inventory = VnGetUiActorInventoryScreen();
    VnActorScreens& screens = VnGetUiActorScreens();
    ASSERT_EQ(VnAdventureGame_InventoryManager::GetInstance(), nullptr);
    ASSERT_EQ(VnAdventureGame_PauseManager::GetInstance(), nullptr);
    ASSERT_EQ(VnAdventureGame_DecisionManager::GetInstance(), nullptr);
    ASSERT_EQ(VnAdventureGame_CollectablesManager::GetInstance(), nullptr);
    VnTNodeRef<VnSgActorNode> actor(new VnSgActorNode());
    inventory.OpenInventory(actor.Get(), nullptr, true);
    screens.OpenPauseMenu(actor.Get(), true);
    screens.OpenCollections(0, true);
    inventory.CloseInventoryNow();
    inventory.OnActorLeaving(actor.Get());
    EXPECT_FALSE(inventory.IsInventoryOpen());
    EXPECT_FALSE(screens.IsPauseMenuOpen());
    EXPECT_FALSE(screens.IsDecisionActive());
    EXPECT_FALSE(screens.IsCollectionsOpen());
}
