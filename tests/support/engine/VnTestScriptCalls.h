// Records the script-node function calls the game rules make (say and
// interaction callbacks) as "<node name>:<function>", installed as the rules'
// script host while it lives.
#pragma once

#include <string>
#include <vector>

#include "core/object/VnNodeBase.h"
#include "game/rules/VnGameScriptServices.h"
#include "tests/support/engine/VnTestInstalled.h"

class VnTestScriptCalls : public VnGameScriptServices
{
public:
    bool CallScriptFunction(VnNodeBase* pNode, const char* pcFunction) override
    {
        calls.push_back(std::string(pNode ? pNode->GetNameOrNoName() : "null") + ":" + (pcFunction ? pcFunction : ""));
        return true;
    }
    std::vector<std::string> calls;
    const VnTestInstalled<VnGameScriptServices> installed{*this};
};
