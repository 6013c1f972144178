-- The prop yard's Metraslave ("Slave:0") keeps an eye on the crate
-- ("CrateBody:0", at (20, 0, 20)) as it patrols: its head turns to the crate
-- while the crate lies within 85 degrees of the way it faces.

global Slave, Crate

Slave = FindNodeByName("Slave:0")
Crate = FindNodeByName("CrateBody:0")
Slave:SetFocus(Crate)
