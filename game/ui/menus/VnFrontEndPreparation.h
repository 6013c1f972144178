// What the splash screen prepares in the pause between its two halves, one step
// per frame: the front end's workspace becomes the application's game node
// (loaded asynchronously; without it the start-up fails), the game's sound
// bank loads (given up after a while, so the menus go on silent), and the
// profiles are read. The steps reach the application and the game manager
// directly; a test may hand the splash its own steps.
#pragma once

#include <cstdint>

#include "core/object/VnNodeRef.h"

class VnFrontEndPreparation
{
public:
    virtual ~VnFrontEndPreparation() = default;

    virtual bool HasGameNode();
    // Asked again every frame until the workspace is in (true) or has failed
    // (false: the application's start-up fails with a message naming the data folder).
    virtual bool LoadGameNode(const char* pcPath);
    virtual bool IsBankRequested() { return m_bBankRequested; }
    virtual void RequestBank();
    virtual bool IsBankLoaded();
    // The last step: the profiles are read and, with the front end's scene in, its mirror is switched off at the
    // lowest graphics level.
    virtual void Finish();

    // Seconds the splash waits for the sound bank before it goes on without it. The bank loads on the file
    // thread at the disk's pace, so the wait is on the clock, not a count of frames (frames that draw little
    // come so quickly that any count of them could end before the disk has answered).
    static constexpr uint64_t BANK_WAIT_SECONDS = 10;

protected:
    // The host's monotonic counter, in counts of VnHostGetCounterFrequency a second.
    virtual uint64_t Counter() const;

private:
    VnNodeRef m_pending;
    bool m_bBankRequested = false;
    bool m_bBankGivenUp = false;
    uint64_t m_uiBankAskedAt = 0;
};
