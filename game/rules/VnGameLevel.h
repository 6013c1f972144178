// What the game's rules do with the libraries below them: the clock and the
// application's state, the front end's scene, the level's nodes, cameras and
// sounds, and the UI packages of the title and end credits. Each answers "no"
// and does nothing while the manager it reaches does not exist
// (VnAdventureGameLevel.cpp).
#pragma once

namespace VnGameLevel
{
// The application state is "running" (pause requests count only then); true without an application.
bool IsApplicationRunning();
// The application has a game node (the front-end cut-scene's workspace).
bool HasGameNode();
// Loads the front-end cut-scene workspace at once; it becomes the application's game node.
void LoadFrontEndCutscene(const char* pcPath);
// At the lowest graphics level the mirror output entity "VN_ENTITY_mirror_output:0" is switched off.
void DisableMirrorOutput();
// The node of that name is switched off and its flags committed (an item already collected does not come back);
// false when there is none.
bool DisableNodeByName(const char* pcName);
// Every playing sound instance stops, then the audio manager resets.
void StopAllSounds();
// The hero's death cry ("ORLEN_DIE"), when the audio manager has it.
void PlayDeathSound();
// The game clock's frame time in seconds (scaled; 0 while paused); whether it reports itself paused.
float GetFrameSeconds();
bool IsClockPaused();
// The clock's game pause, switched on and off for the game screens.
void SetGamePause(bool bOn);
bool IsGamePauseOn();
// The profile's volumes reach the audio manager's user volumes (music, effects, speech); values outside 0 to 1
// (a damaged profile) are held to that range.
void ApplyVolumes(const float* pfMusicEffectsSpeech);
// Every actor of the game manager starts (or ends) the actors' cut-scene.
void TellActorsOfCutscene(bool bStart);
// Every actor of the level stands as in an active cut-scene (body and probes only, no behaviour): the act is over
// and only its credits run.
void HoldActors();
// The game manager's camera controller becomes the first child of the default scene when it is not in the scene
// graph.
void AddCameraToScene();
// The UI packages of the title text and the end credits: a request for the package (null when none can be made),
// whether it has loaded, its release.
void* LoadUiPackage(const char* pcPath);
bool IsUiPackageLoaded(void* pJob);
void ReleaseUiPackage(void* pJob);
// The scene of that name is instantiated hidden and enabled.
void InstantiateUiScene(const char* pcScene);
void ShowUiElement(const char* pcElement, bool bShow);
// The element shown or hidden with everything below it (a group alone shows or hides none of its children).
void ShowUiTree(const char* pcElement, bool bShow);
void PlayUiAnimation(const char* pcElement, const char* pcFromKey, const char* pcToKey);
} // namespace VnGameLevel
