-- Episode 1, act 1: the mill yard. Tamsin (the hero) and Odo (the companion)
-- must leave the yard by its north gate. The steps, in order:
--   BeginAct     the act's first frame: "FIND_GATE" is given; Odo follows
--                Tamsin (after every start, a checkpoint's too).
--   ReachGate    the hero crosses the line 2 m before the gate: the gate is
--                found, "OPEN_GATE" is given (its lever's handle is missing);
--                unless she has taken the handle already, Odo says so, and
--                the player decides: ask Odo where it went
--                (AskOdo: he tells of the crate) or search alone (SearchAlone:
--                Tamsin says she will). The answer is kept in GateAnswer.
--   TakeHandle   the crate by the west wall (x -6.5: the right-hand wall as
--                the screen shows the yard from the start): the handle is taken into
--                Tamsin's inventory, "FIND_HANDLE" is complete and a
--                checkpoint saves.
--   UseHandle    the panel's post beside the gate with the handle: the panel
--                game starts; winning it opens the gate (GateOpened).
--   FinishAct    the hero passes the open gate: the act ends (act 2 follows).
--   Init         a saved game's globals are in: the yard follows them.
-- The volumes of the act's workspace call these by name, and the relay
-- script on each interactable passes its message on (Act1Relay.lua). A
-- spoken line is each function's last statement: the act's state is kept
-- and saved before anyone speaks.

global Act1Step, HandleTaken, GateOpen, PanelTries, GateAnswer
Act1Step = "start"
GateAnswer = ""
HandleTaken = false
GateOpen = false
PanelTries = 0

-- The objective states the rules keep.
local ACTIVE = 2
local COMPLETE = 3

-- An interactable that has done its work: no longer offered (no prompt, Q
-- does nothing there).
local function RetireInteractables()
    if HandleTaken then
        FindNodeByName("CrateHandle:0"):DisableNode()
    end
    if GateOpen then
        FindNodeByName("PanelSocket:0"):DisableNode()
    end
end

-- The open gate: not drawn, and its wall (its own navigation mesh's body)
-- out of the world, so that walkers pass.
local function OpenGate()
    FindNodeByName("Act1_Gate:0"):Hide()
    FindNodeByName("Act1_GateNav:0"):StopTrigger()
end

global function BeginAct()
    -- Odo follows Tamsin from every start: a new act, a checkpoint continued
    -- or reloaded after a death.
    local Odo = GetActor("Companion")
    Odo:SetTarget(GetActor("Hero"))
    Odo:SetBehaviour("follow")
    if Act1Step ~= "start" then
        return
    end
    Act1Step = "find_gate"
    AddGlobalObjective("FIND_GATE")
    SetGlobalObjectiveState("FIND_GATE", ACTIVE)
end

global function ReachGate()
    if Act1Step ~= "find_gate" then
        return
    end
    Act1Step = "open_gate"
    SetGlobalObjectiveState("FIND_GATE", COMPLETE)
    AddGlobalObjective("OPEN_GATE")
    SetGlobalObjectiveState("OPEN_GATE", ACTIVE)
    -- The crate stands before the gate's line: a handle taken on the way has
    -- its part done already (the part was not given when it was taken), and
    -- Odo has nothing to tell of a handle she holds.
    if HandleTaken then
        SetGlobalObjectiveState("FIND_HANDLE", COMPLETE)
        return
    end
    local Odo = GetActor("Companion")
    Odo::SID_0101 The lever's handle is gone. Someone took it to the mill.
    local me = FindNodeByName("Act1Script:0")
    local decisions = g_VnAdventureGame_DecisionManager
    decisions:AddOption("ask", "DECISION_ASK_ODO", me, "AskOdo")
    decisions:AddOption("search", "DECISION_SEARCH", me, "SearchAlone")
    decisions:Start()
end

global function AskOdo()
    GateAnswer = "ask"
    local Odo = GetActor("Companion")
    Odo::SID_0105 A guard threw something in the crate by the right-hand wall, as you face the gate. Look there.
end

global function SearchAlone()
    GateAnswer = "search"
    local Tamsin = GetActor("Hero")
    Tamsin::SID_0106 I will search the yard myself.
end

global function TakeHandle()
    if HandleTaken then
        return
    end
    HandleTaken = true
    RetireInteractables()
    SetGlobalObjectiveState("FIND_HANDLE", COMPLETE)
    FindNodeByName("Hero:0"):AddInventoryItem(FindNodeByName("GateHandleItem:0"))
    SaveCheckpoint()
    local Tamsin = GetActor("Hero")
    Tamsin::SID_0102 A brass handle. This should fit the gate's panel.
end

global function UseHandle()
    -- The gate is open: the panel has nothing more to do.
    if GateOpen then
        return
    end
    if not HandleTaken then
        local Tamsin = GetActor("Hero")
        Tamsin::SID_0103 The panel is dead without its handle.
        return
    end
    PanelTries = PanelTries + 1
    local m = g_VnAdventureGame_MiniGameManager
    local me = FindNodeByName("Act1Script:0")
    local panel = m:GetPanelMiniGame()
    panel:SetSequenceLength(4)
    -- Its texts in the pause package: the rule shows as it starts and in the pause menu while it runs.
    m:SetMiniGameID("PANEL_CODE")
    m:SetCallback(me, "GateOpened")
    m:SetFailCallback(me, "PanelFailed")
    -- A line still said (a companion's word on the last try) ends as the game comes up: it stood still under
    -- the game while the act was paused, and under the next result's pop-up.
    SayPrep("skip", "")
    m:StartMiniGame(panel)
end

global function PanelFailed()
    local Odo = GetActor("Companion")
    Odo::SID_0104 Wrong order. Try the panel again.
end

global function GateOpened()
    if GateOpen then
        return
    end
    GateOpen = true
    Act1Step = "leave"
    OpenGate()
    RetireInteractables()
    SetGlobalObjectiveState("FIX_LEVER", COMPLETE)
    -- What is left to do, for the objective notice and the pause menu.
    AddGlobalObjective("GO_THROUGH_GATE")
    SetGlobalObjectiveState("GO_THROUGH_GATE", ACTIVE)
    SaveCheckpoint()
end

-- A saved game's globals are in (a checkpoint continued or reloaded): the
-- yard is put back as they say; the gate's node keeps no state of its own,
-- and the crate and the panel are retired again once used.
global function Init()
    if GateOpen then
        OpenGate()
    end
    RetireInteractables()
end

global function FinishAct()
    if not GateOpen or Act1Step ~= "leave" then
        return
    end
    Act1Step = "done"
    EndAct()
end
