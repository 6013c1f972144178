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

    // The one installed provider (the stand-in when none is).
    static VnScriptWorldServices& Get();
    static void Set(VnScriptWorldServices* pProvider);
};
