// What the mini-game manager asks of the script host, which is built above it:
// calling a result callback, a named function of a script instance node. The
// script host installs the provider while its manager is open; without one the
// callbacks are dropped.
#pragma once

#include "core/seams/VnLibraryServices.h"

class VnNodeBase;

class VnMiniGameScriptServices
{
public:
    virtual ~VnMiniGameScriptServices() = default;

    // Runs the function of the script node; a missing function is reported by the script host.
    virtual void CallMiniGameCallback(VnNodeBase* /*pScriptNode*/, const char* /*pcFunction*/) {}

    VN_LIBRARY_SERVICE_DECLARE(VnMiniGameScriptServices)
};
