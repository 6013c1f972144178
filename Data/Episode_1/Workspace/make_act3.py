#!/usr/bin/env python3
"""Writes act 3's projects beside this script (Episode1_Act3.vvp, Act3Logic.vvp,
Act3Foes.vvp and Act3Interactables.vvp) with act 2's record helpers
(make_act2.py). The outputs are committed; run it again only to change them.
Standard library only."""
import os
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_act2 import (FOES, D, I, M, block, figure_records, level_and_figures, place, scene, tag,  # noqa: E402
                       write)

LEVEL = "VSCM-VSCN:Act3Level:0"  # the level's drawn scene (Act3Level.vpc): what hangs below it is drawn
HIDDEN = "        <VnNodeBase>\n            <m_uiBaseFlags>40080380 </m_uiBaseFlags>\n        </VnNodeBase>\n"


def line_records(name, z, function, count, script):
    """A line across the level at z: a trigger volume watching the hero's body,
    its timeline (off until triggered) and the event that calls the script."""
    defs = D("VTLM-VTLD", name + "Timeline")
    defs += D("VTLM-VEVD", name + "Event",
              block("VnDefTimeLineEventNodeBase", [("Start", "0.000000 "), ("Duration", "0.100000 ")]) +
              block("VnDefTimeLineEventNode", [("StartMessageDestination", "00000003 "), ("StartMessageId", "LUA"),
                                               ("StartMessageParams", "FUNCTION")]))
    defs += D("VTVM-VTVD", name, block("VnDefTransformNode", [("m_LocalToWorld", M(0, 0, z, "back"))]) +
              block("VnDefTriggerVolumeNode", [("Storage", "00000005 "), ("NodeToWatch", "HeroBody")]))
    inst = I("VTLM-VTLS", name + "Timeline:0", "VSCM-VSCN:Act3Logic", name + "Timeline", HIDDEN)
    inst += I("VTLM-VEBS", name + "Event:0", "VTLM-VTLS:%sTimeline:0" % name, name + "Event",
              block("VnSgTimeLineEventNode", [("StartMessageText", function), ("StartRecipient", script)]))
    inst += I("VTVM-VTVS", name + ":0", "VSCM-VSCN:Act3Logic", name,
              block("VnSgTriggerVolumeNode", [("MaxFireCount", "%08x " % (count & 0xFFFFFFFF)), ("NodeToTrigger", name + "Timeline:0")]))
    return defs, inst


def write_act3():
    # ------------------------------------------------------------ level and figures
    body = level_and_figures(3, "Act3Bank", [("Act3Nav", "Act3_Nav"), ("Act3BridgeGap", "Act3_BridgeGap")])
    write("Episode1_Act3.vvp", """Episode 1, act 3's level: the river crossing (the node file
         Data/Episode_1/Scenes/Act3Level.vpc.xml: meshes, textures, lights, camera
         and collision floor), its navigation mesh (Act3Nav.vpc.xml: the banks,
         with the river held by walls either side of the bridge's landing), the
         raised bridge's gap (Act3BridgeGap.vpc.xml: its body holds walkers until
         the act's script stops it as the bridge comes down) and the two
         figures (Data/Episode_1/Actors). Tamsin, the hero, starts on the near
         bank at (0, 0, 0) looking north along +Z under the player's control;
         Odo, the companion, 1.2 m to her left and 0.8 m behind. Y is up, metres.""", body)

    # ------------------------------------------------------------ logic
    body = scene("Act3Logic")
    body += D("VSLM-VSLD", "Act3Script", block("VnDefScriptNode", [("ScriptFilename", "../Scripts/Act3.lua")]))
    instances = I("VSLM-VSLS", "Act3Script:0", "VSCM-VSCN:Act3Logic", "Act3Script")
    for name, z, function, count in (("BridgeLine", 16, "ReachBridge", 1), ("FarBank", 28, "CrossBridge", -1)):
        defs, inst = line_records(name, z, function, count, "Act3Script:0")
        body += defs
        instances += inst
    write("Act3Logic.vvp", """Episode 1, act 3's logic: the act's script (Data/Episode_1/Scripts/Act3.lua,
         the node "Act3Script:0") and two lines across the crossing, each a
         trigger volume watching the hero's body: a plane facing -Z that fires
         when the hero passes it walking north (+Z) and starts its timeline,
         whose one event calls the script at once. "BridgeLine" at z = 16, on
         the near bank, calls "ReachBridge" once; "FarBank" at z = 28, past the
         river, calls "CrossBridge" each time (the script ends the episode only
         once the bridge is down). The timelines are switched off until their
         volume triggers them. Y is up, metres.""", body + instances)

    # ------------------------------------------------------------ the Kroval
    sight = [("m_uiRelationshipToHumanPlayer", "00000001 "), ("m_ActorType", "00000001 "),
             ("m_fAlertLevel2FovX", "90.000000 "), ("m_fAlertLevel2FovY", "60.000000 "),
             ("m_fAlertLevel2SightDistance", "12.000000 "), ("m_fAlertLevel2Sight_WarmUp", "0.500000 "),
             ("m_fAlertLevel2Sight_CoolDown", "2.000000 "), ("m_fAlertLevel3FovX", "40.000000 "),
             ("m_fAlertLevel3FovY", "40.000000 "), ("m_fAlertLevel3SightDistance", "6.000000 "),
             ("m_fAlertLevel3Sight_WarmUp", "1.000000 "), ("m_fAlertLevel3Sight_CoolDown", "2.000000 "),
             ("m_fAlertLevel2HearingDistance", "2.500000 ")]
    body = D("VFIM-VMDF", FOES + "Kroval")
    body += D("VAGM-KRVD", "Kroval", tag("Kroval") + block("VnDefActorNode", sight))
    body += D("VETM-VMDE", "KrovalBody") + D("VFLM-VFLD", "KrovalPoint") + D("VMSX-VXSW", "KrovalBeam")
    KB = "VETM-VSEN:KrovalBody:0"
    body += I("VETM-VSEN", "KrovalBody:0", LEVEL, "KrovalBody", place(M(-3, 0, 34, "east")))
    body += figure_records(I, "Kroval", KB, "KrovalFigure")
    body += I("VAGM-KRVS", "Kroval:0", KB, "Kroval",
              block("VnSgActorNode", [("Start_Behaviour", "00000003 ")]) +
              block("Corvane_SgKrovalActorNode", [("Guard_Angle", "30.000000 "), ("Guard_Time", "5.000000 ")]))
    body += I("VFLM-VFLS", "KrovalSwooshBase:0", KB, "KrovalPoint", tag("SwooshBase") + place(M(0, 1.6, 0)))
    body += I("VFLM-VFLS", "KrovalSwooshLook:0", KB, "KrovalPoint", tag("SwooshLook") + place(M(0, 1.6, 0)))
    body += I("VMSX-VXSw", "KrovalBeam:0", KB, "KrovalBeam", place(M(), False))
    body += I("VMSX-VXSw", "KrovalBeam:1", KB, "KrovalBeam", tag("Swoosh2") + place(M(), False))
    body += I("VFLM-VFLS", "KrovalMuzzle:0", KB, "KrovalPoint", tag("LaserLoc") + place(M(0, 1.12, 0.95)))
    body += I("VFLM-VFLS", "KrovalLaser:0", KB, "KrovalPoint", tag("Laser") + place(M(), False))
    # the shot's sound (2D, at the effects volume), still until a shot triggers it
    body += D("VAUM-VAUD", "KrovalShootSound", block("VnDefAudioNode", [("AudioFilename", "../Audio/LASER_SHOT.wav"),
                                                                         ("Category", "00000002 ")]))
    body += I("VAUM-VAUI", "Kroval_Audio_Shoot:0", KB, "KrovalShootSound",
              "        <VnNodeBase>\n            <m_Enabled>00000000 </m_Enabled>\n        </VnNodeBase>\n")
    write("Act3Foes.vvp", """Episode 1, act 3's Kroval: it stands guard on the far bank at (-3, 0, 34)
         looking east along the river, its dome sweeping 30 degrees over 5 s a
         swing, with its two sight beams, its laser bolt fired from the muzzle
         at its gun and its shot sound. It sees 12 m ahead within 90 degrees
         and 6 m within 40 degrees, and hears within 2.5 m: the bridge's far end
         lies at its side, out of its sight while it looks along the river.
         Its figure is the node file Data/Common/Foes/Kroval (made by
         make_foes.py): the rig "VN_ANIMATOR_kroval:0" below its body turns the
         dome and the torso with the gun, and its head lights glow while it
         speaks. Y is up, metres.""", body)

    # ------------------------------------------------------------ interactables
    body = scene("Act3Interactables")
    body += D("VETM-VMDE", "WinchPost", block("VnDefTransformNode", [("m_LocalToWorld", M(2.2, 0, 18))]))
    body += D("VITM-VIAD", "WinchSocket")
    body += D("VSLM-VSLD", "Act3Relay", block("VnDefScriptNode", [("ScriptFilename", "../Scripts/Act3Relay.lua")]))
    body += I("VETM-VSEN", "WinchPost:0", "VSCM-VSCN:Act3Interactables", "WinchPost")
    body += I("VITM-VIAS", "WinchSocket:0", "VETM-VSEN:WinchPost:0", "WinchSocket",
              block("VnSgInteractableNode", [("InteractMessageText", "UseWinch")]))
    body += I("VSLM-VSLS", "Act3Relay:0", "VITM-VIAS:WinchSocket:0", "Act3Relay")
    body += D("VETM-VMDE", "CardStone", block("VnDefTransformNode", [("m_LocalToWorld", M(-4, 0, 8))]))
    body += D("VITM-VIAD", "CardSocket") + D("VAGM-VCID", "KrovalCard")
    body += I("VETM-VSEN", "CardStone:0", "VSCM-VSCN:Act3Interactables", "CardStone")
    body += I("VITM-VIAS", "CardSocket:0", "VETM-VSEN:CardStone:0", "CardSocket",
              block("VnSgInteractableNode", [("InteractMessageText", "TakeCard")]))
    body += I("VAGM-VCIS", "KrovalCard:0", "VETM-VSEN:CardStone:0", "KrovalCard",
              block("VnSgCollectableItemNode", [("Name", "ENEMY_01")]))
    body += I("VSLM-VSLS", "Act3Relay:1", "VITM-VIAS:CardSocket:0", "Act3Relay")
    write("Act3Interactables.vvp", """Episode 1, act 3's interactables: the bridge winch's post on the near
         bank (2.2, 0, 18; "UseWinch": the player works the winch's circuit,
         which starts the circuit game), and a stone on the near bank (-4, 0, 8)
         where the Kroval's card lies ("TakeCard": the collectable "ENEMY_01"
         is picked up, kept in the player's profile and shown on the
         collections screen). Each message goes to the interactable's children:
         a relay script (Act3Relay.lua) there passes it to the act's script.
         Y is up, metres.""", body)


if __name__ == "__main__":
    write_act3()
