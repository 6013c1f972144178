// What the stealth radar asks of the props that live above the screens (the
// vines): whether a node of the game's list shows on the radar beside the
// foes, where it stands and how alarmed it is. The program installs the
// enemies' provider; without one the radar shows the foes only.
#pragma once

#include <cstdint>

#include "core/maths/VnVector4.h"
#include "core/seams/VnLibraryServices.h"

class VnNodeBase;

class VnHudRadarTargetServices
{
public:
    virtual ~VnHudRadarTargetServices() = default;

    // True when the node is a radar target: its world position and its level (0 green, 1 amber, 2 red).
    virtual bool GetRadarTarget(VnNodeBase* /*pNode*/, VnVector4& /*world*/, uint32_t& /*uiLevel*/) { return false; }

    VN_LIBRARY_SERVICE_DECLARE(VnHudRadarTargetServices)
};
