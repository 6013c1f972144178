#!/usr/bin/env python3
"""Writes what draws the prop yard and the Kroval room beside this script:
the projects that hang the foes' figures (Data/Common/Foes, made by
make_foes.py) below their bodies, PropYardFigures.vvp (the shark) and
KrovalRoomFigures.vvp (the Kroval with its rig), each loaded after its yard;
and a ground to see them on, EnemyYard.vpc.xml (the build writes
EnemyYard.vpc from it and the models in EnemyYard/): a floor 40 m square
over x and z -15..25, a pool of water under the shark's route (x and z
2..16), a low sun from the south-west and a blue fill. The headless tests
load the yards over the actor room without these; the pictures load them.
The outputs are committed; run this again only to change them. Standard
library only."""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(HERE, "..", "..", "Common", "Foes"))
from make_foes import records  # noqa: E402

FOES = "../../Common/Foes/"


def I(kind, name, parent, defn):
    return ("    <I-%s>\n        <VnNodeName>%s</VnNodeName>\n        <VnParent>%s</VnParent>\n"
            "        <VnDefNodeName>%s</VnDefNodeName>\n    </I-%s>\n") % (kind, name, parent, defn, kind)


def project(path, comment, body):
    with open(os.path.join(HERE, path), "w") as f:
        f.write('<?xml version="1.0"?>\n<!-- %s -->\n<VornicVistaProject>\n%s</VornicVistaProject>\n'
                '<!-- Vornic Xml file EOF -->\n' % (comment, body))


def file_node(name):
    return "    <D-VFIM-VMDF>\n        <VnNodeName>%s</VnNodeName>\n    </D-VFIM-VMDF>\n" % name


def quad(path, title, rect, y):
    """A quad facing up over rect (x0, z0, x1, z1) at height y, its one
    material "Floor" in the .mtl beside it (the collision floor's surface)."""
    x0, z0, x1, z1 = rect
    name = os.path.basename(path)[:-4]
    lines = ["# %s (made by make_yard_figures.py)." % title, "mtllib %s.mtl" % name, "o " + name]
    for x, z in ((x0, z0), (x1, z0), (x1, z1), (x0, z1)):
        lines.append("v %g %g %g" % (x, y, z))
    # Wound as the engine's front faces (clockwise seen from above).
    lines += ["vn 0 1 0", "usemtl Floor", "f 1//1 2//1 3//1", "f 1//1 3//1 4//1"]
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")
    with open(path[:-4] + ".mtl", "w") as f:
        f.write("# The quad's one surface (made by make_yard_figures.py).\nnewmtl Floor\nKd 1 1 1\n")


def box(path, title, half, height):
    """A box standing on y 0, half wide over x and z, its one material "Crate"
    in the .mtl beside it; each face wound as the engine's front faces."""
    name = os.path.basename(path)[:-4]
    lines = ["# %s (made by make_yard_figures.py)." % title, "mtllib %s.mtl" % name, "o " + name]
    corners = [(x, y, z) for x in (-half, half) for y in (0, height) for z in (-half, half)]
    lines += ["v %g %g %g" % c for c in corners]
    lines.append("usemtl Crate")
    normals = [(1, 0, 0), (-1, 0, 0), (0, 1, 0), (0, -1, 0), (0, 0, 1), (0, 0, -1)]
    for i, n in enumerate(normals):
        axis = [k for k in range(3) if n[k]][0]
        face = [j for j, c in enumerate(corners) if (c[axis] > 0) == (n[axis] > 0) and
                (axis != 1 or (c[1] > 0) == (n[1] > 0))]
        # The four corners round the face, then turned so that the first
        # triangle's (b - a) x (c - a) points into the box, as the floor's does.
        a, b, c, d = face[0], face[1], face[3], face[2]
        ring = [a, b, c, d]
        pa, pb, pc = (corners[k] for k in ring[:3])
        u = [pb[k] - pa[k] for k in range(3)]
        v = [pc[k] - pa[k] for k in range(3)]
        cross = (u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0])
        if sum(cross[k] * n[k] for k in range(3)) > 0:
            ring.reverse()
        lines.append("vn %d %d %d" % n)
        r = [k + 1 for k in ring]
        lines.append("f %d//%d %d//%d %d//%d" % (r[0], i + 1, r[1], i + 1, r[2], i + 1))
        lines.append("f %d//%d %d//%d %d//%d" % (r[0], i + 1, r[2], i + 1, r[3], i + 1))
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")
    with open(path[:-4] + ".mtl", "w") as f:
        f.write("# The box's one surface (made by make_yard_figures.py).\nnewmtl Crate\nKd 1 1 1\n")


def ground():
    folder = os.path.join(HERE, "EnemyYard")
    os.makedirs(folder, exist_ok=True)
    quad(os.path.join(folder, "floor.obj"), "The yard's floor, 40 m square", (-15, -15, 25, 25), 0)
    quad(os.path.join(folder, "water.obj"), "The pool under the shark's route, 14 m square", (2, 2, 16, 16), 0.02)
    box(os.path.join(folder, "crate.obj"), "The prop yard's crate, 1.2 m a side", 0.6, 1.2)
    w = ['<?xml version="1.0"?>',
         "<!-- The ground the foes' yards are drawn on (made by make_yard_figures.py;",
         "     change that, not this): a floor and a pool, a sun and a fill; and",
         "     the prop yard's crate, a definition its figure is made from. -->",
         "<VnNodeFile>", "    <Version>47</Version>",
         "    <Chunk>", "        <Header>VSDH</Header>", "        <Class>VSDN</Class>",
         "        <Name>EnemyYard</Name>", "        <Tag>EnemyYard</Tag>", "        <Fields>",
         "            <Float>-1 -1 0 0</Float>", "            <Float>0 0 0 0</Float>",
         "            <Float>-1 -1 -1 1</Float>", "        </Fields>", "    </Chunk>"]
    for name, colour, power, mul in (("EnemyYard_FloorMat", "0.42 0.45 0.38 1", 8, 256),
                                     ("EnemyYard_WaterMat", "0.12 0.3 0.42 1", 64, 4096),
                                     ("EnemyYard_CrateMat", "0.62 0.42 0.22 1", 8, 256)):
        w += ["    <Chunk>", "        <Name>%s</Name>" % name, "        <Material>",
              "            <State0>0x00849C61</State0>", "            <SpecularPower>%d</SpecularPower>" % power,
              "            <SpecularMul>%d</SpecularMul>" % mul, "            <ColourMul>%s</ColourMul>" % colour,
              "        </Material>", "    </Chunk>"]
    for name, obj, material in (("EnemyYard_Floor", "floor", 1), ("EnemyYard_Water", "water", 2)):
        w += ["    <Chunk>", "        <Name>%s</Name>" % name, "        <Parent>0</Parent>",
              "        <BaseFlags>0x42080381</BaseFlags>", "        <Mesh><Obj>EnemyYard/%s.obj</Obj><Materials>%d</Materials><Colour>0xFFFFFFFF</Colour>"
              "<RenderFlags>0xA018</RenderFlags></Mesh>" % (obj, material), "    </Chunk>"]
    for name, flags, matrix, colour in (
            ("EnemyYard_Sun", "0x8002061", "-0.7071 0 0.7071 0  0.5 0.7071 0.5 0  -0.5 0.7071 -0.5 0  0 10 0 1",
             "1 0.95 0.85 1"),
            ("EnemyYard_Fill", "0x2060", "1 0 0 0  0 1 0 0  0 0 1 0  0 0 0 1", "0.35 0.38 0.45 1")):
        w += ["    <Chunk>", "        <Header>VLDH</Header>", "        <Class>VDLN</Class>",
              "        <Name>%s</Name>" % name, "        <Parent>0</Parent>", "        <Fields>",
              "            <Word>2 %s</Word>" % flags, "            <Matrix>%s</Matrix>" % matrix,
              "            <Float>%s</Float>" % colour, "            <Int>-1</Int>", "            <Float>1 45 90</Float>",
              "        </Fields>", "    </Chunk>"]
    # The crate: no parent, so the yard's scene does not place it; PropYardFigures.vvp hangs one below the crate.
    w += ["    <Chunk>", "        <Name>EnemyYard_Crate</Name>",
          "        <BaseFlags>0x42080381</BaseFlags>", "        <Mesh><Obj>EnemyYard/crate.obj</Obj><Materials>3</Materials>"
          "<Colour>0xFFFFFFFF</Colour><RenderFlags>0xA018</RenderFlags></Mesh>", "    </Chunk>"]
    # The collision floor the foes stand on.
    w += ["    <CollisionMesh>", "        <Name>EnemyYard_FloorCollision</Name>", "        <Obj>EnemyYard/floor.obj</Obj>",
          "        <Mtl>EnemyYard/floor.mtl</Mtl>",
          "        <Surface><Material>Floor</Material><Number>1</Number><LogicFlags>0x80</LogicFlags></Surface>",
          "    </CollisionMesh>"]
    w.append("</VnNodeFile>")
    with open(os.path.join(HERE, "EnemyYard.vpc.xml"), "w") as f:
        f.write("\n".join(w) + "\n")


def main():
    ground()
    project("PropYardFigures.vvp", """The prop yard's figures, loaded after PropYard.vvp: the shark's (the node
     file Data/Common/Foes/Shark) below its body "SharkBody:0", so that it
     cruises with it; and the crate's (EnemyYard_Crate of EnemyYard.vpc, which
     the yard's ground loads) below its body "CrateBody:0". Made by
     make_yard_figures.py. Y is up, metres.""",
            file_node(FOES + "Shark") + records(I, "Shark", "VETM-VSEN:SharkBody:0", "SharkFigure") +
            I("VETM-VSEN", "CrateFigure:0", "VETM-VSEN:CrateBody:0", "EnemyYard_Crate"))
    project("KrovalRoomFigures.vvp", """The Kroval room's figure, loaded after KrovalRoom.vvp: the Kroval's (the
     node file Data/Common/Foes/Kroval) below its body "KrovalBody:0": the rig
     "VN_ANIMATOR_kroval:0" with its controller turns the dome and the torso
     with its gun, and carries the talk channel that lights the head lights
     while it speaks. Made by make_yard_figures.py. Y is up, metres.""",
            file_node(FOES + "Kroval") + records(I, "Kroval", "VETM-VSEN:KrovalBody:0", "KrovalFigure"))


if __name__ == "__main__":
    main()
