// The frame services a benchmark's node walks run under without the platform's
// application: a fixed 60 Hz frame, frame 0, and transform updates dropped (a
// queue of them would grow through every iteration of a timed loop).
#pragma once

#include <cstdint>

#include "core/object/VnApplicationBase.h"
#include "core/seams/VnFrameServices.h"

// The bare application object the type registry starts from.
class VnBenchApp : public VnApplicationBase
{};

class VnBenchFrames : public VnFrameServices
{
public:
    float GetFrameDeltaTime() override { return 1.0f / 60.0f; }
    uint32_t GetFrameCounter() override { return 0; }
    void GetLocalDateTime(VnHostDateTime&) override {}
    void AppendTransformUpdate(VnSgNode*) override {}
};
