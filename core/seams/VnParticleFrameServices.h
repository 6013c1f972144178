// What the window manager asks of the buffered particle systems at every
// frame flip: each entry of a frame list turns over its per-frame buffers.
// The program installs no provider: the buffered-particle manager keeps no
// frame list, as each system turns its render buffers over in its own late
// update, so nothing happens at the flip.
#pragma once

class VnParticleFrameServices
{
public:
    virtual ~VnParticleFrameServices() = default;
    // Calls the frame-flip operation of every entry of the frame list.
    virtual void FlipFrameList() {}
};
