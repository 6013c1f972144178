// What the script API needs of subsystems that are not part of this program
// yet (interactables, the player actor and its
// camera). The script functions call these; each
// subsystem implements them when it comes, and until then the stand-ins below
// do nothing and find nothing. What is built (the game manager, the overlays,
// the music queue, the trigger volumes, timelines and the windows' cameras) the script functions call directly.
#pragma once

#include <cstdint>

#include "core/seams/VnLibraryServices.h"

class VnNodeBase;
class VnSgNode;
class VnSgLuaScriptNode;

class VnScriptWorldServices
{
public:
    virtual ~VnScriptWorldServices() = default;

    // --- the player and the actors ---
    virtual VnNodeBase* GetPlayer() { return nullptr; }
    virtual void ResetPlayerCamera() {}
    virtual void LockActorCamera() {}
    // Actors drop their callback nodes, props clear theirs.
    virtual void ClearCallbacks() {}
    // The interaction type of the player's focused interactable (0 when none).
    virtual int GetFocusedInteractionType() { return 0; }
    // --- the interactables' highlight ---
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

    VN_LIBRARY_SERVICE_DECLARE(VnScriptWorldServices)
};
