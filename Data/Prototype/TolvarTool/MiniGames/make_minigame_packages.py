#!/usr/bin/env python3
"""Writes the mini-games' UI package descriptions (NAME/NAME.siff.xml) and their
simple images beside this file, with the front end's package helpers
(Data/Common/TolvarTool/make_packages.py). Run it again after changing a layout
here and commit what it writes. Positions are 1280 x 720 units, as the games
place their controls."""

import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "Common", "TolvarTool"))
import make_packages as mp  # noqa: E402

mp.HERE = os.path.dirname(os.path.abspath(__file__))
# The mini-games share the loading screen's band: the two never show together.
for scene in ("MINIGAME_POSPANEL", "MINIGAME_KROVAL_HACK", "MINIGAME_OSC", "MINIGAME_CIRCUIT", "MINIGAME_NANO",
              "MINIGAME_KROVAL_AS"):
    mp.BANDS[scene] = 20

frac, alpha, quad, group, text = mp.frac, mp.alpha, mp.quad, mp.group, mp.text
WHITE, PANEL, BUTTON, BUTTON_ON, HILITE, ACCENT, DIM = (mp.WHITE, mp.PANEL, mp.BUTTON, mp.BUTTON_ON, mp.HILITE,
                                                        mp.ACCENT, mp.DIM)
RED = (230, 70, 60, 255)
GREEN = (90, 220, 120, 255)


def frame(pkg, cx, cy, hx, hy):
    quad(pkg, "FRAME", cx, cy, hx, hy, lambda p: [("KEYFRAME_0", 0, p, PANEL)], layer=150)


def panel():
    pkg = mp.Package("Panel", "MINIGAME_POSPANEL", root=mp.HERE)
    pkg.text("LOCKED", "LOCKED")
    pkg.text("OPEN", "OPEN")
    frame(pkg, 630, 360, 220, 240)
    for i in range(9):
        x, y = (510, 630, 748)[i % 3], (264, 376, 490)[i // 3]
        # A digit of the code, in the screens' 60 steps a second: lit by step 12, held lit to 40 and dark again by
        # 52, then dark to 72, so that a digit shown twice running reads as two flashes (about 0.47 s fully lit,
        # 0.33 s dark between digits, 1.2 s a digit).
        quad(pkg, "BTN%02d" % (i + 1), x, y, 40, 40,
             lambda p: [("FLASH_START", 0, p, BUTTON), ("FLASH_PAUSE", 12, p, BUTTON_ON),
                        ("FLASH_HOLD", 40, p, BUTTON_ON), ("FLASH_DARK", 52, p, BUTTON), ("FLASH_END", 72, p, BUTTON),
                        ("PRESS_START", 76, p, HILITE), ("PRESS_END", 88, p, BUTTON),
                        ("PAD_PRESS_START", 92, p, HILITE), ("PAD_PRESS_END", 104, p, BUTTON)], layer=50)
        text(pkg, "LABEL%02d" % (i + 1), "DIGIT%d" % (i + 1), str(i + 1), x, y - 12, layer=5, width=60)
    pkg.element("STRING", "TEXT", (400 / mp.W, 40 / mp.H), [("KEYFRAME_0", 0, frac(630, 150), ACCENT)], layer=5,
                toplevel=False, Font="MenuSans", Text="LOCKED", Align=1)
    # The display's second field lies on the first, a faint glow of the same text: the display reads once (it stood
    # at the panel's bottom edge, a second LOCKED cut off by the frame).
    pkg.element("STRING_ADD", "TEXT", (400 / mp.W, 40 / mp.H), [("KEYFRAME_0", 0, frac(630, 150), alpha(ACCENT, 70))],
                layer=5, toplevel=False, Font="MenuSans", Text="LOCKED", Align=1)
    # The display holds before the code's first flash (the screens step 60 frames a second): the panel is up with
    # LOCKED for 1.8 s before it flashes, at the first opening and at each one after a wrong press (which has no
    # intro pop-up before it), so a player who has just pressed Q sees the first digit. The result (OPEN or LOCKED)
    # shows as long at the end. Each new code puts the display back to its first frame, so that frame is drawn:
    # the digits typed show on it.
    group(pkg, "STRING_ANIM", ["STRING", "STRING_ADD"],
          [("LOOP_START", 0, (0.0, 0.0), WHITE), ("ANIMOUT_END", 108, (0.0, 0.0), WHITE)])
    pkg.write()


def hack():
    pkg = mp.Package("Hacking", "MINIGAME_KROVAL_HACK", root=mp.HERE)
    # Eleven glyphs, each a white stick pointing right with an orange foot, so a quarter turn shows, told apart by
    # what no turn changes: 0 to 3 white bars across the stick and 0 to 2 green dots at its tail. (Sticks told
    # apart by their slant alone were, a quarter turn on, as little as 8 degrees apart.) Drawn at 64 x 64 and shown
    # GLYPH pixels across, on the buttons, on the track and at the target alike: the stick about 35 pixels long, a
    # bar 5 thick and 24 long, a dot 10 across, larger than the HUD's 20-pixel text (drawn 32 pixels across, with
    # bars 3 thick and dots 6 across, they could not be told apart by sight at 1280 x 720).
    ticks = {0: [], 1: [-4.0], 2: [-12.0, 2.0], 3: [-16.0, -5.0, 6.0]}
    for g in range(11):
        def pixel(x, y, bars=ticks[g % 4], dots=g // 4):
            along, across = x - 31.5, y - 31.5
            if 18.0 < along < 28.0 and abs(across) < 10.0:
                return (255, 200, 90, 255)
            if any(abs(along - t) < 3.0 for t in bars) and abs(across) < 14.0:
                return (255, 255, 255, 255)
            if -20.0 < along < 20.0 and abs(across) < 5.0:
                return (255, 255, 255, 255)
            if dots == 1 and -32.0 < along < -20.0 and abs(across) < 6.0:
                return GREEN
            if dots == 2 and -32.0 < along < -20.0 and 7.0 < abs(across) < 19.0:
                return GREEN
            return (0, 0, 0, 0)
        pkg.image("glyph_%02d.tga" % (g + 1), 64, 64, pixel)
    # The buttons are discs as large as the circle a click or a tap is taken in (radius 32), and the pad's
    # highlight a ring about the one it stands on; the end light is round too, so that the one square on the
    # screen is the target, where the rule says a glyph is checked.
    def round_image(radius, inner=0.0):
        def pixel(x, y):
            d = ((x - 31.5) ** 2 + (y - 31.5) ** 2) ** 0.5
            return WHITE if inner <= d <= radius else (0, 0, 0, 0)
        return pixel
    pkg.image("button_disc.tga", 64, 64, round_image(31.5))
    pkg.image("hilite_ring.tga", 64, 64, round_image(31.5, 25.0))
    frame(pkg, 620, 380, 330, 200)
    glyph = 28  # half the glyph's size on screen
    # A glyph turns about its middle, so that a quarter turn keeps it on its button or track.
    glyph_pivot = "%.5f %.5f" % (glyph / mp.W, glyph / mp.H)
    # The track: the game moves a glyph's left edge from 870 to 379 across, so its middle from 898 to 407, where
    # the target square stands, ringed, at the track's left end.
    start, end = 870 + glyph, 379 + glyph
    quad(pkg, "TRACK", (start + end) / 2, 300, (start - end) / 2, 3, lambda p: [("KEYFRAME_0", 0, p, DIM)], layer=55)
    quad(pkg, "TARGETRING", end, 300, 42, 42, lambda p: [("KEYFRAME_0", 0, p, ACCENT)], layer=60)
    well = (8, 16, 32, 255)
    quad(pkg, "TARGETAREA", end, 300, 38, 38,
         lambda p: [("KEYFRAME_0", 0, p, well), ("CORRECT_START", 1, p, GREEN), ("CORRECT_END", 20, p, well),
                    ("WRONG_START", 21, p, RED), ("WRONG_END", 40, p, well)], layer=52)
    pos, size = mp.rect(end, 300, glyph, glyph)
    pkg.element("TARGETGLYPH", "TXTR", size,
                [("KEYFRAME_0", 0, pos, WHITE), ("KEYFRAME_1", 1, pos, RED), ("KEYFRAME_3", 12, pos, WHITE)], layer=40,
                Texture="glyph_01.tga", Pivot=glyph_pivot)
    for k in range(7):
        pos, size = mp.rect(start, 300, glyph, glyph)
        pkg.element("GLYPH%02d" % (k + 1), "TXTR", size, [("KEYFRAME_0", 0, pos, WHITE)], layer=40,
                    Texture="glyph_01.tga", Pivot=glyph_pivot)
    xs = (417.76, 548, 684, 823, 483.59, 615.94, 753.92)
    ys = (420, 420, 420, 420, 485, 485, 485)
    for i in range(7):
        pos, size = mp.rect(xs[i], ys[i], 32, 32)
        pkg.element("PRESSGLOW_BTN%02d" % (i + 1), "TXTR", size,
                    [("KEYFRAME_0", 0, pos, BUTTON), ("PRESS_START", 1, pos, HILITE), ("PRESS_END", 8, pos, BUTTON)],
                    layer=52, Texture="button_disc.tga")
        pos, size = mp.rect(xs[i], ys[i], glyph, glyph)
        pkg.element("BTNGLYPH%02d" % (i + 1), "TXTR", size, [("KEYFRAME_0", 0, pos, WHITE)], layer=40,
                    Texture="glyph_01.tga", Pivot=glyph_pivot)
    keys = []
    for i in range(8):
        x, y = (xs[i], ys[i]) if i < 7 else (xs[0], ys[0])
        keys.append(("POS%02d" % (i + 1), i * 2, mp.rect(x, y, 40, 40)[0], HILITE))
    pkg.element("BTNHILITE_POS", "TXTR", mp.rect(0, 0, 40, 40)[1], keys, layer=55, Texture="hilite_ring.tga")
    pip_keys = []
    for k in range(10):
        pip_keys.append(("%02d_START" % (k + 1), k * 10, frac(0, 0), alpha(ACCENT, 40 + 20 * k)))
        pip_keys.append(("%02d_END" % (k + 1), k * 10 + 8, frac(0, 0), alpha(ACCENT, 60 + 20 * k)))
    pos, size = mp.rect(620, 220, 200, 8)
    pkg.element("COMPLETEPIPS", "GORD", size, [(n, f, pos, c) for n, f, _, c in pip_keys], layer=50)
    pos, size = mp.rect(900, 220, 16, 16)
    pkg.element("LIGHT", "TXTR", size,
                [("KEYFRAME_0", 0, pos, DIM), ("WIN_START", 1, pos, DIM), ("WIN_END", 20, pos, GREEN),
                 ("ALARM_START", 21, pos, DIM), ("LOOP_START", 30, pos, RED), ("LOOP_END", 40, pos, alpha(RED, 80))],
                layer=50, Texture="button_disc.tga")
    pkg.write()


def beacon():
    pkg = mp.Package("Beacon", "MINIGAME_OSC", root=mp.HERE)
    pkg.text("TIMER", "00:00:00")
    frame(pkg, 528, 380, 260, 200)
    # The scope's screen behind the traces (centre line 285, one unit 100 pixels).
    quad(pkg, "OSC", 528, 285, 230, 120,
         lambda p: [("ANIMIN_START", 0, frac(0, 20), alpha((10, 30, 20, 255), 0)),
                    ("ANIMIN_END", 10, p, (10, 30, 20, 255))], layer=120)
    # The knobs: a disc with a notch, turned about its middle a whole turn clockwise from 0 ("00") to 1 ("36"),
    # as a drag round it turns the value, and warming from the button's colour to the highlight's.
    def knob(x, y):
        d = ((x - 15.5) ** 2 + (y - 15.5) ** 2) ** 0.5
        if d > 15.5:
            return (0, 0, 0, 0)
        if abs(x - 15.5) < 2 and y < 15.5 and d > 4:
            return (30, 30, 40, 255)
        return (170, 170, 180, 255) if d > 13 else (255, 255, 255, 255)
    pkg.image("knob.tga", 32, 32, knob)
    for name, x in (("LEFT_KNOB", 350), ("RIGHT_KNOB", 706)):
        pos, size = mp.rect(x, 480, 36, 36)
        pkg.element(name, "TXTR", size, [("00", 0, pos, BUTTON_ON, 0.0), ("36", 36, pos, HILITE, 2 * math.pi)],
                    layer=50, Texture="knob.tga", Pivot="%.5f %.5f" % (36 / mp.W, 36 / mp.H))
    quad(pkg, "SLIDER", 465.86, 480.28, 20, 12,
         lambda p: [("LEFT", 0, p, BUTTON_ON), ("RIGHT", 10, (p[0] + 118.87 / mp.W, p[1]), BUTTON_ON)], layer=45)
    quad(pkg, "SLIDER_TRACK", 525.3, 480.28, 70, 3, lambda p: [("KEYFRAME_0", 0, p, DIM)], layer=50)
    hl = []
    for i, x in enumerate((350, 525.3, 706)):
        p = mp.rect(x, 480, 46, 46)[0]
        hl += [("HILITE%02d_START" % (i + 1), i * 20, p, alpha(HILITE, 60)),
               ("HILITE%02d_END" % (i + 1), i * 20 + 10, p, alpha(HILITE, 140))]
    pkg.element("HILIGHT", "GORD", mp.rect(0, 0, 46, 46)[1], hl, layer=52)
    pkg.element("TIMER_STRING", "TEXT", (300 / mp.W, 40 / mp.H), [("KEYFRAME_0", 0, frac(528, 150), ACCENT)],
                layer=5, Font="MenuSans", Text="TIMER", Align=1)
    quad(pkg, "TIMER", 528, 165, 80, 18,
         lambda p: [("KEYFRAME_0", 0, p, PANEL), ("FLASH_START", 1, p, RED), ("FLASH_END", 12, p, PANEL)], layer=55)
    quad(pkg, "STATUS_LIGHTS", 760, 200, 12, 12,
         lambda p: [("NONE", 0, p, DIM), ("RED_FLASH_START", 1, p, RED), ("RED_FLASH_END", 12, p, DIM)], layer=50)
    for name in ("DANGERLINE_TOP", "DANGERLINE_BTM"):
        quad(pkg, name, 528, 285, 230, 1, lambda p: [("KEYFRAME_0", 0, p, RED)], layer=45)
        quad(pkg, name + "_GLOW", 528, 285, 230, 3,
             lambda p: [("OFF", 0, p, alpha(RED, 0)), ("FLASH_START", 1, p, alpha(RED, 160)),
                        ("FLASH_END", 12, p, alpha(RED, 0))], layer=52)
    quad(pkg, "SIGNAL_STRENGTH", 760, 300, 10, 60,
         lambda p: [("%02d" % (i + 1), i * 2, p, alpha(GREEN, 50 + 50 * i)) for i in range(5)], layer=50)
    for name in ("NOISE", "STATICBAR"):
        quad(pkg, name, 760, 380 if name == "NOISE" else 400, 10, 4,
             lambda p: [("LOOP_START", 0, p, DIM), ("LOOP_END", 20, p, alpha(DIM, 60))], layer=50)
    quad(pkg, "STATIC", 528, 285, 230, 120, lambda p: [("KEYFRAME_0", 0, p, (200, 200, 200, 128))], layer=21)
    pkg.write()


# The circuit's pieces: every cell image is a dark square with the wire's or the part's drawing on it, 32 x 32,
# stretched over a cell of CELL pixels (the first board's size).
CELL = 40
CELL_GROUND = (20, 32, 56, 255)
CELL_EDGE = (40, 60, 90, 255)
WIRE_SETS = {"blank": (170, 170, 170, 255), "blu": (80, 150, 255, 255), "gre": (90, 220, 120, 255),
             "pur": (180, 100, 230, 255), "red": (230, 70, 60, 255), "yel": (240, 210, 60, 255)}
# Each wire image: the cell edges its wire reaches (l, r, t, b) and what sits in the middle (a source's disc,
# an end's cap, a gate end's box). A bend is named by the corner of a box it draws: "tl" is the top-left corner,
# the wire leaving by the right and the bottom edges. A gate end's corner joins the edge the wire comes in by and
# the gate's side: "horizdown..." is a gate above the end, "horizup..." one below, "...left" a wire from the left;
# "vertdown" (a wire from below) and "vertup" (from above) lie left of the gate, and are mirrored right of it.
WIRE_IMAGES = [("start01", "", "disc"), ("start02_horiz", "r", "disc"), ("start02_vert", "b", "disc"),
               ("end_horiz", "l", "cap"), ("end_vert", "t", "cap"), ("horiz", "lr", ""), ("vert", "tb", ""),
               ("bl", "tr", ""), ("br", "tl", ""), ("tl", "rb", ""), ("tr", "lb", ""),
               ("start_exposed_horiz", "r", "ring"), ("start_exposed_vert", "b", "ring"),
               ("fuse_horiz", "l", "box"), ("fuse_vert", "t", "box"), ("fuse_connected_horiz", "lr", "box"),
               ("fuse_connected_vert", "tb", "box"), ("fuse_connected_corner_horizdownleft", "lt", "box"),
               ("fuse_connected_corner_horizdownright", "rt", "box"), ("fuse_connected_corner_horizupleft", "lb", "box"),
               ("fuse_connected_corner_horizupright", "rb", "box"), ("fuse_connected_corner_vertdown", "br", "box"),
               ("fuse_connected_corner_vertup", "tl", "box")]


def cell_pixel(edges, middle, colour, middle_colour=None):
    middle_colour = middle_colour or colour

    def pixel(x, y):
        cx, cy = x - 15.5, y - 15.5
        d = (cx * cx + cy * cy) ** 0.5
        if middle == "disc" and d < 9:
            return middle_colour
        if middle == "ring" and 6 < d < 10:
            return middle_colour
        if middle == "cap" and abs(cx) < 7 and abs(cy) < 7:
            return middle_colour
        if middle == "box" and abs(cx) < 8 and abs(cy) < 6:
            return (230, 230, 230, 255) if abs(cx) < 6 and abs(cy) < 4 else middle_colour
        bar = (abs(cy) < 3 and (("l" in edges and cx <= 0) or ("r" in edges and cx >= 0))) or \
              (abs(cx) < 3 and (("t" in edges and cy <= 0) or ("b" in edges and cy >= 0)))
        if bar:
            return colour
        if x == 0 or y == 0 or x == 31 or y == 31:
            return CELL_EDGE
        return CELL_GROUND
    return pixel


def circuit():
    pkg = mp.Package("Circuit", "MINIGAME_CIRCUIT", root=mp.HERE)
    pkg.image("empty_sq.tga", 32, 32, cell_pixel("", "", CELL_GROUND))
    for set_name, colour in WIRE_SETS.items():
        for image, edges, middle in WIRE_IMAGES:
            pkg.image("wire_%s_%s.tga" % (set_name, image), 32, 32, cell_pixel(edges, middle, colour))
    grey, amber, dark = (150, 150, 160, 255), (255, 170, 60, 255), (60, 60, 60, 255)
    for name, edges, colour in [("fuse_01", "lr", amber), ("fuse_02", "lr", RED), ("fuse_blown", "", dark),
                                ("fuse_01_vert", "tb", amber), ("fuse_02_vert", "tb", RED),
                                ("fuse_blown_vert", "", dark)]:
        pkg.image(name + ".tga", 32, 32, cell_pixel(edges, "box", grey, colour))
    for name, colour in [("heatsensor", (200, 120, 40, 255)), ("heatsensor_on", amber), ("heatsensor_pop01", RED),
                         ("heatsensor_pop", (255, 240, 200, 255)), ("heatsensor_pop03", RED),
                         ("heatsensor_blown", dark)]:
        pkg.image(name + ".tga", 32, 32, cell_pixel("", "disc", colour))
    # The catalogue's parts.
    for name, middle, colour in [("block", "cap", grey), ("chip", "cap", (30, 30, 30, 255)),
                                 ("led_off", "disc", (60, 90, 60, 255)), ("led_on", "disc", GREEN),
                                 ("bridge", "box", ACCENT), ("fuse", "box", amber), ("buzzer", "ring", HILITE)]:
        pkg.image(name + ".tga", 32, 32, cell_pixel("", middle, colour))
    # The board's panel, the 18 x 12 grid from (346, 168): one group per column, its cells below it in rows
    # (the game places a cell inside its column by its row).
    quad(pkg, "FRAME", 346 + 9 * CELL, 168 + 6 * CELL, 9 * CELL + 16, 6 * CELL + 16,
         lambda p: [("KEYFRAME_0", 0, p, PANEL)], layer=150)
    for x in range(18):
        cells = []
        for y in range(12):
            name = "%02d_%02d" % (x + 1, y + 1)
            # Turned and mirrored about the cell's middle: a wire's image facing left or up is its right or
            # down image mirrored, and stays in its cell.
            pkg.element(name, "TXTR", (CELL / mp.W, CELL / mp.H), [("KEYFRAME_0", 0, frac(0, y * CELL), WHITE)],
                        layer=50, toplevel=False, Texture="empty_sq.tga",
                        Pivot="%.5f %.5f" % (CELL / 2 / mp.W, CELL / 2 / mp.H))
            cells.append(name)
        group(pkg, "COLUMN_%02d" % (x + 1), cells, [("KEYFRAME_0", 0, frac(346 + x * CELL, 168), WHITE)])
    # The pad's cursor: a ring round the cell, placed by the game 13 pixels up and left of the cell's corner (so
    # a cell and 13 pixels either side across).
    pkg.image("grid_marker.tga", 32, 32,
              lambda x, y: HILITE if 11 < ((x - 15.5) ** 2 + (y - 15.5) ** 2) ** 0.5 < 15 else (0, 0, 0, 0))
    half = CELL / 2 + 13
    pos, size = mp.rect(half, half, half, half)
    pkg.element("GRID_MARKER", "TXTR", size, [("KEYFRAME_0", 0, pos, WHITE)], layer=40, Texture="grid_marker.tga")
    pkg.write()


# The nano game's seven colours (molecules, catalysts and the rules' icons).
NANO_COLOURS = [(230, 70, 60, 255), (80, 150, 255, 255), (90, 220, 120, 255), (240, 210, 60, 255),
                (180, 100, 230, 255), (255, 150, 60, 255), (230, 230, 230, 255)]


def disc(colour, ring=(255, 255, 255, 160), size=32):
    half = size / 2.0 - 0.5

    def pixel(x, y):
        d = ((x - half) ** 2 + (y - half) ** 2) ** 0.5
        if d > half:
            return (0, 0, 0, 0)
        return ring if d > half - 3 else colour
    return pixel


def rule_icon(kind):
    """An operator drawn in white: none, =, !=, >, >=, <, <=."""
    def pixel(x, y):
        cx, cy = x - 15.5, y - 15.5
        on = False
        if kind in ("equal", "not_equal"):
            on = abs(cx) < 10 and (abs(cy - 5) < 2 or abs(cy + 5) < 2)
            if kind == "not_equal":
                on = on or abs(cx + cy * 0.5) < 2 and abs(cy) < 12
        elif kind in ("greater", "greater_equal", "less", "less_equal"):
            sx = cx if kind.startswith("greater") else -cx
            on = abs(abs(cy) - (6 - sx * 0.6)) < 2 and abs(sx) < 10 and abs(cy) < 10
            if kind.endswith("_equal"):
                on = on or (abs(cy - 12) < 1.5 and abs(cx) < 10)
        return (255, 255, 255, 255) if on else (0, 0, 0, 0)
    return pixel


def nano():
    pkg = mp.Package("Nano", "MINIGAME_NANO", root=mp.HERE)
    for c, colour in enumerate(NANO_COLOURS):
        pkg.image("mol_colour%02d.tga" % (c + 1), 32, 32, disc(colour))
        pkg.image("cat_colour%02d.tga" % (c + 1), 32, 32, disc(colour, (40, 40, 40, 255)))
    pkg.image("bomb.tga", 32, 32, disc((30, 30, 30, 255), RED))
    for kind in ("none", "equal", "not_equal", "greater", "greater_equal", "less", "less_equal"):
        pkg.image("nano_rule_%s.tga" % kind, 32, 32, rule_icon(kind))
    # The lab's or the Metraman plant's ground behind everything.
    quad(pkg, "ENV_BG", 700, 380, 360, 260,
         lambda p: [("BG_LAB", 0, p, (16, 40, 44, 240)), ("BG_METRA", 1, p, (48, 20, 24, 240))], layer=150)
    # The two molecule rings turn about (647, 367); each molecule keeps upright inside its ring.
    centre = (647.0, 367.0)
    for r, radius in enumerate((162.0, 130.0)):
        quad(pkg, "RINGTRACK%02d" % (r + 1), centre[0], centre[1], radius + 18, radius + 18,
             lambda p: [("KEYFRAME_0", 0, p, (0, 0, 0, 0))], layer=140)
        children = []
        for k in range(12):
            a = math.radians(30.0 * k)
            x, y = centre[0] + radius * math.sin(a), centre[1] - radius * math.cos(a)
            pos, size = mp.rect(x, y, 14, 14)
            tmol = "TMOL_%d%02d" % (r + 1, k + 1)
            pkg.element(tmol, "TXTR", size, [("KEYFRAME_0", 0, pos, WHITE)], layer=40, toplevel=False,
                        Texture="mol_colour01.tga", Pivot="%.5f %.5f" % (14 / mp.W, 14 / mp.H))
            mol = "MOL_%d%02d" % (r + 1, k + 1)
            group(pkg, mol, [tmol],
                  [("ANIMIN_START", 0, (0.0, 0.0), alpha(WHITE, 0)), ("ANIMIN_END", 10, (0.0, 0.0), WHITE),
                   ("EXPLODE_START", 12, (0.0, 0.0), WHITE), ("EXPLODE_END", 24, (0.0, 0.0), alpha(RED, 0)),
                   ("FLASHLOOP_START", 26, (0.0, 0.0), WHITE), ("FLASHLOOP_END", 36, (0.0, 0.0), alpha(WHITE, 90))],
                  toplevel=False)
            children.append(mol)
        pkg.element("RING%02d" % (r + 1), "GROP", (1.0, 1.0), [("KEYFRAME_0", 0, (0.0, 0.0), WHITE)], layer=50,
                    children=children,
                    Pivot="%.5f %.5f" % (centre[0] / mp.W, centre[1] / mp.H))
    # The catalyst ring about (792, 222), radius 77, in eight still frames of 45 degrees.
    cat_centre = (792.0, 222.0)
    quad(pkg, "CATRING", cat_centre[0], cat_centre[1], 92, 92, lambda p: [("KEYFRAME_0", 0, p, (30, 60, 70, 200))],
         layer=120)
    cats = []
    for k in range(8):
        a = math.radians(45.0 * k)
        x, y = cat_centre[0] + 77 * math.sin(a), cat_centre[1] - 77 * math.cos(a)
        pos, size = mp.rect(x, y, 13, 13)
        pkg.element("CAT%02d" % (k + 1), "TXTR", size, [("KEYFRAME_0", 0, pos, WHITE)], layer=40, toplevel=False,
                    Texture="cat_colour01.tga")
        group(pkg, "CATALYST%02d" % (k + 1), ["CAT%02d" % (k + 1)], [("KEYFRAME_0", 0, (0.0, 0.0), WHITE)],
              toplevel=False)
        cats.append("CATALYST%02d" % (k + 1))
    pkg.element("CATALYSTS", "GROP", (1.0, 1.0),
                [("POS%02d" % (i + 1), i, (0.0, 0.0), WHITE, math.radians(45.0 * i)) for i in range(9)], layer=50,
                children=cats,
                Pivot="%.5f %.5f" % (cat_centre[0] / mp.W, cat_centre[1] / mp.H))
    # Where the catalysts at positions 6, 5 and 4 meet the outer ring.
    for i, k in enumerate((6, 5, 4)):
        a = math.radians(45.0 * k)
        x, y = cat_centre[0] + 77 * math.sin(a), cat_centre[1] - 77 * math.cos(a)
        quad(pkg, "CAT_TARGET%02d" % (i + 1), x, y, 17, 17,
             lambda p: [("KEYFRAME_0", 0, p, alpha(ACCENT, 60)), ("FLASH_START", 1, p, WHITE),
                        ("FLASH_END", 12, p, alpha(ACCENT, 60)), ("TURNRED_START", 14, p, RED),
                        ("TURNRED_END", 30, p, alpha(RED, 160))], layer=60)
    # The rules: three rows of colour, operator, colour, operator, colour.
    for row in range(3):
        y = 560 + 44 * row
        names = []
        for j in range(5):
            x = 830 + 40 * j
            pos, size = mp.rect(x, y, 14, 14)
            name = "RULE%02d_%s%02d" % (row + 1, "MOL" if j % 2 == 0 else "ICON", j // 2 + 1)
            pkg.element(name, "TXTR", size, [("KEYFRAME_0", 0, pos, WHITE)], layer=40, toplevel=False,
                        Texture="mol_colour01.tga" if j % 2 == 0 else "nano_rule_none.tga")
            names.append(name)
        quad(pkg, "RULEPANEL%02d" % (row + 1), 910, y, 100, 19, lambda p: [("KEYFRAME_0", 0, p, PANEL)],
             toplevel=False, layer=60)
        group(pkg, "RULE%02d" % (row + 1), ["RULEPANEL%02d" % (row + 1)] + names,
              [("KEYFRAME_0", 0, (0.0, 0.0), WHITE)])
    # The centre molecule of each difficulty: only the chosen one shows.
    for name, radius in (("CENTREMOL_06", 30), ("CENTREMOL_08", 36), ("CENTREMOL_10", 42)):
        quad(pkg, name, centre[0], centre[1], radius, radius,
             lambda p: [("OFF", 0, p, alpha(ACCENT, 0)), ("ON", 1, p, alpha(ACCENT, 120)),
                        ("COMPLETE_START", 2, p, alpha(ACCENT, 120)), ("COMPLETE_END", 20, p, GREEN),
                        ("LOOP_START", 22, p, GREEN), ("LOOP_END", 42, p, alpha(GREEN, 140))], layer=55)
    # The two buttons that turn the catalyst ring.
    for name, x, y, hx, hy in (("BTN_TOP", 943.8, 177.3, 26, 50), ("BTN_BTM", 920.6, 304.5, 42, 40)):
        quad(pkg, name, x, y, hx, hy,
             lambda p: [("BTN_OFF", 0, p, BUTTON), ("BTN_ON", 8, p, BUTTON_ON), ("PRESS_START", 10, p, HILITE),
                        ("PRESS_END", 20, p, BUTTON_ON)], layer=50)
    # The ambient pieces: bars, chips, dots, the plant's mark and the running strings.
    loop = lambda c: (lambda p: [("LOOP_START", 0, p, c), ("LOOP_END", 40, p, alpha(c, 60))])  # noqa: E731
    for i in range(4):
        quad(pkg, "ANIMBAR_SET%02d" % (i + 1), 380, 200 + 60 * i, 8, 24, loop(alpha(GREEN, 200)), layer=52)
    quad(pkg, "CHIPS_LEFT", 410, 560, 30, 12, loop(DIM), layer=52)
    quad(pkg, "CHIPS_RIGHT", 1040, 200, 30, 12, loop(DIM), layer=52)
    quad(pkg, "BTM_DOTS", 647, 600, 60, 4, loop(ACCENT), layer=52)
    quad(pkg, "METRAMANLOGO", 1040, 130, 22, 22, loop(alpha(RED, 200)), layer=52)
    for i in range(11):
        quad(pkg, "STRINGANIM%02d" % (i + 1), 420 + 14 * i, 140, 5, 3, loop(alpha(ACCENT, 200)), layer=52)
    pkg.write()


# The assemble game's three mazes as the game tests them: rings of radius 247, 180, 114 and 50 about (640, 360)
# with 16, 16, 8 and 4 sections and 16, 8, 4 and 1 walls; what is listed is open (sections) or standing (walls).
MAZE_RINGS = [(247.0, 16, 16), (180.0, 16, 8), (114.0, 8, 4), (50.0, 4, 1)]
MAZES = [
    {"open": [[2, 3], [0, 5, 6, 10, 13, 14, 15], [1, 2, 4], [3]], "walls": [[1, 6, 11, 15], [0, 2, 3, 5, 7], [1, 3]]},
    {"open": [[2, 3], [4, 5, 6, 7, 9, 10, 14], [1, 3, 4, 6], [1, 3]], "walls": [[5, 8, 10, 14], [2, 3, 4, 5, 7], [1, 3]]},
    {"open": [[2, 3], [1, 2, 4, 8, 11, 12, 14], [1, 3, 4, 6], [0, 1, 2, 3]],
     "walls": [[2, 4, 8, 12, 15], [1, 2, 4, 5, 6, 7], [0, 1, 2, 3]]},
]
MAZE_HALF = 256.0  # the maze picture's half size in layout units


def maze_image(maze, glow):
    """The maze drawn 256 x 256 over 512 x 512 layout units: closed sections as arcs, standing walls as spokes."""
    colour = (120, 220, 255, 255) if not glow else (120, 220, 255, 70)
    width = 2.5 if not glow else 6.0

    def pixel(x, y):
        lx, ly = (x + 0.5) * 2.0 - MAZE_HALF, (y + 0.5) * 2.0 - MAZE_HALF
        d = (lx * lx + ly * ly) ** 0.5
        a = math.degrees(math.atan2(lx, -ly)) % 360.0
        for k, (radius, sections, walls) in enumerate(MAZE_RINGS):
            if abs(d - radius) < width:
                s = int(a // (360.0 / sections))
                if s not in maze["open"][k]:
                    return colour
            if k < 3:
                inner = MAZE_RINGS[k + 1][0]
                if inner <= d < radius:
                    for w in maze["walls"][k]:
                        wa = math.radians(360.0 * w / walls)
                        # distance from the spoke at angle wa
                        along = lx * math.sin(wa) - ly * math.cos(wa)
                        across = abs(lx * math.cos(wa) + ly * math.sin(wa))
                        if along > 0 and across < width:
                            return colour
        return (0, 0, 0, 0)
    return pixel


def assemble():
    pkg = mp.Package("Assembly", "MINIGAME_KROVAL_AS", root=mp.HERE)
    for i, maze in enumerate(MAZES):
        pkg.image("maze_xl%02d.tga" % (i + 1), 256, 256, maze_image(maze, False))
    # A pulse: a glowing arc 30 degrees wide at the top edge of its square (scaled to its ring).
    def current(colour):
        def pixel(x, y):
            lx, ly = x - 63.5, y - 63.5
            d = (lx * lx + ly * ly) ** 0.5
            a = math.degrees(math.atan2(lx, -ly))
            return colour if abs(d - 58) < 5 and abs(a) <= 15 else (0, 0, 0, 0)
        return pixel
    pkg.image("electric_current.tga", 128, 128, current((255, 240, 120, 255)))
    pkg.image("quarzel_electric_current.tga", 128, 128, current((255, 120, 220, 255)))
    for name, colour in [("object_hole", (10, 20, 30, 255)), ("quarzel_object_hole", (40, 10, 40, 255)),
                         ("coil_object_hole", (40, 30, 10, 255))]:
        pkg.image(name + ".tga", 32, 32, disc(colour, (120, 220, 255, 255)))
    for name, colour in [("head_targetobj_01", (200, 90, 70, 255)), ("quarzel_targetobj_01", (220, 120, 230, 255)),
                         ("quarzel_targetobj_02", (160, 90, 220, 255)), ("coil_targetobj_01", (230, 170, 60, 255)),
                         ("coil_targetobj_02", (200, 140, 50, 255)), ("coil_targetobj_03", (170, 110, 40, 255))]:
        pkg.image(name + ".tga", 32, 32, disc(colour, (255, 255, 255, 255)))
    quad(pkg, "BACKDROP", 700, 360, 300, 290, lambda p: [("KEYFRAME_0", 0, p, (12, 18, 30, 235))], layer=150)
    # The art of each maze and the collection area at (875, 265), radius 32.
    for name, colour in (("KROVALHEAD", (200, 90, 70, 255)), ("QUARZEL", (220, 120, 230, 255)),
                         ("COIL", (230, 170, 60, 255))):
        quad(pkg, name, 960, 150, 40, 20, lambda p, c=colour: [("KEYFRAME_0", 0, p, alpha(c, 160))], layer=140)
    quad(pkg, "COLLECTION", 875, 265, 32, 32, lambda p: [("KEYFRAME_0", 0, p, alpha(GREEN, 60))], layer=140)
    pos, size = mp.rect(640, 360, MAZE_HALF, MAZE_HALF)
    pkg.element("MAZE01_GLOW_XL", "TXTR", size, [("KEYFRAME_0", 0, pos, alpha(WHITE, 120))], layer=60,
                Texture="maze_xl01.tga")
    pkg.element("MAZE01_XL", "TXTR", size, [("KEYFRAME_0", 0, pos, WHITE)], layer=55, Texture="maze_xl01.tga")
    quad(pkg, "MAZE_01_XL", 640, 360, 12, 12,
         lambda p: [("GLOW_START", 0, p, alpha(ACCENT, 200)), ("GLOW_END", 60, p, alpha(ACCENT, 40))], layer=52)
    # The pulses: pulse 0 on ring 0 (PULSE04) to pulse 3 on ring 3 (PULSE01), turned about the centre.
    for k, (radius, _, _) in enumerate(MAZE_RINGS):
        n = 4 - k
        half = radius * 64.0 / 58.0
        pos, size = mp.rect(640, 360, half, half)
        image = "PULSE_%02d_XL" % n
        glow = "PULSE_%02d_GLOW_XL" % n
        pkg.element(image, "TXTR", size, [("KEYFRAME_0", 0, pos, WHITE)], layer=40, toplevel=False,
                    Texture="electric_current.tga")
        pkg.element(glow, "TXTR", size, [("KEYFRAME_0", 0, pos, alpha(WHITE, 90))], layer=45, toplevel=False,
                    Texture="electric_current.tga")
        pkg.element("PULSE%02d_XL" % n, "GROP", (1.0, 1.0),
                    [("LOOP_START", 0, (0.0, 0.0), WHITE, 0.0), ("LOOP_END", 360, (0.0, 0.0), WHITE, 2.0 * math.pi)],
                    layer=50, children=[image, glow], Pivot="%.5f %.5f" % (640 / mp.W, 360 / mp.H))
    # The pieces (placed by their top-left corner, 16 from their centre) and the sockets (24 from theirs).
    for i in range(3):
        base = "TARGET%02d_BASE" % (i + 1)
        pkg.element(base, "TXTR", (32 / mp.W, 32 / mp.H), [("KEYFRAME_0", 0, (0.0, 0.0), WHITE)], layer=4,
                    toplevel=False, Texture="head_targetobj_01.tga")
        group(pkg, "TARGETOBJ_%02d" % (i + 1), [base], [("KEYFRAME_0", 0, (0.0, 0.0), WHITE)])
        pkg.element("OBJ_HOLE_%02d" % (i + 1), "TXTR", (48 / mp.W, 48 / mp.H), [("KEYFRAME_0", 0, (0.0, 0.0), WHITE)],
                    layer=21, Texture="object_hole.tga")
    quad(pkg, "FINISH_LIGHT", 960, 200, 14, 14,
         lambda p: [("ON_START", 0, p, alpha(DIM, 120)), ("ON_END", 20, p, GREEN)], layer=50)
    pkg.write()


if __name__ == "__main__":
    panel()
    hack()
    beacon()
    circuit()
    nano()
    assemble()
