-- The radar yard's hero ("Hero:0") stands in a stealth area from the start
-- and, with no foe about, is in stealth at once: the stealth radar shows the
-- yard's vine on its ring around the middle of the screen, brighter and
-- larger as the hero walks nearer.

global Hero

Hero = FindNodeByName("Hero:0")
Hero:EnableStealth()
