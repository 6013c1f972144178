// The Kroval rigs' speech lights, which the game manager keeps for the whole
// run: cleared when an act's titles start loading (so that the next update
// finds the act's rigs again) and stepped once a frame while an act is in
// play. The enemies, built above the rules, make the real controller through
// VnKrovalSpeechFactory (the program installs it); without one these
// do-nothing operations stand in and no light ever glows.
#pragma once

#include <memory>

#include "core/seams/VnLibraryServices.h"

class VnKrovalSpeechLights
{
public:
    virtual ~VnKrovalSpeechLights() = default;

    // At creation: the same as Clear.
    virtual void Init() { Clear(); }
    // Forgets the rigs; the next Update looks for them again.
    virtual void Clear() {}
    // One frame of fading (fDt seconds).
    virtual void Update(float /*fDt*/) {}
};

class VnKrovalSpeechFactory
{
public:
    virtual ~VnKrovalSpeechFactory() = default;
    virtual std::unique_ptr<VnKrovalSpeechLights> CreateController() { return nullptr; }

    VN_LIBRARY_SERVICE_DECLARE(VnKrovalSpeechFactory)
};
