#!/usr/bin/env python3
"""Writes act 2's projects beside this script (Episode1_Act2.vvp, Act2Logic.vvp,
Act2Foes.vvp, Act2Props.vvp, Act2Effects.vvp and Act2Interactables.vvp): the
records are many and alike, so they are made here from a few tables. The
outputs are committed; run it again only to change them. Standard library
only."""
import os
import re
import sys
W = os.path.dirname(os.path.abspath(__file__)) + "/"
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(W, "..", "..", "Common", "Foes"))
from make_foes import records as figure_records  # noqa: E402

# The foes' figures (Data/Common/Foes, made by make_foes.py): node files a project loads.
FOES = "../../Common/Foes/"

def M(x=0, y=0, z=0, turn=None):
    # rows: X axis, Y axis, Z axis, position
    if turn is None:
        r = "1 0 0 0 0 1 0 0 0 0 1 0"
    elif turn == "back":   # looking down -Z
        r = "-1 0 0 0 0 1 0 0 0 0 -1 0"
    elif turn == "east":   # looking along +X
        r = "0 0 -1 0 0 1 0 0 1 0 0 0"
    elif turn == "west":   # looking along -X
        r = "0 0 1 0 0 1 0 0 -1 0 0 0"
    return "%s %g %g %g 1" % (r, x, y, z)

def D(kind, name, body=""):
    return "    <D-%s>\n        <VnNodeName>%s</VnNodeName>\n%s    </D-%s>\n" % (kind, name, body, kind)

def I(kind, name, parent, defn, body=""):
    return ("    <I-%s>\n        <VnNodeName>%s</VnNodeName>\n        <VnParent>%s</VnParent>\n"
            "        <VnDefNodeName>%s</VnDefNodeName>\n%s    </I-%s>\n") % (kind, name, parent, defn, body, kind)

def tag(t):
    return "        <VnNodeBase>\n            <m_pcTag>%s</m_pcTag>\n        </VnNodeBase>\n" % t

def still():
    # A placed sound that waits for its trigger: an enabled one would play as it is loaded.
    return "        <VnNodeBase>\n            <m_Enabled>00000000 </m_Enabled>\n        </VnNodeBase>\n"

def place(m, inherit=True, cls="VnSgTransformNode"):
    s = "        <%s>\n            <m_LocalToWorld>%s</m_LocalToWorld>\n" % (cls, m)
    if not inherit:
        s += "            <InheretTransform>00000000 </InheretTransform>\n"
    return s + "        </%s>\n" % cls

def block(cls, fields):
    s = "        <%s>\n" % cls
    for k, v in fields:
        s += "            <%s>%s</%s>\n" % (k, v, k)
    return s + "        </%s>\n" % cls

LEVEL = "VSCM-VSCN:Act2Level:0"  # the level's drawn scene (Act2Level.vpc): what hangs below it is drawn

def scene(name):
    return "    <I-VSCM-VSCN>\n        <VnNodeName>%s</VnNodeName>\n        <VnDefNodeName>DefNodeMissing</VnDefNodeName>\n    </I-VSCM-VSCN>\n" % name

def write(name, comment, body):
    # The comment's lines as the projects lay them out, whatever the source's indent.
    comment = re.sub(r"\n +", "\n     ", comment)
    with open(W + name, "w") as f:
        f.write('<?xml version="1.0"?>\n<!-- %s -->\n<VornicVistaProject>\n%s</VornicVistaProject>\n<!-- Vornic Xml file EOF -->\n' % (comment, body))

def level_and_figures(act, scene_name, navs):
    """An act's level project: its level's node file, its navigation meshes (file, mesh) and the two figures
    (Data/Episode_1/Actors) as files; its logic scene; Tamsin (the hero, under the player's control) and Odo (the
    companion, 1.2 m to her left and 0.8 m behind), each a body, rig, controller, figure and actor, hung under the
    level's drawn scene so that they show."""
    body = ""
    for f in ["../Scenes/Act%dLevel" % act] + ["../Scenes/" + f for f, _ in navs] + ["../Actors/Hero",
                                                                                    "../Actors/Companion"]:
        body += D("VFIM-VMDF", f)
    body += scene(scene_name)
    figures = "Act%dFigures" % act
    body += D("VETM-VMDE", figures)
    body += D("VETM-VMDE", "HeroBody", tag("orlen"))
    body += D("VETM-VMDE", "CompanionBody", tag("kiri") + block("VnDefTransformNode", [("m_LocalToWorld", M(1.2, 0, -0.8))]))
    body += D("VAGM-VARD", "Hero", tag("Hero") + block("VnDefActorNode", [("StartUp_Behaviour", "00000000 "),
                                                                           ("DecellerationStrength", "100"),
                                                                           # Faded from 0.9 m of the camera, gone at 0.6 m:
                                                                           # with the defaults (0.55, 0.35) a wall that
                                                                           # brought the camera in over her head left her
                                                                           # head filling the view.
                                                                           ("CameraFadeOutRadiusInner", "0.6"),
                                                                           ("CameraFadeOutRadiusOutter", "0.9")]))
    body += D("VAGM-VICD", "HeroInput")
    body += D("VAGM-VARD", "Companion", tag("Companion"))
    for _, mesh in navs:
        body += I("VNMM-VNDN", mesh + ":0", "VSCM-VSCN:" + scene_name, mesh)
    body += I("VETM-VSEN", figures + ":0", "VSCM-VSCN:Act%dLevel:0" % act, figures)
    for who in ("Hero", "Companion"):
        body += I("VETM-VSEN", who + "Body:0", "VETM-VSEN:%s:0" % figures, who + "Body")
        body += I("VANM-VAMS", who + "Rig:0", "VETM-VSEN:%sBody:0" % who, who + "Rig")
        body += I("VANM-VATI", who + "Controller:0", "VANM-VAMS:%sRig:0" % who, who + "Controller")
        body += I("VETM-VSEN", who + "Figure:0", "VANM-VAMS:%sRig:0" % who, who + "Figure")
        body += I("VAGM-VARS", who + ":0", "VETM-VSEN:%sBody:0" % who, who)
        if who == "Hero":
            body += I("VAGM-VICS", "HeroInput:0", "VAGM-VARS:Hero:0", "HeroInput")
    return body


def write_act2():
    # ---------------------------------------------------------------- level and figures
    body = level_and_figures(2, "Act2Camp", [("Act2Nav", "Act2_Nav"), ("Act2DoorNav", "Act2_DoorNav")])
    write("Episode1_Act2.vvp", """Episode 1, act 2's level: the guards' camp by the canal (the node file
         Data/Episode_1/Scenes/Act2Level.vpc.xml: meshes, textures, lights, camera
         and collision floor), its navigation mesh (Act2Nav.vpc.xml) and the two
         figures of act 1 (Data/Episode_1/Actors). Tamsin, the hero, starts at the
         camp's south end (0, 0, 0) looking north along +Z under the player's
         control; Odo, the companion, 1.2 m to her left and 0.8 m behind. The
         navigation mesh's floor is the static body the figures stand on and the
         guards plan their pursuit over. The closed cell door has a mesh of its
         own (Act2DoorNav.vpc.xml), whose body holds walkers until the act's
         script stops it as the hack opens the door. Y is up, metres.""", body)

    # ---------------------------------------------------------------- foes
    sight = [("m_uiRelationshipToHumanPlayer", "00000001 "), ("m_ActorType", "00000001 "),
             ("m_fAlertLevel2FovX", "90.000000 "), ("m_fAlertLevel2FovY", "60.000000 "),
             ("m_fAlertLevel2SightDistance", "10.000000 "), ("m_fAlertLevel2Sight_WarmUp", "0.500000 "),
             ("m_fAlertLevel2Sight_CoolDown", "2.000000 "), ("m_fAlertLevel3FovX", "40.000000 "),
             ("m_fAlertLevel3FovY", "40.000000 "), ("m_fAlertLevel3SightDistance", "5.000000 "),
             ("m_fAlertLevel3Sight_WarmUp", "1.000000 "), ("m_fAlertLevel3Sight_CoolDown", "2.000000 "),
             ("m_fAlertLevel2HearingDistance", "2.500000 ")]
    body = D("VFIM-VMDF", FOES + "Metraman") + D("VFIM-VMDF", FOES + "Metramat")
    body += D("VAGM-MTND", "Guard", tag("Guard") + block("VnDefActorNode", sight))
    body += D("VAGM-MTMD", "Sentry", block("VnDefActorNode", sight))
    body += D("VETM-VMDE", "GuardBody") + D("VETM-VMDE", "SentryBody") + D("VFLM-VFLD", "GuardPoint")
    # The sight beams: ribbons 1.5 m wide whose pulse line runs out and back along them; the beam itself is clear,
    # the guard's controller colours the pulse by its alert (green, amber, red).
    body += D("VMSX-VXSW", "GuardBeam", block("VnDefSfxSwoosh", [("Flags", "00000006 "), ("Quads", "00000020 "),
                                                                  ("Width", "1.500000 ")]))
    body += D("VSNM-VSND", "GuardPatrol") + D("VSNM-VSNE", "GuardWayPoint")
    # The shot's sounds (2D, at the effects volume): the zap as it leaves the gun, its hit, its ricochet off the
    # camp and its fly-by.
    for s, sound in (("Ricochet", "LASER_RICOCHET"), ("Hit", "LASER_HIT"), ("Miss", "LASER_FLYBY"), ("Shoot", "LASER_SHOT")):
        body += D("VAUM-VAUD", "Guard%sSound" % s, block("VnDefAudioNode", [("AudioFilename", "../Audio/%s.wav" % sound),
                                                                           ("Category", "00000002 ")]))
    body += D("VSLM-VSLD", "GuardVoice", block("VnDefScriptNode", [("ScriptFilename", "../Scripts/Act2Guard.lua")]))
    GB = "VETM-VSEN:GuardBody:0"
    body += I("VETM-VSEN", "GuardBody:0", LEVEL, "GuardBody", place(M(5, 0, 12)))
    body += figure_records(I, "Metraman", GB, "GuardFigure")
    body += I("VAGM-MTNS", "Guard:0", GB, "Guard", block("VnSgActorNode", [("Start_Behaviour", "00000002 ")]))
    body += I("VSLM-VSLS", "GuardVoice:0", "VAGM-MTNS:Guard:0", "GuardVoice", tag("lua_dialogue"))
    body += I("VFLM-VFLS", "GuardSwooshBase:0", GB, "GuardPoint", tag("SwooshBase") + place(M(0, 1.6, 0)))
    body += I("VFLM-VFLS", "GuardSwooshLook:0", GB, "GuardPoint", tag("SwooshLook") + place(M(0, 1.6, 0)))
    body += I("VMSX-VXSw", "GuardBeam:0", GB, "GuardBeam", place(M(), False))
    body += I("VMSX-VXSw", "GuardBeam:1", GB, "GuardBeam", tag("Swoosh2") + place(M(), False))
    body += I("VFLM-VFLS", "GuardMuzzle:0", GB, "GuardPoint", tag("LaserLoc") + place(M(-0.5, 1.4, 0.6)))
    body += I("VETM-VSEN", "GuardLaser:0", GB, "Metraman_Bolt", tag("Laser") + place(M(), False))
    # each sound still until its moment triggers it
    for s in ("Ricochet", "Hit", "Miss"):
        body += I("VAUM-VAUI", "Guard_Audio_%s:0" % s, "VETM-VSEN:GuardLaser:0", "Guard%sSound" % s, still())
    body += I("VFLM-VFLS", "GuardExplosion:0", "VETM-VSEN:GuardLaser:0", "GuardPoint", tag("LaserExplosionEntity"))
    body += I("VAUM-VAUI", "Guard_Audio_Shoot:0", GB, "GuardShootSound", still())
    body += I("VSNM-VSNS", "GuardPatrol:0", GB, "GuardPatrol",
              block("VnSgSplineNode", [("SplineType", "00000000 ")]) + place(M(), False))
    for i, (x, z) in enumerate(((5, 12), (5, 16), (9, 16), (9, 12), (5, 12))):
        body += I("VSNM-VSNT", "GuardWayPoint:%d" % i, "VSNM-VSNS:GuardPatrol:0", "GuardWayPoint", place(M(x, 0, z)))
    body += I("VETM-VSEN", "SentryBody:0", LEVEL, "SentryBody", place(M(-6, 0, 14, "east")))
    body += figure_records(I, "Metramat", "VETM-VSEN:SentryBody:0", "SentryFigure")
    body += I("VAGM-MTMS", "Sentry:0", "VETM-VSEN:SentryBody:0", "Sentry",
              block("VnSgActorNode", [("Start_Behaviour", "00000003 ")]) +
              block("Corvane_SgMetramatActorNode", [("AttackTriggerNode", "SentryAlarmTimeline:0")]))
    write("Act2Foes.vvp", """Episode 1, act 2's guards. A Metraman, "Guard", patrols the camp's east
         side: a square of straight segments 4 m a side through (5, 0, 12),
         (5, 0, 16), (9, 0, 16) and (9, 0, 12), back to the start, with its two
         sight beams (the swooshes swung from "SwooshBase" 1.6 m up, their pulse
         lines coloured by its alert), its laser bolt (the figure file's red rod
         "Metraman_Bolt") fired from the muzzle at its right hand, the shot's
         sounds (the shot, the hit, the ricochet and the fly-by:
         Data/Episode_1/Audio/LASER_*) and its voice: the script tagged
         "lua_dialogue" below it (Act2Guard.lua), whose functions the foes'
         alert and attack events call. A Metramat,
         "Sentry", guards the spot (-6, 0, 14) looking east across the camp: the
         way past both keeps to the west wall, behind the sentry's back. Both see
         10 m ahead within 90 degrees (warning, full after 0.5 s at the range's
         end) and 5 m within 40 degrees (danger), and hear her within 2.5 m. The guard shoots; the sentry's
         attack raises the alarm (its trigger node, "SentryAlarmTimeline:0" of
         the act's logic, calls the act's script). The beams, the bolt and the
         patrol do not move with the body they hang below. Their figures are the
         node files Data/Common/Foes/Metraman and Metramat (made by make_foes.py):
         below each body its rig ("VN_ANIMATOR_metraman:0", "VN_ANIMATOR_metramat:0")
         with its controller, the figure's parts hung below the rig. Y is up,
         metres.""", body)

    # ---------------------------------------------------------------- props
    body = D("VFIM-VMDF", FOES + "Shark")
    body += D("VETM-VMDE", "SharkBody") + D("VAGM-VP2D", "Shark")
    body += D("VSNM-VSND", "SharkRoute") + D("VSNM-VSNE", "SharkRoutePoint")
    body += I("VSNM-VSNS", "SharkRoute:0", LEVEL, "SharkRoute",
              block("VnSgSplineNode", [("SplineType", "00000000 ")]))
    for i, (x, z) in enumerate(((3.5, 19.5), (8.5, 19.5), (8.5, 26.5), (3.5, 26.5))):
        body += I("VSNM-VSNT", "SharkRoutePoint:%d" % i, "VSNM-VSNS:SharkRoute:0", "SharkRoutePoint", place(M(x, 0, z)))
    body += I("VETM-VSEN", "SharkBody:0", LEVEL, "SharkBody", place(M(3.5, 0, 19.5, "east")))
    body += figure_records(I, "Shark", "VETM-VSEN:SharkBody:0", "SharkFigure")
    body += I("VAGM-VP2S", "Shark:0", "VETM-VSEN:SharkBody:0", "Shark", block("VnSgPropSharkNode", [("Spline", "SharkRoute:0")]))
    write("Act2Props.vvp", """Episode 1, act 2's props: the shark, "Shark", cruising the canal's basin
         beside the path (x 2..10, z 18..28) on its authored route "SharkRoute", a
         square of straight segments through (3.5, 0, 19.5), (8.5, 0, 19.5),
         (8.5, 0, 26.5) and (3.5, 0, 26.5), bobbing in the water. Its body starts
         at the route's first point looking along +X; its figure is the node file
         Data/Common/Foes/Shark, its parts hung below the body. Y is up, metres.""", body)

    # ---------------------------------------------------------------- effects, particles and music
    body = ""
    # smoke
    body += D("VPAM-VPSD", "SmokeSystem")
    body += D("VPAM-VPED", "SmokeEmitter", block("VnDefParticleEmitterNode", [
        ("SpawnRatePps", "16.000000 "), ("PosMin", "-0.2 0 -0.2"), ("PosMax", "0.2 0.1 0.2"),
        ("DirMin", "-0.1 1 -0.1"), ("DirMax", "0.1 1 0.1"), ("VelMin", "0.800000 "), ("VelMax", "1.200000 ")]))
    body += D("VPAM-VPPB", "SmokeParticles",
              block("VnDefParticleNodeBase", [("MinLife", "2.500000 "), ("MaxLife", "3.000000 "), ("AlphaStrategy", "00000002 ")]) +
              block("VnDefStaticParticleNode", [("ColBase", "0.45 0.44 0.46 0.7"), ("ColRand", "0.05 0.05 0.05 0"),
                                                ("LockRandScaleAxes", "00000001 "), ("SclMin", "0.3 0.3 0.3"),
                                                ("SclMax", "0.45 0.45 0.45"), ("MaterialUIDName", "Act2_PuffMat")]) +
              block("VnDefBasicParticleNode", [("ZRotMin", "-0.300000 "), ("ZrotMax", "0.300000 "),
                                               ("AddScalePerSecond", "0.3 0.3 0.3"), ("AccMin", "-0.300000 "), ("AccMax", "-0.200000 ")]))
    body += I("VPAM-VPSI", "SmokeSystem:0", LEVEL, "SmokeSystem", place(M(-4, 0.7, 4)))
    body += I("VPAM-VPEI", "SmokeEmitter:0", "VPAM-VPSI:SmokeSystem:0", "SmokeEmitter")
    body += I("VPAM-VPPb", "SmokeParticles:0", "VPAM-VPEI:SmokeEmitter:0", "SmokeParticles")
    # sparks
    body += D("VPAM-VPSD", "SparksSystem")
    body += D("VPAM-VPED", "SparksEmitter", block("VnDefParticleEmitterNode", [
        ("ConstantSpawn", "00000000 "), ("SpawnRatePps", "30.000000 "), ("SpawnDelay", "0.900000 "),
        ("DirMin", "-0.6 0.5 -0.6"), ("DirMax", "0.6 1 0.6"), ("VelMin", "1.500000 "), ("VelMax", "3.000000 ")]))
    body += D("VPAM-VPPT", "SparksParticles",
              block("VnDefParticleNodeBase", [("MinLife", "0.400000 "), ("MaxLife", "0.800000 "), ("AlphaStrategy", "00000001 "),
                                              ("RenderLockAxis", "00000006 ")]) +
              block("VnDefStaticParticleNode", [("ColBase", "1 0.7 0.25 1"), ("ColRand", "0 0.2 0.2 0"),
                                                ("SclMin", "0.05 0.06 0.05"), ("SclMax", "0.05 0.06 0.05"),
                                                ("MaterialUIDName", "Act2_SparkMat")]) +
              block("VnDefBasicParticleNode", [("AccMin", "-1.500000 "), ("AccMax", "-1.000000 ")]) +
              block("VnDefTracerParticleNode", [("TracerTaper", "00000001 "), ("HistStepLength", "0.060000 ")]))
    body += I("VPAM-VPSI", "SparksSystem:0", LEVEL, "SparksSystem", place(M(-4, 0.75, 4)))
    body += I("VPAM-VPEI", "SparksEmitter:0", "VPAM-VPSI:SparksSystem:0", "SparksEmitter")
    body += I("VPAM-VPPt", "SparksParticles:0", "VPAM-VPEI:SparksEmitter:0", "SparksParticles")
    # rain
    body += D("VPAM-VPSD", "RainSystem")
    body += D("VPAM-VPED", "RainEmitter", block("VnDefParticleEmitterNode", [
        ("SpawnRatePps", "300.000000 "), ("PosMin", "-10 0 -12"), ("PosMax", "10 0 12"),
        ("DirMin", "0.05 -1 0"), ("DirMax", "0.05 -1 0"), ("VelMin", "9.000000 "), ("VelMax", "11.000000 ")]))
    body += D("VPAM-VPPB", "RainParticles",
              block("VnDefParticleNodeBase", [("MinLife", "0.900000 "), ("MaxLife", "1.000000 "), ("AlphaStrategy", "00000000 ")]) +
              block("VnDefStaticParticleNode", [("ColBase", "0.7 0.75 0.85 0.5"), ("SclMin", "0.02 0.02 0.02"),
                                                ("SclMax", "0.03 0.03 0.03"), ("MaterialUIDName", "Act2_SparkMat")]))
    body += I("VPAM-VPSI", "RainSystem:0", LEVEL, "RainSystem", place(M(0, 9, 8)))
    body += I("VPAM-VPEI", "RainEmitter:0", "VPAM-VPSI:RainSystem:0", "RainEmitter")
    body += I("VPAM-VPPb", "RainParticles:0", "VPAM-VPEI:RainEmitter:0", "RainParticles")
    # lightning
    body += D("VMSX-VXLS", "StormBolt", block("VnDefSfxLightningNode", [
        ("Iterations", "00000005 "), ("StrikeRepeat", "00000001 "), ("StrikeLength", "0.400000 "),
        ("StrikeDelay", "3.000000 "), ("StrikedelayRandom", "2.000000 "), ("StrikeFlashes", "3.000000 "),
        ("StrikeFade", "00000001 "), ("StartColour", "0.8 0.85 1 1"), ("EndColour", "0.55 0.6 1 1"),
        ("Thickness", "0.250000 "), ("Jitter", "0.350000 "), ("Drift", "0.150000 ")]))
    body += I("VMSX-VXLs", "StormBolt:0", LEVEL, "StormBolt",
              place(M(-2, 22, 44)) + block("VnSgSfxLightningNode", [("NodeSpace", "00000000 "), ("StartPoint", "-2 22 44"),
                                                                    ("EndPoint", "7 7.2 34")]))
    # lens flare on the tower's lamp; its material's 2D program draws the sprites in the screen's 1000 x 1000
    # units, so the scales are in those units
    body += D("VMSX-VXLF", "LampFlare", block("VnDefSfxLensFlare", [("MaterialUid", "Act2_FlareMat")]))
    for i, (scale, pos, colour) in enumerate(((60.0, 0.0, "1 0.92 0.7 0.9"), (20.0, 0.5, "0.6 0.8 1 0.5"),
                                              (12.0, 1.0, "1 0.6 0.4 0.5"), (30.0, 1.5, "0.5 1 0.7 0.35"))):
        body += ("    <D-VMSX-VXFL>\n        <VnNodeName>LampFlare%d</VnNodeName>\n        <VnParent>VMSX-VXLF:LampFlare</VnParent>\n" % i +
                 block("VnDefSfxFlare", [("Scale", "%f " % scale), ("Position", "%f " % pos), ("Colour", colour)]) +
                 "    </D-VMSX-VXFL>\n")
    body += I("VMSX-VXLf", "LampFlare:0", "VLIM-VSLN:Act2_TowerLamp:0", "LampFlare")
    # music: looped ("PlayLooped" is bit 6 of the flag word, which the files carry whole), at the player's music
    # volume (category 1, MUSIC), playing on while the game's clock is paused ("IgnorePause" 1: under the hack
    # game and the pop-ups; the pause menu pauses every sound itself)
    for name, cue, sound in (("StealthMusic", "Music_Enter_Stealth", "STEALTH"), ("ChaseMusic", "Music_Chase", "CHASE")):
        body += D("VAUM-VAUD", name, tag(cue) +
                  block("VnDefAudioNode", [("AudioFilename", "../Audio/%s.wav" % sound), ("m_uiFlags", "00000040 "),
                                           ("Category", "00000001 "), ("IgnorePause", "00000001 ")]))
    write("Act2Effects.vvp", """Episode 1, act 2's weather, fire and music. The brazier at (-4, 0, 4)
         smokes (soft puffs rising, growing and fading) and throws bursts of
         sparks trailing tapered ribbons; rain falls over the whole camp from 9 m
         up (streaks at about 10 m/s, drawn with the sparks' material); a
         lightning bolt strikes from the sky at (-2, 22, 44) to the tower's rod
         at (7, 7.2, 34) every 3 to 5 s, three flashes a strike; the tower's lamp
         at (6, 5.5, 33) throws a lens flare of four sprites along the line
         through the screen's centre (the flare hangs below the level's lamp
         light, "Act2_TowerLamp:0", and shines from it). The materials are the level's node file.
         The stealth and chase music ("Music_Enter_Stealth", "Music_Chase") play
         as the hero hides from or is seen by the guards. Y is up, metres.""", body)

    # ---------------------------------------------------------------- interactables
    body = scene("Act2Props2")
    body += D("VETM-VMDE", "KeyCrate", block("VnDefTransformNode", [("m_LocalToWorld", M(-8, 0, 24))]))
    body += D("VETM-VMDE", "LockPost", block("VnDefTransformNode", [("m_LocalToWorld", M(2.2, 0, 29.4))]))
    body += D("VITM-VIAD", "CrateKey") + D("VITM-VIAD", "LockSocket")
    body += D("VSLM-VSLD", "Act2Relay", block("VnDefScriptNode", [("ScriptFilename", "../Scripts/Act2Relay.lua")]))
    body += D("VAGM-VSVD", "KeySave") + D("VAGM-VIID", "CellKeyItem")
    body += I("VETM-VSEN", "KeyCrate:0", "VSCM-VSCN:Act2Props2", "KeyCrate")
    body += I("VITM-VIAS", "CrateKey:0", "VETM-VSEN:KeyCrate:0", "CrateKey",
              block("VnSgInteractableNode", [("InteractMessageText", "TakeKey")]))
    body += I("VAGM-VSVS", "KeySave:0", "VITM-VIAS:CrateKey:0", "KeySave")
    body += I("VAGM-VIIS", "CellKeyItem:0", "VITM-VIAS:CrateKey:0", "CellKeyItem",
              block("VnSgInventoryItemNode", [("Name", "CELL_KEY")]))
    body += I("VSLM-VSLS", "Act2Relay:0", "VITM-VIAS:CrateKey:0", "Act2Relay")
    body += I("VETM-VSEN", "LockPost:0", "VSCM-VSCN:Act2Props2", "LockPost")
    body += I("VITM-VIAS", "LockSocket:0", "VETM-VSEN:LockPost:0", "LockSocket",
              block("VnSgInteractableNode", [("InteractMessageText", "UseLock"), ("UseMessageText", "UseLock")]))
    body += I("VSLM-VSLS", "Act2Relay:1", "VITM-VIAS:LockSocket:0", "Act2Relay")
    write("Act2Interactables.vvp", """Episode 1, act 2's interactables: the crate by the west wall (-8, 0, 24),
         where the cell's key lies ("TakeKey": the player picks it up), and the
         lock's post beside the cell's door (2.2, 0, 29.4; "UseLock": the player
         works the lock with the key, which starts the hack game; choosing the key
         in the inventory ring there sends the same message). The key's inventory
         item lies under the crate's interactable. Each interactable's message
         goes to its children: a relay script (Act2Relay.lua) there passes it to
         the act's script. The save node under the crate's interactable has
         checkpoints keep it.
         Y is up, metres.""", body)

    # ---------------------------------------------------------------- logic
    body = scene("Act2Logic")
    body += D("VSLM-VSLD", "Act2Script", block("VnDefScriptNode", [("ScriptFilename", "../Scripts/Act2.lua")]))
    body += D("VSLM-VSLD", "Act2SentryScript", block("VnDefScriptNode", [("ScriptFilename", "../Scripts/Act2Sentry.lua")]))
    lines = (("CampLine", 16, "CrossCamp", 1), ("CellExit", 33, "FinishAct", -1))
    body += D("VTLM-VTLD", "SentryAlarmTimeline")
    body += D("VTLM-VEVD", "SentryAlarmEvent",
              block("VnDefTimeLineEventNodeBase", [("Start", "0.000000 "), ("Duration", "0.100000 ")]) +
              block("VnDefTimeLineEventNode", [("StartMessageDestination", "00000003 "), ("StartMessageId", "LUA"),
                                               ("StartMessageParams", "FUNCTION")]))
    # The attack lasts until something ends it: 5 s after the alarm the sentry is put back on guard.
    body += D("VTLM-VEVD", "SentryGuardEvent",
              block("VnDefTimeLineEventNodeBase", [("Start", "5.000000 "), ("Duration", "0.100000 ")]) +
              block("VnDefTimeLineEventNode", [("StartMessageDestination", "00000003 "), ("StartMessageId", "LUA"),
                                               ("StartMessageParams", "FUNCTION")]))
    for name, z, fn, count in lines:
        body += D("VTLM-VTLD", name + "Timeline")
        body += D("VTLM-VEVD", name + "Event",
                  block("VnDefTimeLineEventNodeBase", [("Start", "0.000000 "), ("Duration", "0.100000 ")]) +
                  block("VnDefTimeLineEventNode", [("StartMessageDestination", "00000003 "), ("StartMessageId", "LUA"),
                                                   ("StartMessageParams", "FUNCTION")]))
        body += D("VTVM-VTVD", name, block("VnDefTransformNode", [("m_LocalToWorld", M(0, 0, z, "back"))]) +
                  block("VnDefTriggerVolumeNode", [("Storage", "00000005 "), ("NodeToWatch", "HeroBody")]))
    body += I("VSLM-VSLS", "Act2Script:0", "VSCM-VSCN:Act2Logic", "Act2Script")
    body += I("VSLM-VSLS", "Act2SentryScript:0", "VSCM-VSCN:Act2Logic", "Act2SentryScript")
    body += I("VTLM-VTLS", "SentryAlarmTimeline:0", "VSCM-VSCN:Act2Logic", "SentryAlarmTimeline",
              "        <VnNodeBase>\n            <m_uiBaseFlags>40080380 </m_uiBaseFlags>\n        </VnNodeBase>\n")
    body += I("VTLM-VEBS", "SentryAlarmEvent:0", "VTLM-VTLS:SentryAlarmTimeline:0", "SentryAlarmEvent",
              block("VnSgTimeLineEventNode", [("StartMessageText", "SentryAlarm"), ("StartRecipient", "Act2Script:0")]))
    body += I("VTLM-VEBS", "SentryGuardEvent:0", "VTLM-VTLS:SentryAlarmTimeline:0", "SentryGuardEvent",
              block("VnSgTimeLineEventNode", [("StartMessageText", "SentryOnGuard"), ("StartRecipient", "Act2SentryScript:0")]))
    for name, z, fn, count in lines:
        body += I("VTLM-VTLS", name + "Timeline:0", "VSCM-VSCN:Act2Logic", name + "Timeline",
                  "        <VnNodeBase>\n            <m_uiBaseFlags>40080380 </m_uiBaseFlags>\n        </VnNodeBase>\n")
        body += I("VTLM-VEBS", name + "Event:0", "VTLM-VTLS:%sTimeline:0" % name, name + "Event",
                  block("VnSgTimeLineEventNode", [("StartMessageText", fn), ("StartRecipient", "Act2Script:0")]))
        body += I("VTVM-VTVS", name + ":0", "VSCM-VSCN:Act2Logic", name,
                  block("VnSgTriggerVolumeNode", [("MaxFireCount", "%08x " % (count & 0xFFFFFFFF)), ("NodeToTrigger", name + "Timeline:0")]))
    write("Act2Logic.vvp", """Episode 1, act 2's logic: the act's script (Data/Episode_1/Scripts/Act2.lua,
         the node "Act2Script:0") and two lines across the camp, each a trigger
         volume watching the hero's body: a plane facing -Z that fires when the
         hero passes it walking north (+Z) and starts its timeline, whose one
         event calls the script at once. "CampLine" at z = 16, past the guards,
         calls "CrossCamp" once; "CellExit" at z = 33, past the cell's door,
         calls "FinishAct" each time (the script ends the act only once the door
         is open). The sentry's attack starts "SentryAlarmTimeline", which calls
         "SentryAlarm" at once and, 5 s later, "SentryOnGuard" of the sentry's
         script (Act2Sentry.lua, the node "Act2SentryScript:0"). The timelines
         are switched off until their volume triggers them. Y is up, metres.""", body)


if __name__ == "__main__":
    write_act2()
