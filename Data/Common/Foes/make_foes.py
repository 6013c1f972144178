#!/usr/bin/env python3
"""Writes the foes' figures beside this script: the Metraman, the Metramat,
the shark and the Kroval, each a node-file description (NAME.vpc.xml) that
the build's writer turns into NAME.vpc, and the models of its parts
(NAME/*.obj). The outputs are committed; run this again only to change them.
Standard library only, so that any machine re-makes them byte for byte.

Y is up, +Z forward, metres; a figure stands on its origin. The parts are
plain shapes (boxes, prisms, cones and faceted spheres) with a normal per
face, each of one lit material given by colour.

- Metraman (2.1 m): a heavy walking soldier, gunmetal with brass trim, a
  domed head with a red visor and its laser gun on the right forearm, the
  muzzle at (-0.5, 1.4, 0.6) where the guard's "LaserLoc" is.
- Metramat (1.5 m): a squat sentry, a drum on three feet with a dome and one
  big green eye looking along +Z.
- Shark (3.2 m nose to tail along +Z): a grey body half under the water line
  (y 0), its dorsal fin above it.
- Kroval (1.75 m): a skirt of panels (material "Kroval_Body..."), a torso
  ring carrying the gun ("Kroval_Part..."), a dome with an eye stalk and two
  head lights. It has a rig whose animator the levels name
  "VN_ANIMATOR_kroval...": channels "Torso" (the ring and the gun),
  "VN_ENTITY_exterminator" (the gun, below the torso), "Head" (the dome) and
  "VN_ENTITY_Talk", which rests 2 m below the floor and which a line's
  lip-sync raises to the floor while the Kroval speaks (the speech lights
  read it). An idle stream holds the first four channels at rest, so that the
  dome and torso rotators turn them. Each head light is a lit part
  ("...On", drawn blended: its fade is the light's level) over a dark one
  ("...Off"). The colour materials "VnMaterial_Uid_Kroval_<Body|Part>_<colour>"
  for Orange, Blue and White come with it (Red is the authored colour)."""
import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))

LIT = "0x00849C61"       # lit, depth tested and written
GLOW = "0x00849C5C"      # blended by alpha, no light, depth tested but not written


# ------------------------------------------------------------------ shapes
# A shape is a list of triangles (three points) and its centre; each face's
# normal points away from the centre.

def sub(a, b):
    return (a[0] - b[0], a[1] - b[1], a[2] - b[2])


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def dot(a, b):
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]


def norm(a):
    n = math.sqrt(dot(a, a))
    return (a[0] / n, a[1] / n, a[2] / n) if n > 1e-9 else (0.0, 1.0, 0.0)


def quads(rings, closed_bottom, closed_top):
    """Triangles of a surface swept through rings of points (each ring the
    same count, going round); caps close the first and last rings."""
    tris = []
    n = len(rings[0])
    for r in range(len(rings) - 1):
        a, b = rings[r], rings[r + 1]
        for i in range(n):
            j = (i + 1) % n
            tris.append((a[i], a[j], b[j]))
            tris.append((a[i], b[j], b[i]))
    for ring, closed in ((rings[0], closed_bottom), (rings[-1], closed_top)):
        if closed:
            for i in range(1, n - 1):
                tris.append((ring[0], ring[i], ring[i + 1]))
    return tris


def box(size, centre=(0, 0, 0)):
    sx, sy, sz = (k / 2.0 for k in size)
    cx, cy, cz = centre
    ring = lambda y: [(cx - sx, y, cz - sz), (cx + sx, y, cz - sz), (cx + sx, y, cz + sz), (cx - sx, y, cz + sz)]
    return quads([ring(cy - sy), ring(cy + sy)], True, True), centre


def frustum(r0, r1, y0, y1, sides=12, centre=(0, 0), axis="y", squash=1.0):
    """A prism or cone about an axis from y0 (radius r0) to y1 (radius r1);
    centre is its place across the axis; squash scales the second cross axis."""
    def point(r, y, k):
        a = 2.0 * math.pi * k / sides
        u, v = r * math.cos(a), r * math.sin(a) * squash
        if axis == "y":
            return (centre[0] + u, y, centre[1] + v)
        if axis == "z":
            return (centre[0] + u, centre[1] + v, y)
        return (y, centre[0] + u, centre[1] + v)
    rings = [[point(r0, y0, k) for k in range(sides)], [point(r1, y1, k) for k in range(sides)]]
    mid = (y0 + y1) / 2.0
    c = {"y": (centre[0], mid, centre[1]), "z": (centre[0], centre[1], mid), "x": (mid, centre[0], centre[1])}[axis]
    return quads(rings, r0 > 0, r1 > 0), c


def ellipsoid(radii, centre, rows=6, sides=12, top_only=False):
    """A faceted sphere scaled by radii (a dome: the upper half only)."""
    rings = []
    first = rows // 2 if top_only else 0
    for r in range(first, rows + 1):
        lat = -math.pi / 2 + math.pi * r / rows
        y, k = math.sin(lat), math.cos(lat)
        rings.append([(centre[0] + radii[0] * k * math.cos(2 * math.pi * s / sides),
                       centre[1] + radii[1] * y,
                       centre[2] + radii[2] * k * math.sin(2 * math.pi * s / sides)) for s in range(sides)])
    tris = quads(rings, top_only, False)
    # Rings that shrink to a point leave slivers of no area: drop them.
    tris = [t for t in tris if dot(cross(sub(t[1], t[0]), sub(t[2], t[0])),
                                   cross(sub(t[1], t[0]), sub(t[2], t[0]))) > 1e-12]
    return tris, centre


def fin(points, thickness, centre):
    """A flat fin: the polygon (in the x = 0 plane, given as (y, z) pairs)
    made thickness wide across X."""
    h = thickness / 2.0
    left = [(-h, y, z) for y, z in points]
    right = [(h, y, z) for y, z in points]
    return quads([left, right], True, True), centre


def write_obj(path, title, shapes, offset):
    """The shapes' triangles, wound as the engine's front faces (the box of
    the scenes' writers: (b - a) x (c - a) points into the shape), moved by
    offset (the channel's place, for parts a rig channel carries)."""
    lines = ["# %s (made by make_foes.py)." % title, "o " + os.path.basename(path)[:-4]]
    normals = []
    faces = []
    count = 0
    for tris, centre in shapes:
        for a, b, c in tris:
            n = cross(sub(b, a), sub(c, a))
            mid = tuple((a[k] + b[k] + c[k]) / 3.0 for k in range(3))
            if dot(n, sub(mid, centre)) > 0:
                b, c = c, b
                n = (-n[0], -n[1], -n[2])
            out = norm((-n[0], -n[1], -n[2]))
            for p in (a, b, c):
                lines.append("v %g %g %g" % tuple(round(p[k] - offset[k], 4) for k in range(3)))
            normals.append(out)
            count += 3
            faces.append((count - 2, len(normals)))
    for n in normals:
        lines.append("vn %g %g %g" % tuple(round(k, 4) for k in n))
    for first, n in faces:
        lines.append("f %d//%d %d//%d %d//%d" % (first, n, first + 1, n, first + 2, n))
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


# ------------------------------------------------------------------ figures
# A figure: materials (name, state, colour, specular power, multiplier), an
# optional rig, and parts (name, material, shapes, rig channel or -1).

def metraman():
    mats = [("MetramanHullMat", LIT, "0.3 0.32 0.36 1", 24, 1024), ("MetramanTrimMat", LIT, "0.75 0.58 0.25 1", 48, 3072),
            ("MetramanVisorMat", GLOW, "1 0.15 0.1 1", 0, 0), ("MetramanGunMat", LIT, "0.12 0.12 0.14 1", 24, 1024)]
    parts = [
        ("LegL", 0, [box((0.3, 0.9, 0.34), (0.22, 0.45, 0)), box((0.36, 0.12, 0.5), (0.22, 0.06, 0.06))]),
        ("LegR", 0, [box((0.3, 0.9, 0.34), (-0.22, 0.45, 0)), box((0.36, 0.12, 0.5), (-0.22, 0.06, 0.06))]),
        ("Hips", 1, [box((0.8, 0.2, 0.45), (0, 0.98, 0))]),
        ("Torso", 0, [frustum(0.42, 0.55, 1.05, 1.65, 8, squash=0.75)]),
        ("Collar", 1, [frustum(0.5, 0.3, 1.65, 1.78, 8, squash=0.75)]),
        ("Head", 0, [ellipsoid((0.24, 0.26, 0.24), (0, 1.8, 0), 6, 10, top_only=True),
                     frustum(0.24, 0.24, 1.72, 1.8, 10)]),
        ("Visor", 2, [box((0.3, 0.06, 0.04), (0, 1.86, 0.23))]),
        ("ArmL", 0, [box((0.2, 0.2, 0.2), (0.66, 1.55, 0)), box((0.16, 0.6, 0.18), (0.7, 1.18, 0.02))]),
        ("ArmR", 0, [box((0.2, 0.2, 0.2), (-0.62, 1.55, 0)), box((0.16, 0.3, 0.18), (-0.5, 1.4, 0.0))]),
        ("Gun", 3, [frustum(0.09, 0.09, -0.15, 0.6, 8, centre=(-0.5, 1.4), axis="z"),
                    box((0.2, 0.2, 0.3), (-0.5, 1.4, 0.05))]),
    ]
    return mats, None, parts


def metramat():
    mats = [("MetramatShellMat", LIT, "0.55 0.5 0.4 1", 16, 512), ("MetramatFootMat", LIT, "0.2 0.2 0.22 1", 24, 1024),
            ("MetramatEyeMat", GLOW, "0.3 1 0.4 1", 0, 0)]
    feet = []
    for k in range(3):
        a = 2.0 * math.pi * k / 3 + math.pi / 2
        x, z = 0.45 * math.cos(a), 0.45 * math.sin(a)
        feet.append(box((0.18, 0.5, 0.18), (x, 0.25, z)))
    parts = [
        ("Feet", 1, feet),
        ("Drum", 0, [frustum(0.5, 0.55, 0.45, 1.1, 12), frustum(0.55, 0.45, 1.1, 1.2, 12)]),
        ("Dome", 0, [ellipsoid((0.45, 0.3, 0.45), (0, 1.2, 0), 6, 12, top_only=True)]),
        ("Eye", 2, [ellipsoid((0.16, 0.16, 0.1), (0, 0.95, 0.53), 6, 10)]),
    ]
    return mats, None, parts


def shark():
    mats = [("SharkSkinMat", LIT, "0.42 0.46 0.5 1", 32, 1024), ("SharkBellyMat", LIT, "0.8 0.8 0.76 1", 16, 512)]
    parts = [
        ("Body", 0, [ellipsoid((0.38, 0.34, 1.5), (0, -0.05, 0.1), 8, 12)]),
        ("Belly", 1, [ellipsoid((0.3, 0.12, 1.1), (0, -0.3, 0.3), 4, 10)]),
        ("Fins", 0, [fin([(0.2, 0.3), (0.9, -0.25), (0.2, -0.35)], 0.06, (0, 0.5, -0.1)),
                     fin([(-0.15, -1.25), (0.55, -1.75), (0.1, -1.4), (-0.55, -1.8)], 0.05, (0, 0, -1.5)),
                     box((1.3, 0.04, 0.3), (0, -0.2, 0.5))]),
    ]
    return mats, None, parts


KROVAL_RIG = [
    # name, parent, place in the figure
    ("Root", None, (0, 0, 0)),
    ("Torso", 0, (0, 0.9, 0)),
    ("VN_ENTITY_exterminator", 1, (0, 1.12, 0.45)),
    ("Head", 0, (0, 1.3, 0)),
    ("VN_ENTITY_Talk", 0, (0, -2, 0)),
]


def kroval():
    mats = [("Kroval_BodyMat", LIT, "0.55 0.12 0.08 1", 32, 2048), ("Kroval_PartMat", LIT, "0.7 0.55 0.2 1", 48, 3072),
            ("KrovalMetalMat", LIT, "0.16 0.16 0.18 1", 24, 1024), ("KrovalLensMat", GLOW, "0.35 0.7 1 1", 0, 0),
            ("KrovalLightOnMat", GLOW, "1 0.9 0.45 1", 0, 0), ("KrovalLightOffMat", LIT, "0.12 0.1 0.08 1", 8, 256)]
    for part, colours in (("Body", (("Orange", "0.85 0.4 0.08 1"), ("Blue", "0.1 0.2 0.6 1"), ("White", "0.85 0.85 0.82 1"))),
                          ("Part", (("Orange", "0.55 0.3 0.1 1"), ("Blue", "0.6 0.65 0.75 1"), ("White", "0.4 0.4 0.42 1")))):
        for colour, value in colours:
            mats.append(("VnMaterial_Uid_Kroval_%s_%s" % (part, colour), LIT, value, 32, 2048))
    studs = []
    for row, y in enumerate((0.25, 0.5, 0.75)):
        r = 0.7 - (0.7 - 0.52) * y / 0.9
        for k in range(8):
            a = 2.0 * math.pi * (k + 0.5 * row) / 8
            studs.append(ellipsoid((0.06, 0.06, 0.06), (r * math.cos(a), y, r * math.sin(a)), 4, 6))
    lights = []
    for side, x in (("L", 0.17), ("R", -0.17)):
        lights.append(("Light%s_Off" % side, 5, [ellipsoid((0.07, 0.07, 0.07), (x, 1.56, 0.31), 4, 8)], 3))
        lights.append(("Light%s_On" % side, 4, [ellipsoid((0.09, 0.09, 0.09), (x, 1.56, 0.31), 4, 8)], 3))
    parts = [
        ("Skirt", 0, [frustum(0.72, 0.52, 0.05, 0.9, 8), box((1.5, 0.06, 1.5), (0, 0.03, 0))], 0),
        ("Studs", 1, studs, 0),
        ("Torso", 1, [frustum(0.5, 0.5, 0.9, 1.28, 12), frustum(0.5, 0.42, 1.28, 1.32, 12)], 1),
        ("Gun", 2, [frustum(0.05, 0.05, 0.45, 0.95, 8, centre=(0, 1.12), axis="z"),
                    box((0.14, 0.14, 0.16), (0, 1.12, 0.47))], 2),
        ("Head", 2, [ellipsoid((0.42, 0.42, 0.42), (0, 1.32, 0), 8, 12, top_only=True),
                     frustum(0.04, 0.04, 0.3, 0.6, 8, centre=(0, 1.55), axis="z")], 3),
        ("Lens", 3, [frustum(0.07, 0.07, 0.6, 0.63, 8, centre=(0, 1.55), axis="z")], 3),
    ] + lights
    return mats, KROVAL_RIG, parts


# ------------------------------------------------------------------ writing

def place(rig, index):
    return rig[index][2]


def rest_tracks(rig, index):
    """Fixed keys of the channel at rest: rotation 0 0 0 1, scale 1, its place
    relative to its parent."""
    x, y, z = rig[index][2]
    parent = rig[index][1]
    if parent is not None:
        px, py, pz = rig[parent][2]
        x, y, z = x - px, y - py, z - pz
    values = [(0, 0), (1, 0), (2, 0), (3, 1), (4, 1), (5, 1), (6, 1), (8, x), (9, y), (10, z)]
    return ["<Track><Component>%d</Component><Keys>0 %.4f</Keys></Track>" % (c, v) for c, v in values]


def write_figure(name, comment, figure):
    mats, rig, parts = figure
    folder = os.path.join(HERE, name)
    os.makedirs(folder, exist_ok=True)
    w = ['<?xml version="1.0"?>', "<!-- %s" % comment,
         "     Made by make_foes.py (change that, not this); written into %s.vpc" % name,
         "     by vn_vpc_writer at build time from the models in %s/. -->" % name, "<VnNodeFile>",
         "    <!-- 0-%d: the materials. -->" % (len(mats) - 1)]
    for mat, state, colour, power, mul in mats:
        w.append("    <Chunk>")
        w.append("        <Name>%s</Name>" % mat)
        w.append("        <Material>")
        w.append("            <State0>%s</State0>" % state)
        if power:
            w.append("            <SpecularPower>%d</SpecularPower>" % power)
            w.append("            <SpecularMul>%d</SpecularMul>" % mul)
        w.append("            <ColourMul>%s</ColourMul>" % colour)
        w.append("        </Material>")
        w.append("    </Chunk>")
    if rig:
        w.append("    <!-- The rig, its idle stream and its controller (an idle state and")
        w.append("         \"%s_Move\", both the idle stream). -->" % name)
        w.append("    <Rig>")
        w.append("        <Name>%sRig</Name>" % name)
        for channel, parent, (x, y, z) in rig:
            w.append("        <Channel>")
            w.append("            <Name>%s|%s</Name>" % (name, channel))
            if parent is not None:
                w.append("            <Parent>%d</Parent>" % parent)
            if (x, y, z) != (0, 0, 0):
                w.append("            <Matrix>1 0 0 0 0 1 0 0 0 0 1 0 %g %g %g 1</Matrix>" % (x, y, z))
            w.append("        </Channel>")
        w.append("    </Rig>")
        w.append("    <AnimStream>")
        w.append("        <Name>%sIdle</Name>" % name)
        w.append("        <EndTime>1</EndTime>")
        w.append("        <Duration>1</Duration>")
        w.append("        <Flags>3</Flags>")
        for index, (channel, _, _) in enumerate(rig):
            if channel == "VN_ENTITY_Talk":
                continue
            w.append("        <Channel>")
            w.append("            <Name>%s|%s</Name>" % (name, channel))
            w.append("            <RigChannel>%d</RigChannel>" % index)
            for track in rest_tracks(rig, index):
                w.append("            " + track)
            w.append("        </Channel>")
        w.append("    </AnimStream>")
        w.append("    <Controller>")
        w.append("        <Name>%sController</Name>" % name)
        for state in ("Idle", name + "_Move"):
            w.append("        <State>")
            w.append("            <Name>%s</Name>" % state)
            w.append("            <Anim>")
            w.append("                <Name>%s%sAnim</Name>" % (name, state.replace(name, "")))
            w.append("                <Stream>%sIdle</Stream>" % name)
            w.append("                <Flags>4</Flags>")
            w.append("            </Anim>")
            w.append("        </State>")
        w.append("    </Controller>")
    w.append("    <!-- The parts%s. -->" % (", each carried by its rig channel" if rig else ""))
    for part in parts:
        part_name, material, shapes = part[0], part[1], part[2]
        channel = part[3] if len(part) > 3 else -1
        offset = place(rig, channel) if rig and channel >= 0 else (0, 0, 0)
        write_obj(os.path.join(folder, part_name + ".obj"), "%s's %s" % (name, part_name), shapes, offset)
        w.append("    <Chunk>")
        w.append("        <Name>%s_%s</Name>" % (name, part_name))
        # Lit by the scene's lights at run time (bit 25), as the levels' meshes are.
        w.append("        <BaseFlags>0x42080381</BaseFlags>")
        w.append("        <Mesh>")
        w.append("            <Obj>%s/%s.obj</Obj>" % (name, part_name))
        w.append("            <Materials>%d</Materials>" % material)
        w.append("            <Colour>0xFFFFFFFF</Colour>")
        w.append("            <RenderFlags>0xE018</RenderFlags>")
        if channel >= 0:
            w.append("            <AnimatorChannel>%d</AnimatorChannel>" % channel)
        w.append("        </Mesh>")
        w.append("    </Chunk>")
    w.append("</VnNodeFile>")
    with open(os.path.join(HERE, name + ".vpc.xml"), "w") as f:
        f.write("\n".join(w) + "\n")


FIGURES = {"Metraman": metraman, "Metramat": metramat, "Shark": shark, "Kroval": kroval}


def records(I, figure, parent, prefix):
    """The instance records that hang a figure of this file below its body
    (the entity "parent", as "VETM-VSEN:Name:0"): its parts named
    prefix + part + ":0". A rigged figure's parts hang below its animator,
    "VN_ANIMATOR_<figure>:0" with its controller; its head lights below the
    head as "VN_ENTITY_Light<L|R>_<On|Off>:0" (the names the speech lights
    look for). I is the levels' instance-record writer (kind, name, parent,
    definition)."""
    mats, rig, parts = FIGURES[figure]()
    out = ""
    under = parent
    if rig:
        animator = "VN_ANIMATOR_%s:0" % figure.lower()
        out += I("VANM-VAMS", animator, parent, figure + "Rig")
        out += I("VANM-VATI", prefix + "Controller:0", "VANM-VAMS:" + animator, figure + "Controller")
        under = "VANM-VAMS:" + animator
    for part in parts:
        if part[0].startswith("Light"):
            out += I("VETM-VSEN", "VN_ENTITY_%s:0" % part[0], "VETM-VSEN:%sHead:0" % prefix, figure + "_" + part[0])
        else:
            out += I("VETM-VSEN", "%s%s:0" % (prefix, part[0]), under, figure + "_" + part[0])
    return out


def main():
    write_figure("Metraman", "The Metraman: a heavy walking soldier 2.1 m tall, its laser gun on the right forearm.",
                 metraman())
    write_figure("Metramat", "The Metramat: a squat sentry 1.5 m tall, one big eye looking along +Z.", metramat())
    write_figure("Shark", "The shark: 3.2 m nose to tail along +Z, half under the water line (y 0).", shark())
    write_figure("Kroval", "The Kroval: 1.75 m, a panelled skirt, a torso ring with its gun, a dome with two\n"
                 "     head lights; a rig turns the dome and the torso and carries the talk channel.", kroval())


if __name__ == "__main__":
    main()
