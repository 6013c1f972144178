#!/usr/bin/env python3
"""Writes act 3's level sources beside this script: the river crossing
(Act3Level/*.obj, *.png), the walkable floor of its navigation mesh
(Act3Nav/walk.obj) and the two node-file descriptions that the build turns
into Act3Level.vpc and Act3Nav.vpc, with act 2's textures and helpers
(make_act2.py). The outputs are committed; run it again only to change them.
Standard library only.

The crossing (Y up, metres): a muddy bank over x -10..10 and z -4..20 inside
stone walls, the river across the whole width over z 20..26, the far bank over
z 26..40. The bridge's winch panel stands on the near bank at (2.2, 0, 18);
the bridge ("Act3_Bridge", 3 m wide over the river) is drawn only once the
winch has lowered it. The Kroval stands guard on the far bank. The hero starts
at (0, 0, 0) looking along +Z."""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(HERE, "..", "..", "Common", "Scenes"))
sys.path.insert(0, HERE)
from scene_assets import write_png  # noqa: E402
from make_act1 import block_models  # noqa: E402
from act_level import (block_chunk, camera_chunk, collision_floor, floor_chunk, floor_obj, light_chunks,  # noqa: E402
                       lit_materials, nav_mesh_description, outer_walls, scene_chunk, texture_chunks, walls_obj,
                       write_descriptions)
from make_act2 import mud, quad_obj, water  # noqa: E402

LEVEL = os.path.join(HERE, "Act3Level")
NAV = os.path.join(HERE, "Act3Nav")
GAP_NAV = os.path.join(HERE, "Act3BridgeGap")
FLOOR = (-10, -4, 10, 40)
RIVER = (-10, 20, 10, 26)


# The blocks walkers cannot pass (x0, x1, z0, z1, height), as upright faces of the navigation mesh: the outer
# walls; the river's banks either side of the bridge's landing (x -1.5..1.5), so that the water holds a walker; the
# bridge's rails over the river; the winch's post, the crates and the stone where the Kroval's card lies (its
# interactable "CardStone" stands at (-4, 0, 8), Workspace/make_act3.py).
SOLIDS = outer_walls(-10.0, 10.0, -4.0, 40.0) + [
    (-10.0, -1.5, 19.6, 20.0, 1.2),   # the near bank, west of the landing
    (1.5, 10.0, 19.6, 20.0, 1.2),     # and east of it
    (-10.0, -1.5, 26.0, 26.4, 1.2),   # the far bank, west of the landing
    (1.5, 10.0, 26.0, 26.4, 1.2),     # and east of it
    (-1.9, -1.5, 20.0, 26.0, 1.2),    # the bridge's west rail
    (1.5, 1.9, 20.0, 26.0, 1.2),      # and its east rail
    (2.05, 2.35, 17.85, 18.15, 1.3),  # the winch's post
    (-6.75, -5.25, 9.25, 10.75, 1.2), # the crates
    (-4.3, -3.7, 7.7, 8.3, 0.5),      # the card's stone
]
# The raised bridge's gap across the landing on the near bank: a navigation mesh of its own, whose body the act's
# script takes out of the world once the winch has lowered the bridge.
BRIDGE_GAP = (-1.5, 1.5, 19.6, 20.0, 1.2)


def walk_obj(path):
    """The navigation floor: 5 x 11 squares of 4 m over x -10..10 and z -4..40;
    the row over the river (z 20..24, row 6) and the next (z 24..28, row 7) are
    impassable to planners but for the bridge's column (x -2..2), and the
    walls, banks and rails stand on the floor as upright faces ("Wall")."""
    floor_obj(path, ["# Act 3's walkable floor for the navigation mesh (made by make_act3.py):",
                     "# 5 x 11 squares of 4 m; vertex 1 + c + 6r is the corner (x -10 + 4c, z -4 + 4r).",
                     "# The river's rows are \"Obstacle\" but for the bridge's column; then the walls' upright faces."],
              range(-10, 11, 4), range(-4, 41, 4), lambda c, r: r in (6, 7) and c != 2, SOLIDS)


def gap_obj(path):
    """The raised bridge's gap: its upright faces ("Wall"), the only triangles of its navigation mesh."""
    walls_obj(path, ["# Act 3's raised bridge for its navigation mesh (made by make_act3.py): the sides of a block",
                     "# 3 m wide, 0.4 m deep and 1.2 m high across the landing on the near bank; no floor, no top."],
              BRIDGE_GAP, "The raised bridge's one surface; the node file gives its surface record.")


# (name, material chunk, scale x y z, position x y z): chunk 6 stone, 7 wood, 9 brass. Every block walkers cannot pass
# is drawn as it stands in the navigation mesh, the same extent (a unit cube scaled and placed over it), so that she
# never meets a wall she cannot see: the outer walls, the banks either side of the landing (1.2 m high), the bridge's
# rails, the winch's post, the crates and the card's stone; and the bar across the landing that holds her while the
# bridge is up ("Act3_LandingBar", the raised bridge's gap), which the act's script hides as the bridge comes down.
MATERIAL_OF = {"wall": 6, "bank": 6, "rail": 7, "post": 9, "crates": 7, "bar": 7, "stone": 6}
SOLID_NAMES = ["WallWest", "WallEast", "WallSouth", "WallNorth", "BankNearWest", "BankNearEast", "BankFarWest",
               "BankFarEast", "RailWest", "RailEast", "WinchPost", "Crates", "CardStone"]
SOLID_KINDS = ["wall"] * 4 + ["bank"] * 4 + ["rail"] * 2 + ["post", "crates", "stone"]


def piece(name, kind, box):
    """A drawn block over a block (x0, x1, z0, z1, height) of the navigation mesh."""
    x0, x1, z0, z1, h = box
    return (name, MATERIAL_OF[kind], (round(x1 - x0, 4), h, round(z1 - z0, 4)),
            (round((x0 + x1) / 2, 4), h / 2, round((z0 + z1) / 2, 4)))


PIECES = [piece(n, k, b) for n, k, b in zip(SOLID_NAMES, SOLID_KINDS, SOLIDS)]
LANDING_BAR = piece("LandingBar", "bar", BRIDGE_GAP)


def level_description():
    out = []
    w = out.append
    w('<?xml version="1.0"?>')
    w("<!-- Act 3's level, the river crossing (made by make_act3.py; change that, not")
    w("     this). Y is up, matrices are rows (X axis, Y axis, Z axis, position),")
    w("     metres. Built into Act3Level.vpc by vn_vpc_writer at build time from the")
    w("     models and images in Act3Level/. The bridge (\"Act3_Bridge\") is its own")
    w("     node so that the act's script can show it once it is lowered. -->")
    scene_chunk(w, 3)
    w("    <!-- 1-4: textures; 5-9: materials (mud, stone, wood, water, brass), lit by")
    w("         the scene's lights. A layer is \"state word, texture chunk\". -->")
    texture_chunks(w, 3, ("mud", "stone", "wood", "water"))
    lit_materials(w, (("Act3_MudMat", 8, 256, 1), ("Act3_StoneMat", 8, 512, 2), ("Act3_WoodMat", 16, 512, 3),
                      ("Act3_WaterMat", 64, 4096, 4), ("Act3_BrassMat", 48, 3072, "0.8 0.62 0.25 1")))
    w("    <!-- The banks' floor and the river (receive the sun's shadow); then the")
    w("         blocks walkers cannot pass, each drawn over its block of the")
    w("         navigation mesh: the walls, the banks, the bridge's rails, the winch's")
    w("         post, the crates and the card's stone; the bar across the landing (shown while the")
    w("         bridge is up) and the bridge. -->")
    floor_chunk(w, "Act3_Ground", "Act3Level/ground.obj", 5)
    floor_chunk(w, "Act3_River", "Act3Level/water.obj", 8)
    for name, material, scale, position in PIECES + [LANDING_BAR, ("Bridge", 7, (3, 0.2, 7), (0, 0.15, 23))]:
        block_chunk(w, "Act3_%s" % name, "Act3Level/%s.obj" % ("crate" if material == 7 else "block"), material, scale,
                    position)
    w("    <!-- The camera above and behind the hero's start, looking up the bank:")
    w("         at (0, 4, -3.5), pitched 20 degrees down; 50 degrees, NearZ 0.1, FarZ 200. -->")
    camera_chunk(w, "Act3_Camera")
    w("    <!-- Lights: a grey dawn sun from the south-east (it casts the shadows) and a fill. -->")
    light_chunks(w, (
            ("Act3_Sun", "0x8002061", "0.7071 0 -0.7071 0  -0.4082 -0.8165 -0.4082 0  -0.5774 0.5774 -0.5774 0  0 8 0 1",
             "0.85 0.82 0.78 1", 1),
            ("Act3_Fill", "0x2060", "1 0 0 0  0 1 0 0  0 0 1 0  0 0 0 1", "0.25 0.25 0.3 1", 1)))
    collision_floor(w, 3, "The collision floor the figures stand on.")
    return "\n".join(out) + "\n"


def nav_description():
    return nav_mesh_description(
        """Act 3's navigation mesh (made by make_act3.py; change that, not this): the
     walkable floor of Act3Nav/walk.obj, 5 x 11 squares of 4 m, with the
     river's rows impassable to planners but for the bridge's column, and the
     walls, the river's banks, the bridge's rails, the winch's post, the
     crates and the card's stone standing on it as upright faces that walkers cannot pass. Built
     into Act3Nav.vpc by vn_vpc_writer at build time.""",
        "Act3_Nav", "Act3Nav/walk.obj", ["Floor", "Obstacle", "Wall"], 3)


def gap_nav_description():
    return nav_mesh_description(
        """Act 3's raised bridge (made by make_act3.py; change that, not this): the
     upright faces of Act3BridgeGap/gap.obj across the landing on the near
     bank, a navigation mesh of its own so that its body can leave the world
     when the winch lowers the bridge (the act's script stops its instance).
     Built into Act3BridgeGap.vpc by vn_vpc_writer at build time.""",
        "Act3_BridgeGap", "Act3BridgeGap/gap.obj", ["Wall"])


def main():
    os.makedirs(LEVEL, exist_ok=True)
    os.makedirs(NAV, exist_ok=True)
    os.makedirs(GAP_NAV, exist_ok=True)
    write_png(os.path.join(LEVEL, "mud.png"), 128, 128, mud)
    write_png(os.path.join(LEVEL, "water.png"), 128, 128, water)
    quad_obj(os.path.join(LEVEL, "ground.obj"), "ground", "Floor", FLOOR, 0, 2.0,
             "The banks' muddy floor, 20 m by 44 m")
    quad_obj(os.path.join(LEVEL, "water.obj"), "water", "Water", RIVER, 0.05, 4.0,
             "The river, 20 m by 6 m, 5 cm above the floor")
    block_models(LEVEL)
    walk_obj(os.path.join(NAV, "walk.obj"))
    gap_obj(os.path.join(GAP_NAV, "gap.obj"))
    write_descriptions(HERE, {"Act3Level": level_description(), "Act3Nav": nav_description(),
                              "Act3BridgeGap": gap_nav_description()})


if __name__ == "__main__":
    main()
