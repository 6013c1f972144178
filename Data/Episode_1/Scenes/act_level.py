"""What the acts' level writers (make_act1.py, make_act2.py, make_act3.py) share:
the navigation meshes' floors and upright faces; the scene, texture, material,
mesh, camera, light and collision-floor chunks and the navigation-mesh
descriptions of their node files. Standard library only."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "Common", "Scenes"))
from scene_assets import write_mtl  # noqa: E402

# The navigation meshes' surfaces: number and logic flags. 0x80 walkable; 0x100 a wall to walkers; 0x1000 a
# surface the player's camera stops in front of (its pull-in and near-plane rays, and the hero's close-quarters
# ring, test only that bit): every upright face, so that no wall, block or post is looked through. The
# impassable floor squares lie flat under blocks or water, where no camera ray has to stop.
SURFACES = {"Floor": (1, "0x80"), "Obstacle": (2, "0x100"), "Wall": (3, "0x1100")}
# What each act's floor is made of: the surface number of its floor is the index of that material in the surface
# materials' table, so that the figures' feet sound on it (their footsteps are "COMMON_<material>_FOOTDOWN_..."):
# act 1's yard is cobbled, act 2's camp and act 3's banks are mud.
FLOOR_MATERIALS = {1: ("STONE", 2), 2: ("MUD", 9), 3: ("MUD", 9)}


def outer_walls(x0, x1, z0, z1, height=3.0, thickness=0.4):
    """The four walls round a floor over x x0..x1 and z z0..z1, as blocks that
    walkers cannot pass (x0, x1, z0, z1, height): west and east standing out
    past the corners, then south and north between them."""
    return [
        (x0 - thickness, x0, z0 - thickness, z1 + thickness, height),  # west wall
        (x1, x1 + thickness, z0 - thickness, z1 + thickness, height),  # east wall
        (x0, x1, z0 - thickness, z0, height),                          # south wall
        (x0, x1, z1, z1 + thickness, height),                          # north wall
    ]


def upright_faces(box, lines, walls, count):
    """A block's four sides (x0, x1, z0, z1, height): its eight corners go on after vertex count in lines, its
    triangles into walls; the new vertex count is returned. The sides face outwards (listed counter-clockwise seen
    from outside, the triangles wound the other way); no top."""
    x0, x1, z0, z1, h = box
    corners = []
    for x, y, z in ((x0, 0, z0), (x1, 0, z0), (x0, 0, z1), (x1, 0, z1),
                    (x0, h, z0), (x1, h, z0), (x0, h, z1), (x1, h, z1)):
        lines.append("v %g %g %g" % (x, y, z))
        count += 1
        corners.append(count)
    c000, c100, c001, c101, t000, t100, t001, t101 = corners
    for q in ((c000, t000, t100, c100), (c101, t101, t001, c001), (c001, t001, t000, c000),
              (c100, t100, t101, c101)):
        walls.append((q[0], q[2], q[1]))
        walls.append((q[0], q[3], q[2]))
    return count


def _write_obj(path, lines, walls, count, solids):
    for box in solids:
        count = upright_faces(box, lines, walls, count)
    lines.append("usemtl Wall")
    lines += ["f %d %d %d" % t for t in walls]
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


def walls_obj(path, comments, box, mtl_comment):
    """A navigation mesh of one block's upright faces ("Wall") and nothing else: a closed gate or door, a raised
    bridge, whose body the act's script takes out of the world as it opens."""
    _write_obj(path, list(comments) + ["mtllib " + os.path.basename(path)[:-4] + ".mtl"], [], 0, [box])
    write_mtl(path[:-4] + ".mtl", mtl_comment, ["Wall"])


def floor_obj(path, comments, xs, zs, blocked, solids):
    """A walkable floor of squares between the edges xs (across) and zs (along z), the squares for which
    blocked(column, row) holds "Obstacle" and the rest "Floor", then the solid blocks as upright faces ("Wall":
    they push the figures' capsules and block paths)."""
    lines = list(comments) + ["mtllib walk.mtl"]
    n = len(xs)
    for z in zs:
        for x in xs:
            lines.append("v %d 0 %d" % (x, z))
    current = None
    for r in range(len(zs) - 1):
        for c in range(n - 1):
            material = "Obstacle" if blocked(c, r) else "Floor"
            if material != current:
                lines.append("usemtl %s" % material)
                current = material
            a = 1 + c + n * r
            b, d, e = a + 1, a + n, a + n + 1
            lines.append("f %d %d %d" % (a, b, e))
            lines.append("f %d %d %d" % (a, e, d))
    _write_obj(path, lines, [], len(zs) * n, solids)
    write_mtl(path[:-4] + ".mtl", "The walkable floor's surfaces; the node file gives their surface records.",
              ["Floor", "Obstacle", "Wall"])


def chunk_open(w, name, parent=True):
    w("    <Chunk>")
    w("        <Name>%s</Name>" % name)
    if parent:
        w("        <Parent>0</Parent>")


def scene_chunk(w, act):
    """The node file's opening and chunk 0, the act's scene, whose children are instanced with it."""
    for line in ("<VnNodeFile>", "    <Version>47</Version>",
                 "    <!-- 0: the scene; its children are instanced with it. -->", "    <Chunk>",
                 "        <Header>VSDH</Header>", "        <Class>VSDN</Class>", "        <Name>Act%dLevel</Name>" % act,
                 "        <Tag>Act%dLevel</Tag>" % act, "        <Fields>", "            <Float>-1 -1 0 0</Float>",
                 "            <Float>0 0 0 0</Float>", "            <Float>-1 -1 -1 1</Float>", "        </Fields>",
                 "    </Chunk>"):
        w(line)


def texture_chunks(w, act, pngs):
    """A texture chunk for each image ActNLevel/<png>.png, named "ActN_<Png>"."""
    for png in pngs:
        chunk_open(w, "Act%d_%s" % (act, png.capitalize()), False)
        w("        <Texture><Png>Act%dLevel/%s.png</Png></Texture>" % (act, png))
        w("    </Chunk>")


def lit_materials(w, materials):
    """Lit materials: (name, specular power, specular multiplier, look), the look a texture chunk (a number) or a
    plain colour ("r g b a", the metals)."""
    for name, power, mul, look in materials:
        chunk_open(w, name, False)
        w("        <Material>")
        w("            <State0>0x00849C61</State0>")
        w("            <SpecularPower>%d</SpecularPower>" % power)
        w("            <SpecularMul>%d</SpecularMul>" % mul)
        if isinstance(look, str):
            w("            <ColourMul>%s</ColourMul>" % look)
        else:
            w("            <Layer>1 %d</Layer>" % look)
        w("        </Material>")
        w("    </Chunk>")


def floor_chunk(w, name, obj, material):
    """A flat model that receives shadows but casts none (a floor, water), placed as modelled."""
    chunk_open(w, name)
    w("        <BaseFlags>0x42080381</BaseFlags>")
    w("        <Mesh><Obj>%s</Obj><Materials>%d</Materials><Colour>0xFFFFFFFF</Colour>"
      "<RenderFlags>0xA018</RenderFlags></Mesh>" % (obj, material))
    w("    </Chunk>")


def block_chunk(w, name, obj, material, scale, position):
    """A unit model scaled and placed (a block, a crate, a door), casting and receiving shadows."""
    chunk_open(w, name)
    w("        <BaseFlags>0x42080381</BaseFlags>")
    w("        <Mesh>")
    w("            <Obj>%s</Obj>" % obj)
    w("            <Materials>%d</Materials>" % material)
    w("            <Colour>0xFFFFFFFF</Colour>")
    w("            <RenderFlags>0xE018</RenderFlags>")
    w("            <Matrix>%g 0 0 0  0 %g 0 0  0 0 %g 0  %g %g %g 1</Matrix>" % (scale + position))
    w("        </Mesh>")
    w("    </Chunk>")


def camera_chunk(w, name):
    """The level's camera above and behind the hero's start: at (0, 4, -3.5), pitched 20 degrees down; 50 degrees,
    NearZ 0.1, FarZ 200."""
    for line in ("    <Chunk>", "        <Header>VCEH</Header>", "        <Class>VCEN</Class>",
                 "        <Name>%s</Name>" % name, "        <Parent>0</Parent>", "        <Fields>",
                 "            <At>108</At>", "            <Float>50 50 0.1 200</Float>", "            <Float>0</Float>",
                 "            <Word>2</Word>", "            <At>144</At>",
                 "            <Matrix>1 0 0 0  0 0.9397 0.3420 0  0 -0.3420 0.9397 0  0 4 -3.5 1</Matrix>",
                 "            <Int>-1</Int>", "            <Word>1</Word>", "            <Float>1 1</Float>",
                 "        </Fields>", "    </Chunk>"):
        w(line)


def light_chunks(w, lights):
    """The level's lights: (name, flags, matrix, colour, radius) each."""
    for name, flags, matrix, colour, radius in lights:
        w("    <Chunk>")
        w("        <Header>VLDH</Header>")
        w("        <Class>VDLN</Class>")
        w("        <Name>%s</Name>" % name)
        w("        <Parent>0</Parent>")
        w("        <Fields>")
        w("            <Word>2 %s</Word>" % flags)
        w("            <Matrix>%s</Matrix>" % matrix)
        w("            <Float>%s</Float>" % colour)
        w("            <Int>-1</Int>")
        w("            <Float>%g 45 90</Float>" % radius)
        w("        </Fields>")
        w("    </Chunk>")


def collision_floor(w, act, comment):
    """The collision floor (ActNLevel/ground.obj) that the figures stand on, of the act's floor material, and the end
    of the description."""
    w("    <!-- %s -->" % comment)
    w("    <CollisionMesh>")
    w("        <Name>Act%d_GroundCollision</Name>" % act)
    w("        <Obj>Act%dLevel/ground.obj</Obj>" % act)
    w("        <Mtl>Act%dLevel/ground.mtl</Mtl>" % act)
    w("        <Surface><Material>Floor</Material><Number>%d</Number><LogicFlags>0x80</LogicFlags></Surface>" %
      FLOOR_MATERIALS[act][1])
    w("    </CollisionMesh>")
    w("</VnNodeFile>")


def nav_mesh_description(comment, name, obj, materials, act=None):
    """A navigation mesh's node-file description: comment (its lines after "<!-- "), the mesh's name, its OBJ
    (beside its MTL) and the surfaces it uses; a "Floor" is of the act's floor material."""
    def surface(m):
        number, flags = SURFACES[m]
        if m == "Floor":
            number = FLOOR_MATERIALS[act][1]
        return (m, number, flags)
    surfaces = "".join("        <Surface><Material>%s</Material><Number>%d</Number><LogicFlags>%s</LogicFlags>"
                       "</Surface>\n" % surface(m) for m in materials)
    return """<?xml version="1.0"?>
<!-- %s -->
<VnNodeFile>
    <Version>47</Version>
    <NavigationMesh>
        <Name>%s</Name>
        <Obj>%s</Obj>
        <Mtl>%s</Mtl>
%s    </NavigationMesh>
</VnNodeFile>
""" % (comment, name, obj, obj[:-4] + ".mtl", surfaces)


def write_descriptions(here, descriptions):
    """The act's node-file descriptions beside its writer: NAME.vpc.xml for each NAME and text."""
    for name, text in descriptions.items():
        with open(os.path.join(here, name + ".vpc.xml"), "w") as f:
            f.write(text)
