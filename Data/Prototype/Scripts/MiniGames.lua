-- The prototype act's mini-game corner: each function starts one of the six
-- puzzle games with a small set-up, and the result comes back to Won or Lost.
-- The program calls them from the keys F5 to F10 while the act plays.

global MiniGamesWon, MiniGamesLost
MiniGamesWon = 0
MiniGamesLost = 0

local function Start(game)
    local m = g_VnAdventureGame_MiniGameManager
    local me = FindNodeByName("MiniGames:0")
    m:SetCallback(me, "Won")
    m:SetFailCallback(me, "Lost")
    m:StartMiniGame(game)
end

global function Won()
    MiniGamesWon = MiniGamesWon + 1
end

global function Lost()
    MiniGamesLost = MiniGamesLost + 1
    -- The fail callback is given once: set it again for the retry that follows.
    g_VnAdventureGame_MiniGameManager:SetFailCallback(FindNodeByName("MiniGames:0"), "Lost")
end

global function StartBeacon()
    local beacon = g_VnAdventureGame_MiniGameManager:GetBeaconMiniGame()
    beacon:SetTargetFrequency(0.6)
    beacon:SetTargetAmplitude(0.5)
    beacon:SetTargetPhaseShift(0.05)
    beacon:SetDangerAmplitude(0.9)
    Start(beacon)
end

global function StartNano()
    local nano = g_VnAdventureGame_MiniGameManager:GetNanoMiniGame()
    nano:Easy()
    Start(nano)
end

global function StartCircuit()
    local circuit = g_VnAdventureGame_MiniGameManager:GetCircuitMiniGame()
    circuit:SetBoard(0)
    Start(circuit)
end

global function StartAssemble()
    local assemble = g_VnAdventureGame_MiniGameManager:GetAssembleMiniGame()
    assemble:SetCurrentMaze(0)
    Start(assemble)
end

global function StartHack()
    local hack = g_VnAdventureGame_MiniGameManager:GetHackingMiniGame()
    hack:SetNumGlyphs(4)
    Start(hack)
end

global function StartPanel()
    local panel = g_VnAdventureGame_MiniGameManager:GetPanelMiniGame()
    panel:SetSequenceLength(4)
    Start(panel)
end
