// What the game's rules ask of the script host, which is built above them: a
// full collection of the script machine, halting the scripts (their manager
// reset first) or letting them run again, calling a script node's function
// by name (the say and interaction callbacks), and the act script's first step. The script host installs the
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

    // The act script's first step: "BeginAct" of the named script node is called once its chunk has run.
    enum ActScriptStep
    {
        ACT_SCRIPT_BEGUN,   // called (or no script host to call it)
        ACT_SCRIPT_WAITING, // the chunk has not run yet
        ACT_SCRIPT_MISSING, // no script node of that name
        ACT_SCRIPT_FAILED,  // the script failed before its first step
    };
    virtual ActScriptStep BeginActScript(const char* /*pcScriptNode*/) { return ACT_SCRIPT_BEGUN; }

    VN_LIBRARY_SERVICE_DECLARE(VnGameScriptServices)
};
