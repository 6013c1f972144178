-- The actors' prototype scene: the walker walks to its goal in two
-- seconds, says a line once there, then plays its stand and waits for it.
-- The level gives the script its walker, the goal and the animation.

global Walker, Goal, Stand
global Stage

Stage = "walking"
Walker:SetTarget(Goal)
Walker:SetMoveTime(2)
Walker:SetBehaviour("move")
repeat
    WaitFrame()
until Walker:GetBehaviour() == "wait"

Stage = "speaking"
Walker:say("Hero", "SID_0042 We made it.")

Stage = "animating"
Walker:PlayAnimAndWait(Stand, 1, 0.2)

Stage = "done"
