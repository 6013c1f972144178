// What the window manager needs of the buffered particle systems: at every
// frame flip each entry of the buffered-particle manager's frame list turns
// over its per-frame buffers. The buffered-particle manager implements it
// while it is open; until then nothing happens at the flip.
#pragma once

class VnParticleFrameServices
{
public:
    virtual ~VnParticleFrameServices() = default;
    // Calls the frame-flip operation of every entry of the frame list.
    virtual void FlipFrameList() {}
};
