#!/usr/bin/env python3
"""Writes the models and textures of the rooms scene: one box per room (faces
turned inwards: the rooms are seen from inside) with a 2 x 2 opening in each
wall that holds a door, one small crate for the things in them, and the
brick, floor-board and crate textures. Coordinates are absolute: areas stand
at the origin. The outputs are committed; run it again only to change them.
Standard library only, so that any machine can re-make them byte for byte."""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # nothing but the outputs lands in the data tree
sys.path.insert(0, os.path.dirname(HERE))
from scene_assets import clamp, cross, face, write_mtl, write_png  # noqa: E402

ROOMS = {
    "room_a": ((-5, -5, -5), (5, 5, 5)),
    "room_b": ((-5, -5, 5), (5, 5, 15)),
    "room_c": ((-5, -5, 15), (5, 5, 25)),
    "room_d": ((5, -5, -5), (15, 5, 5)),
}

# Door centres per room (each door 2 x 2, upright, in a wall of its room).
DOORS = {
    "room_a": [(0, 0, 5), (5, 0, 0)],
    "room_b": [(0, 0, 5), (0, 0, 15)],
    "room_c": [(0, 0, 15)],
    "room_d": [(5, 0, 0)],
}

# Metres a texture repeat covers on the rooms' walls and floors.
REPEAT = 2.5


def bricks(x, y):
    # Pale bricks, 64 x 32 texels, every other row shifted by half a brick,
    # light mortar; the materials tint them per room.
    row = y // 32
    bx = (x + (32 if row % 2 else 0)) % 64
    if y % 32 < 3 or bx < 3:
        return (150, 150, 150)
    grain = ((x * 5 + y * 11 + row * 7) % 13) - 6
    shade = 225 if (row + (x + (32 if row % 2 else 0)) // 64) % 3 else 205
    return tuple(clamp(shade + grain) for _ in range(3))


def boards(x, y):
    # Floor boards running along one axis, 32 texels wide, dark seams.
    if x % 32 < 2 or (y + (x // 32) * 53) % 128 < 2:
        return (62, 44, 30)
    grain = ((y * 3 + (x // 32) * 29) % 17) - 8
    base = (150, 108, 70) if (x // 32) % 2 == 0 else (134, 96, 60)
    return tuple(clamp(c + grain * 2) for c in base)


def crate(x, y):
    # Vertical planks with a frame round the edge.
    if x < 8 or x >= 56 or y < 8 or y >= 56:
        return (92, 58, 30)
    if x % 12 == 8:
        return (80, 50, 25)
    return (172, 120, 64) if (x // 12) % 2 == 0 else (154, 104, 54)


def uv_of(axis, p):
    """Texture coordinates from the place: across then up on walls, x and z on floors."""
    if axis == 0:
        return (p[2] / REPEAT, p[1] / REPEAT)
    if axis == 1:
        return (p[0] / REPEAT, p[2] / REPEAT)
    return (p[0] / REPEAT, p[1] / REPEAT)


def room(name, lo, hi, doors):
    """The box's six walls facing inwards; a wall with a door is four quads
    around the opening. The floor (the lowest y) takes the second material,
    every other face the first."""
    verts, texcoords, normals = [], [], []
    faces = {"Wall": [], "Floor": []}

    def quad(axis, value, inward, u0, u1, w0, w1):
        u, w = [i for i in range(3) if i != axis]
        corners = []
        for cu, cw in ((u0, w0), (u1, w0), (u1, w1), (u0, w1)):
            p = [0, 0, 0]
            p[axis], p[u], p[w] = value, cu, cw
            corners.append(tuple(p))
        e1 = [corners[1][i] - corners[0][i] for i in range(3)]
        e2 = [corners[2][i] - corners[1][i] for i in range(3)]
        # Front faces wind counter-clockwise seen from their front with +x to
        # the right (the engine's views put +x on the left: clockwise on screen).
        if cross(e1, e2)[axis] * inward > 0:
            corners.reverse()
        n = [0, 0, 0]
        n[axis] = inward
        normals.append(tuple(n))
        k = len(normals)
        base = len(verts) + 1
        verts.extend(corners)
        texcoords.extend(uv_of(axis, c) for c in corners)
        group = faces["Floor" if axis == 1 and value == lo[1] else "Wall"]
        group.append((base, base + 1, base + 2, k))
        group.append((base, base + 2, base + 3, k))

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
    lines = ["# %s: the room's box, faces turned inwards, open at its doors (made by make_assets.py)" % name,
             "mtllib room.mtl"]
    lines += ["v %g %g %g" % p for p in verts]
    lines += ["vt %g %g" % t for t in texcoords]
    lines += ["vn %d %d %d" % n for n in normals]
    for material in ("Wall", "Floor"):
        lines.append("usemtl " + material)
        lines += [face((a, b, c), n) for a, b, c, n in faces[material]]
    return "\n".join(lines) + "\n"


def cube():
    """A crate: half size 0.5 about the origin, faces outwards."""
    lines = ["# cube: a crate, half size 0.5 about the origin (made by make_assets.py)", "mtllib cube.mtl"]
    faces = []
    for axis in range(3):
        u, w = [i for i in range(3) if i != axis]
        for value in (-0.5, 0.5):
            corners = []
            for cu, cw in ((-0.5, -0.5), (0.5, -0.5), (0.5, 0.5), (-0.5, 0.5)):
                p = [0, 0, 0]
                p[axis], p[u], p[w] = value, cu, cw
                corners.append(p)
            e1 = [corners[1][i] - corners[0][i] for i in range(3)]
            e2 = [corners[2][i] - corners[1][i] for i in range(3)]
            if cross(e1, e2)[axis] * value > 0:
                corners.reverse()
            n = [0, 0, 0]
            n[axis] = 1 if value > 0 else -1
            base = len(faces) * 4 + 1
            k = len(faces) + 1
            for i, p in enumerate(corners):
                lines.append("v %g %g %g" % tuple(p))
                lines.append("vt %g %g" % ((0, 0), (1, 0), (1, 1), (0, 1))[i])
            lines.append("vn %d %d %d" % tuple(n))
            faces.append(face((base, base + 1, base + 2, base + 3), k))
    lines.append("usemtl Crate")
    return "\n".join(lines + faces) + "\n"


if __name__ == "__main__":
    write_png(os.path.join(HERE, "bricks.png"), 128, 128, bricks)
    write_png(os.path.join(HERE, "boards.png"), 128, 128, boards)
    write_png(os.path.join(HERE, "crate.png"), 64, 64, crate)
    write_mtl(os.path.join(HERE, "room.mtl"), "The rooms' two materials, in the order the node file names their chunks.",
              ["Wall", "Floor"])
    write_mtl(os.path.join(HERE, "cube.mtl"),
              "The crate's one material; the node file names the material chunk it becomes.", ["Crate"])
    for name, (lo, hi) in ROOMS.items():
        with open(os.path.join(HERE, name + ".obj"), "w") as f:
            f.write(room(name, lo, hi, DOORS[name]))
    with open(os.path.join(HERE, "cube.obj"), "w") as f:
        f.write(cube())
