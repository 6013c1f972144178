-- The radar yard's hero ("Hero:0") stands in a stealth area from the start:
-- once no foe has been alerted for four seconds the hero is in stealth, and
-- the stealth radar shows the yard's foe and vine around the middle of the
-- screen.

global Hero

Hero = FindNodeByName("Hero:0")
Hero:EnableStealth()
