-- Episode 1, act 3: the river crossing. Tamsin (the hero) and Odo (the
-- companion) must cross the river to end the episode; the bridge is up and
-- the Kroval watches the far bank. The steps, in order:
--   BeginAct      the act's first frame: "REACH_BRIDGE" is given; the bridge
--                 is up (not drawn) until the winch lowers it.
--   ReachBridge   the hero passes the line at z 16 before the river: the
--                 bridge is reached and "ESCAPE" is given; a short cut-scene
--                 (the letterbox) shows the Kroval arriving on the far bank.
--   TakeCard      the stone on the near bank: the Kroval's card is collected.
--   UseWinch      the winch's post: the circuit game starts; winning it
--                 lowers the bridge (BridgeLowered, a checkpoint).
--   CrossBridge   the hero reaches the far bank over the lowered bridge: the
--                 credits roll, then the episode ends (the end pop-up and the
--                 main menu).
--   Init          a saved game's globals are in: the crossing follows them.
-- The volumes of the act's workspace call these by name, and the relay
-- script on each interactable passes its message on (Act3Relay.lua).

global Act3Step, BridgeDown, WinchTries, CutSceneSeen
Act3Step = "start"
BridgeDown = false
WinchTries = 0
CutSceneSeen = false

-- The objective states the rules keep.
local ACTIVE = 2
local COMPLETE = 3

-- The bridge as BridgeDown says: drawn and open to walkers once lowered; up,
-- it is not drawn, and the bar across the landing is, over its gap (a
-- navigation mesh's body across the landing) that holds walkers on the near
-- bank.
local function ShowBridge()
    if BridgeDown then
        FindNodeByName("Act3_Bridge:0"):Show()
        FindNodeByName("Act3_LandingBar:0"):Hide()
        FindNodeByName("Act3_BridgeGap:0"):StopTrigger()
    else
        FindNodeByName("Act3_Bridge:0"):Hide()
        FindNodeByName("Act3_LandingBar:0"):Show()
        FindNodeByName("Act3_BridgeGap:0"):Trigger()
    end
end

-- The winch has done its work once the bridge is down: no longer offered (no
-- prompt, Q does nothing there).
local function RetireWinch()
    if BridgeDown then
        FindNodeByName("WinchSocket:0"):DisableNode()
    end
end

global function BeginAct()
    ShowBridge()
    if Act3Step ~= "start" then
        return
    end
    Act3Step = "reach_bridge"
    AddGlobalObjective("REACH_BRIDGE")
    SetGlobalObjectiveState("REACH_BRIDGE", ACTIVE)
end

-- The winch's post stands within reach of the line's near side, so the bridge
-- may already be down when she first passes the line: the arrival plays then
-- all the same, once, and the crossing's objective comes with its first part
-- done (the step stays "cross", which the far bank waits for).
global function ReachBridge()
    if CutSceneSeen or (Act3Step ~= "reach_bridge" and Act3Step ~= "cross") then
        return
    end
    if Act3Step == "reach_bridge" then
        Act3Step = "lower_bridge"
    end
    SetGlobalObjectiveState("REACH_BRIDGE", COMPLETE)
    AddGlobalObjective("ESCAPE")
    SetGlobalObjectiveState("ESCAPE", ACTIVE)
    if BridgeDown then
        SetGlobalObjectiveState("LOWER_BRIDGE", COMPLETE)
    end
    CutSceneSeen = true
    ShowLetterBox()
    local Kroval = GetActor("Kroval")
    Kroval::SID_0301 Intruders at the river. Hold the bridge.
    HideLetterBox()
    -- The letterbox took down the title of the objective given just before it:
    -- shown again now that it has gone (the objective is given once, so this
    -- second call only shows its title).
    AddGlobalObjective("ESCAPE")
end

-- The Kroval's card on the near bank's stone: a collectable, kept in the
-- player's profile (not in saved games) and shown on the collections screen.
global function TakeCard()
    FindManagerByName("VnAdventureGame_CollectablesManager"):Add(FindNodeByName("KrovalCard:0"))
end

global function UseWinch()
    if BridgeDown then
        return
    end
    WinchTries = WinchTries + 1
    local m = g_VnAdventureGame_MiniGameManager
    local me = FindNodeByName("Act3Script:0")
    local circuit = m:GetCircuitMiniGame()
    circuit:SetBoard(0)
    -- Its texts in the pause package: the rule shows as it starts and in the pause menu while it runs.
    m:SetMiniGameID("WINCH_CIRCUIT")
    m:SetCallback(me, "BridgeLowered")
    m:SetFailCallback(me, "WinchFailed")
    -- A line still said (a companion's word on the last try) ends as the game comes up: it stood still under
    -- the game while the act was paused, and under the next result's pop-up.
    SayPrep("skip", "")
    m:StartMiniGame(circuit)
end

global function WinchFailed()
    local Odo = GetActor("Companion")
    Odo::SID_0302 The circuit burnt out. Wire it again.
end

global function BridgeLowered()
    if BridgeDown then
        return
    end
    BridgeDown = true
    Act3Step = "cross"
    ShowBridge()
    RetireWinch()
    SetGlobalObjectiveState("LOWER_BRIDGE", COMPLETE)
    SaveCheckpoint()
end

-- A saved game's globals are in (a checkpoint continued or reloaded): the
-- bridge is put back as they say.
global function Init()
    ShowBridge()
    RetireWinch()
end

global function CrossBridge()
    if not BridgeDown or Act3Step ~= "cross" then
        return
    end
    Act3Step = "done"
    SetGlobalObjectiveState("CROSS", COMPLETE)
    SetGlobalObjectiveState("ESCAPE", COMPLETE)
    -- The credits roll up the screen (12 s) before the episode ends: the act's end lets their package go.
    ShowEndCredits()
    Wait(12)
    -- The screen stays black from the credits to the main menu, which fades in: the act's end lets its level go a
    -- few frames later, and without the fade the crossing showed again in those frames.
    CutToFade()
    HideEndCredits()
    EndAct()
end
