#!/usr/bin/env python3
"""Writes the first scene's generated sources beside this script: the PNG
textures (floor tiles, crate planks, a painted stripe) and the sphere model.
The outputs are committed; run it again only to change them. Standard library
only, so that any machine can re-make them byte for byte."""
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # nothing but the outputs lands in the data tree
sys.path.insert(0, os.path.dirname(HERE))
from scene_assets import clamp, cross, face, write_mtl, write_png  # noqa: E402


def floor_tiles(x, y):
    # 64 x 64 texels a tile, two tones, a dark grout line.
    tx, ty = x // 64, y // 64
    if x % 64 < 2 or y % 64 < 2:
        return (70, 66, 60)
    base = (196, 188, 170) if (tx + ty) % 2 == 0 else (150, 140, 124)
    # A little fixed grain so that filtering shows.
    grain = ((x * 7 + y * 13) % 11) - 5
    return tuple(clamp(c + grain) for c in base)


def crate_planks(x, y):
    # Vertical planks with a frame round the edge.
    if x < 12 or x >= 116 or y < 12 or y >= 116:
        return (92, 58, 30)
    plank = x // 26
    shade = (168, 112, 60) if plank % 2 == 0 else (150, 98, 50)
    if x % 26 == 0:
        return (80, 50, 25)
    grain = ((y * 3 + plank * 17) % 9) - 4
    return tuple(clamp(c + grain * 2) for c in shade)


def stripe(x, y):
    # Diagonal blue and white stripes.
    return (40, 90, 200) if ((x + y) // 16) % 2 == 0 else (235, 235, 240)


def slide(x, y):
    # The projector's slide: a warm round window of four panes on black (black
    # adds nothing where the projection is added to the floor), edges soft.
    dx, dy = x - 63.5, y - 63.5
    r = math.sqrt(dx * dx + dy * dy)
    edge = max(0.0, min(1.0, (58.0 - r) / 4.0))
    if abs(dx) < 4 or abs(dy) < 4:
        edge = 0.0
    return (clamp(255 * edge), clamp(200 * edge), clamp(120 * edge))


def write_sphere(name, rings, segments):
    lines = ["# A UV sphere of radius 1: %d rings, %d segments (made by make_assets.py)." % (rings, segments),
             "mtllib sphere.mtl", "o Sphere"]
    for r in range(rings + 1):
        theta = math.pi * r / rings
        for s in range(segments + 1):
            phi = 2 * math.pi * s / segments
            x = math.sin(theta) * math.cos(phi)
            y = math.cos(theta)
            z = math.sin(theta) * math.sin(phi)
            lines.append("v %.6f %.6f %.6f" % (x, y, z))
            lines.append("vn %.6f %.6f %.6f" % (x, y, z))
            lines.append("vt %.6f %.6f" % (s / segments, 1.0 - r / rings))
    lines.append("usemtl Sphere")
    write_mtl(os.path.join(HERE, "sphere.mtl"),
              "The model's one material; the node file names the material chunk it becomes.", ["Sphere"])
    for r in range(rings):
        for s in range(segments):
            a = r * (segments + 1) + s + 1
            b = a + segments + 1
            # Front faces wind counter-clockwise seen from outside with +x to the
            # right (the engine's views put +x on the left: clockwise on screen).
            if r != 0:
                lines.append(face((a, b, a + 1)))
            if r != rings - 1:
                lines.append(face((a + 1, b, b + 1)))
    with open(os.path.join(HERE, name), "w") as f:
        f.write("\n".join(lines) + "\n")


def write_box(name, material, half, faces, uv_scale, comment):
    """An axis-aligned box of the given half sizes with the listed faces (outward
    normals); each face a quad wound counter-clockwise seen from outside with +x
    to the right (clockwise on the engine's screen, whose views put +x on the
    left), its texture coordinates running over uv_scale repeats."""
    lines = ["# %s (made by make_assets.py)." % comment, "mtllib %s.mtl" % material.lower(), "o " + material]
    vertex = 0
    faces_out = []
    for n in faces:
        d = (-n[0], -n[1], -n[2])  # the view direction onto the face
        v = (0, 1, 0) if n[1] == 0 else (0, 0, 1)
        u = cross(v, d)
        centre = [n[i] * half[i] for i in range(3)]
        corners = [(-1, -1), (1, -1), (1, 1), (-1, 1)]  # bottom-left, bottom-right, top-right, top-left
        for cu, cv in corners:
            p = [centre[i] + cu * u[i] * half[i] + cv * v[i] * half[i] for i in range(3)]
            lines.append("v %.6f %.6f %.6f" % tuple(p))
            lines.append("vt %.6f %.6f" % ((cu + 1) * 0.5 * uv_scale, (cv + 1) * 0.5 * uv_scale))
        lines.append("vn %d %d %d" % n)
        k = len([f for f in faces_out]) + 1
        i = vertex + 1
        faces_out.append(face((i, i + 1, i + 2, i + 3), k))
        vertex += 4
    lines.append("usemtl " + material)
    write_mtl(os.path.join(HERE, material.lower() + ".mtl"),
              "The model's one material; the node file names the material chunk it becomes.", [material])
    lines.extend(faces_out)
    with open(os.path.join(HERE, name), "w") as f:
        f.write("\n".join(lines) + "\n")


ALL_FACES = [(0, 0, -1), (0, 0, 1), (-1, 0, 0), (1, 0, 0), (0, 1, 0), (0, -1, 0)]

if __name__ == "__main__":
    write_png(os.path.join(HERE, "floor_tiles.png"), 256, 256, floor_tiles)
    write_png(os.path.join(HERE, "crate_planks.png"), 128, 128, crate_planks)
    write_png(os.path.join(HERE, "stripe.png"), 64, 64, stripe)
    write_png(os.path.join(HERE, "slide.png"), 128, 128, slide)
    write_sphere("sphere.obj", 12, 24)
    write_box("floor.obj", "Floor", (8, 0, 8), [(0, 1, 0)], 4, "The floor: 16 m square at height 0, facing up")
    write_box("crate.obj", "Crate", (0.5, 0.5, 0.5), ALL_FACES, 1, "A crate: a 1 m cube round the origin")
