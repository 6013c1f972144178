#!/usr/bin/env python3
"""Writes what draws the prop yard and the Kroval room beside this script:
the projects that hang the foes' figures (Data/Common/Foes, made by
make_foes.py) below their bodies, PropYardFigures.vvp (the shark) and
KrovalRoomFigures.vvp (the Kroval with its rig), each loaded after its yard;
PropYardSlave.vvp, the prop yard's Metraslave on its patrol with its figure
and the navigation mesh it plans its way over (PropYardNav.vpc.xml, its
floor in PropYardNav/);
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


SLAVE_ROUTE = [(18, 6), (18, 10), (22, 10), (22, 6), (18, 6)]


def slave_nav():
    """The Metraslave's navigation mesh: a floor of 3 x 3 squares 4 m across over x 14..26 and z 2..14, just
    clear of the pool's east edge, which its patrol square lies in the middle of."""
    folder = os.path.join(HERE, "PropYardNav")
    os.makedirs(folder, exist_ok=True)
    lines = ["# The prop yard's walkable floor for the Metraslave (made by make_yard_figures.py):",
             "# 3 x 3 squares 4 m across over x 14..26 and z 2..14; vertex 1 + c + 4r is (14 + 4c, 0, 2 + 4r).",
             "mtllib walk.mtl", "o walk"]
    lines += ["v %d 0 %d" % (14 + 4 * c, 2 + 4 * r) for r in range(4) for c in range(4)]
    lines += ["vn 0 1 0", "usemtl Floor"]
    for r in range(3):
        for c in range(3):
            a = 1 + c + 4 * r
            # Wound as the engine's front faces (clockwise seen from above), as the yard's floor is.
            lines.append("f %d//1 %d//1 %d//1" % (a, a + 1, a + 5))
            lines.append("f %d//1 %d//1 %d//1" % (a, a + 5, a + 4))
    with open(os.path.join(folder, "walk.obj"), "w") as f:
        f.write("\n".join(lines) + "\n")
    with open(os.path.join(folder, "walk.mtl"), "w") as f:
        f.write("# The walkable floor's one surface; the node file gives its surface record.\nnewmtl Floor\nKd 1 1 1\n")
    with open(os.path.join(HERE, "PropYardNav.vpc.xml"), "w") as f:
        f.write("""<?xml version="1.0"?>
<!-- The prop yard's navigation mesh (made by make_yard_figures.py; change
     that, not this): the floor of PropYardNav/walk.obj, 12 m square over x
     14..26 and z 2..14, that the yard's Metraslave stands on and plans its
     way over. Built into PropYardNav.vpc by vn_vpc_writer at build time. -->
<VnNodeFile>
    <Version>47</Version>
    <NavigationMesh>
        <Name>PropYard_Nav</Name>
        <Obj>PropYardNav/walk.obj</Obj>
        <Mtl>PropYardNav/walk.mtl</Mtl>
        <Surface><Material>Floor</Material><Number>1</Number><LogicFlags>0x80</LogicFlags></Surface>
    </NavigationMesh>
</VnNodeFile>
""")


def definition(kind, name, body=""):
    return "    <D-%s>\n        <VnNodeName>%s</VnNodeName>\n%s    </D-%s>\n" % (kind, name, body, kind)


def instance(kind, name, parent, defn, body=""):
    return ("    <I-%s>\n        <VnNodeName>%s</VnNodeName>\n        <VnParent>%s</VnParent>\n"
            "        <VnDefNodeName>%s</VnDefNodeName>\n%s    </I-%s>\n") % (kind, name, parent, defn, body, kind)


def placed(x, z, inherit=True):
    return ("        <VnSgTransformNode>\n            <m_LocalToWorld>1 0 0 0 0 1 0 0 0 0 1 0 %g 0 %g 1</m_LocalToWorld>\n"
            "%s        </VnSgTransformNode>\n") % (x, z, "" if inherit else "            <InheretTransform>00000000 </InheretTransform>\n")


def slave():
    sight = "".join("            <%s>%s </%s>\n" % (k, v, k) for k, v in (
        ("m_uiRelationshipToHumanPlayer", "00000001"), ("m_ActorType", "00000001"),
        ("m_fAlertLevel2FovX", "90.000000"), ("m_fAlertLevel2FovY", "60.000000"),
        ("m_fAlertLevel2SightDistance", "10.000000"), ("m_fAlertLevel2Sight_WarmUp", "0.500000"),
        ("m_fAlertLevel2Sight_CoolDown", "2.000000"), ("m_fAlertLevel3FovX", "40.000000"),
        ("m_fAlertLevel3FovY", "40.000000"), ("m_fAlertLevel3SightDistance", "5.000000"),
        ("m_fAlertLevel3Sight_WarmUp", "1.000000"), ("m_fAlertLevel3Sight_CoolDown", "2.000000")))
    body = file_node(FOES + "Metraslave") + file_node("PropYardNav")
    body += definition("VAGM-MTSD", "Slave", "        <VnDefActorNode>\n%s        </VnDefActorNode>\n" % sight)
    body += definition("VETM-VMDE", "SlaveBody") + definition("VMSX-VXLS", "SlaveArc")
    body += definition("VSLM-VSLD", "PropYardSlave",
                       "        <VnDefScriptNode>\n            <ScriptFilename>../Scripts/PropYardSlave.lua"
                       "</ScriptFilename>\n        </VnDefScriptNode>\n")
    body += definition("VSNM-VSND", "SlavePatrol") + definition("VSNM-VSNE", "SlaveWayPoint")
    body += instance("VNMM-VNDN", "PropYard_Nav:0", "VSCM-VSCN:EnemyYard:0", "PropYard_Nav")
    body += instance("VETM-VSEN", "SlaveBody:0", "VSCM-VSCN:EnemyYard:0", "SlaveBody", placed(*SLAVE_ROUTE[0]))
    body += records(I, "Metraslave", "VETM-VSEN:SlaveBody:0", "SlaveFigure")
    body += instance("VAGM-MTSS", "Slave:0", "VETM-VSEN:SlaveBody:0", "Slave",
                     "        <VnSgActorNode>\n            <Start_Behaviour>00000002 </Start_Behaviour>\n"
                     "        </VnSgActorNode>\n        <Corvane_SgMetraslaveActorNode>\n"
                     "            <Patrol_Pause_Time>1.000000 </Patrol_Pause_Time>\n"
                     "        </Corvane_SgMetraslaveActorNode>\n")
    for side in ("Left", "Right"):
        body += instance("VMSX-VXLs", "SlaveArc%s:0" % side, "VETM-VSEN:SlaveBody:0", "SlaveArc")
    body += instance("VSNM-VSNS", "SlavePatrol:0", "VETM-VSEN:SlaveBody:0", "SlavePatrol",
                     "        <VnSgSplineNode>\n            <SplineType>00000000 </SplineType>\n"
                     "        </VnSgSplineNode>\n" + placed(0, 0, False))
    for k, (x, z) in enumerate(SLAVE_ROUTE):
        body += instance("VSNM-VSNT", "SlaveWayPoint:%d" % k, "VSNM-VSNS:SlavePatrol:0", "SlaveWayPoint", placed(x, z))
    body += instance("VSLM-VSLS", "PropYardSlave:0", "VSCM-VSCN:EnemyYard:0", "PropYardSlave")
    project("PropYardSlave.vvp", """The prop yard's Metraslave, "Slave" (loaded after the yard's
     ground): it walks the square patrol "SlavePatrol" of straight segments
     4 m a side through (18, 0, 6), (18, 0, 10), (22, 0, 10) and (22, 0, 6),
     back to the start, and at each way point steps out of its walk, searches
     (its head turning left and right) and stands a second ("Patrol_Pause_Time")
     before it walks on. It moves by its animations: its figure (the node file
     Data/Common/Foes/Metraslave, made by make_foes.py) hangs below its body
     with the rig "VN_ANIMATOR_metraslave:0" and its controller, whose states
     its behaviours play. Its arm arcs "SlaveArcLeft" and "SlaveArcRight" burn
     only while it strikes. Its script (Data/Prototype/Scripts/PropYardSlave.lua)
     gives it the crate, "CrateBody:0", to keep an eye on: its head turns to
     the crate (its rig's neck and head channels) while the crate lies within
     85 degrees of the way it faces. It stands on, and plans its way over, the
     navigation mesh "PropYard_Nav" (PropYardNav.vpc.xml), 12 m square round
     its patrol. It sees 10 m ahead within 90 degrees and 5 m within 40. The
     patrol does not move with the body it hangs below. Made by
     make_yard_figures.py. Y is up, metres.""", body)


def main():
    ground()
    slave_nav()
    slave()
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
