// What the timeline events need of the game above the engine: the game
// manager hands the view back to the player's own camera and knows the
// episode; actors speak, jump and walk. The game installs providers; without
// them the calls do nothing (and there is no episode).
#pragma once

#include <cstdint>

#include "core/seams/VnLibraryServices.h"

class VnNodeBase;

class VnLogicGameServices
{
public:
    virtual ~VnLogicGameServices() = default;
    // The game's camera follows the player again (after a cut-scene's cut).
    virtual void ResetPlayerCamera(int) {}
    // The current episode: -1 none, 0 none chosen.
    virtual int GetEpisode() { return -1; }

    // The installed provider, or a stand-in that does nothing.
    VN_LIBRARY_SERVICE_DECLARE(VnLogicGameServices)
};

// What the dialogue and move events ask of an actor (a node whose type, or a
// parent type, is named "VnSgActorNode").
class VnLogicActorServices
{
public:
    virtual ~VnLogicActorServices() = default;
    // The actor speaks the line (its "SID_" id names the recording and subtitle).
    virtual void SayLine(VnNodeBase* /*pActor*/, const char* /*pcLine*/, float /*fDuration*/, float /*fLeadIn*/,
                         float /*fLeadOut*/)
    {}
    // Moves the actor to the node's world transform (null allowed).
    virtual void Teleport(VnNodeBase* /*pActor*/, VnNodeBase* /*pTransform*/) {}
    virtual void SetTarget(VnNodeBase* /*pActor*/, VnNodeBase* /*pTarget*/) {}
    virtual void SetMoveTime(VnNodeBase* /*pActor*/, float /*fSeconds*/) {}
    virtual void SetBehaviour(VnNodeBase* /*pActor*/, const char* /*pcName*/) {}

    VN_LIBRARY_SERVICE_DECLARE(VnLogicActorServices)
};

// Whether the node is an actor: its type or a parent type is named "VnSgActorNode".
bool VnLogicIsActor(const VnNodeBase* pNode);
