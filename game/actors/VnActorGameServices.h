// What an actor asks of the game built above it, one small interface for each
// owner of the facts and role: the game manager (the player, the act's rules,
// the dialogue switches, the options), the interactables' modes, the
// narration, the HUD, the screens that stop the player's control, the
// mini-games and the script host. (An interactable answers for itself through
// the interface its node implements: VnActorInteractable.h.) Each
// interface's operations are all pure: a provider that leaves one out does not
// build. Each is provided in the library whose manager holds its facts and
// installed by the program for the whole run (app/VnInstallSeams.cpp); the
// start-up seam check fails when one is missing. While none is installed
// (tools, the actors' own tests) the interface's stand-in answers: nothing is
// shown, no actor is the player, no mode is on and script errors go to the
// log.
#pragma once

#include <cstdint>
#include <memory>

#include "core/seams/VnLibraryServices.h"

class VnActorInventory;
class VnActorObjectives;
class VnNodeBase;

// The game manager (game/rules): the player and the controlled actor, and the camera that follows the player.
class VnActorPlayer
{
public:
    virtual ~VnActorPlayer() = default;
    virtual void SetControlledActor(VnNodeBase* pActor) = 0;
    virtual void SetPlayerActor(VnNodeBase* pActor) = 0;
    virtual VnNodeBase* GetPlayerActor() = 0;
    virtual VnNodeBase* GetControlledActor() = 0;
    // The game's camera follows the player again; iSnap 1 jumps there at once. (The view's window is given the
    // default camera by VnShowDefaultCameraInPlayerView, which callers run first.)
    virtual void ResetPlayerCamera(int iSnap) = 0;

    VN_LIBRARY_SERVICE_DECLARE(VnActorPlayer)
};

// The game manager (game/rules): the act's life and what the rules keep for the actors.
class VnActorActRules
{
public:
    virtual ~VnActorActRules() = default;
    // The game manager is returning to the menus (platforms carry no one).
    virtual bool IsReturningToMenus() = 0;
    // The player's hero has died (the game manager ignores repeats).
    virtual void OnPlayerDeath() = 0;
    // The highest alert level among the actors (0 green to 2 red).
    virtual int GetHighestAlertLevel() = 0;
    // A new, empty objectives list for an actor (kept by the game rules); null when the game keeps none.
    virtual std::unique_ptr<VnActorObjectives> CreateObjectives() = 0;

    VN_LIBRARY_SERVICE_DECLARE(VnActorActRules)
};

// The game manager (game/rules): the dialogue switch and the cool-down between lines.
class VnActorDialogueRules
{
public:
    virtual ~VnActorDialogueRules() = default;
    virtual bool IsDialogueEnabled() = 0;
    virtual void SetDialogueEnabled(bool bOn) = 0;
    virtual float GetDialogueCooldown() = 0;
    virtual void SetDialogueCooldown(float fSeconds) = 0;

    VN_LIBRARY_SERVICE_DECLARE(VnActorDialogueRules)
};

// The game manager (game/rules): the player's mouse options.
class VnActorOptions
{
public:
    virtual ~VnActorOptions() = default;
    // Mouse axes inverted, mouse sensitivity (0 to 6, 2 the middle).
    virtual bool IsMouseXInverted() = 0;
    virtual bool IsMouseYInverted() = 0;
    virtual int GetMouseSensitivity() = 0;

    VN_LIBRARY_SERVICE_DECLARE(VnActorOptions)
};

// The interactables manager (game/rules): its modes. What each interactable answers for itself it answers through
// VnActorInteractable (game/actors/VnActorInteractable.h), which its node implements.
class VnActorInteractables
{
public:
    virtual ~VnActorInteractables() = default;
    // The highlight mode (every candidate glows).
    virtual bool IsHighlightModeOn() = 0;
    // The overlay mode (the 2D pop-up): the player's interact key is not an interaction then.
    virtual bool IsInteractOverlayOn() = 0;

    VN_LIBRARY_SERVICE_DECLARE(VnActorInteractables)
};

// The narration (game/rules): the subtitles an actor's skip key passes over.
class VnActorNarration
{
public:
    virtual ~VnActorNarration() = default;
    virtual void SkipAllSubtitles() = 0;
    // The line in that ring slot is still shown or waiting; skipping it.
    virtual bool IsSubtitleActive(int iSlot) = 0;
    virtual void SkipSubtitle(int iSlot) = 0;

    VN_LIBRARY_SERVICE_DECLARE(VnActorNarration)
};

// The HUD (game/ui): the prompts, the stealth icon and its colour, the flags word.
class VnActorHud
{
public:
    virtual ~VnActorHud() = default;
    virtual void ShowClimbPrompt(bool bShow) = 0;
    virtual void ShowStealthIcon(bool bOn) = 0;
    // The stealth icon's colour: the alert level (0 green, 1 amber, 2 red), set each frame the player's actor runs.
    virtual void SetHudAlertValue(int iLevel) = 0;
    virtual void SetInteractType(int iType) = 0;
    virtual void ShowInteractPrompt(int iAnimate, bool bShow) = 0;
    // The HUD manager's flags word (the VnHudFlag bits).
    virtual uint32_t GetHudFlags() = 0;
    virtual void SetHudFlags(uint32_t uiFlags) = 0;

    VN_LIBRARY_SERVICE_DECLARE(VnActorHud)
};

// The inventory ring (game/ui), which stops the player's control while open.
class VnActorInventoryScreen
{
public:
    virtual ~VnActorInventoryScreen() = default;
    // A new, empty inventory ring for an actor; null when the game has none.
    virtual std::unique_ptr<VnActorInventory> CreateInventory() = 0;
    virtual bool IsInventoryOpen() = 0;
    // Opens (bOpen) or closes the actor's inventory ring; pFocus is the interactable in focus, handed to the ring.
    virtual void OpenInventory(VnNodeBase* pActor, VnNodeBase* pFocus, bool bOpen) = 0;
    // Closes an open inventory ring at once, without its closing animation.
    virtual void CloseInventoryNow() = 0;
    // The actor leaves the scene: the ring forgets it.
    virtual void OnActorLeaving(VnNodeBase* pActor) = 0;

    VN_LIBRARY_SERVICE_DECLARE(VnActorInventoryScreen)
};

// The other screens that stop the player's control while open (game/ui): the collections screen, the pause menu
// and the decisions. (They read the input devices themselves: the player's control record is not handed to them.)
class VnActorScreens
{
public:
    virtual ~VnActorScreens() = default;
    virtual bool IsCollectionsOpen() = 0;
    virtual bool IsPauseMenuOpen() = 0;
    virtual bool IsDecisionActive() = 0;
    // iSource 0: the player's key.
    virtual void OpenCollections(int iSource, bool bOpen) = 0;
    virtual void OpenPauseMenu(VnNodeBase* pActor, bool bOpen) = 0;

    VN_LIBRARY_SERVICE_DECLARE(VnActorScreens)
};

// The mini-games (game/minigames): one is being played, and the player's keys are its.
class VnActorMiniGames
{
public:
    virtual ~VnActorMiniGames() = default;
    virtual bool IsMiniGameActive() = 0;

    VN_LIBRARY_SERVICE_DECLARE(VnActorMiniGames)
};

// The script host (script): its error reporter and the script nodes' functions.
class VnActorScriptHost
{
public:
    virtual ~VnActorScriptHost() = default;
    // Reports a script's misuse of an actor (the text ends with the actor's name in parentheses and a new line).
    virtual void ReportScriptError(const char* pcText) = 0;
    // Calls the function of the script node's script; with iReport 1 a function the script lacks is reported as a
    // script error. Non-zero on success.
    virtual int CallScriptFunction(VnNodeBase* pScriptNode, const char* pcFunction, int iReport) = 0;

    VN_LIBRARY_SERVICE_DECLARE(VnActorScriptHost)
};

// What each interface answers while none is installed. A test's stand-in for the game derives from these and
// overrides what it records.
class VnActorPlayerStandIn : public VnActorPlayer
{
public:
    void SetControlledActor(VnNodeBase*) override {}
    void SetPlayerActor(VnNodeBase*) override {}
    VnNodeBase* GetPlayerActor() override { return nullptr; }
    VnNodeBase* GetControlledActor() override { return nullptr; }
    void ResetPlayerCamera(int) override {}
};

class VnActorActRulesStandIn : public VnActorActRules
{
public:
    bool IsReturningToMenus() override { return false; }
    void OnPlayerDeath() override {}
    int GetHighestAlertLevel() override { return 0; }
    std::unique_ptr<VnActorObjectives> CreateObjectives() override;
};

class VnActorDialogueRulesStandIn : public VnActorDialogueRules
{
public:
    bool IsDialogueEnabled() override { return true; }
    void SetDialogueEnabled(bool) override {}
    float GetDialogueCooldown() override { return 0.0f; }
    void SetDialogueCooldown(float) override {}
};

class VnActorOptionsStandIn : public VnActorOptions
{
public:
    bool IsMouseXInverted() override { return false; }
    bool IsMouseYInverted() override { return false; }
    int GetMouseSensitivity() override { return 2; }
};

class VnActorInteractablesStandIn : public VnActorInteractables
{
public:
    bool IsHighlightModeOn() override { return false; }
    bool IsInteractOverlayOn() override { return false; }
};

class VnActorNarrationStandIn : public VnActorNarration
{
public:
    void SkipAllSubtitles() override {}
    bool IsSubtitleActive(int) override { return false; }
    void SkipSubtitle(int) override {}
};

class VnActorHudStandIn : public VnActorHud
{
public:
    void ShowClimbPrompt(bool) override {}
    void ShowStealthIcon(bool) override {}
    void SetHudAlertValue(int) override {}
    void SetInteractType(int) override {}
    void ShowInteractPrompt(int, bool) override {}
    uint32_t GetHudFlags() override { return 0; }
    void SetHudFlags(uint32_t) override {}
};

class VnActorInventoryScreenStandIn : public VnActorInventoryScreen
{
public:
    std::unique_ptr<VnActorInventory> CreateInventory() override;
    bool IsInventoryOpen() override { return false; }
    void OpenInventory(VnNodeBase*, VnNodeBase*, bool) override {}
    void CloseInventoryNow() override {}
    void OnActorLeaving(VnNodeBase*) override {}
};

class VnActorScreensStandIn : public VnActorScreens
{
public:
    bool IsCollectionsOpen() override { return false; }
    bool IsPauseMenuOpen() override { return false; }
    bool IsDecisionActive() override { return false; }
    void OpenCollections(int, bool) override {}
    void OpenPauseMenu(VnNodeBase*, bool) override {}
};

class VnActorMiniGamesStandIn : public VnActorMiniGames
{
public:
    bool IsMiniGameActive() override { return false; }
};

class VnActorScriptHostStandIn : public VnActorScriptHost
{
public:
    // The texts end with their own new line.
    void ReportScriptError(const char* pcText) override;
    int CallScriptFunction(VnNodeBase*, const char*, int) override { return 0; }
};

// Every interface at once: a test's stand-in for the whole game above the actors, installed in one call.
class VnActorGameStandIns : public VnActorPlayerStandIn,
                            public VnActorActRulesStandIn,
                            public VnActorDialogueRulesStandIn,
                            public VnActorOptionsStandIn,
                            public VnActorInteractablesStandIn,
                            public VnActorNarrationStandIn,
                            public VnActorHudStandIn,
                            public VnActorInventoryScreenStandIn,
                            public VnActorScreensStandIn,
                            public VnActorMiniGamesStandIn,
                            public VnActorScriptHostStandIn
{};

// The providers installed, interface by interface (null: the stand-in answers).
struct VnActorServiceProviders
{
    VnActorPlayer* pPlayer = nullptr;
    VnActorActRules* pActRules = nullptr;
    VnActorDialogueRules* pDialogue = nullptr;
    VnActorOptions* pOptions = nullptr;
    VnActorInteractables* pInteractables = nullptr;
    VnActorNarration* pNarration = nullptr;
    VnActorHud* pHud = nullptr;
    VnActorInventoryScreen* pInventory = nullptr;
    VnActorScreens* pScreens = nullptr;
    VnActorMiniGames* pMiniGames = nullptr;
    VnActorScriptHost* pScriptHost = nullptr;
};

// Installs each provider named (a null one installs the stand-in) and answers those installed before.
VnActorServiceProviders VnInstallActorServices(const VnActorServiceProviders& providers);
// Installs every interface of one stand-in for the whole game; answers the providers installed before.
VnActorServiceProviders VnInstallActorServices(VnActorGameStandIns& game);

// Names every interface for the start-up seam check (the actors' registration calls it).
void VnAddActorServices();

// The player's view shows the camera manager's default camera again (nothing without a window manager or a default
// camera): the view's part of handing the camera back to the player.
void VnShowDefaultCameraInPlayerView();
