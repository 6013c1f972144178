-- Episode 1, act 2: the guards' camp by the canal. Tamsin (the hero) and Odo
-- (the companion) must cross the camp past its guards, take the cell's key
-- and open the cell where Kiri is held. The steps, in order:
--   BeginAct     the act's first frame: "CROSS_CAMP" is given; the whole
--                camp is guarded, so Tamsin moves in stealth (the guards
--                see her only there, and the stealth music plays).
--   CrossCamp    the hero passes the line at z 16, past the guards: the camp
--                is crossed, "FREE_KIRI" is given.
--   TakeKey      the crate by the west wall: the key is taken into Tamsin's
--                inventory, "FIND_KEY" is complete and a checkpoint saves.
--   UseLock      the lock's post beside the cell's door with the key (Q there,
--                or the key chosen in her ring): the hack game starts;
--                winning it opens the door (LockHacked).
--   FinishAct    the hero passes the open door: the act ends (act 3 follows).
--   SentryAlarm  the sentry has seen her close by and raises the alarm.
--   Init         a saved game's globals are in: the camp follows them.
-- The volumes of the act's workspace call these by name, and the relay
-- script on each interactable passes its message on (Act2Relay.lua). A
-- spoken line is each function's last statement: the act's state is kept
-- and saved before anyone speaks.

global Act2Step, KeyTaken, DoorOpen, HackTries, Alarms
Act2Step = "start"
Alarms = 0
KeyTaken = false
DoorOpen = false
HackTries = 0

-- The objective states the rules keep.
local ACTIVE = 2
local COMPLETE = 3

-- The open door: not drawn, and its wall (its own navigation mesh's body)
-- out of the world, so that walkers pass.
local function OpenDoor()
    FindNodeByName("Act2_Door:0"):Hide()
    FindNodeByName("Act2_DoorNav:0"):StopTrigger()
end

global function BeginAct()
    -- Each start of the camp (a load, a checkpoint reloaded) puts her in stealth again.
    if Act2Step ~= "done" then
        GetActor("Hero"):EnableStealth()
    end
    if Act2Step ~= "start" then
        return
    end
    Act2Step = "cross_camp"
    AddGlobalObjective("CROSS_CAMP")
    SetGlobalObjectiveState("CROSS_CAMP", ACTIVE)
end

global function CrossCamp()
    if Act2Step ~= "cross_camp" then
        return
    end
    Act2Step = "find_key"
    SetGlobalObjectiveState("CROSS_CAMP", COMPLETE)
    AddGlobalObjective("FREE_KIRI")
    SetGlobalObjectiveState("FREE_KIRI", ACTIVE)
    local Odo = GetActor("Companion")
    Odo::SID_0201 Past them. Kiri's cell is beyond the canal; the guards keep its key in a crate.
end

-- An interactable that has done its work: no longer offered (no prompt, Q
-- does nothing there).
local function RetireInteractables()
    if KeyTaken then
        FindNodeByName("CrateKey:0"):DisableNode()
    end
    if DoorOpen then
        FindNodeByName("LockSocket:0"):DisableNode()
    end
end

global function TakeKey()
    if KeyTaken then
        return
    end
    KeyTaken = true
    RetireInteractables()
    if Act2Step == "find_key" then
        Act2Step = "open_cell"
    end
    SetGlobalObjectiveState("FIND_KEY", COMPLETE)
    FindNodeByName("Hero:0"):AddInventoryItem(FindNodeByName("CellKeyItem:0"))
    SaveCheckpoint()
    local Tamsin = GetActor("Hero")
    Tamsin::SID_0202 I have the cell's key, but its lock is wired. I will hack it at the post by the cell door.
end

global function UseLock()
    -- The door is open: the lock has nothing more to do.
    if DoorOpen then
        return
    end
    if not KeyTaken then
        local Tamsin = GetActor("Hero")
        Tamsin::SID_0203 The lock will not turn without its key.
        return
    end
    HackTries = HackTries + 1
    local m = g_VnAdventureGame_MiniGameManager
    local me = FindNodeByName("Act2Script:0")
    local hack = m:GetHackingMiniGame()
    hack:SetNumGlyphs(4)
    -- Its texts in the pause package: the rule shows as it starts and in the pause menu while it runs.
    m:SetMiniGameID("HACK_LOCK")
    m:SetCallback(me, "LockHacked")
    m:SetFailCallback(me, "HackFailed")
    -- A line still said (a companion's word on the last try) ends as the game comes up: it stood still under
    -- the game while the act was paused, and under the next result's pop-up.
    SayPrep("skip", "")
    m:StartMiniGame(hack)
end

global function SentryAlarm()
    Alarms = Alarms + 1
    local Odo = GetActor("Companion")
    Odo::SID_0205 The sentry has seen you! Get out of its sight!
end

global function HackFailed()
    local Odo = GetActor("Companion")
    Odo::SID_0204 The lock reset itself. Try again.
end

global function LockHacked()
    if DoorOpen then
        return
    end
    DoorOpen = true
    Act2Step = "leave"
    OpenDoor()
    RetireInteractables()
    SetGlobalObjectiveState("OPEN_CELL", COMPLETE)
    SetGlobalObjectiveState("FREE_KIRI", COMPLETE)
    -- What is left to do, for the objective notice and the pause menu.
    AddGlobalObjective("LEAVE_CELL")
    SetGlobalObjectiveState("LEAVE_CELL", ACTIVE)
    SaveCheckpoint()
end

-- A saved game's globals are in (a checkpoint continued or reloaded): the
-- camp is put back as they say; the door's node keeps no state of its own.
global function Init()
    if DoorOpen then
        OpenDoor()
    end
    RetireInteractables()
end

global function FinishAct()
    if not DoorOpen or Act2Step ~= "leave" then
        return
    end
    Act2Step = "done"
    EndAct()
end
