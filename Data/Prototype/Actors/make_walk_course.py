#!/usr/bin/env python3
"""Writes the walk course beside this script: its ground as a Wavefront OBJ
(WalkCourse/course.obj, .mtl) and the node-file description that the build
turns into WalkCourse.vpc (a navigation mesh, which is also the static body
the actors' rays and capsules meet). The outputs are committed; run it again
only to change them. Standard library only.

The course (Y up, metres), in squares of 1 m over x 0..12, z 0..12:
  - a level floor over x 0..6 at y 0;
  - a ramp over x 6..10 rising 0.25 m a metre, from y 0 to y 1;
  - a raised floor over x 10..12 at y 1, whose edges at z 0 and z 12 are
    ledges (nothing lies beyond);
  - a wall, a block over x 1..4, z 8..9, 2 m high (its four sides and its
    top "Wall"; no floor under it);
  - a step, a block over x 4..6, z 1..3, 1 m high, to climb onto and drop
    from (its sides "Climbable", its top "Floor"; no floor under it).
Surfaces: "Floor" (walkable, logic flag 0x80), "Wall" (0x100: it pushes
capsules and blocks paths and sight lines), "Climbable" (0x500: a wall that
may be climbed)."""
import os

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "WalkCourse")

WALL = (1, 4, 8, 9, 2.0)  # x0, x1, z0, z1, height
STEP = (4, 6, 1, 3, 1.0)


def height(x):
    if x <= 6:
        return 0.0
    if x >= 10:
        return 1.0
    return (x - 6) * 0.25


def main():
    os.makedirs(OUT, exist_ok=True)
    verts = []
    index = {}

    def vert(x, y, z):
        key = (x, y, z)
        if key not in index:
            verts.append(key)
            index[key] = len(verts)
        return index[key]

    floor, wall, climbable = [], [], []

    def under(block, i, j):
        return block[0] <= i < block[1] and block[2] <= j < block[3]

    for i in range(12):
        for j in range(12):
            if under(WALL, i, j) or under(STEP, i, j):
                continue  # under a block
            a = vert(i, height(i), j)
            b = vert(i + 1, height(i + 1), j)
            c = vert(i + 1, height(i + 1), j + 1)
            d = vert(i, height(i), j + 1)
            # Clockwise seen from above: the face's up side, as the engine winds them.
            floor.append((a, b, c))
            floor.append((a, c, d))
    # A block's sides face outwards, its top up (each quad listed
    # counter-clockwise seen from outside, its triangles wound the other way).
    def block(box, sides, top):
        x0, x1, z0, z1, h = box
        c000, c100 = vert(x0, 0, z0), vert(x1, 0, z0)
        c001, c101 = vert(x0, 0, z1), vert(x1, 0, z1)
        t000, t100 = vert(x0, h, z0), vert(x1, h, z0)
        t001, t101 = vert(x0, h, z1), vert(x1, h, z1)
        for q, out in (((c000, t000, t100, c100), sides),   # facing -z
                       ((c101, t101, t001, c001), sides),   # facing +z
                       ((c001, t001, t000, c000), sides),   # facing -x
                       ((c100, t100, t101, c101), sides),   # facing +x
                       ((t000, t001, t101, t100), top)):    # top, facing +y
            out.append((q[0], q[2], q[1]))
            out.append((q[0], q[3], q[2]))

    block(WALL, wall, wall)
    block(STEP, climbable, floor)

    lines = ["# The walk course's ground (made by make_walk_course.py): floor, ramp,",
             "# raised floor with its ledges, the wall block and the step.", "mtllib course.mtl", "o WalkCourse"]
    lines += ["v %g %g %g" % v for v in verts]
    lines.append("usemtl Floor")
    lines += ["f %d %d %d" % t for t in floor]
    lines.append("usemtl Wall")
    lines += ["f %d %d %d" % t for t in wall]
    lines.append("usemtl Climbable")
    lines += ["f %d %d %d" % t for t in climbable]
    with open(os.path.join(OUT, "course.obj"), "w") as f:
        f.write("\n".join(lines) + "\n")
    with open(os.path.join(OUT, "course.mtl"), "w") as f:
        f.write("# The walk course's three surfaces; the node file gives their records.\n"
                "newmtl Floor\nKd 1 1 1\nnewmtl Wall\nKd 1 1 1\nnewmtl Climbable\nKd 1 1 1\n")
    with open(os.path.join(HERE, "WalkCourse.vpc.xml"), "w") as f:
        f.write("""<?xml version="1.0"?>
<!-- The walk course's ground (made by make_walk_course.py; change that, not
     this): floor, ramp, raised floor with ledges, a wall block and a step, one
     navigation mesh that is also the static body the actors stand on and
     push off. Built into WalkCourse.vpc by vn_vpc_writer at build time. -->
<VnNodeFile>
    <Version>47</Version>
    <NavigationMesh>
        <Name>WalkCourse_Nav</Name>
        <Obj>WalkCourse/course.obj</Obj>
        <Mtl>WalkCourse/course.mtl</Mtl>
        <Surface><Material>Floor</Material><Number>1</Number><LogicFlags>0x80</LogicFlags></Surface>
        <Surface><Material>Wall</Material><Number>2</Number><LogicFlags>0x100</LogicFlags></Surface>
        <Surface><Material>Climbable</Material><Number>3</Number><LogicFlags>0x500</LogicFlags></Surface>
    </NavigationMesh>
</VnNodeFile>
""")


if __name__ == "__main__":
    main()
