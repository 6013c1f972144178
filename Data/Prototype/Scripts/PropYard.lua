-- The prop yard's crate ("Crate:0", standing at (20, 0, 20)): it bobs and
-- rocks in the water all the time, and goes round three steps, each started
-- by the callback of the one before: it spins twice about itself over two
-- seconds, then bounces and turns over a second and a half to face the vine,
-- then goes back over a second and a half to where the level put it.

global Crate, Vine, Yard
global Rounds, Step

Crate = FindNodeByName("Crate:0")
Vine = FindNodeByName("VineBody:0")
Yard = FindNodeByName("PropYard:0")
Rounds = 0
Step = "spinning"

global function Spun()
    Step = "facing"
    Crate:Bounce(3, 0.5)
    Crate:SetCallback(Yard, "Faced")
    Crate:Face(Vine, 1.5, "sine_top")
end

global function Faced()
    Step = "going back"
    Crate:SetCallback(Yard, "Back")
    Crate:MoveToOrigin(1.5, "sine")
end

global function Back()
    Rounds = Rounds + 1
    Step = "spinning"
    Crate:SetCallback(Yard, "Spun")
    Crate:Spin1(Crate:GetTransform(), 2, 2, "sine")
end

Crate:WaterBob(0.15)
Crate:WaterBobSide(0.05)
Crate:SetCallback(Yard, "Spun")
Crate:Spin1(Crate:GetTransform(), 2, 2, "sine")
