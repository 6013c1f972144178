// What the game's rules ask of the script host, which is built above them: a
// full collection of the script machine, halting the scripts (their manager
// reset first) or letting them run again, and calling a script node's function
// by name (the say and interaction callbacks). The script host installs the
// provider while its manager is open; without one nothing is halted.
#pragma once

#include "core/seams/VnLibraryServices.h"

class VnNodeBase;

class VnGameScriptServices
{
public:
    virtual ~VnGameScriptServices() = default;

    virtual void CollectScriptGarbage() {}
    virtual bool IsScriptHalted() { return false; }
    virtual void SetScriptHalted(bool /*bOn*/) {}
    // Runs the named function of the script node's script, reporting a missing
    // one; false when the node is no script node or the call failed.
    virtual bool CallScriptFunction(VnNodeBase* /*pScriptNode*/, const char* /*pcFunction*/) { return false; }

    VN_LIBRARY_SERVICE_DECLARE(VnGameScriptServices)
};
