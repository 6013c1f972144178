// A script node's function that a script asks to be run once, later: when an
// actor's scripted animation ends, a prop arrives, an interactable is used, a
// line has been said, a mini-game ends. The node is held counted, so a script
// node that leaves the level meanwhile is never reached through a dangling
// pointer. Each layer calls the function through its own script seam; this
// type only keeps the "once" rule.
#pragma once

#include <utility>

#include "core/containers/VnString.h"
#include "core/object/VnNodeRef.h"

class VnScriptCallback
{
public:
    void Set(VnNodeBase* pScriptNode, const char* pcFunction)
    {
        m_node = VnNodeRef(pScriptNode);
        m_function = VnString(pcFunction ? pcFunction : "");
    }
    void Clear() { *this = VnScriptCallback(); }

    explicit operator bool() const { return static_cast<bool>(m_node); }
    VnNodeBase* GetNode() const { return m_node.Get(); }
    const char* GetFunction() const { return m_function.GetCStr(); }

    // Forgets the callback and gives it back. Taken before the call, so the
    // function that runs may set a new callback without it being dropped.
    VnScriptCallback Take()
    {
        VnScriptCallback taken = std::move(*this);
        Clear();
        return taken;
    }

private:
    VnNodeRef m_node;
    VnString m_function;
};
