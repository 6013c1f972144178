-- An interactable's message reaches the script nodes among its children: this
-- relay stands on each of act 2's interactables and passes the message on to
-- the act's script, which keeps the act's state in one place.

local function Pass(name)
    RunAsync(FindNodeByName("Act2Script:0"), name)
end

global function TakeKey()
    Pass("TakeKey")
end

global function UseLock()
    Pass("UseLock")
end
