-- The voice of act 2's guard (the Metraman "Guard"): this script stands below
-- its actor tagged "lua_dialogue", and the foe's alert and attack events call
-- its functions by name as its alert changes and as it fires (each only now
-- and then, and not while another line has just been said). What the player
-- hears before a shot: the guard calling out as it first sees her, shouting as
-- it turns red, and its word as it fires.

global function PatrolGreenToAmber()
    local Guard = GetActor("Guard")
    Guard::SID_0206 Who goes there?
end

global function GuardGreenToAmber()
    local Guard = GetActor("Guard")
    Guard::SID_0206 Who goes there?
end

global function PatrolAmberToRed()
    local Guard = GetActor("Guard")
    Guard::SID_0207 Intruder! Stand where you are!
end

global function GuardAmberToRed()
    local Guard = GetActor("Guard")
    Guard::SID_0207 Intruder! Stand where you are!
end

global function PatrolAttack()
    local Guard = GetActor("Guard")
    Guard::SID_0208 Halt!
end

global function GuardAttack()
    local Guard = GetActor("Guard")
    Guard::SID_0208 Halt!
end

global function PatrolRedToAmber()
    local Guard = GetActor("Guard")
    Guard::SID_0210 Where did you go?
end

global function GuardRedToAmber()
    local Guard = GetActor("Guard")
    Guard::SID_0210 Where did you go?
end

global function PatrolAmberToGreen()
    local Guard = GetActor("Guard")
    Guard::SID_0209 Gone. Back to my round.
end

global function GuardAmberToGreen()
    local Guard = GetActor("Guard")
    Guard::SID_0209 Gone. Back to my round.
end
