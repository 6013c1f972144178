// The script host's side of the game's seams: the game rules collect and halt
// the scripts through it (VnGameScriptServices), and the front-end screens reach
// the front end's script node, "Startup_Script", through it
// (VnFrontEndScriptServices), and the mini-game manager calls its result
// callbacks through it (VnMiniGameScriptServices). The script manager installs
// it while it is open.
#pragma once

#include "game/minigames/VnMiniGameScriptServices.h"
#include "game/rules/VnGameScriptServices.h"
#include "game/ui/menus/VnFrontEndScriptServices.h"

class VnScriptGameServices : public VnGameScriptServices,
                             public VnFrontEndScriptServices,
                             public VnMiniGameScriptServices
{
public:
    // --- the game rules ---
    void CollectScriptGarbage() override;
    bool IsScriptHalted() override;
    void SetScriptHalted(bool bOn) override;
    bool CallScriptFunction(VnNodeBase* pScriptNode, const char* pcFunction) override;
    ActScriptStep BeginActScript(const char* pcScriptNode) override;

    // --- the front-end screens ---
    int GetStatus() override;
    void Call(const char* pcFunction) override;
    bool CallNodeFunction(VnNodeBase* pNode, const char* pcFunction) override;

    // --- the mini-games ---
    void CallMiniGameCallback(VnNodeBase* pScriptNode, const char* pcFunction) override;

    void Install();
    void Uninstall();
};

class VnActorScriptHost;
// What the script host tells the actors (game/actors/VnActorGameServices.h): script errors go to the script
// manager's reporter, and a script node's function is called on its own script.
VnActorScriptHost& VnGetScriptActorHost();
