#!/usr/bin/env python3
"""Writes act 2's level sources beside this script: the guards' camp by the
canal (Act2Level/*.obj, *.png), the walkable floor of its navigation mesh
(Act2Nav/walk.obj) and the two node-file descriptions that the build turns
into Act2Level.vpc and Act2Nav.vpc. The outputs are committed; run it again
only to change them. Standard library only, so that any machine can re-make
them byte for byte.

The camp (Y up, metres): a muddy floor over x -10..10 and z -4..36 inside
stone walls. The guards' camp fills the south half (crates for cover, a
brazier at (-4, 0, 4)); the canal's basin, where the shark cruises, lies over
x 2..10, z 18..28 beside the path; the key's crate stands by the west wall at
(-8, 0, 24); the cell wall crosses the camp at z 30 with its door (3 m wide,
"Act2_Door") and the lock's post beside it at (2.2, 0, 29.4); the tower with
its lamp and lightning rod stands in the north-east corner at (7, 0, 34). The
hero starts at (0, 0, 0) looking along +Z."""
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(HERE, "..", "..", "Common", "Scenes"))
sys.path.insert(0, HERE)
from scene_assets import clamp, puff, spark, write_mtl, write_png, write_png_rgba  # noqa: E402
from make_act1 import block_models  # noqa: E402
from act_level import (block_chunk, camera_chunk, chunk_open, collision_floor, floor_chunk, floor_obj,  # noqa: E402
                       light_chunks, lit_materials, nav_mesh_description, outer_walls, scene_chunk, texture_chunks,
                       walls_obj, write_descriptions)

LEVEL = os.path.join(HERE, "Act2Level")
NAV = os.path.join(HERE, "Act2Nav")
DOOR_NAV = os.path.join(HERE, "Act2DoorNav")

# The floor's and the basin's extents (x0, z0, x1, z1).
FLOOR = (-10, -4, 10, 36)
BASIN = (2, 18, 10, 28)


def mud(x, y):
    # Trodden earth: brown with darker ruts and small stones.
    rut = (x * 3 + y) % 41 < 3
    base = (118, 98, 74) if not rut else (88, 72, 56)
    grain = ((x * 7 + y * 13) % 11) - 5
    if (x * 31 + y * 17) % 97 == 0:
        return (120, 116, 110)
    return tuple(clamp(c + grain * 2) for c in base)


def water(x, y):
    # Dark water with pale ripple bands.
    ripple = math.sin(x * 0.19 + math.sin(y * 0.11) * 2.0) + math.sin(y * 0.23)
    light = 14 if ripple > 1.3 else 0
    return (clamp(24 + light), clamp(58 + light * 2), clamp(82 + light * 3))


def drop(u, v):
    # A thin streak down the middle.
    return max(0.0, 1.0 - abs(u) * 4.0) * (1.0 - abs(v) * 0.5)


def glow(u, v):
    r = math.hypot(u, v)
    return max(0.0, 1.0 - r) ** 2


def quad_obj(path, name, material, rect, y, repeat, comment):
    """A flat quad facing up over rect (x0, z0, x1, z1) at height y, the
    texture repeating every `repeat` metres."""
    x0, z0, x1, z1 = rect
    corners = [(x0, z0), (x1, z0), (x1, z1), (x0, z1)]
    lines = ["# %s (made by make_act2.py)." % comment, "mtllib %s.mtl" % name, "o %s" % name.capitalize()]
    for x, z in corners:
        lines.append("v %g %g %g" % (x, y, z))
        lines.append("vt %.6f %.6f" % ((x - x0) / repeat, (z - z0) / repeat))
    lines.append("vn 0 1 0")
    lines.append("usemtl %s" % material)
    # Wound as the engine's front faces (clockwise seen from above).
    lines.append("f 1/1/1 2/2/1 3/3/1")
    lines.append("f 1/1/1 3/3/1 4/4/1")
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")
    write_mtl(path[:-4] + ".mtl", "The quad's one material.", [material])


# The outer walls, the cell wall across the camp at z 30 either side of its door (x -1.5..1.5), the lock's post
# beside the door, the two crates for cover, the key's crate, the brazier and the basin's rim: upright faces of the navigation mesh
# that walkers cannot pass (x0, x1, z0, z1, height), the boxes' own extents.
SOLIDS = outer_walls(-10.0, 10.0, -4.0, 36.0) + [
    (-10.0, -1.5, 29.8, 30.2, 3.0),   # the cell wall, west of the door
    (1.5, 10.0, 29.8, 30.2, 3.0),     # and east of it
    (2.05, 2.35, 29.25, 29.55, 1.3),  # the lock's post
    (-3.75, -2.25, 6.25, 7.75, 1.2),  # the west crate for cover
    (1.75, 3.25, 10.25, 11.75, 1.2),  # the east crate for cover
    (-8.5, -7.5, 23.5, 24.5, 1.0),    # the key's crate by the west wall
    (-4.4, -3.6, 3.6, 4.4, 0.7),      # the brazier
] + [
    # The basin's rim as the walkers meet it: upright faces 0.1 m outside its impassable squares, on its west, south
    # and north sides (the east wall bounds the fourth). The squares alone are flat and push straight up: a walker
    # coming at the water slantwise stuck at its edge instead of sliding along it.
    (BASIN[0] - 0.1, BASIN[0], BASIN[1] - 0.1, BASIN[3] + 0.1, 0.3),
    (BASIN[0], BASIN[2], BASIN[1] - 0.1, BASIN[1], 0.3),
    (BASIN[0], BASIN[2], BASIN[3], BASIN[3] + 0.1, 0.3),
]
# The closed door across the cell wall's gap: a navigation mesh of its own, whose body the act's script takes out
# of the world once the hack has opened the door.
DOOR = (-1.5, 1.5, 29.8, 30.2, 2.8)


# The navigation floor's row edges along z: 4 m rows, with the row across the basin's south edge split there so
# that the basin's squares cover its water exactly (its south 2 m were walkable).
NAV_ROWS = [-4, 0, 4, 8, 12, 16, BASIN[1], 20, 24, 28, 32, 36]


def walk_obj(path):
    """The navigation floor: 5 x 11 squares over x -10..10 and z -4..36; square
    (column c, row r) spans x -10 + 4c .. -6 + 4c and z NAV_ROWS[r] ..
    NAV_ROWS[r + 1]. The basin's squares (columns 3 and 4, z 18..28) are walls
    to walkers; the outer walls, the cell wall, the lock's post, the crates and the brazier stand
    on the floor as upright faces ("Wall"), so that the door, once open, lets walkers through (its row
    was impassable, and the act could not end by walking)."""
    def in_basin(c, r):
        return c >= 3 and BASIN[1] <= NAV_ROWS[r] and NAV_ROWS[r + 1] <= BASIN[3]

    floor_obj(path, ["# Act 2's walkable floor for the navigation mesh (made by make_act2.py):",
                     "# 5 x 11 squares, 4 m across; vertex 1 + c + 6r is the corner (x -10 + 4c, the row's edge r",
                     "# along z: " + " ".join(str(z) for z in NAV_ROWS) + ").",
                     "# The basin's squares are \"Obstacle\"; then the walls' and blocks' upright faces."],
              range(-10, 11, 4), NAV_ROWS, in_basin, SOLIDS)


def door_obj(path):
    """The closed door's upright faces ("Wall"), the only triangles of its navigation mesh."""
    walls_obj(path, ["# Act 2's closed cell door for its navigation mesh (made by make_act2.py): the sides of a block",
                     "# 3 m wide, 0.4 m deep and 2.8 m high across the cell wall's gap at z 30; no floor, no top."],
              DOOR, "The closed door's one surface; the node file gives its surface record.")


# (name, material, scale x y z, position x y z); materials 8 stone, 9 wood, 11 brass, 12 iron
# (their chunks are one more: MATERIAL_CHUNK).
PIECES = [
    ("WallWest", 8, (0.4, 3, 40), (-10.2, 1.5, 16)),
    ("WallEast", 8, (0.4, 3, 40), (10.2, 1.5, 16)),
    ("WallSouth", 8, (20.8, 3, 0.4), (0, 1.5, -4.2)),
    ("WallNorth", 8, (20.8, 3, 0.4), (0, 1.5, 36.2)),
    ("CellWallWest", 8, (8.5, 3, 0.4), (-5.75, 1.5, 30)),
    ("CellWallEast", 8, (8.5, 3, 0.4), (5.75, 1.5, 30)),
    ("BasinKerbWest", 8, (0.3, 0.3, 10), (1.85, 0.15, 23)),
    ("BasinKerbSouth", 8, (8.3, 0.3, 0.3), (6, 0.15, 17.85)),
    ("BasinKerbNorth", 8, (8.3, 0.3, 0.3), (6, 0.15, 28.15)),
    ("CoverWest", 9, (1.5, 1.2, 1.5), (-3, 0.6, 7)),
    ("CoverEast", 9, (1.5, 1.2, 1.5), (2.5, 0.6, 11)),
    ("KeyCrate", 9, (1, 1, 1), (-8, 0.5, 24)),
    ("Brazier", 12, (0.8, 0.7, 0.8), (-4, 0.35, 4)),
    ("LockPost", 11, (0.3, 1.3, 0.3), (2.2, 0.65, 29.4)),
    ("Tower", 8, (2, 6, 2), (7, 3, 34)),
    ("LightningRod", 12, (0.08, 1.2, 0.08), (7, 6.6, 34)),
]

MATERIAL_CHUNK = {8: 9, 9: 10, 11: 12, 12: 13}


def level_description():
    out = []
    w = out.append
    w('<?xml version="1.0"?>')
    w("<!-- Act 2's level, the guards' camp by the canal (made by make_act2.py; change")
    w("     that, not this). Y is up, matrices are rows (X axis, Y axis, Z axis,")
    w("     position), metres. Built into Act2Level.vpc by vn_vpc_writer at build time")
    w("     from the models and images in Act2Level/. The cell's door (\"Act2_Door\")")
    w("     is its own node so that the act's script can open it. The particle")
    w("     and flare materials blend by alpha, test depth but write none, draw")
    w("     both faces and take no light. -->")
    scene_chunk(w, 2)
    w("    <!-- 1-4: the level's textures; 5-7: the particles' and the flare's. -->")
    texture_chunks(w, 2, ("mud", "stone", "wood", "water", "puff", "spark", "glow"))
    w("    <!-- 8-13: the level's materials, lit by the scene's lights: mud, stone,")
    w("         wood, water, brass and iron. A layer is \"state word, texture chunk\". -->")
    lit_materials(w, (("Act2_MudMat", 8, 256, 1), ("Act2_StoneMat", 8, 512, 2), ("Act2_WoodMat", 16, 512, 3),
                      ("Act2_WaterMat", 64, 4096, 4), ("Act2_BrassMat", 48, 3072, "0.8 0.62 0.25 1"),
                      ("Act2_IronMat", 24, 1024, "0.22 0.22 0.25 1")))
    w("    <!-- 14-16: the particles' materials (smoke; sparks and rain) and the flare's, whose sprites the")
    w("         2D program (shader code 8) draws in the screen's 1000 x 1000 units. -->")
    for name, layer in (("Act2_PuffMat", 5), ("Act2_SparkMat", 6), ("Act2_FlareMat", 7)):
        chunk_open(w, name, False)
        w("        <Material>")
        if name == "Act2_FlareMat":
            w("            <ShaderCodeState>8</ShaderCodeState>")
        w("            <State0>0x00849C5C</State0>")
        w("            <Layer>1 %d</Layer>" % layer)
        w("        </Material>")
        w("    </Chunk>")
    w("    <!-- The floor and the basin's water (receive the moon's shadow); then the")
    w("         walls, the cover, the crates, the brazier, the posts and the tower. -->")
    floor_chunk(w, "Act2_Ground", "Act2Level/ground.obj", 8)
    floor_chunk(w, "Act2_Basin", "Act2Level/water.obj", 11)
    for name, material, scale, position in PIECES:
        block_chunk(w, "Act2_%s" % name, "Act2Level/%s.obj" % ("crate" if material == 9 else "block"),
                    MATERIAL_CHUNK[material], scale, position)
    w("    <!-- The cell's door: 3 m wide, 2.8 m high, across the gap at z 30. -->")
    block_chunk(w, "Act2_Door", "Act2Level/block.obj", 13, (3, 2.8, 0.2), (0, 1.4, 30))
    w("    <!-- The camera above and behind the hero's start, looking up the camp:")
    w("         at (0, 4, -3.5), pitched 20 degrees down; 50 degrees, NearZ 0.1, FarZ 200. -->")
    camera_chunk(w, "Act2_Camera")
    w("    <!-- Lights: a cold moon from the north-west (it casts the shadows), the")
    w("         brazier's glow, the tower's lamp and a blue fill. -->")
    light_chunks(w, (
            ("Act2_Moon", "0x8002061", "0.7071 0 0.7071 0  0.4082 -0.8165 -0.4082 0  0.5774 0.5774 -0.5774 0  0 8 0 1",
             "0.55 0.62 0.8 1", 1),
            ("Act2_BrazierLight", "0x2062", "1 0 0 0  0 1 0 0  0 0 1 0  -4 1.2 4 1", "1.0 0.55 0.2 1", 7),
            ("Act2_TowerLamp", "0x2062", "1 0 0 0  0 1 0 0  0 0 1 0  6 5.5 33 1", "0.9 0.85 0.6 1", 9),
            ("Act2_Fill", "0x2060", "1 0 0 0  0 1 0 0  0 0 1 0  0 0 0 1", "0.18 0.2 0.3 1", 1)))
    collision_floor(w, 2, "The collision floor the figures stand on.")
    return "\n".join(out) + "\n"


def nav_description():
    return nav_mesh_description(
        """Act 2's navigation mesh (made by make_act2.py; change that, not this): the
     walkable floor of Act2Nav/walk.obj, 5 x 11 squares 4 m across, with the
     basin's squares impassable, and the outer walls, the cell wall either side of
     its door, the lock's post, the crates and the brazier standing on it as upright
     faces that walkers cannot pass. The
     guards plan their pursuit over it. Built into Act2Nav.vpc by vn_vpc_writer
     at build time.""",
        "Act2_Nav", "Act2Nav/walk.obj", ["Floor", "Obstacle", "Wall"], 2)


def door_nav_description():
    return nav_mesh_description(
        """Act 2's closed cell door (made by make_act2.py; change that, not this):
     the upright faces of Act2DoorNav/door.obj across the cell wall's gap, a
     navigation mesh of its own so that its body can leave the world when the
     hack opens the door (the act's script stops its instance). Built into
     Act2DoorNav.vpc by vn_vpc_writer at build time.""",
        "Act2_DoorNav", "Act2DoorNav/door.obj", ["Wall"])


def main():
    os.makedirs(LEVEL, exist_ok=True)
    os.makedirs(NAV, exist_ok=True)
    os.makedirs(DOOR_NAV, exist_ok=True)
    write_png(os.path.join(LEVEL, "mud.png"), 128, 128, mud)
    write_png(os.path.join(LEVEL, "water.png"), 128, 128, water)
    write_png_rgba(os.path.join(LEVEL, "puff.png"), 32, puff)
    write_png_rgba(os.path.join(LEVEL, "spark.png"), 16, spark)
    write_png_rgba(os.path.join(LEVEL, "glow.png"), 32, glow)
    quad_obj(os.path.join(LEVEL, "ground.obj"), "ground", "Floor", FLOOR, 0, 2.0,
             "The camp's muddy floor, 20 m by 40 m")
    quad_obj(os.path.join(LEVEL, "water.obj"), "water", "Water", BASIN, 0.05, 4.0,
             "The basin's water, 8 m by 10 m, 5 cm above the floor")
    block_models(LEVEL)
    walk_obj(os.path.join(NAV, "walk.obj"))
    door_obj(os.path.join(DOOR_NAV, "door.obj"))
    write_descriptions(HERE, {"Act2Level": level_description(), "Act2Nav": nav_description(),
                              "Act2DoorNav": door_nav_description()})


if __name__ == "__main__":
    main()
