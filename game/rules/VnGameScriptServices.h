// What the game's rule keeper asks of the script host, which is built above
// it: a full collection of the script machine, and halting the scripts (their
// manager reset first) or letting them run again. The script host installs the
// provider while its manager is open; without one nothing is halted.
#pragma once

#include "core/seams/VnLibraryServices.h"

class VnGameScriptServices
{
public:
    virtual ~VnGameScriptServices() = default;

    virtual void CollectScriptGarbage() {}
    virtual bool IsScriptHalted() { return false; }
    virtual void SetScriptHalted(bool /*bOn*/) {}

    VN_LIBRARY_SERVICE_DECLARE(VnGameScriptServices)
};
