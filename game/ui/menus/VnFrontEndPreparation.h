// What the splash screen prepares in the pause between its two halves, one step
// per frame: the front end's workspace becomes the application's game node
// (loaded asynchronously; without it the start-up fails), the game's sound
// bank loads (given up after a while, so the menus go on silent), and the
// profiles are read. The steps reach the application and the game manager
// directly; a test may hand the splash its own steps.
#pragma once

#include "core/object/VnNodeRef.h"

class VnFrontEndPreparation
{
public:
    virtual ~VnFrontEndPreparation() = default;

    virtual bool HasGameNode();
    // Asked again every frame until the workspace is in (true) or has failed
    // (false: the application's start-up fails with a message naming the data folder).
    virtual bool LoadGameNode(const char* pcPath);
    virtual bool IsBankRequested() { return m_iBankFrames >= 0; }
    virtual void RequestBank();
    virtual bool IsBankLoaded();
    // The last step: the profiles are read.
    virtual void Finish();

    // Frames the splash waits for the sound bank before it goes on without it.
    static constexpr int BANK_WAIT_FRAMES = 600;

private:
    VnNodeRef m_pending;
    int m_iBankFrames = -1;
};
