// The vines on the stealth radar: each enabled vine with an enabled body is a
// target at its body's place, red while it is about to strike or striking,
// amber while it is most agitated, green otherwise.
#pragma once

#include <cstdint>

#include "game/ui/overlays/VnHudRadarTargets.h"

// The radar level of a vine in that state (VnVineState): 2 red, 1 amber, 0 green.
uint32_t VnVineRadarLevel(int32_t iState);

class VnEnemyRadarTargets : public VnHudRadarTargetServices
{
public:
    bool GetRadarTarget(VnNodeBase* pNode, VnVector4& world, uint32_t& uiLevel) override;
};
