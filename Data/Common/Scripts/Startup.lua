-- The front end's script. The front-end screens call ExitPellith when the
-- profile screen opens and EnterPellith when a game starts or the game quits.
-- There is no Idle function: the node stays idle, so the screens can call it.

global function ExitPellith()
end

global function EnterPellith()
end
