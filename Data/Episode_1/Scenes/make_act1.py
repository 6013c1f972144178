#!/usr/bin/env python3
"""Writes act 1's level sources beside this script: the mill yard's models
(Act1Level/*.obj), textures (Act1Level/*.png), the walkable floor of the
navigation mesh (Act1Nav/walk.obj) and the two node-file descriptions that
the build turns into Act1Level.vpc and Act1Nav.vpc. The outputs are
committed; run it again only to change them. Standard library only, so that
any machine can re-make them byte for byte.

The yard (Y up, metres): a cobbled floor over x -8..8 and z -4..20, stone
walls round it, the mill (a block over x 4..8, z 4..8), a crate by the west
wall where the gate's handle lies, the panel's post beside the gate, and the
gate itself across the yard's north end at z 16 (3 m wide, between two wall
pieces). The hero starts at (0, 0, 0) looking along +Z."""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(HERE, "..", "..", "Common", "Scenes"))
sys.path.insert(0, HERE)
from scene_assets import clamp, write_mtl, write_png  # noqa: E402
from act_level import (block_chunk, camera_chunk, collision_floor, floor_chunk, floor_obj, light_chunks,  # noqa: E402
                       lit_materials, nav_mesh_description, outer_walls, scene_chunk, texture_chunks, walls_obj,
                       write_descriptions)

LEVEL = os.path.join(HERE, "Act1Level")
NAV = os.path.join(HERE, "Act1Nav")
GATE_NAV = os.path.join(HERE, "Act1GateNav")


def cobbles(x, y):
    # Rounded stones of 32 texels in offset rows, dark joints.
    row = y // 32
    cx = (x + (16 if row % 2 else 0)) % 32
    cy = y % 32
    if cx < 2 or cy < 2:
        return (58, 54, 50)
    tone = ((x + (16 if row % 2 else 0)) // 32 * 5 + row * 3) % 4
    base = (128 + tone * 10, 122 + tone * 9, 112 + tone * 7)
    grain = ((x * 5 + y * 11) % 7) - 3
    return tuple(clamp(c + grain * 2) for c in base)


def stone(x, y):
    # Ashlar blocks 64 x 32, mortar lines.
    row = y // 32
    bx = (x + (32 if row % 2 else 0)) % 64
    if bx < 3 or y % 32 < 3:
        return (170, 164, 150)
    base = (104, 100, 96) if row % 3 else (96, 94, 92)
    grain = ((x * 3 + y * 7) % 9) - 4
    return tuple(clamp(c + grain * 3) for c in base)


def wood(x, y):
    # Vertical boards with iron bands at a quarter and three quarters.
    if 28 <= y % 64 < 34:
        return (50, 50, 56)
    if x % 32 < 2:
        return (60, 38, 20)
    board = x // 32
    shade = (140, 92, 48) if board % 2 == 0 else (124, 80, 40)
    grain = ((y * 5 + board * 13) % 9) - 4
    return tuple(clamp(c + grain * 2) for c in shade)


def box_obj(path, name, material, comment):
    """A 1 m cube round the origin, faces outwards, one material."""
    faces = [
        ((0, 0, -1), [(-1, -1, -1), (1, -1, -1), (1, 1, -1), (-1, 1, -1)]),
        ((0, 0, 1), [(1, -1, 1), (-1, -1, 1), (-1, 1, 1), (1, 1, 1)]),
        ((-1, 0, 0), [(-1, -1, 1), (-1, -1, -1), (-1, 1, -1), (-1, 1, 1)]),
        ((1, 0, 0), [(1, -1, -1), (1, -1, 1), (1, 1, 1), (1, 1, -1)]),
        ((0, 1, 0), [(-1, 1, -1), (1, 1, -1), (1, 1, 1), (-1, 1, 1)]),
        ((0, -1, 0), [(-1, -1, 1), (1, -1, 1), (1, -1, -1), (-1, -1, -1)]),
    ]
    uvs = [(0, 0), (1, 0), (1, 1), (0, 1)]
    lines = ["# %s (made by make_act1.py)." % comment, "mtllib %s.mtl" % name, "o %s" % name.capitalize()]
    for n, (normal, corners) in enumerate(faces):
        for (cx, cy, cz), (u, v) in zip(corners, uvs):
            lines.append("v %.6f %.6f %.6f" % (cx * 0.5, cy * 0.5, cz * 0.5))
            lines.append("vt %.6f %.6f" % (u, v))
        lines.append("vn %d %d %d" % normal)
    lines.append("usemtl %s" % material)
    for n in range(6):
        b = n * 4 + 1
        lines.append("f %d/%d/%d %d/%d/%d %d/%d/%d" % (b, b, n + 1, b + 1, b + 1, n + 1, b + 2, b + 2, n + 1))
        lines.append("f %d/%d/%d %d/%d/%d %d/%d/%d" % (b, b, n + 1, b + 2, b + 2, n + 1, b + 3, b + 3, n + 1))
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")
    write_mtl(path[:-4] + ".mtl", "The model's one material; the node file names the material chunk it becomes.", [material])


def block_models(folder):
    """The stone block and the wooden crate that every act draws its walls, blocks and boxes with (scaled), and
    their textures."""
    write_png(os.path.join(folder, "stone.png"), 128, 128, stone)
    write_png(os.path.join(folder, "wood.png"), 128, 128, wood)
    box_obj(os.path.join(folder, "block.obj"), "block", "Stone", "A stone block: a 1 m cube round the origin")
    box_obj(os.path.join(folder, "crate.obj"), "crate", "Wood", "A wooden box: a 1 m cube round the origin")


def ground_obj(path):
    """The yard's floor: x -8..8, z -4..20 at y 0, facing up, the texture
    repeating every 2 m."""
    corners = [(-8, -4), (8, -4), (8, 20), (-8, 20)]
    lines = ["# The yard's cobbled floor, 16 m by 24 m (made by make_act1.py).", "mtllib ground.mtl", "o Ground"]
    for x, z in corners:
        lines.append("v %d 0 %d" % (x, z))
        lines.append("vt %.6f %.6f" % ((x + 8) / 2.0, (z + 4) / 2.0))
    lines.append("vn 0 1 0")
    lines.append("usemtl Floor")
    # Wound as the engine's front faces (clockwise seen from above).
    lines.append("f 1/1/1 2/2/1 3/3/1")
    lines.append("f 1/1/1 3/3/1 4/4/1")
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")
    write_mtl(path[:-4] + ".mtl", "The floor's one material (a walkable surface for the collision mesh).", ["Floor"])


# The blocks the figures cannot walk through: x0, x1, z0, z1, height.
SOLIDS = outer_walls(-8.0, 8.0, -4.0, 20.0) + [
    (-8.0, -1.5, 15.8, 16.2, 3.0),   # the gate's wall, west of the opening
    (1.5, 8.0, 15.8, 16.2, 3.0),     # and east of it
    (4.0, 8.0, 4.0, 8.0, 4.0),       # the mill
    (-7.0, -6.0, 5.5, 6.5, 1.0),     # the crate
    # The panel's post, to the wall behind it: the post stands 0.25 m off the gate's wall, a notch no figure fits
    # (her capsule is 0.75 m across) but one that wedged her between the post's corner and the wall as she slid
    # along them; closed, she slides round the post.
    (2.05, 2.35, 15.25, 15.8, 1.3),
]


# The closed gate across the opening (x -1.5..1.5) at z 16: its own navigation mesh of upright faces, a body that
# the act's script takes out of the world as the gate opens.
GATE = (-1.5, 1.5, 15.8, 16.2, 2.8)


def gate_obj(path):
    """The closed gate's upright faces ("Wall"), the only triangles of its navigation mesh."""
    walls_obj(path, ["# Act 1's closed gate for its navigation mesh (made by make_act1.py): the sides of a block",
                     "# 3 m wide, 0.4 m deep and 2.8 m high across the opening at z 16; no floor, no top."],
              GATE, "The closed gate's one surface; the node file gives its surface record.")


def walk_obj(path):
    """The navigation floor: 4 x 6 squares of 4 m over x -8..8 and z -4..20;
    square (column c, row r) spans x -8 + 4c .. -4 + 4c, z -4 + 4r .. 4r. The
    mill's square (3, 2) is a wall to walkers. The squares past the gate
    (row 5, z 16..20) are floor: the act ends on the line there (z 18) once
    the gate is open, and a floor made impassable there could never be
    opened (the closed gate's own mesh holds walkers until then)."""
    # The yard's solid things stand on it as upright faces: the outer walls, the gate's wall either side of the
    # opening, the mill, the crate and the panel's post.
    floor_obj(path, ["# Act 1's walkable floor for the navigation mesh (made by make_act1.py):",
                     "# 4 x 6 squares of 4 m; vertex 1 + c + 5r is the corner (x -8 + 4c, z -4 + 4r).",
                     "# The mill's square (3, 2) is \"Obstacle\"."],
              range(-8, 9, 4), range(-4, 21, 4), lambda c, r: (c, r) == (3, 2), SOLIDS)


# (name, material chunk, matrix scale x y z, position x y z, comment)
PIECES = [
    ("WallWest", 5, (0.4, 3, 24), (-8.2, 1.5, 8)),
    ("WallEast", 5, (0.4, 3, 24), (8.2, 1.5, 8)),
    ("WallSouth", 5, (16.8, 3, 0.4), (0, 1.5, -4.2)),
    ("WallNorth", 5, (16.8, 3, 0.4), (0, 1.5, 20.2)),
    ("GateWallWest", 5, (6.5, 3, 0.4), (-4.75, 1.5, 16)),
    ("GateWallEast", 5, (6.5, 3, 0.4), (4.75, 1.5, 16)),
    ("Mill", 5, (4, 4, 4), (6, 2, 6)),
    ("Crate", 6, (1, 1, 1), (-6.5, 0.5, 6)),
    ("PanelPost", 7, (0.3, 1.3, 0.3), (2.2, 0.65, 15.4)),
]


def level_description():
    out = []
    w = out.append
    w('<?xml version="1.0"?>')
    w("<!-- Act 1's level, the mill yard (made by make_act1.py; change that, not this).")
    w("     Y is up, matrices are rows (X axis, Y axis, Z axis, position), metres.")
    w("     Built into Act1Level.vpc by vn_vpc_writer at build time from the models")
    w("     and images in Act1Level/. The gate (\"Act1_Gate\") is its own node so")
    w("     that the level's logic can open it. -->")
    scene_chunk(w, 1)
    w("    <!-- 1-3: textures -->")
    texture_chunks(w, 1, ("cobbles", "stone", "wood"))
    w("    <!-- 4-7: materials, lit by the scene's lights; 7 is the panel's brass. -->")
    lit_materials(w, (("Act1_CobblesMat", 8, 512, 1), ("Act1_StoneMat", 8, 512, 2), ("Act1_WoodMat", 16, 512, 3),
                      ("Act1_BrassMat", 48, 3072, "0.8 0.62 0.25 1")))
    w("    <!-- 8: the floor (receives the sun's shadow); then the walls, the mill,")
    w("         the crate and the panel's post (cast and receive). -->")
    floor_chunk(w, "Act1_Ground", "Act1Level/ground.obj", 4)
    for name, material, scale, position in PIECES:
        block_chunk(w, "Act1_%s" % name, "Act1Level/%s.obj" % ("crate" if material == 6 else "block"), material, scale,
                    position)
    w("    <!-- The gate: 3 m wide, 2.8 m high, across the gap at z 16. -->")
    block_chunk(w, "Act1_Gate", "Act1Level/crate.obj", 6, (3, 2.8, 0.2), (0, 1.4, 16))
    w("    <!-- The camera above and behind the hero's start, looking up the yard:")
    w("         at (0, 4, -3.5), pitched 20 degrees down; 50 degrees, NearZ 0.1, FarZ 200. -->")
    camera_chunk(w, "Act1_Camera")
    w("    <!-- Lights: a low evening sun from the south-west (it casts the shadows),")
    w("         a lantern by the mill's door and a cool fill. -->")
    light_chunks(w, (
            ("Act1_Sun", "0x8002061", "0.7071 0 -0.7071 0  -0.4082 -0.8165 -0.4082 0  -0.5774 0.5774 -0.5774 0  0 8 0 1",
             "0.95 0.8 0.62 1", 1),
            ("Act1_Lantern", "0x2062", "1 0 0 0  0 1 0 0  0 0 1 0  3.6 2.4 5 1", "1.0 0.62 0.3 1", 6),
            ("Act1_Fill", "0x2060", "1 0 0 0  0 1 0 0  0 0 1 0  0 0 0 1", "0.2 0.23 0.3 1", 1)))
    collision_floor(w, 1, "The collision floor the hero's body stands on.")
    return "\n".join(out) + "\n"


def nav_description():
    return nav_mesh_description(
        """Act 1's navigation mesh (made by make_act1.py; change that, not this): the
     walkable floor of Act1Nav/walk.obj, 4 x 6 squares of 4 m, with the mill's
     square impassable, and the walls, the mill,
     the crate and the panel's post standing on it as upright faces that the
     figures cannot walk through. The companion follows the hero over it. Built into Act1Nav.vpc by vn_vpc_writer at build time.""",
        "Act1_Nav", "Act1Nav/walk.obj", ["Floor", "Obstacle", "Wall"], 1)


def gate_nav_description():
    return nav_mesh_description(
        """Act 1's closed gate (made by make_act1.py; change that, not this): the
     upright faces of Act1GateNav/gate.obj across the opening at z 16, a
     navigation mesh of its own so that its body can leave the world when the
     gate opens (the act's script stops its instance). Built into
     Act1GateNav.vpc by vn_vpc_writer at build time.""",
        "Act1_GateNav", "Act1GateNav/gate.obj", ["Wall"])


def main():
    os.makedirs(LEVEL, exist_ok=True)
    os.makedirs(NAV, exist_ok=True)
    os.makedirs(GATE_NAV, exist_ok=True)
    write_png(os.path.join(LEVEL, "cobbles.png"), 128, 128, cobbles)
    ground_obj(os.path.join(LEVEL, "ground.obj"))
    block_models(LEVEL)
    walk_obj(os.path.join(NAV, "walk.obj"))
    gate_obj(os.path.join(GATE_NAV, "gate.obj"))
    write_descriptions(HERE, {"Act1Level": level_description(), "Act1Nav": nav_description(),
                              "Act1GateNav": gate_nav_description()})


if __name__ == "__main__":
    main()
