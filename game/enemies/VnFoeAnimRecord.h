// A state record an enemy behaviour played on its actor's animation
// controller. The foes' rigs carry every state their behaviours play; one
// whose data lacks the named state is reported once, and it (or a foe
// without a controller) still keeps its rhythm: the request counts as played, running at once
// and finished after half a second, so that it shoots, walks and searches
// without the animation rather than waiting for it for ever (a missing state
// plays nothing, and a behaviour waiting on it would never go on).
#pragma once

#include <cstdint>

#include "anim/VnAnimControllerNodes.h"
#include "core/containers/VnString.h"

class VnSgActorNode;

struct VnFoeAnimRecord
{
    // How long a state the rig lacks stands in for the animation (a recoil's length).
    static constexpr float kStandInSeconds = 0.5f;

    bool bSet = false;
    VnAnimControllerState* pRecord = nullptr;
    float fStandInLeft = 0.0f;

    void Clear()
    {
        bSet = false;
        pRecord = nullptr;
        fStandInLeft = 0.0f;
    }
    // The stand-in's clock (the behaviour's frame time).
    void Advance(float fDt)
    {
        if (bSet && !pRecord && fStandInLeft > 0.0f) fStandInLeft -= fDt;
    }
    bool IsSet() const { return bSet; }
    // No longer in use and idle, waiting for its end or ended; a missing state is finished.
    bool IsFinished() const
    {
        if (!pRecord) return fStandInLeft <= 0.0f;
        const uint32_t s = pRecord->m_uiState;
        return !pRecord->m_uiReserved && (s == VN_AC_IDLE || s == VN_AC_WAITING_FOR_END || s == VN_AC_ENDED);
    }
    // Running (a stand-in runs from the start; a record never played does not).
    bool IsRunning() const { return bSet && (!pRecord || pRecord->m_uiState == VN_AC_RUNNING); }
    // Over: idle, blending out, its animations ended, waiting for its end, stopping or ended.
    bool IsOver() const
    {
        if (!pRecord) return fStandInLeft <= 0.0f;
        const uint32_t s = pRecord->m_uiState;
        return s == VN_AC_IDLE || s == VN_AC_BLENDING_OUT || s >= VN_AC_ANIMS_ENDED;
    }
    // Still waiting in the controller's queue (not yet started).
    bool IsQueued() const { return pRecord && pRecord->m_uiReserved && pRecord->m_uiState == VN_AC_IDLE; }
};

// Plays the state whose name contains the text on the actor's controller (factors 1.0); a state the controller
// lacks is reported once for the actor and that state.
VnFoeAnimRecord VnFoePlayState(VnSgActorNode& actor, const char* pcName, uint32_t uiMode);
// The controller's queued states dropped without stopping the current one.
void VnFoeClearPendingStates(VnSgActorNode& actor);
