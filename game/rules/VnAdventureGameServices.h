// What the game's rule keeper asks of the rest of the program: the clock and
// the application's manager steps, the cameras, physics, scripts and sounds of
// the level, the front-end menus and pop-ups, and the UI packages of the title
// and end credits. The game manager calls only these, so that its act flow can
// be driven by a test's recording stand-in.
//
// The defaults here reach what the rules library links (the application, its
// clock and the UI tool); the program's own provider adds the front end, the
// script host, physics and audio, which sit above the rules. Where nothing is
// installed an operation does nothing and a question answers "no".
#pragma once

#include <cstdint>
#include <string>

class PlayerProfile;
class VnNodeBase;

class VnAdventureGameServices
{
public:
    virtual ~VnAdventureGameServices() = default;

    // --- the application and its clock ---
    // The application state is "running" (pause requests count only then);
    // true without an application.
    virtual bool IsApplicationRunning();
    // The game clock's frame time in seconds (scaled; 0 while paused).
    virtual float GetFrameSeconds();
    // The clock reports itself paused.
    virtual bool IsClockPaused();
    // The clock's game pause, switched on and off for the game screens.
    virtual void SetGamePause(bool bOn);
    virtual bool IsGamePauseOn();
    virtual void ResetAllManagers();
    virtual void PostLoadAll();
    virtual void CheckManagerNodeLists();
    // The display settings keep the main window hidden (a hosted run).
    virtual bool IsMainWindowHidden();
    // The application's settle period after ResetGameWords still runs.
    virtual bool IsResetSettling();
    virtual void ResetGameWords();
    virtual bool HasGameNode();
    // Loads the front-end cut-scene workspace; it becomes the application's game node.
    virtual void LoadFrontEndCutscene(const char* pcPath);
    // At the lowest graphics level the mirror output entity "VN_ENTITY_mirror_output:0" is switched off.
    virtual void DisableMirrorOutput();
    // The name of the loaded act workspace (the first live project definition
    // naming a workspace of an episode), or "" when none is loaded.
    virtual std::string FindLoadedWorkspaceName();
    // The node of that name is switched off and its flags committed (an item
    // already collected does not come back); false when there is none.
    virtual bool DisableNodeByName(const char* pcName);

    // --- the level's other subsystems ---
    virtual void ReleaseCameras() {}
    // The camera controller instance is put back into the default scene when it left it.
    virtual void AddCameraToScene() {}
    virtual void RemoveAllBodies() {}
    // A full collection of the script machine, when there is one.
    virtual void CollectScriptGarbage() {}
    virtual bool IsScriptHalted() { return false; }
    // Halts the scripts (the script manager is reset first) or lets them run again.
    virtual void SetScriptHalted(bool /*bOn*/) {}
    // Every playing sound instance stops, then the audio manager resets.
    virtual void StopAllSounds() {}
    // The hero's death cry ("ORLEN_DIE"), when the audio manager has it.
    virtual void PlayDeathSound() {}
    // The options of the current profile reach the audio, overlay and narrative managers.
    virtual void ApplyVolumes(const float* /*pfMusicEffectsSpeech*/) {}
    virtual void ApplyTutorials(int /*iOn*/) {}
    // The option reaches the subtitles through VnSubtitleOptions.
    virtual void ApplySubtitleType(int iType);
    // The overlay's saving indicator: a checkpoint starts it and tells it when the write is over.
    virtual void BeginSaveIndicator() {}
    virtual void EndSaveIndicator() {}

    // --- the front end ---
    virtual void OpenLoadScreen(int /*iEpisode*/) {}
    virtual void SetMenu(int /*iMenu*/) {}
    virtual bool HasActiveMenu() { return false; }
    // A pop-up that holds the game (generic or tutorial) is open.
    virtual bool IsPausingPopupOpen() { return false; }
    virtual void HideLetterBox() {}
    virtual bool IsLetterBoxTransitionOver() { return true; }
    virtual void ShowEpisodeEnd() {}
    virtual void ShowFade() {}
    virtual void SetOverlayFade(bool /*bOn*/) {}
    // The pause menu is open (the pause manager reports the game paused).
    virtual bool IsPauseMenuOpen() { return false; }
    virtual void SkipAllSubtitles() {}
    // The inventory, overlay, narrative, decision and pause managers, reset when an act is learnt.
    virtual void ResetLevelManagers() {}
    // Every game manager of the screens, reset by the pause menu's restart.
    virtual void ResetGameManagers() {}
    virtual void ReleaseInventory() {}
    virtual void MarkCollected(const char* /*pcId*/, bool /*bUnviewed*/) {}
    virtual void AddCollectable(VnNodeBase* /*pNode*/) {}
    virtual void BeginActorCutscene() {}
    virtual void EndActorCutscene() {}
    virtual void PostProgressReport(PlayerProfile& /*profile*/) {}

    // --- UI packages (the title text and the end credits) ---
    // A request for the package, or null when none can be made.
    virtual void* LoadUiPackage(const char* pcPath);
    virtual bool IsUiPackageLoaded(void* pJob);
    virtual void ReleaseUiPackage(void* pJob);
    // The scene of that name is instantiated hidden and enabled.
    virtual void InstantiateUiScene(const char* pcScene);
    virtual void ShowUiElement(const char* pcElement, bool bShow);
    virtual void PlayUiAnimation(const char* pcElement, const char* pcFromKey, const char* pcToKey);
};
