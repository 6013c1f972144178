// What the script API needs of subsystems that are not part of this program
// yet (timelines, camera cuts, interactables, actors, the game managers). The
// script functions call these; each subsystem implements them when it comes,
// and until then the stand-ins below do nothing and find nothing.
#pragma once

#include <cstdint>

class VnNodeBase;
class VnSgNode;
class VnSgLuaScriptNode;

class VnScriptWorldServices
{
public:
    virtual ~VnScriptWorldServices() = default;

    // --- timelines ---
    virtual void PauseTimelineAt(VnNodeBase*, float) {}
    virtual void ClearTimelinePause(VnNodeBase*) {}
    // --- cameras ---
    // The window manager makes the camera that of every player-view window.
    virtual void CutToCamera(VnNodeBase*) {}
    // --- interactables ---
    virtual void SetInteractableCallback(VnNodeBase*, VnSgLuaScriptNode*, const char*) {}
    virtual void ScaleDownOffInteractable(VnNodeBase*, VnSgNode*) {}

    // --- the game manager ---
    virtual VnNodeBase* GetPlayer() { return nullptr; }
    virtual void SaveCheckpoint() {}
    virtual void RequestEndAct() {}
    virtual void BeginActorCutscene() {}
    virtual void EndActorCutscene() {}
    virtual void ResetPlayerCamera() {}
    virtual void LockActorCamera() {}
    virtual void ShowTitle(int /*iIntro*/) {}
    virtual void ShowEndCredits() {}
    virtual void HideEndCredits() {}
    // Actors drop their callback nodes, props clear theirs.
    virtual void ClearCallbacks() {}
    // The interaction type of the player's focused interactable (0 when none).
    virtual int GetFocusedInteractionType() { return 0; }
    // --- narration ---
    virtual void SkipAllSubtitles() {}
    virtual void SetSayCallback(VnSgLuaScriptNode*, const char*) {}
    // --- objectives ---
    virtual void AddGlobalObjective(uint32_t) {}
    virtual void SetGlobalObjectiveState(uint32_t, uint32_t) {}
    virtual void UseGlobalObjectives(bool) {}
    virtual uint32_t GetNumberOfQueryableObjectives() { return 0; }
    // The next hint of the index-th queryable objective ("" when out of range).
    virtual const char* QueryObjective(uint32_t) { return ""; }
    // --- overlays: letterbox, fades, 2D mode, highlight ---
    virtual void ShowLetterBox() {}
    virtual void CutToLetterBox() {}
    virtual void HideLetterBox() {}
    virtual void LetterBoxOverride(uint32_t) {}
    virtual void ShowFade() {}
    virtual void CutToFade() {}
    virtual void HideFade() {}
    virtual void CutFromFade() {}
    virtual void Start2dMode() {}
    virtual void Stop2dMode() {}
    virtual void StartHighlight() {}
    virtual void StopHighlight() {}
    // --- the point-of-interest camera (positions with w 0) ---
    virtual void SetPOILookAtNode(VnSgNode*) {}
    virtual void SetPOIPositionNode(VnSgNode*) {}
    virtual void SetPOILookAt(float, float, float) {}
    virtual void SetPOIPosition(float, float, float) {}
    virtual void BeginPOI(float, float, float, bool /*bKeepLookAtNode*/, bool /*bKeepPositionNode*/) {}
    virtual void FreeActorCamera() {}
    virtual void SetActorCameraCollision(bool) {}
    // --- trigger volumes and music ---
    virtual VnNodeBase* GetTriggerNode() { return nullptr; }
    virtual void PlayMusic(VnNodeBase*) {}
    virtual void StopMusic() {}

    // The one installed provider (the stand-in when none is).
    static VnScriptWorldServices& Get();
    static void Set(VnScriptWorldServices* pProvider);
};
