// What the scene-graph walks need of the higher subsystems: the clock's frame
// delta, frame counter and local date and time, and the window manager's list
// of transform nodes whose world matrix must be recomputed this frame. The
// platform installs its implementation at start-up; until then (and in tests
// that install their own) the defaults answer a delta and counter of 0, the
// system's local time, and ignore the transform list.
#pragma once

#include <cstdint>

class VnSgNode;

// A calendar date and time of day.
struct VnLocalDateTime
{
    int m_iYear = 0;
    int m_iMonth = 0; // 1-12
    int m_iDay = 0;   // 1-31
    int m_iHour = 0;
    int m_iMinute = 0;
    int m_iSecond = 0;
    int m_iMilliseconds = 0;
};

class VnFrameServices
{
public:
    virtual ~VnFrameServices() = default;
    // The clock's frame delta in seconds (0 while paused).
    virtual float GetFrameDeltaTime() = 0;
    // Frames ticked since the clock started.
    virtual uint32_t GetFrameCounter() = 0;
    // The current local date and time.
    virtual void GetLocalDateTime(VnLocalDateTime& out) = 0;
    // Queues a transform node for world-matrix recomputation after the update walk.
    virtual void AppendTransformUpdate(VnSgNode* pNode) = 0;
};

// The defaults used while nothing is installed.
class VnDefaultFrameServices : public VnFrameServices
{
public:
    float GetFrameDeltaTime() override { return 0.0f; }
    uint32_t GetFrameCounter() override { return 0; }
    void GetLocalDateTime(VnLocalDateTime& out) override;
    void AppendTransformUpdate(VnSgNode*) override {}
};

// The installed services, or the defaults.
VnFrameServices* VnGetFrameServices();
// Installs the services; null restores the defaults. They must outlive their installation.
void VnSetFrameServices(VnFrameServices* pServices);
