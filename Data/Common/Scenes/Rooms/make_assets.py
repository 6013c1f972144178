#!/usr/bin/env python3
"""Writes the models of the rooms scene: one box per room (faces turned
inwards: the rooms are seen from inside) and one small cube for the things in
them. Coordinates are absolute: areas stand at the origin."""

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


for name, (lo, hi) in ROOMS.items():
    with open(name + ".obj", "w") as f:
        f.write("# %s: the room's box, faces turned inwards\n" % name)
        f.write(box(lo, hi, True))
with open("cube.obj", "w") as f:
    f.write("# cube: half size 0.5 about the origin\n")
    f.write(box((-0.5, -0.5, -0.5), (0.5, 0.5, 0.5), False))
