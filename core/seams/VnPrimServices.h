// What the renderer core needs of the primitive manager (the drawing aids'
// batches of screen and world primitives): a new collection starts with each
// window render and each added pass, and what was collected is flushed into
// the pass that was current while it was collected. The primitive manager
// implements it while it is open; until then nothing is collected.
#pragma once

class VnPrimServices
{
public:
    virtual ~VnPrimServices() = default;
    // Starts a new collection (resets the running counter and batch slots).
    virtual void BeginFrame() {}
    // Submits the primitives collected since the last BeginFrame.
    virtual void Flush() {}
};
