-- The decisions' prototype scene: the player is asked whether to open the
-- gate or leave it; the answer chosen on the decision screen is kept and,
-- for "open", the gate's objective is completed.

global Answer
Answer = ""

global function Open()
    Answer = "open"
    SetGlobalObjectiveState("OPEN_GATE", 3)
end

global function Leave()
    Answer = "leave"
end

local me = FindNodeByName("DecisionScene:0")
AddGlobalObjective("OPEN_GATE")
SetGlobalObjectiveState("OPEN_GATE", 2)
local decisions = g_VnAdventureGame_DecisionManager
decisions:AddOption("open", "DECISION_OPEN_GATE", me, "Open")
decisions:AddOption("leave", "DECISION_LEAVE_GATE", me, "Leave")
decisions:Start()
