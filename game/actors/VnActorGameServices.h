// What an actor asks of the game built above it: the game manager's player
// and controlled actor, its camera reset, dialogue switches and alert level;
// the HUD's prompt and stealth icon; the interactables' focus data and the
// script host's error reporter and function calls. The program installs the
// provider (app/VnInstallSeams.cpp); without one nothing is shown, no actor is
// the player, no interactable answers and script errors go to the log.
#pragma once

#include <cstdint>
#include <memory>

#include "core/maths/VnVector4.h"
#include "core/seams/VnLibraryServices.h"

class VnActorInventory;
class VnActorObjectives;
class VnNodeBase;
struct VnActorControlInput;

class VnActorGameServices
{
public:
    virtual ~VnActorGameServices() = default;

    // --- the game manager ---
    virtual void SetControlledActor(VnNodeBase* /*pActor*/) {}
    virtual void SetPlayerActor(VnNodeBase* /*pActor*/) {}
    virtual VnNodeBase* GetPlayerActor() { return nullptr; }
    virtual VnNodeBase* GetControlledActor() { return nullptr; }
    // The game's camera follows the player again; iSnap 1 jumps there at once. (The view's window is given the
    // default camera by VnShowDefaultCameraInPlayerView, which callers run first.)
    virtual void ResetPlayerCamera(int /*iSnap*/) {}
    virtual bool IsDialogueBlocked() { return false; }
    virtual bool IsDialogueEnabled() { return true; }
    virtual void SetDialogueEnabled(bool /*bOn*/) {}
    virtual float GetDialogueCooldown() { return 0.0f; }
    virtual void SetDialogueCooldown(float /*fSeconds*/) {}
    // The highest alert level among the actors (0 green to 2 red).
    virtual int GetHighestAlertLevel() { return 0; }
    // The player's options: mouse axes inverted, mouse sensitivity (0 to 6, 2 the middle).
    virtual bool IsMouseXInverted() { return false; }
    virtual bool IsMouseYInverted() { return false; }
    virtual int GetMouseSensitivity() { return 2; }
    // The game manager is returning to the menus (platforms carry no one).
    virtual bool IsReturningToMenus() { return false; }
    // The player's hero has died (the game manager ignores repeats).
    virtual void OnPlayerDeath() {}
    // The actor leaves the scene: the inventory and pause screens forget it.
    virtual void OnActorLeaving(VnNodeBase* /*pActor*/) {}

    // --- the inventory ring (a screen of the game's UI) ---
    // A new, empty ring for an actor; null when the game has none.
    virtual std::unique_ptr<VnActorInventory> CreateInventory();
    // --- the actor's own objectives (kept by the game rules) ---
    // A new, empty list for an actor; null when the game keeps none.
    virtual std::unique_ptr<VnActorObjectives> CreateObjectives();
    // --- the screens that stop the player's control while open ---
    virtual bool IsInventoryOpen() { return false; }
    virtual bool IsCollectionsOpen() { return false; }
    virtual bool IsPauseMenuOpen() { return false; }
    virtual bool IsDecisionActive() { return false; }
    virtual bool IsMiniGameActive() { return false; }
    // Opens (bOpen) or closes the actor's inventory ring; pFocus is the interactable in focus, handed to the ring.
    virtual void OpenInventory(VnNodeBase* /*pActor*/, VnNodeBase* /*pFocus*/, bool /*bOpen*/) {}
    // Closes an open inventory ring at once, without its closing animation.
    virtual void CloseInventoryNow() {}
    // iSource 0: the player's key.
    virtual void OpenCollections(int /*iSource*/, bool /*bOpen*/) {}
    virtual void OpenPauseMenu(VnNodeBase* /*pActor*/, bool /*bOpen*/) {}
    // The player's control record goes to the open screen: the inventory ring
    // when one is open, else the decision screen while one is active, else
    // the pause menu while it is open.
    virtual void PassControlToScreen(const VnActorControlInput& /*input*/) {}

    // --- the HUD ---
    virtual void ShowClimbPrompt(bool /*bShow*/) {}
    virtual void ShowStealthIcon(bool /*bOn*/) {}
    // The stealth icon's colour: the alert level (0 green, 1 amber, 2 red). Every provider gives it: play sets it
    // each frame the player's actor runs, and a provider without it would keep the icon green whatever a guard sees.
    virtual void SetHudAlertValue(int iLevel) = 0;
    virtual void SetInteractType(int /*iType*/) {}
    virtual void ShowInteractPrompt(int /*iAnimate*/, bool /*bShow*/) {}
    // The HUD manager's flags word (the VnHudFlag bits).
    virtual uint32_t GetHudFlags() { return 0; }
    virtual void SetHudFlags(uint32_t /*uiFlags*/) {}

    // --- the interactables ---
    // The interactables manager's highlight mode (every candidate glows).
    virtual bool IsHighlightModeOn() { return false; }
    // Its overlay mode (the 2D pop-up): the player's interact key is not an interaction then.
    virtual bool IsInteractOverlayOn() { return false; }
    // Whether the interactable's definition names an interact message, and sending it.
    virtual bool HasInteractMessage(VnNodeBase* /*pInteractable*/) { return false; }
    virtual void SendInteractMessage(VnNodeBase* /*pInteractable*/) {}
    // The interactable's focus point in world space (w 0); false when the node is not one.
    virtual bool GetFocusPoint(VnNodeBase* /*pInteractable*/, VnVector4& /*out*/) { return false; }
    // Its "GlowShapeOverride" entity, or null.
    virtual VnNodeBase* GetGlowOverrideEntity(VnNodeBase* /*pInteractable*/) { return nullptr; }
    virtual bool IsOnlyGlowTopEntity(VnNodeBase* /*pInteractable*/) { return false; }
    // Its definition's highlight colour (w the glow strength); false without a definition.
    virtual bool GetHighlightColour(VnNodeBase* /*pInteractable*/, VnVector4& /*out*/) { return false; }
    // Its definition's "Interact_Type" when its interact message has a destination; -1 otherwise.
    virtual int GetPromptInteractType(VnNodeBase* /*pInteractable*/) { return -1; }
    // The look-at offset the head turns toward (w 0).
    virtual VnVector4 GetLookAtOffset(VnNodeBase* /*pInteractable*/) { return VnVector4(0.0f, 0.0f, 0.0f, 0.0f); }

    // --- the script host ---
    // Reports a script's misuse of an actor (the text ends with the actor's name in parentheses).
    virtual void ReportScriptError(const char* pcText);
    // Calls the function of the script node's script; with iReport 1 a function the script lacks is reported as a
    // script error. Non-zero on success.
    virtual int CallScriptFunction(VnNodeBase* /*pScriptNode*/, const char* /*pcFunction*/, int /*iReport*/)
    {
        return 0;
    }
    virtual void SkipAllSubtitles() {}
    // The narrative manager's line in that ring slot is still shown or waiting; skipping it.
    virtual bool IsSubtitleActive(int /*iSlot*/) { return false; }
    virtual void SkipSubtitle(int /*iSlot*/) {}

    VN_LIBRARY_SERVICE_DECLARE(VnActorGameServices)
};

// The player's view shows the camera manager's default camera again (nothing without a window manager or a default
// camera): the view's part of handing the camera back to the player.
void VnShowDefaultCameraInPlayerView();
