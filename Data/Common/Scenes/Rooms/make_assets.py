#!/usr/bin/env python3
"""Writes the models of the rooms scene: one box per room (faces turned
inwards: the rooms are seen from inside) with a 2 x 2 opening in each wall
that holds a door, and one small cube for the things in them. Coordinates
are absolute: areas stand at the origin."""

ROOMS = {
    "room_a": ((-5, -5, -5), (5, 5, 5)),
    "room_b": ((-5, -5, 5), (5, 5, 15)),
    "room_c": ((-5, -5, 15), (5, 5, 25)),
    "room_d": ((5, -5, -5), (15, 5, 5)),
}


def box(lo, hi, inward):
    v = [(x, y, z) for x in (lo[0], hi[0]) for y in (lo[1], hi[1]) for z in (lo[2], hi[2])]
    # Corner index: 4 x + 2 y + z (each 0 or 1), counted from 1 in the file.
    quads = [(0, 1, 3, 2), (4, 6, 7, 5), (0, 4, 5, 1), (2, 3, 7, 6), (0, 2, 6, 4), (1, 5, 7, 3)]
    lines = ["v %g %g %g" % p for p in v]
    for q in quads:
        a, b, c, d = (i + 1 for i in (q if not inward else q[::-1]))
        lines.append("f %d %d %d" % (a, b, c))
        lines.append("f %d %d %d" % (a, c, d))
    return "\n".join(lines) + "\n"


# Door centres per room (each door 2 x 2, upright, in a wall of its room).
DOORS = {
    "room_a": [(0, 0, 5), (5, 0, 0)],
    "room_b": [(0, 0, 5), (0, 0, 15)],
    "room_c": [(0, 0, 15)],
    "room_d": [(5, 0, 0)],
}


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def room(lo, hi, doors):
    """The box's six walls facing inwards; a wall with a door is four quads
    around the opening."""
    verts, faces = [], []

    def quad(axis, value, inward, u0, u1, w0, w1):
        u, w = [i for i in range(3) if i != axis]
        corners = []
        for cu, cw in ((u0, w0), (u1, w0), (u1, w1), (u0, w1)):
            p = [0, 0, 0]
            p[axis], p[u], p[w] = value, cu, cw
            corners.append(tuple(p))
        e1 = [corners[1][i] - corners[0][i] for i in range(3)]
        e2 = [corners[2][i] - corners[1][i] for i in range(3)]
        if cross(e1, e2)[axis] * inward < 0:
            corners.reverse()
        base = len(verts) + 1
        verts.extend(corners)
        faces.append((base, base + 1, base + 2))
        faces.append((base, base + 2, base + 3))

    for axis in range(3):
        u, w = [i for i in range(3) if i != axis]
        for value, inward in ((lo[axis], 1), (hi[axis], -1)):
            door = next((d for d in doors if d[axis] == value), None)
            if door is None:
                quad(axis, value, inward, lo[u], hi[u], lo[w], hi[w])
                continue
            du, dw = door[u], door[w]
            quad(axis, value, inward, lo[u], hi[u], lo[w], dw - 1)
            quad(axis, value, inward, lo[u], hi[u], dw + 1, hi[w])
            quad(axis, value, inward, lo[u], du - 1, dw - 1, dw + 1)
            quad(axis, value, inward, du + 1, hi[u], dw - 1, dw + 1)
    lines = ["v %g %g %g" % p for p in verts] + ["f %d %d %d" % f for f in faces]
    return "\n".join(lines) + "\n"


for name, (lo, hi) in ROOMS.items():
    with open(name + ".obj", "w") as f:
        f.write("# %s: the room's box, faces turned inwards, open at its doors\n" % name)
        f.write(room(lo, hi, DOORS[name]))
with open("cube.obj", "w") as f:
    f.write("# cube: half size 0.5 about the origin\n")
    f.write(box((-0.5, -0.5, -0.5), (0.5, 0.5, 0.5), False))
