#!/usr/bin/env python3
"""Writes the acts' sound projects beside this script (Act1Audio.vvp,
Act2Audio.vvp and Act3Audio.vvp): each act's music and ambience, placed under
director nodes that start them as the act's scene comes in, and act 1's birds,
which a director calls at random every few seconds. The sounds are the
descriptions in Data/Episode_1/Audio/ (the build writes them into the run
tree). Each act also has its floor's footstep, the definition
"COMMON_<material>_FOOTDOWN_MOVE" that the figures' footsteps find by the
material of the floor under a foot (Scenes/act_level.py says what each act's
floor is). The outputs are committed; run it again only to change them.
Standard library only."""
import os
import re
import sys

W = os.path.dirname(os.path.abspath(__file__)) + "/"
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(W, "..", "Scenes"))
sys.path.insert(0, os.path.join(W, "..", "..", "Common", "Scenes"))
from act_level import FLOOR_MATERIALS  # noqa: E402

# Categories (the audio manager's): the player's music and effects volumes apply to them.
MUSIC = 1
EFFECTS = 2
AMBIENCE = 4
# A definition's flag word: "PlayLooped" is bit 6.
LOOPED = 0x40
# "Attenuate3D" (bit 5): quieter with the distance from the listener past "MinRadius", silent at "MaxRadius".
ATTENUATED = 0x20
# A director's strategy ("ScheduleMethod", bits 0-2 of its definition's flags).
ALL = 0
RANDOM = 3
# A director instance's flags: FirstActivation, WaitForChildBeforeRetrigger and
# ResetTiggerLimitWhenInactive (its defaults), with AutoRetrigger (bit 0) and
# DelayFromDefDelayRange (bit 4) for one that calls again after a drawn delay.
ONCE = 0x64
AGAIN = 0x01 | 0x04 | 0x10 | 0x40


def D(kind, name, body=""):
    return "    <D-%s>\n        <VnNodeName>%s</VnNodeName>\n%s    </D-%s>\n" % (kind, name, body, kind)


def I(kind, name, parent, defn, body=""):
    return ("    <I-%s>\n        <VnNodeName>%s</VnNodeName>\n        <VnParent>%s</VnParent>\n"
            "        <VnDefNodeName>%s</VnDefNodeName>\n%s    </I-%s>\n") % (kind, name, parent, defn, body, kind)


def block(cls, fields):
    s = "        <%s>\n" % cls
    for k, v in fields:
        s += "            <%s>%s</%s>\n" % (k, v, k)
    return s + "        </%s>\n" % cls


def scene(name):
    return ("    <I-VSCM-VSCN>\n        <VnNodeName>%s</VnNodeName>\n"
            "        <VnDefNodeName>DefNodeMissing</VnDefNodeName>\n    </I-VSCM-VSCN>\n") % name


def sound(name, filename, category, flags, volume=1.0, radii=None):
    """An audio definition: a 2D sound of the episode's Audio folder (radii: its "MinRadius" and "MaxRadius").
    The music plays on while the game's clock is paused ("IgnorePause" 1): a mini-game or a pop-up pauses the
    clock, and the act fell silent under it; the pause menu pauses every sound itself."""
    fields = [("AudioFilename", "../Audio/%s.wav" % filename), ("m_uiFlags", "%08x " % flags),
              ("Volume", "%f " % volume), ("Category", "%08x " % category)]
    if category == MUSIC:
        fields.append(("IgnorePause", "00000001 "))
    if radii:
        fields += [("MinRadius", "%f " % radii[0]), ("MaxRadius", "%f " % radii[1])]
    return D("VAUM-VAUD", name, block("VnDefAudioNode", fields))


def footstep(act):
    """The act's floor's footstep: a walk or a run on it plays STEP_<material> where the foot came down, at the
    effects volume, whole within 6 m of the camera and gone at 30 m (the guards' steps across the camp are faint)."""
    material = FLOOR_MATERIALS[act][0]
    return sound("COMMON_%s_FOOTDOWN_MOVE" % material, "STEP_" + material, EFFECTS, ATTENUATED, 1.0, (6.0, 30.0))


def director(name, parent, strategy, instance_flags, children, delays=None):
    """A director (definition and instance) under the parent, with an instance of each child sound below it."""
    fields = [("m_uiFlags", "%08x " % strategy)]
    if delays:
        fields += [("MinRepeatDelay", "%f " % delays[0]), ("MaxRepeatDelay", "%f " % delays[1])]
    body = D("VAUM-VDID", name, block("VnDefDirectorNode", fields))
    body += I("VAUM-VDII", name + ":0", parent, name,
              block("VnSgDirectorNode", [("m_uiFlags", "%08x " % instance_flags)]))
    for child in children:
        body += I("VAUM-VAUI", child + ":0", "VAUM-VDII:%s:0" % name, child)
    return body


def write(name, comment, body):
    comment = re.sub(r"\n +", "\n     ", comment)
    with open(W + name, "w") as f:
        f.write('<?xml version="1.0"?>\n<!-- %s -->\n<VornicVistaProject>\n%s</VornicVistaProject>\n'
                '<!-- Vornic Xml file EOF -->\n' % (comment, body))


def write_act1():
    root = "Act1Audio"
    body = scene(root)
    body += sound("MillYardMusic", "MILL_YARD", MUSIC, LOOPED)
    body += sound("YardWind", "WIND", AMBIENCE, LOOPED)
    body += sound("Bird1", "BIRD_1", AMBIENCE, 0, 0.8)
    body += sound("Bird2", "BIRD_2", AMBIENCE, 0, 0.8)
    body += footstep(1)
    body += director("Act1Sound", "VSCM-VSCN:" + root, ALL, ONCE, ["MillYardMusic", "YardWind"])
    body += director("Act1Birds", "VSCM-VSCN:" + root, RANDOM, AGAIN, ["Bird1", "Bird2"], (3.0, 7.0))
    write("Act1Audio.vvp", """Episode 1, act 1's sound: the mill yard's music (a calm phrase,
         "MillYardMusic") and its wind ("YardWind"), both looped, which the
         director "Act1Sound" starts as the yard comes in; and the birds, two
         calls that the director "Act1Birds" picks at random every 3 to 7 s.
         The sounds are Data/Episode_1/Audio/MILL_YARD, WIND, BIRD_1 and BIRD_2;
         the music plays at the player's music volume, the rest at the effects
         volume. Footsteps on the yard's cobbles: "COMMON_STONE_FOOTDOWN_MOVE"
         (STEP_STONE).""", body)


def write_act2():
    root = "Act2Audio"
    body = scene(root)
    body += sound("CampRain", "RAIN", AMBIENCE, LOOPED)
    body += footstep(2)
    body += director("Act2Sound", "VSCM-VSCN:" + root, ALL, ONCE, ["CampRain"])
    write("Act2Audio.vvp", """Episode 1, act 2's sound: the rain on the camp ("CampRain", looped),
         which the director "Act2Sound" starts as the camp comes in. The
         camp's music is the stealth music and, once the hero is seen, the
         chase music (Act2Effects.vvp), cued by the hero's stealth. The sound is
         Data/Episode_1/Audio/RAIN, at the player's effects volume. Footsteps
         in the camp's mud: "COMMON_MUD_FOOTDOWN_MOVE" (STEP_MUD).""", body)


def write_act3():
    root = "Act3Audio"
    body = scene(root)
    body += sound("CrossingMusic", "CROSSING", MUSIC, LOOPED)
    body += sound("RiverRush", "RIVER", AMBIENCE, LOOPED)
    body += footstep(3)
    body += director("Act3Sound", "VSCM-VSCN:" + root, ALL, ONCE, ["CrossingMusic", "RiverRush"])
    write("Act3Audio.vvp", """Episode 1, act 3's sound: the crossing's music (a slow phrase,
         "CrossingMusic") and the river's rush ("RiverRush"), both looped,
         which the director "Act3Sound" starts as the river comes in. The
         sounds are Data/Episode_1/Audio/CROSSING and RIVER; the music plays at
         the player's music volume, the river at the effects volume. Footsteps
         in the banks' mud: "COMMON_MUD_FOOTDOWN_MOVE" (STEP_MUD).""", body)


if __name__ == "__main__":
    write_act1()
    write_act2()
    write_act3()
