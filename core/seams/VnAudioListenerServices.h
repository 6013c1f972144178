// What the window manager needs of the audio manager: the listener follows
// the camera of the player's view. The audio manager implements it while it
// is open; until then the listener is not moved.
#pragma once

class VnNodeBase;

class VnAudioListenerServices
{
public:
    virtual ~VnAudioListenerServices() = default;
    // The listener takes its position and orientation from this camera node from now on.
    virtual void SetListenerCamera(VnNodeBase*) {}
};
