-- The props' prototype scene: the crate spins twice about its pivot over a
-- second, and once the spin has ended it is teleported onto the gate.
-- The level gives the script its crate, the pivot and the gate.

global Crate, Pivot, Gate
global Spun, Stage

Spun = 0
Stage = "spinning"

global function SpinEnded()
    Spun = Spun + 1
    Crate:Teleport(Gate)
    Stage = "teleported"
end

Crate:SetCallback(FindNodeByName("PropScene:0"), "SpinEnded")
Crate:Spin1(Pivot, 2, 1, "sine")
