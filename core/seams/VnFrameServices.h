// What the scene-graph walks need of the higher subsystems: the clock's frame
// delta, frame counter and local date and time, and the window manager's list
// of transform nodes whose world matrix must be recomputed this frame. The
// platform's application provides them while its managers are open; until
// then (and in tests that install none) the interface's own operations answer
// a delta and counter of 0, the system's local time, and ignore the list.
#pragma once

#include <cstdint>

#include "host/os/VnHostTime.h"

class VnSgNode;

class VnFrameServices
{
public:
    virtual ~VnFrameServices() = default;
    // The clock's frame delta in seconds (0 while paused).
    virtual float GetFrameDeltaTime() { return 0.0f; }
    // Frames ticked since the clock started.
    virtual uint32_t GetFrameCounter() { return 0; }
    // The current local date and time.
    virtual void GetLocalDateTime(VnHostDateTime& out) { VnHostGetLocalTime(out); }
    // Queues a transform node for world-matrix recomputation after the update walk.
    virtual void AppendTransformUpdate(VnSgNode*) {}
};
