// What the game's rule keeper does with the libraries below it: the clock and
// the application's manager steps, the cameras, physics and sounds of the
// level, and the UI packages of the title and end credits. The operations reach
// them directly; they are gathered here so that a test can drive the act flow
// with a recording stand-in (VnAdventureGameManager::SetServices). What lies
// above the rules (the screens, the script host) is reached through their
// seams, VnGameScreenServices and VnGameScriptServices. Without the subsystem
// an operation does nothing and a question answers "no".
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
    virtual void ReleaseCameras();
    // The game manager's camera controller becomes the first child of the
    // default scene when it is not in the scene graph.
    virtual void AddCameraToScene();
    virtual void RemoveAllBodies();
    // Every playing sound instance stops, then the audio manager resets.
    virtual void StopAllSounds();
    // The hero's death cry ("ORLEN_DIE"), when the audio manager has it.
    virtual void PlayDeathSound();
    // The profile's volumes reach the audio manager's user volumes (music,
    // effects, speech); values outside 0 to 1 (a damaged profile) are held to that range.
    virtual void ApplyVolumes(const float* pfMusicEffectsSpeech);
    // The option reaches the subtitles through VnSubtitleOptions.
    virtual void ApplySubtitleType(int iType);

    // Every queued subtitle line ends (the narrative manager's).
    virtual void SkipAllSubtitles();

    // The collectables manager marks the card collected (restored from the profile).
    virtual void MarkCollected(const char* pcId, bool bUnviewed);
    // The node, when it is a collectable item, is picked up.
    virtual void AddCollectable(VnNodeBase* pNode);
    // Every actor of the manager starts or ends the actors' cut-scene.
    virtual void BeginActorCutscene();
    virtual void EndActorCutscene();

    // The inventory manager's ring closes and its actor is forgotten (the end of an act).
    virtual void ReleaseInventory();
    // --- the rules' own managers that are not built yet (progress reports): nothing happens ---
    virtual void PostProgressReport(PlayerProfile& /*profile*/) {}

    // --- UI packages (the title text and the end credits) ---
    // A request for the package, or null when none can be made.
    virtual void* LoadUiPackage(const char* pcPath);
    virtual bool IsUiPackageLoaded(void* pJob);
    virtual void ReleaseUiPackage(void* pJob);
    // The scene of that name is instantiated hidden and enabled.
    virtual void InstantiateUiScene(const char* pcScene);
    virtual void ShowUiElement(const char* pcElement, bool bShow);
    // The element shown or hidden with everything below it (a group alone shows or hides none of its children).
    virtual void ShowUiTree(const char* pcElement, bool bShow);
    virtual void PlayUiAnimation(const char* pcElement, const char* pcFromKey, const char* pcToKey);
};
