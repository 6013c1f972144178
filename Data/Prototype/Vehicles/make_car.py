#!/usr/bin/env python3
"""The drive mode's car model (scripts/run -- -Drive): writes TestCar.vpc.xml
and the models in TestCar/. Run it again after changing it.

The model, in the car's frame (Y up, Z forward, metres), its root "TestCar"
the node the car's body drives:
  - "TestCar_Body" (tag "Body"): a 1.8 x 0.6 x 4 m box 0.2 m above the root:
    the car's collision box comes from its model box.
  - per wheel a strut ("StrutFL" ...) at the wheel's mount point (the front
    axle 1.18 m ahead of the root, the rear one 1.31 m behind, 1.6 m apart),
    below it the wheel ("WheelFL" ...) and its tyre, a 12-sided drum of
    0.3 m radius and 0.26 m width: the wheel's radius and width come from it.
  - "anim_pivot": the point a reaction turns the car about (the middle of
    the body's floor).
  - one reaction per name of the car's eighteen ("TestCar_spinout_big" ...):
    a one-channel rig whose first child is its animation stream and whose
    second a locator on the channel; the stream turns the channel (and so
    the car's visual) about the pivot: spin-outs turn it about Y, hits and
    landings tip it about Z or X and back, the surface loops rattle it.
"""
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "Common", "Foes"))
import make_foes  # noqa: E402  (the shapes and the model writer)

REACTIONS = ["spinout_big", "spinout_small", "big_hit", "slide_hit_left", "slide_hit_right", "two_wheels_left",
             "two_wheels_right", "medium_hit_left", "medium_hit_right", "small_hit_left", "small_hit_left_b",
             "small_hit_left_c", "small_hit_right", "small_hit_right_b", "small_hit_right_c", "talk", "cobbles",
             "dirt"]

WHEELS = [("FL", -0.8, 1.18), ("FR", 0.8, 1.18), ("RL", -0.8, -1.31), ("RR", 0.8, -1.31)]


def quat(axis, deg):
    h = math.radians(deg) / 2
    s = math.sin(h)
    return {"x": (s, 0.0, 0.0, math.cos(h)), "y": (0.0, s, 0.0, math.cos(h)), "z": (0.0, 0.0, s, math.cos(h))}[axis]


def motion(name):
    """(duration, axis, [(time, degrees)]) of a reaction."""
    if name.startswith("spinout"):
        turns = 2 if name == "spinout_big" else 1
        length = 1.6 if turns == 2 else 1.0
        steps = 24 * turns
        return length, "y", [(length * k / steps, 360.0 * turns * k / steps) for k in range(steps + 1)]
    side = -1.0 if ("left" in name) else 1.0
    if name == "big_hit":
        return 0.8, "x", [(0, 0), (0.15, -9), (0.35, 4), (0.55, -2), (0.8, 0)]
    if name.startswith("medium_hit"):
        return 0.6, "z", [(0, 0), (0.15, 6 * side), (0.35, -2 * side), (0.6, 0)]
    if name.startswith("slide_hit"):
        return 0.5, "z", [(0, 0), (0.12, 5 * side), (0.3, -1.5 * side), (0.5, 0)]
    if name.startswith("two_wheels"):
        return 1.2, "z", [(0, 0), (0.3, 18 * side), (0.8, 18 * side), (1.2, 0)]
    if name.startswith("small_hit"):
        return 0.4, "z", [(0, 0), (0.1, 3 * side), (0.25, -1 * side), (0.4, 0)]
    if name == "talk":
        return 0.6, "x", [(0, 0), (0.15, 1.5), (0.3, 0), (0.45, 1.5), (0.6, 0)]
    if name == "cobbles":
        return 0.3, "z", [(0, 0), (0.075, 1.2), (0.15, 0), (0.225, -1.2), (0.3, 0)]
    return 0.5, "x", [(0, 0), (0.125, 0.8), (0.25, 0), (0.375, -0.8), (0.5, 0)]  # dirt


def chunk_locator(w, name, parent, x=0.0, y=0.0, z=0.0, tag=None, channel=-1):
    w.append("    <Chunk><Header>VODH</Header><Class>VODN</Class><Name>%s</Name>" % name)
    if tag:
        w.append("        <Tag>%s</Tag>" % tag)
    w.append("        <Parent>%d</Parent>" % parent)
    w.append("        <Fields><Word>2</Word><Int>%d</Int><Matrix>1 0 0 0  0 1 0 0  0 0 1 0  %g %g %g 1</Matrix></Fields>"
             "</Chunk>" % (channel, x, y, z))


def chunk_mesh(w, name, parent, obj, material, tag=None):
    w.append("    <Chunk>")
    w.append("        <Name>%s</Name>" % name)
    if tag:
        w.append("        <Tag>%s</Tag>" % tag)
    w.append("        <Parent>%d</Parent>" % parent)
    w.append("        <BaseFlags>0x42080381</BaseFlags>")
    w.append("        <Mesh><Obj>%s</Obj><Materials>%d</Materials><Colour>0xFFFFFFFF</Colour>"
             "<RenderFlags>0xE018</RenderFlags></Mesh>" % (obj, material))
    w.append("    </Chunk>")


def main():
    make_foes.write_obj(os.path.join(HERE, "TestCar", "Body.obj"), "The test car's body",
                        [make_foes.box((1.8, 0.6, 4.0), (0.0, 0.5, 0.0))], (0, 0, 0))
    make_foes.write_obj(os.path.join(HERE, "TestCar", "Tyre.obj"), "The test car's tyre",
                        [make_foes.frustum(0.3, 0.3, -0.13, 0.13, sides=12, axis="x")], (0, 0, 0))
    w = ['<?xml version="1.0"?>',
         "<!-- The drive mode's car: its body, struts, wheels, pivot and reactions.",
         "     Made by make_car.py (change that, not this); written into TestCar.vpc",
         "     by vn_vpc_writer at build time from the models in TestCar/. -->",
         "<VnNodeFile>",
         "    <!-- 0-1: the materials; they take no light (the track lies far from the scene's lights). -->"]
    for name, colour in (("TestCar_PaintMat", "0.75 0.16 0.14 1"), ("TestCar_TyreMat", "0.09 0.09 0.1 1")):
        w.append("    <Chunk><Name>%s</Name><Material><State0>0x00849C65</State0><SpecularPower>32</SpecularPower>"
                 "<SpecularMul>1024</SpecularMul><ColourMul>%s</ColourMul></Material></Chunk>" % (name, colour))
    w.append("    <!-- 2: the root; 3: the body. -->")
    chunk_locator(w, "TestCar", -1)
    chunk_mesh(w, "TestCar_Body", 2, "TestCar/Body.obj", 0, tag="Body")
    w.append("    <!-- 4-15: strut, wheel and tyre of FL, FR, RL, RR. -->")
    index = 4
    for wheel, x, z in WHEELS:
        chunk_locator(w, "TestCar_Strut" + wheel, 2, x, 0.0, z, tag="Strut" + wheel)
        chunk_locator(w, "TestCar_Wheel" + wheel, index, tag="Wheel" + wheel)
        chunk_mesh(w, "TestCar_Tyre" + wheel, index + 1, "TestCar/Tyre.obj", 1)
        index += 3
    w.append("    <!-- 16: the pivot. -->")
    chunk_locator(w, "TestCar_Pivot", 2, 0.0, 0.2, 0.0, tag="anim_pivot")
    w.append("    <!-- 17 on: the reactions, three chunks each (rig, stream, locator). -->")
    for reaction in REACTIONS:
        rig = index = None
        duration, axis, keys = motion(reaction)
        w.append("    <Rig><Name>TestCar_%s</Name><Channel><Name>TestCar|Root</Name></Channel></Rig>" % reaction)
        rig_chunk = 17 + 3 * REACTIONS.index(reaction)
        w.append("    <AnimStream>")
        w.append("        <Name>TestCar_%s_Motion</Name>" % reaction)
        w.append("        <Parent>%d</Parent>" % rig_chunk)
        w.append("        <EndTime>%g</EndTime><Duration>%g</Duration><Flags>0</Flags>" % (duration, duration))
        w.append("        <Channel>")
        w.append("            <Name>TestCar|Root</Name>")
        w.append("            <RigChannel>0</RigChannel>")
        qs = [(t, quat(axis, d)) for t, d in keys]
        for comp in range(4):
            w.append("            <Track><Component>%d</Component><Keys>%s</Keys></Track>" %
                     (comp, "  ".join("%g %.5f" % (t, q[comp]) for t, q in qs)))
        for comp in (4, 5, 6):
            w.append("            <Track><Component>%d</Component><Keys>0 1</Keys></Track>" % comp)
        for comp in (8, 9, 10):
            w.append("            <Track><Component>%d</Component><Keys>0 0</Keys></Track>" % comp)
        w.append("        </Channel>")
        w.append("    </AnimStream>")
        chunk_locator(w, "TestCar_%s_Root" % reaction, rig_chunk, channel=0)
    w.append("</VnNodeFile>")
    with open(os.path.join(HERE, "TestCar.vpc.xml"), "w") as f:
        f.write("\n".join(w) + "\n")


if __name__ == "__main__":
    main()
