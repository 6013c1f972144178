#!/usr/bin/env python3
"""Writes the descriptions of act 1's two figures, the hero (Hero.vpc.xml)
and the companion (Companion.vpc.xml), which the build's animation writer
turns into node files. The outputs are committed; run this again only to
change them. Standard library only.

Each figure is a rig of eleven channels: the root; the root-motion locator
"<Figure>|VN_LOCATOR_Distance" (the animator finds the channel whose name
holds "distance", and the streams list it in their "RigChannelNames", so the
actor moves by what the locator travels); the ground channel right after it;
the hips 0.95 m above the root (scaled by the figure's height), the head, two
arms and two legs hanging from the hips, and a foot at the end of each leg
("Foot_L", "Foot_R": the actor's foot probes start there). Streams: idle, walk, run, turns of
90 degrees either way, stealth idle and stealth walk (crouched) and an
interaction (the right arm reaching forward). Y up, +Z forward, metres; a
transform channel's tracks are rotation x y z w (components 0-3), scale (4-6)
and translation (8-10); keys are "time value" pairs.

What is drawn of a figure: one skinned model ("<Figure>/Figure.obj"), hung
under the rig, whose torso, head, arms (with bare hands) and legs the rig's
channels bend, so the limbs swing with the streams; the tops of the arms and
legs are shared with the hips. Cloth and skin are two plain lit materials."""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(HERE, "..", "..", "Common", "Foes"))
from make_foes import quat_x, quat_y, swing, write_controller, write_rig, write_stream  # noqa: E402

# name, parent, rest position (x, y, z) relative to the parent (for a height of 1)
RIG = [
    ("Root", None, (0, 0, 0)),
    ("VN_LOCATOR_Distance", 0, (0, 0, 0)),
    ("Ground", 0, (0, 0, 0)),
    ("Hips", 0, (0, 0.95, 0)),
    ("Head", 3, (0, 0.7, 0)),
    ("ArmL", 3, (0.22, 0.5, 0)),
    ("ArmR", 3, (-0.22, 0.5, 0)),
    ("LegL", 3, (0.1, -0.05, 0)),
    ("LegR", 3, (-0.1, -0.05, 0)),
    ("Foot_L", 7, (0, -0.82, 0)),
    ("Foot_R", 8, (0, -0.82, 0)),
]
# The feet, at the ankles 8 cm above the floor: the actor's foot probes cast down from "Foot_L" and "Foot_R" by its
# "FootDownDistance" (0.16 m) and send a footstep as a probe comes to touch the
# floor. Over the forward swing of its leg a foot lifts FOOT_LIFT above the
# floor (past the probe's reach), so each foot comes down once a cycle, at the
# front of its stride: two steps a cycle.
FOOT_LIFT = 0.25


class Stream:
    def __init__(self, name, duration, flags=3):
        self.name, self.duration, self.flags = name, duration, flags
        self.rot = {}    # channel -> [(t, quaternion)]
        self.move = {}   # channel -> [(t, (x, y, z))] offsets from the rest place

    def channel_tracks(self, index, scale):
        rest = tuple(c * scale for c in RIG[index][2])
        rot = self.rot.get(index, [(0, (0.0, 0.0, 0.0, 1.0))])
        move = self.move.get(index, [(0, (0.0, 0.0, 0.0))])
        tracks = []
        for comp in range(4):
            tracks.append((comp, [(t, q[comp]) for t, q in rot]))
        for comp in range(4, 7):
            tracks.append((comp, [(0, 1.0)]))
        for comp in range(3):
            tracks.append((8 + comp, [(t, rest[comp] + m[comp] * scale) for t, m in move]))
        return tracks


def lift_feet(stream, crouch=0.0):
    """The feet of a walk whose legs swing as swing() swings them (the left
    leg at phase 0, the right at 0.5): a leg swings forward from a quarter to
    three quarters of its cycle, and its foot lifts FOOT_LIFT at the middle
    of that swing and is down at either end. A crouch lowers the hips; the
    feet stay on the floor (the legs do not bend)."""
    d = stream.duration
    left = [(0, 0), (d / 4, 0), (d / 2, FOOT_LIFT), (3 * d / 4, 0), (d, 0)]
    right = [(0, FOOT_LIFT), (d / 4, 0), (3 * d / 4, 0), (d, FOOT_LIFT)]
    stream.move[9] = [(t, (0, y - crouch, 0)) for t, y in left]
    stream.move[10] = [(t, (0, y - crouch, 0)) for t, y in right]


def streams(prefix):
    out = []
    idle = Stream(prefix + "Idle", 2.0)
    idle.move[3] = [(0, (0, 0, 0)), (1, (0, 0.015, 0)), (2, (0, 0, 0))]
    out.append(idle)
    for name, length, speed, crouch, amplitude in (("Walk", 1.0, 1.4, 0.0, 25), ("Run", 0.8, 3.5, -0.05, 45),
                                                   ("StealthWalk", 1.2, 0.8, -0.3, 18)):
        s = Stream(prefix + name, length)
        # The locator travels the stride along +Z over the loop: speed m/s.
        s.move[1] = [(0, (0, 0, 0)), (length, (0, 0, speed * length))]
        s.move[3] = [(0, (0, crouch, 0)), (length / 2, (0, crouch + 0.03, 0)), (length, (0, crouch, 0))]
        swing(s, 7, amplitude, 4)
        swing(s, 8, amplitude, 4, 0.5)
        swing(s, 5, amplitude * 0.6, 4, 0.5)
        swing(s, 6, amplitude * 0.6, 4)
        lift_feet(s, crouch)
        out.append(s)
    crouch = Stream(prefix + "StealthIdle", 2.0)
    crouch.move[3] = [(0, (0, -0.3, 0)), (1, (0, -0.29, 0)), (2, (0, -0.3, 0))]
    crouch.move[9] = crouch.move[10] = [(0, (0, 0.3, 0))]
    out.append(crouch)
    for name, degrees in (("TurnLeft", 90), ("TurnRight", -90)):
        s = Stream(prefix + name, 1.0)
        # The locator turns a quarter about Y over the second.
        s.rot[1] = [(0, quat_y(0)), (0.5, quat_y(degrees / 2)), (1, quat_y(degrees))]
        swing(s, 7, 10, 2)
        swing(s, 8, 10, 2, 0.5)
        out.append(s)
    interact = Stream(prefix + "Interact", 1.2, flags=1)
    interact.rot[6] = [(0, quat_x(0)), (0.5, quat_x(-80)), (0.8, quat_x(-80)), (1.2, quat_x(0))]
    out.append(interact)
    return out


CONTROLLER = [
    # state, state flags, [(anim, stream suffix, flags, depth window)]: flag
    # word 4 loops the animation, 2 makes it depth-driven (its window: the
    # depth it starts at and how far it reaches); state flag 1 marks a state
    # of depth-driven animations. The moving states stand at depth 0 (no
    # step), walk from 0.1 and run from 0.5, so that an actor standing in
    # them does not drift. The sneaking walk is "_CreepMove": the actors'
    # stealth action plays the state whose name holds it.
    ("Idle", 0, [("Idle", "Idle", 4, None)]),
    ("_Move", 1, [("MoveIdle", "Idle", 6, (0, 0.3)), ("Walk", "Walk", 6, (0.1, 0.5)), ("Run", "Run", 6, (0.5, 0.5))]),
    ("_TurnLeft", 0, [("TurnLeft", "TurnLeft", 0, None)]),
    ("_TurnRight", 0, [("TurnRight", "TurnRight", 0, None)]),
    ("Stealth_Idle", 0, [("StealthIdle", "StealthIdle", 4, None)]),
    ("_CreepMove", 1, [("StealthMoveIdle", "StealthIdle", 6, (0, 0.3)),
                         ("StealthWalk", "StealthWalk", 6, (0.1, 0.9))]),
    ("_Interact", 0, [("Interact", "Interact", 0, None)]),
]


# The figure's parts: name, rig channel, size (x, y, z) and centre in the
# figure at rest (for a height of 1.75 m), the heights of the rings between
# its segments (as parts of its height from the bottom, 0 and 1 included), the
# width of its bottom against its top, the material of each segment (0 cloth,
# 1 skin, bottom first), and the part's top blended with another channel
# (channel, its weight there).
PARTS = [
    ("Torso", 3, (0.36, 0.72, 0.22), (0, 1.21, 0), (0, 0.5, 1), 0.85, (0, 0), None),
    ("Head", 4, (0.2, 0.22, 0.22), (0, 1.68, 0.01), (0, 1), 1.0, (1,), None),
    ("ArmL", 5, (0.1, 0.62, 0.1), (0.25, 1.18, 0), (0, 0.2, 0.6, 1), 0.9, (1, 0, 0), (3, 0.4)),
    ("ArmR", 6, (0.1, 0.62, 0.1), (-0.25, 1.18, 0), (0, 0.2, 0.6, 1), 0.9, (1, 0, 0), (3, 0.4)),
    ("LegL", 7, (0.13, 0.9, 0.14), (0.1, 0.45, 0), (0, 0.5, 1), 0.8, (0, 0), (3, 0.5)),
    ("LegR", 8, (0.13, 0.9, 0.14), (-0.1, 0.45, 0), (0, 0.5, 1), 0.8, (0, 0), (3, 0.5)),
]

# The figures' cloth colours: Tamsin in a rust jacket, Odo in moss green.
CLOTH = {"Hero": "0.62 0.28 0.16 1", "Companion": "0.3 0.45 0.25 1"}
SKIN = "0.85 0.66 0.52 1"


def write_model(folder, scale):
    """The figure as one skinned model (Figure.obj, its materials in
    Figure.mtl): each part a box cut into segments along its height, every
    position carried by its part's channel ("vw" lines: position, channel,
    weight), the top ring of an arm or a leg shared with the hips so that the
    shoulder and the hip bend smoothly. Positions are the figure's at rest, as
    the rig's matrices place its channels."""
    lines = ["# A figure of its rig's channels, skinned (made by make_figures.py).", "mtllib Figure.mtl", "o Figure"]
    weights = []
    faces = {0: [], 1: []}
    normals = [(0, 0, -1), (0, 0, 1), (-1, 0, 0), (1, 0, 0), (0, 1, 0), (0, -1, 0)]
    for n in normals:
        lines.append("vn %d %d %d" % n)

    def ring(part, t):
        """The corners of a part's ring at t (0 bottom, 1 top): x0, x1, z0, z1, y."""
        _, _, size, centre, _, taper, _, _ = part
        width = taper + (1 - taper) * t
        hx, hz = size[0] * width / 2, size[2] * width / 2
        return (centre[0] - hx, centre[0] + hx, centre[2] - hz, centre[2] + hz, centre[1] - size[1] / 2 + size[1] * t)

    def weight_at(part, t):
        channel, top = part[1], part[7]
        if top and t >= 1:
            return [(channel, 1 - top[1]), (top[0], top[1])]
        return [(channel, 1.0)]

    def quad(corners, ts, part, normal, material):
        first = len(weights) + 1
        for (x, y, z), t in zip(corners, ts):
            lines.append("v %g %g %g" % (round(x * scale, 4), round(y * scale, 4), round(z * scale, 4)))
            weights.append(weight_at(part, t))
        a = first
        faces[material].append("f %d//%d %d//%d %d//%d" % (a, normal, a + 1, normal, a + 2, normal))
        faces[material].append("f %d//%d %d//%d %d//%d" % (a, normal, a + 2, normal, a + 3, normal))

    for part in PARTS:
        rings, materials = part[4], part[6]
        for s in range(len(rings) - 1):
            t0, t1 = rings[s], rings[s + 1]
            bx0, bx1, bz0, bz1, y0 = ring(part, t0)
            tx0, tx1, tz0, tz1, y1 = ring(part, t1)
            m = materials[s]
            ts = (t0, t0, t1, t1)
            quad([(bx0, y0, bz0), (bx1, y0, bz0), (tx1, y1, tz0), (tx0, y1, tz0)], ts, part, 1, m)
            quad([(bx1, y0, bz1), (bx0, y0, bz1), (tx0, y1, tz1), (tx1, y1, tz1)], ts, part, 2, m)
            quad([(bx0, y0, bz1), (bx0, y0, bz0), (tx0, y1, tz0), (tx0, y1, tz1)], ts, part, 3, m)
            quad([(bx1, y0, bz0), (bx1, y0, bz1), (tx1, y1, tz1), (tx1, y1, tz0)], ts, part, 4, m)
        x0, x1, z0, z1, y = ring(part, 1)
        quad([(x0, y, z0), (x1, y, z0), (x1, y, z1), (x0, y, z1)], (1, 1, 1, 1), part, 5, materials[-1])
        x0, x1, z0, z1, y = ring(part, 0)
        quad([(x0, y, z1), (x1, y, z1), (x1, y, z0), (x0, y, z0)], (0, 0, 0, 0), part, 6, materials[0])
    for i, pairs in enumerate(weights):
        lines.append("vw %d %s" % (i, " ".join("%d %g" % p for p in pairs)))
    for material, name in ((0, "Cloth"), (1, "Skin")):
        lines.append("usemtl " + name)
        lines += faces[material]
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "Figure.obj"), "w") as f:
        f.write("\n".join(lines) + "\n")
    with open(os.path.join(folder, "Figure.mtl"), "w") as f:
        f.write("# The figure's two materials, in the order of its description's <Materials>.\n"
                "newmtl Cloth\nKd 1 1 1\nnewmtl Skin\nKd 1 1 1\n")


def place(index):
    """A channel's place in the figure at rest (for a height of 1): its rest position added up its parents; the
    rig's matrices place the channels there."""
    x, y, z = RIG[index][2]
    p = RIG[index][1]
    while p is not None:
        x, y, z = x + RIG[p][2][0], y + RIG[p][2][1], z + RIG[p][2][2]
        p = RIG[p][1]
    return (x, y, z)


def write_figure(prefix, height, comment):
    scale = height / 1.75
    lines = ['<?xml version="1.0"?>', "<!-- %s" % comment,
             "     Made by make_figures.py (change that, not this); see it for the rig",
             "     and the streams. Written into %s.vpc by the animation writer at build time. -->" % prefix,
             "<VnNodeFile>"]
    write_rig(lines, prefix, [(name, parent, tuple(round(c * scale, 4) for c in place(i)))
                              for i, (name, parent, _) in enumerate(RIG)])
    for s in streams(prefix):
        write_stream(lines, s.name, s.duration, s.flags,
                     [("%s|%s" % (prefix, RIG[index][0]), s.channel_tracks(index, scale)) for index in range(len(RIG))])
    write_controller(lines, prefix, CONTROLLER)
    # The chunks so far: the rig, the streams, the controller, its states and their animations.
    first = 1 + len(streams(prefix)) + 1 + len(CONTROLLER) + sum(len(c[2]) for c in CONTROLLER)
    lines.append("    <!-- %d-%d: the cloth and skin; then the skinned figure the rig's channels bend. -->" % (first, first + 1))
    for name, colour in (("Cloth", CLOTH[prefix]), ("Skin", SKIN)):
        lines.append("    <Chunk>")
        lines.append("        <Name>%s%sMat</Name>" % (prefix, name))
        lines.append("        <Material>")
        lines.append("            <State0>0x00849C61</State0>")
        lines.append("            <SpecularPower>8</SpecularPower>")
        lines.append("            <SpecularMul>256</SpecularMul>")
        lines.append("            <ColourMul>%s</ColourMul>" % colour)
        lines.append("        </Material>")
        lines.append("    </Chunk>")
    write_model(os.path.join(HERE, prefix), scale)
    lines.append("    <Chunk>")
    lines.append("        <Name>%sFigure</Name>" % prefix)
    # 0x02000000: lit by the level's lights at run time (without it only the ambient reaches the figure).
    lines.append("        <BaseFlags>0x42080381</BaseFlags>")
    lines.append("        <Mesh>")
    lines.append("            <Obj>%s/Figure.obj</Obj>" % prefix)
    lines.append("            <Materials>%d %d</Materials>" % (first, first + 1))
    lines.append("            <Colour>0xFFFFFFFF</Colour>")
    lines.append("            <RenderFlags>0xE018</RenderFlags>")
    lines.append("        </Mesh>")
    lines.append("    </Chunk>")
    lines.append("</VnNodeFile>")
    with open(os.path.join(HERE, prefix + ".vpc.xml"), "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    write_figure("Hero", 1.75, "Act 1's hero, Tamsin: a figure 1.75 m tall.")
    write_figure("Companion", 1.6, "Act 1's companion, Odo: a figure 1.6 m tall who follows the hero.")
