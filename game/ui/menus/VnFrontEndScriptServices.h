// What the front-end screens ask of the script host, which is built above
// them: the front end's script node ("Startup_Script", in the front end's
// workspace) and calls of its functions. The script host installs the provider
// while its manager is open; without one there is no script node.
#pragma once

#include "core/seams/VnLibraryServices.h"

class VnNodeBase;

class VnFrontEndScriptServices
{
public:
    virtual ~VnFrontEndScriptServices() = default;

    static constexpr int STATUS_NO_SCRIPT = -1;
    static constexpr int STATUS_IDLE = 0;
    // -1 without the script node, else its run status: 0 idle, 1 busy, 2 failed.
    virtual int GetStatus() { return STATUS_NO_SCRIPT; }
    // Runs one of its functions (a missing one is reported by the script host).
    virtual void Call(const char* /*pcFunction*/) {}
    // Runs a function of a script node (a dialogue decision's answer); a missing function is reported by the
    // script host. False when the node is not a script node or there is no script host.
    virtual bool CallNodeFunction(VnNodeBase* /*pNode*/, const char* /*pcFunction*/) { return false; }

    VN_LIBRARY_SERVICE_DECLARE(VnFrontEndScriptServices)
};
