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
  muzzle at (-0.5, 1.4, 0.6) where the guard's "LaserLoc" is when it aims.
  Its rig (animator "VN_ANIMATOR_metraman...") has the root, the root-motion
  locator "VN_LOCATOR_Distance", the hips, the torso, the head, the gun arm,
  the legs and the feet ("Foot_L", "Foot_R", where its foot probes start); its streams breathe at rest with the gun lowered, walk, raise
  the gun into aim, kick back at a shot and lower it again, and turn on the
  spot; its controller's states are the ones the guard's behaviours and the
  actors' turns play (METRAMAN_STATES).
- Metramat (1.5 m): a squat sentry, a drum on three feet with a dome and one
  big green eye looking along +Z. Its rig ("VN_ANIMATOR_metramat...") has the
  root, the locator, the body (the drum) and the head (the dome and the eye);
  its streams bob at rest while the dome looks about, bob as it glides, quiver
  ready to attack, and turn on the spot (METRAMAT_STATES).
- Metraslave (1.9 m): a lanky drone in teal with a yellow coil at the end of
  each arm (where its arm arcs start) and one white eye. Its rig
  ("VN_ANIMATOR_metraslave...") has the root, the locator, the hips, the
  torso, the neck, the head, both arms, the legs and the feet (the neck and
  the head are what its head look-at turns); its streams stand at
  rest, step into a walk, walk, step out of it, search (the head turning
  left and right), raise both arms while walking, walk with them raised and
  strike down; its controller's states are the ones its behaviours play
  (METRASLAVE_STATES), the walks depth-driven states that its behaviours
  release so that a stride plays out before the next state.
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


# ------------------------------------------------------------------ motions
# A stream holds, per rig channel, rotation keys (quaternions x y z w) and
# offsets from the channel's rest place; a channel it does not move rests.

def quat_x(deg):
    h = math.radians(deg) / 2
    return (math.sin(h), 0.0, 0.0, math.cos(h))


def quat_y(deg):
    h = math.radians(deg) / 2
    return (0.0, math.sin(h), 0.0, math.cos(h))


class Stream:
    def __init__(self, name, duration, flags=3):
        """flags: bit 0 loops it, bit 1 plays it at once; 3 for a loop, 2 for a
        motion played once that ends on its last key."""
        self.name, self.duration, self.flags = name, duration, flags
        self.rot = {}
        self.move = {}

    def tracks(self, rig, index):
        x, y, z = rig[index][2]
        parent = rig[index][1]
        if parent is not None:
            px, py, pz = rig[parent][2]
            x, y, z = x - px, y - py, z - pz
        rot = self.rot.get(index, [(0, (0.0, 0.0, 0.0, 1.0))])
        move = self.move.get(index, [(0, (0.0, 0.0, 0.0))])
        out = [(c, [(t, q[c]) for t, q in rot]) for c in range(4)]
        out += [(c, [(0, 1.0)]) for c in range(4, 7)]
        out += [(8 + c, [(t, (x, y, z)[c] + m[c]) for t, m in move]) for c in range(3)]
        return out


def swing(stream, channel, degrees, steps, phase=0.0):
    """A leg or an arm swinging about X through one cycle of the stream."""
    d = stream.duration
    stream.rot[channel] = [(d * i / steps, quat_x(degrees * math.sin(2 * math.pi * (i / steps + phase))))
                           for i in range(steps + 1)]


def turn_streams(rest, legs):
    """Turns on the spot, a second each, the locator turning about Y (left is
    +Y); the rest poses held (channel -> keys) and the legs shuffling."""
    out = []
    for name, degrees in (("Turn90_L", 90), ("Turn90_R", -90), ("Turn180_L", 180), ("Turn180_R", -180)):
        s = Stream(name, 1.0, flags=2)
        s.rot.update(rest)
        s.rot[1] = [(0, quat_y(0)), (0.5, quat_y(degrees / 2)), (1, quat_y(degrees))]
        for k, leg in enumerate(legs):
            swing(s, leg, 10, 2, 0.5 * k)
        out.append(s)
    return out


# The controllers' states: name (one starting "_" gets the figure's name in
# front), state flags (1: its animations are depth-driven), and animations
# (name, stream, flags: 4 loops, 2 depth-driven; depth window). "_Move" stands
# at depth 0 and walks from 0.1, so that a foe standing in it does not drift;
# the others are what the foes' behaviours and the actors' turns play.
TURN_STATES = [("_" + t, 0, [(t, t, 0, None)]) for t in ("Turn90_L", "Turn90_R", "Turn180_L", "Turn180_R")]
METRAMAN_STATES = [
    ("Idle", 0, [("Idle", "Idle", 4, None)]),
    ("_Move", 1, [("MoveIdle", "Idle", 6, (0, 0.3)), ("Walk", "Walk", 6, (0.1, 0.9))]),
    ("_IdleToShoot", 0, [("IdleToShoot", "IdleToShoot", 0, None)]),
    ("_ShootRecoil", 0, [("ShootRecoil", "ShootRecoil", 0, None)]),
    ("_ShootToIdle", 0, [("ShootToIdle", "ShootToIdle", 0, None)]),
] + TURN_STATES
METRAMAT_STATES = [
    ("Idle", 0, [("Idle", "Idle", 4, None)]),
    ("_Move", 1, [("MoveIdle", "Idle", 6, (0, 0.3)), ("Walk", "Walk", 6, (0.1, 0.9))]),
    ("_ReadyToAttack", 0, [("ReadyToAttack", "ReadyToAttack", 4, None)]),
] + TURN_STATES
# A state name matches the first state that contains it, so "_Walk" comes before the states whose names start with
# it, and "_WalkAttack" before "_WalkAttackToIdle".
METRASLAVE_STATES = [
    ("Idle", 0, [("Idle", "Idle", 4, None)]),
    ("_Move", 1, [("MoveIdle", "Idle", 6, (0, 0.3)), ("MoveWalk", "Walk", 6, (0.1, 0.9))]),
    ("_Walk", 1, [("Walk", "Walk", 6, (0, 1))]),
    ("_WalkAttack", 1, [("WalkAttack", "WalkAttack", 6, (0, 1))]),
    ("_IntoWalk", 0, [("IntoWalk", "IntoWalk", 0, None)]),
    ("_WalkToIdle", 0, [("WalkToIdle", "WalkToIdle", 0, None)]),
    ("_Search", 0, [("Search", "Search", 0, None)]),
    ("_WalkToWalkAttack", 0, [("WalkToWalkAttack", "WalkToWalkAttack", 0, None)]),
    ("_WalkAttackToIdle", 0, [("WalkAttackToIdle", "WalkAttackToIdle", 0, None)]),
]


# ------------------------------------------------------------------ figures
# A figure: materials (name, state, colour, specular power, multiplier), an
# optional rig, parts (name, material, shapes, rig channel or -1) and, for a
# rig with motions of its own, its streams and controller states.

METRAMAN_RIG = [
    # name, parent, place in the figure
    ("Root", None, (0, 0, 0)),
    ("VN_LOCATOR_Distance", 0, (0, 0, 0)),
    ("Hips", 0, (0, 0.98, 0)),
    ("Torso", 2, (0, 1.05, 0)),
    ("Head", 3, (0, 1.72, 0)),
    ("GunArm", 3, (-0.62, 1.55, 0)),
    ("LegL", 2, (0.22, 0.9, 0)),
    ("LegR", 2, (-0.22, 0.9, 0)),
    ("Foot_L", 6, (0.22, 0.08, 0)),
    ("Foot_R", 7, (-0.22, 0.08, 0)),
]
# The feet, at the ankles: the actor's foot probes cast down from "Foot_L" and
# "Foot_R" by 0.16 m and send a footstep as a probe comes to touch the floor.
# In the walk each foot lifts FOOT_LIFT over its leg's forward swing (from a
# quarter to three quarters of the cycle for the left leg, half a cycle later
# for the right), past the probe's reach: two steps a cycle.
FOOT_LIFT = 0.25

# The gun arm's rest: the forearm tipped 35 degrees down; at 0 it aims along
# +Z with the muzzle where the guard's "LaserLoc" is.
GUN_DOWN = 35
# The guard's stride: 1.5 m/s at a step a second.
METRAMAN_WALK = 1.5


def metraman_streams():
    idle = Stream("Idle", 2.0)
    idle.move[2] = [(0, (0, 0, 0)), (1, (0, -0.012, 0)), (2, (0, 0, 0))]
    idle.rot[3] = [(0, quat_x(0)), (1, quat_x(1.5)), (2, quat_x(0))]
    idle.rot[4] = [(0, quat_y(0)), (0.5, quat_y(4)), (1.5, quat_y(-4)), (2, quat_y(0))]
    idle.rot[5] = [(0, quat_x(GUN_DOWN)), (1, quat_x(GUN_DOWN + 3)), (2, quat_x(GUN_DOWN))]
    walk = Stream("Walk", 1.0)
    # The locator travels the stride along +Z over the loop: the guard moves by it.
    walk.move[1] = [(0, (0, 0, 0)), (1, (0, 0, METRAMAN_WALK))]
    walk.move[2] = [(0, (0, 0, 0)), (0.25, (0, 0.03, 0)), (0.5, (0, 0, 0)), (0.75, (0, 0.03, 0)), (1, (0, 0, 0))]
    swing(walk, 6, 22, 4)
    swing(walk, 7, 22, 4, 0.5)
    walk.move[8] = [(0, (0, 0, 0)), (0.25, (0, 0, 0)), (0.5, (0, FOOT_LIFT, 0)), (0.75, (0, 0, 0)), (1, (0, 0, 0))]
    walk.move[9] = [(0, (0, FOOT_LIFT, 0)), (0.25, (0, 0, 0)), (0.75, (0, 0, 0)), (1, (0, FOOT_LIFT, 0))]
    walk.rot[5] = [(i / 4.0, quat_x(GUN_DOWN + 6 * math.sin(math.pi * i / 2))) for i in range(5)]
    into = Stream("IdleToShoot", 0.4, flags=2)
    into.rot[5] = [(0, quat_x(GUN_DOWN)), (0.3, quat_x(-3)), (0.4, quat_x(0))]
    into.rot[3] = [(0, quat_x(0)), (0.4, quat_x(3))]
    recoil = Stream("ShootRecoil", 0.3, flags=2)
    recoil.rot[5] = [(0, quat_x(0)), (0.06, quat_x(-14)), (0.3, quat_x(0))]
    recoil.rot[3] = [(0, quat_x(3)), (0.06, quat_x(-2)), (0.3, quat_x(3))]
    recoil.move[3] = [(0, (0, 0, 0)), (0.06, (0, 0, -0.05)), (0.3, (0, 0, 0))]
    out = Stream("ShootToIdle", 0.5, flags=2)
    out.rot[5] = [(0, quat_x(0)), (0.5, quat_x(GUN_DOWN))]
    out.rot[3] = [(0, quat_x(3)), (0.5, quat_x(0))]
    rest = {5: [(0, quat_x(GUN_DOWN))]}
    return [idle, walk, into, recoil, out] + turn_streams(rest, (6, 7))


def metraman():
    mats = [("MetramanHullMat", LIT, "0.3 0.32 0.36 1", 24, 1024), ("MetramanTrimMat", LIT, "0.75 0.58 0.25 1", 48, 3072),
            ("MetramanVisorMat", GLOW, "1 0.15 0.1 1", 0, 0), ("MetramanGunMat", LIT, "0.12 0.12 0.14 1", 24, 1024)]
    parts = [
        ("LegL", 0, [box((0.3, 0.9, 0.34), (0.22, 0.45, 0)), box((0.36, 0.12, 0.5), (0.22, 0.06, 0.06))], 6),
        ("LegR", 0, [box((0.3, 0.9, 0.34), (-0.22, 0.45, 0)), box((0.36, 0.12, 0.5), (-0.22, 0.06, 0.06))], 7),
        ("Hips", 1, [box((0.8, 0.2, 0.45), (0, 0.98, 0))], 2),
        ("Torso", 0, [frustum(0.42, 0.55, 1.05, 1.65, 8, squash=0.75)], 3),
        ("Collar", 1, [frustum(0.5, 0.3, 1.65, 1.78, 8, squash=0.75)], 3),
        ("Head", 0, [ellipsoid((0.24, 0.26, 0.24), (0, 1.8, 0), 6, 10, top_only=True),
                     frustum(0.24, 0.24, 1.72, 1.8, 10)], 4),
        ("Visor", 2, [box((0.3, 0.06, 0.04), (0, 1.86, 0.23))], 4),
        ("ArmL", 0, [box((0.2, 0.2, 0.2), (0.66, 1.55, 0)), box((0.16, 0.6, 0.18), (0.7, 1.18, 0.02))], 3),
        ("ArmR", 0, [box((0.2, 0.2, 0.2), (-0.62, 1.55, 0)), box((0.16, 0.3, 0.18), (-0.5, 1.4, 0.0))], 5),
        ("Gun", 3, [frustum(0.09, 0.09, -0.15, 0.6, 8, centre=(-0.5, 1.4), axis="z"),
                    box((0.2, 0.2, 0.3), (-0.5, 1.4, 0.05))], 5),
        # The laser bolt: not part of the figure (records() leaves it out); a level hangs it as the guard's
        # "Laser", which the shot places at the bolt's tail looking along its flight and stretches as it grows in.
        ("Bolt", 2, [box((0.07, 0.07, 1.2), (0, 0, 0.6))], -1),
    ]
    return mats, METRAMAN_RIG, parts, (metraman_streams(), METRAMAN_STATES)


METRAMAT_RIG = [
    ("Root", None, (0, 0, 0)),
    ("VN_LOCATOR_Distance", 0, (0, 0, 0)),
    ("Body", 0, (0, 0.45, 0)),
    ("Head", 2, (0, 1.1, 0)),
]

# The sentry's glide: the speed its walk is matched to (its actor's kWalkSpeed).
METRAMAT_WALK = 4.4347825


def metramat_streams():
    idle = Stream("Idle", 2.0)
    idle.move[2] = [(0, (0, 0, 0)), (1, (0, 0.02, 0)), (2, (0, 0, 0))]
    idle.rot[3] = [(0, quat_y(0)), (0.5, quat_y(8)), (1.5, quat_y(-8)), (2, quat_y(0))]
    walk = Stream("Walk", 0.5)
    walk.move[1] = [(0, (0, 0, 0)), (0.5, (0, 0, METRAMAT_WALK * 0.5))]
    walk.move[2] = [(0, (0, 0, 0)), (0.25, (0, 0.05, 0)), (0.5, (0, 0, 0))]
    walk.rot[2] = [(0, quat_x(4)), (0.25, quat_x(6)), (0.5, quat_x(4))]
    ready = Stream("ReadyToAttack", 0.6)
    # Leaning in, the dome up and quivering while it waits to attack.
    ready.rot[2] = [(0, quat_x(6)), (0.3, quat_x(7)), (0.6, quat_x(6))]
    ready.move[3] = [(0, (0, 0.06, 0)), (0.15, (0, 0.08, 0)), (0.3, (0, 0.06, 0)), (0.45, (0, 0.08, 0)),
                     (0.6, (0, 0.06, 0))]
    return [idle, walk, ready] + turn_streams({}, ())


def metramat():
    mats = [("MetramatShellMat", LIT, "0.55 0.5 0.4 1", 16, 512), ("MetramatFootMat", LIT, "0.2 0.2 0.22 1", 24, 1024),
            ("MetramatEyeMat", GLOW, "0.3 1 0.4 1", 0, 0)]
    feet = []
    for k in range(3):
        a = 2.0 * math.pi * k / 3 + math.pi / 2
        x, z = 0.45 * math.cos(a), 0.45 * math.sin(a)
        feet.append(box((0.18, 0.5, 0.18), (x, 0.25, z)))
    parts = [
        ("Feet", 1, feet, 0),
        ("Drum", 0, [frustum(0.5, 0.55, 0.45, 1.1, 12), frustum(0.55, 0.45, 1.1, 1.2, 12)], 2),
        ("Dome", 0, [ellipsoid((0.45, 0.3, 0.45), (0, 1.2, 0), 6, 12, top_only=True)], 3),
        ("Eye", 2, [ellipsoid((0.16, 0.16, 0.1), (0, 0.95, 0.53), 6, 10)], 3),
    ]
    return mats, METRAMAT_RIG, parts, (metramat_streams(), METRAMAT_STATES)


METRASLAVE_RIG = [
    ("Root", None, (0, 0, 0)),
    ("VN_LOCATOR_Distance", 0, (0, 0, 0)),
    ("Hips", 0, (0, 0.9, 0)),
    ("Torso", 2, (0, 1.0, 0)),
    ("Neck", 3, (0, 1.52, 0)),
    ("Head", 4, (0, 1.62, 0)),
    ("ArmL", 3, (0.48, 1.5, 0)),
    ("ArmR", 3, (-0.48, 1.5, 0)),
    ("LegL", 2, (0.18, 0.85, 0)),
    ("LegR", 2, (-0.18, 0.85, 0)),
    ("Foot_L", 8, (0.18, 0.08, 0)),
    ("Foot_R", 9, (-0.18, 0.08, 0)),
]
# Its stride: 1.2 m a second; a step in or out carries it 0.3 m.
METRASLAVE_WALK = 1.2
# The arms raised to strike: tipped forward from hanging down.
ARMS_UP = -75


def metraslave_streams():
    def walking(name, arms):
        s = Stream(name, 1.0)
        s.move[1] = [(0, (0, 0, 0)), (1, (0, 0, METRASLAVE_WALK))]
        s.move[2] = [(0, (0, 0, 0)), (0.25, (0, 0.03, 0)), (0.5, (0, 0, 0)), (0.75, (0, 0.03, 0)), (1, (0, 0, 0))]
        swing(s, 8, 24, 4)
        swing(s, 9, 24, 4, 0.5)
        s.move[10] = [(0, (0, 0, 0)), (0.25, (0, 0, 0)), (0.5, (0, FOOT_LIFT, 0)), (0.75, (0, 0, 0)), (1, (0, 0, 0))]
        s.move[11] = [(0, (0, FOOT_LIFT, 0)), (0.25, (0, 0, 0)), (0.75, (0, 0, 0)), (1, (0, FOOT_LIFT, 0))]
        if arms is None:
            swing(s, 6, 18, 4, 0.5)
            swing(s, 7, 18, 4)
        else:
            s.rot[6] = s.rot[7] = [(0, quat_x(arms))]
        return s

    def step(name, duration, arms_from, arms_to):
        s = Stream(name, duration, flags=2)
        s.move[1] = [(0, (0, 0, 0)), (duration, (0, 0, 0.3))]
        s.rot[8] = [(0, quat_x(0)), (duration / 2, quat_x(15)), (duration, quat_x(0))]
        s.rot[9] = [(0, quat_x(0)), (duration / 2, quat_x(-15)), (duration, quat_x(0))]
        s.rot[6] = s.rot[7] = [(0, quat_x(arms_from)), (duration, quat_x(arms_to))]
        return s

    idle = Stream("Idle", 2.0)
    idle.move[2] = [(0, (0, 0, 0)), (1, (0, -0.015, 0)), (2, (0, 0, 0))]
    idle.rot[6] = [(0, quat_x(0)), (1, quat_x(4)), (2, quat_x(0))]
    idle.rot[7] = [(0, quat_x(0)), (1, quat_x(-4)), (2, quat_x(0))]
    search = Stream("Search", 1.5, flags=2)
    search.rot[5] = [(0, quat_y(0)), (0.4, quat_y(45)), (1.1, quat_y(-45)), (1.5, quat_y(0))]
    strike = Stream("WalkAttackToIdle", 0.6, flags=2)
    strike.rot[6] = strike.rot[7] = [(0, quat_x(ARMS_UP)), (0.2, quat_x(ARMS_UP - 20)), (0.6, quat_x(0))]
    strike.rot[3] = [(0, quat_x(0)), (0.2, quat_x(10)), (0.6, quat_x(0))]
    return [idle, walking("Walk", None), walking("WalkAttack", ARMS_UP), step("IntoWalk", 0.4, 0, 0),
            step("WalkToIdle", 0.4, 0, 0), search, step("WalkToWalkAttack", 0.4, 0, ARMS_UP), strike]


def metraslave():
    mats = [("MetraslaveHullMat", LIT, "0.18 0.5 0.52 1", 24, 1024), ("MetraslaveJointMat", LIT, "0.15 0.15 0.17 1", 16, 512),
            ("MetraslaveCoilMat", GLOW, "1 0.9 0.2 1", 0, 0), ("MetraslaveEyeMat", GLOW, "0.9 0.95 1 1", 0, 0)]
    parts = [
        ("LegL", 0, [box((0.22, 0.85, 0.26), (0.18, 0.43, 0)), box((0.28, 0.1, 0.4), (0.18, 0.05, 0.05))], 8),
        ("LegR", 0, [box((0.22, 0.85, 0.26), (-0.18, 0.43, 0)), box((0.28, 0.1, 0.4), (-0.18, 0.05, 0.05))], 9),
        ("Hips", 1, [box((0.56, 0.18, 0.34), (0, 0.92, 0))], 2),
        ("Torso", 0, [frustum(0.3, 0.42, 1.0, 1.55, 6, squash=0.7)], 3),
        ("Neck", 1, [frustum(0.08, 0.08, 1.5, 1.6, 8)], 4),
        ("Head", 0, [ellipsoid((0.2, 0.18, 0.2), (0, 1.72, 0), 6, 10)], 5),
        ("Eye", 3, [ellipsoid((0.07, 0.07, 0.05), (0, 1.74, 0.18), 4, 8)], 5),
        ("ArmL", 1, [box((0.12, 0.8, 0.12), (0.48, 1.1, 0))], 6),
        ("ArmR", 1, [box((0.12, 0.8, 0.12), (-0.48, 1.1, 0))], 7),
        ("CoilL", 2, [frustum(0.1, 0.05, 0.6, 0.72, 8, centre=(0.48, 0))], 6),
        ("CoilR", 2, [frustum(0.1, 0.05, 0.6, 0.72, 8, centre=(-0.48, 0))], 7),
    ]
    return mats, METRASLAVE_RIG, parts, (metraslave_streams(), METRASLAVE_STATES)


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


def write_stream(w, name, duration, flags, channels):
    """One stream: its channels, (channel name, tracks) in the rig's order, each track (component, keys) with
    "time value" keys."""
    w.append("    <AnimStream>")
    w.append("        <Name>%s</Name>" % name)
    w.append("        <EndTime>%g</EndTime>" % duration)
    w.append("        <Duration>%g</Duration>" % duration)
    w.append("        <Flags>%d</Flags>" % flags)
    for index, (channel, tracks) in enumerate(channels):
        w.append("        <Channel>")
        w.append("            <Name>%s</Name>" % channel)
        w.append("            <RigChannel>%d</RigChannel>" % index)
        for comp, keys in tracks:
            w.append("            <Track><Component>%d</Component><Keys>%s</Keys></Track>" %
                     (comp, "  ".join("%g %.4f" % (t, v) for t, v in keys)))
        w.append("        </Channel>")
    w.append("    </AnimStream>")


def write_controller(w, name, states):
    """The figure's controller: its states (name, state flags, animations) laid out as the foes' state tables
    above are; the animations' names and streams get the figure's name in front."""
    w.append("    <Controller>")
    w.append("        <Name>%sController</Name>" % name)
    for state, state_flags, anims in states:
        w.append("        <State>")
        w.append("            <Name>%s</Name>" % ((name + state) if state.startswith("_") else state))
        if state_flags:
            w.append("            <Flags>%d</Flags>" % state_flags)
        for anim, stream, flags, depth in anims:
            w.append("            <Anim>")
            w.append("                <Name>%s%sAnim</Name>" % (name, anim))
            w.append("                <Stream>%s%s</Stream>" % (name, stream))
            w.append("                <Flags>%d</Flags>" % flags)
            if depth:
                w.append("                <DepthStart>%g</DepthStart>" % depth[0])
                w.append("                <DepthDuration>%g</DepthDuration>" % depth[1])
            w.append("            </Anim>")
        w.append("        </State>")
    w.append("    </Controller>")


def write_motions(w, name, rig, streams, states):
    """The rig's streams (every channel in each) and its controller."""
    for stream in streams:
        write_stream(w, name + stream.name, stream.duration, stream.flags,
                     [("%s|%s" % (name, channel), stream.tracks(rig, index)) for index, (channel, _, _) in enumerate(rig)])
    write_controller(w, name, states)


def write_rig(w, name, rig):
    """The rig's channels, each at its place in the figure below its parent."""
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


def write_figure(name, comment, figure):
    mats, rig, parts = figure[:3]
    motions = figure[3] if len(figure) > 3 else None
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
    if rig and motions:
        w.append("    <!-- The rig (its locator carries the foe's steps and turns), its streams")
        w.append("         and its controller. -->")
        write_rig(w, name, rig)
        write_motions(w, name, rig, *motions)
    elif rig:
        w.append("    <!-- The rig, its idle stream and its controller (an idle state and")
        w.append("         \"%s_Move\", both the idle stream). -->" % name)
        write_rig(w, name, rig)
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


# Parts a figure's file carries that the levels hang themselves (the Metraman's laser bolt).
LEVEL_PARTS = ("Bolt",)

FIGURES = {"Metraman": metraman, "Metramat": metramat, "Metraslave": metraslave, "Shark": shark, "Kroval": kroval}


def records(I, figure, parent, prefix):
    """The instance records that hang a figure of this file below its body
    (the entity "parent", as "VETM-VSEN:Name:0"): its parts named
    prefix + part + ":0". A rigged figure's parts hang below its animator,
    "VN_ANIMATOR_<figure>:0" with its controller; its head lights below the
    head as "VN_ENTITY_Light<L|R>_<On|Off>:0" (the names the speech lights
    look for). I is the levels' instance-record writer (kind, name, parent,
    definition)."""
    mats, rig, parts = FIGURES[figure]()[:3]
    out = ""
    under = parent
    if rig:
        animator = "VN_ANIMATOR_%s:0" % figure.lower()
        out += I("VANM-VAMS", animator, parent, figure + "Rig")
        out += I("VANM-VATI", prefix + "Controller:0", "VANM-VAMS:" + animator, figure + "Controller")
        under = "VANM-VAMS:" + animator
    for part in parts:
        if part[0] in LEVEL_PARTS:
            continue
        if part[0].startswith("Light"):
            out += I("VETM-VSEN", "VN_ENTITY_%s:0" % part[0], "VETM-VSEN:%sHead:0" % prefix, figure + "_" + part[0])
        else:
            out += I("VETM-VSEN", "%s%s:0" % (prefix, part[0]), under, figure + "_" + part[0])
    return out


def main():
    write_figure("Metraman", "The Metraman: a heavy walking soldier 2.1 m tall, its laser gun on the right forearm.",
                 metraman())
    write_figure("Metramat", "The Metramat: a squat sentry 1.5 m tall, one big eye looking along +Z.", metramat())
    write_figure("Metraslave", "The Metraslave: a lanky drone 1.9 m tall, a yellow coil at the end of each arm.",
                 metraslave())
    write_figure("Shark", "The shark: 3.2 m nose to tail along +Z, half under the water line (y 0).", shark())
    write_figure("Kroval", "The Kroval: 1.75 m, a panelled skirt, a torso ring with its gun, a dome with two\n"
                 "     head lights; a rig turns the dome and the torso and carries the talk channel.", kroval())


if __name__ == "__main__":
    main()
