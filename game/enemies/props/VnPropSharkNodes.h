// The shark prop: VnDefPropSharkNode (VP2D) and VnSgPropSharkNode (VP2S). It
// swims its entity along an authored spline at a limited turning rate,
// bobbing in the water, and on a script's "Charge" leaves the spline on a
// four-point path that brings it in behind the target, slows as it arrives
// and strikes onto the target's transform with an accelerating move. Then it
// stays put until a script gives it a spline again.
#pragma once

#include <cstdint>

#include "core/scene/VnDefInstanceOf.h"
#include "game/actors/VnActorPath.h"
#include "game/enemies/props/VnPropNodes.h"

// VnSharkState
enum VnSharkState : int32_t
{
    VN_SHARK_START = 0,
    VN_SHARK_WAIT_SPLINE = 1,
    VN_SHARK_CRUISE = 2,
    VN_SHARK_CHARGE = 3,
    VN_SHARK_STRIKE = 4,
};

class VnSgPropSharkNode;

class VnDefPropSharkNode : public VnDefInstanceOf<VnSgPropSharkNode, VnDefPropNode>
{
    VN_DECLARE_TYPE(VnDefPropSharkNode)
};

class VnSgPropSharkNode : public VnSgPropNode
{
    VN_DECLARE_TYPE(VnSgPropSharkNode)

public:
    ~VnSgPropSharkNode() override;

    void DeclareAttributes(VnAttribute* pTable, VnEditorMenu* pMenu) override;
    int Reset() override;
    void OnPostLoad() override;
    void DebugRender() override;
    void Update() override;

    // --- the script methods ---
    void SetSpline(VnNodeBase* pSpline);
    void Charge(VnNodeBase* pTarget);

    // One frame along the path at the speed, turning at most Turn_Speed.
    void Steer(float fSpeed, float fDt);

    int32_t m_iState = VN_SHARK_START;
    // The authored route (the property) and the one cruised, which scripts
    // set and a charge drops; a reset returns to the authored one.
    VnNodeRef Spline;
    VnNodeRef m_spline;
    float Speed = 10.0f;
    float Turn_Speed = 45.0f;
    float Charge_Distance = 50.0f;
    float Charge_Time = 0.5f;
    // Counted: a target that leaves the level is still there to be read.
    VnNodeRef m_chargeTarget;
    VnActorPath m_Path;

private:
    void DropSpline();
    bool StartOnSpline();
    void BuildChargePath();
};
