#!/usr/bin/env python3
"""Writes the front end's UI package descriptions (NAME/NAME.siff.xml) and their
simple images (NAME/NAME/*.png) beside this file. The descriptions are the
readable sources the build's package writer turns into .dat, .rel and .gpu;
run this again after changing the layout here and commit what it writes.

Positions are given in the screens' 1280 x 720 units, as the screens place
their controls; the descriptions hold fractions of the screen."""

import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
W, H = 1280.0, 720.0

# Colours of the front end: deep blue ground, cyan accents, warm highlight.
GROUND = (14, 24, 44, 255)
PANEL = (28, 46, 80, 235)
BUTTON = (40, 92, 140, 255)
BUTTON_ON = (70, 150, 210, 255)
ACCENT = (120, 220, 255, 255)
HILITE = (255, 200, 90, 255)
WHITE = (255, 255, 255, 255)
DIM = (150, 160, 180, 255)
# The pointer's picture, one texel a unit, and its arrow's tip in it.
CURSOR_SIZE = 40
CURSOR_TIP = (19, 14)


def png(path, width, height, pixel):
    """A PNG of width x height whose pixel (x, y) -> (r, g, b, a)."""
    rows = b""
    for y in range(height):
        rows += b"\0" + b"".join(bytes(pixel(x, y)) for x in range(width))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def disc_image(colour, ring):
    """A round picture: a filled disc with a ring, transparent outside."""
    def pixel(x, y):
        dx, dy = x - 31.5, y - 31.5
        d = (dx * dx + dy * dy) ** 0.5
        if d > 31.5:
            return (0, 0, 0, 0)
        if d > 27.0:
            return ring
        shade = 0.6 + 0.4 * (1.0 - d / 27.0)
        return (int(colour[0] * shade), int(colour[1] * shade), int(colour[2] * shade), 255)
    return pixel


def stripes_image(a, b):
    def pixel(x, y):
        return a if ((x + y) // 8) % 2 == 0 else b
    return pixel


# The runtime draws every shown element of every screen in one list, higher layers first (further back),
# so each package keeps its layers' order inside a band of its own: pop-ups over the load screen, that over
# the HUD, the HUD over the menus, the menus over the menu background (the logo).
BANDS = {"POPUP": 0, "SUBS_TXT": 14, "END_CREDITS": 20, "LOADING": 20, "PAUSED": 20, "DIALOGUE": 20, "COLLECTS": 20, "COLLECTIONS": 20, "INVENTORY": 20,
         "INVENTORY_KIRI": 20, "HUD": 40, "SPLASH": 60,
         "PROFILES": 60, "MAIN_MENU": 60, "EPISODE_PROGRESS": 60, "OPTIONS": 60, "CONTROLS": 60, "DISPLAY": 60,
         "AUDIO": 60, "HELP": 60, "LOGO": 80}
# Every layer a screen below uses, in drawing order from the front: an element's layer is its band plus
# the rank of its layer here.
LAYERS = [1, 4, 5, 20, 21, 40, 45, 50, 52, 55, 60, 120, 140, 150]


def banded(scene, layer):
    return BANDS[scene] + LAYERS.index(layer)


class Package:
    def __init__(self, folder, scene, name=None, root=HERE):
        """The description root/folder/name.siff.xml (name defaults to the folder), its images in root/folder/name/."""
        self.folder = folder
        self.name = name or folder
        self.root = root
        self.scene = scene
        self.images = []
        self.texts = {}
        self.elements = []

    def image(self, name, width, height, pixel):
        file_name = name.replace(".tga", ".png")
        png(os.path.join(self.root, self.folder, self.name, file_name), width, height, pixel)
        self.images.append((name, self.name + "/" + file_name))

    def text(self, key, string):
        self.texts[key] = string

    def element(self, name, kind, size, keys, layer=50, toplevel=True, children=(), depth=0.0, **extra):
        self.elements.append(dict(name=self.scene + "\\" + name, kind=kind, size=size, keys=keys, layer=layer,
                                  toplevel=toplevel, children=[self.scene + "\\" + c for c in children],
                                  depth=depth, extra=extra))

    def write(self):
        out = ['<?xml version="1.0"?>',
               "<!-- The " + self.scene + " screen's UI package, written by make_packages.py beside this folder;",
               "     the build's package writer turns it into " + self.name + ".dat, .rel and .gpu. -->",
               "<SiffPackage>"]
        for name, path in self.images:
            out.append("    <Image><Name>%s</Name><File>%s</File></Image>" % (name, path))
        out.append("    <Font><Name>MenuSans</Name><File>%s</File><Size>20</Size><Characters>32 126</Characters></Font>"
                   % FONT)
        for key in sorted(self.texts):
            string = self.texts[key].replace("&", "&amp;").replace("<", "&lt;")
            out.append("    <Text><Key>%s</Key><String>%s</String></Text>" % (key, string))
        out.append("    <Scene>")
        out.append("        <Name>%s</Name><Fit>0</Fit><Width>1280</Width><Height>720</Height>" % self.scene)
        for e in self.elements:
            out.append("        <Element>")
            out.append("            <Name>%s</Name><Kind>%s</Kind><Layer>%d</Layer>"
                       % (e["name"], e["kind"], banded(self.scene, e["layer"])))
            out.append("            <Size>%.5f %.5f</Size>" % e["size"])
            if not e["toplevel"]:
                out.append("            <TopLevel>0</TopLevel>")
            for tag, value in e["extra"].items():
                out.append("            <%s>%s</%s>" % (tag, value, tag))
            for c in e["children"]:
                out.append("            <Child>%s</Child>" % c)
            for key in e["keys"]:
                # A key may carry a fifth value: its rotation in radians (about the element's pivot).
                label, frame, pos, colour = key[:4]
                # A quad takes its colour from its four corners; the key's alpha decides whether it draws.
                corners = ""
                if e["kind"] == "GORD":
                    corners = "<Corners>%s</Corners>" % " ".join(["%d %d %d %d" % colour] * 4)
                if len(key) > 4:
                    corners += "<Rotation>%.6f</Rotation>" % key[4]
                # Within a layer the greater depth is drawn first, under the rest of that layer.
                if e["depth"]:
                    corners += "<Depth>%.1f</Depth>" % e["depth"]
                out.append("            <Key><Name>%s</Name><Frame>%d</Frame><Position>%.5f %.5f</Position>"
                           "<Colour>%d %d %d %d</Colour>%s</Key>" % ((label, frame) + pos + colour + (corners,)))
            out.append("        </Element>")
        out.append("    </Scene>")
        out.append("</SiffPackage>")
        path = os.path.join(self.root, self.folder, self.name + ".siff.xml")
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write("\n".join(out) + "\n")


def frac(x, y):
    return (x / W, y / H)


def alpha(colour, a):
    return colour[:3] + (a,)


def rect(cx, cy, hx, hy):
    """Top-left position and size of a rectangle given by its centre and half extents."""
    return frac(cx - hx, cy - hy), (2 * hx / W, 2 * hy / H)


# Key sets shared by the screens' elements.
def button_keys(pos, base=BUTTON, on=BUTTON_ON):
    return [("OFF", 0, pos, base), ("ON", 8, pos, on), ("LOOP_START", 10, pos, on),
            ("LOOP_END", 40, pos, alpha(on, 170)), ("PRESS_START", 42, pos, HILITE), ("PRESS_END", 52, pos, on),
            ("ANIMOUT_START", 54, pos, base), ("ANIMOUT_END", 62, pos, alpha(base, 0)),
            ("HILITE_START", 64, pos, base), ("HILITE_END", 70, pos, on), ("HILITELOOP_START", 71, pos, on),
            ("HILITELOOP_END", 100, pos, alpha(on, 150))]


def panel_keys():
    return [("ANIMIN_START", 0, frac(0, 24), alpha(WHITE, 0)), ("ANIMIN_END", 12, (0.0, 0.0), WHITE)]


def intro_keys(end, offset=(-40, 0)):
    return [("ANIMIN_START", 0, frac(*offset), alpha(WHITE, 0)), ("ANIMIN_END", end, (0.0, 0.0), WHITE),
            ("PRESS_START", end + 2, (0.0, 0.0), WHITE), ("PRESS_END", end + 10, frac(4, 0), WHITE)]


def state_keys(pos):
    return [("OFF", 0, pos, alpha(DIM, 120)), ("ON", 1, pos, ACCENT)]


def text(pkg, name, key, string, x, y, align=1, colour=WHITE, keys=None, toplevel=True, layer=5, width=400):
    """A text element at (x, y): centred on x for align 1, starting at x for align 0."""
    pkg.text(key, string)
    left = x - width / 2 if align == 1 else x
    pos = frac(x if align == 1 else left, y)
    pkg.element(name, "TEXT", (width / W, 40 / H), keys or [("KEYFRAME_0", 0, pos, colour)], layer=layer,
                toplevel=toplevel, Font="MenuSans", Text=key, Align=align)


def quad(pkg, name, cx, cy, hx, hy, keys_for, toplevel=True, layer=50, children=(), depth=0.0):
    pos, size = rect(cx, cy, hx, hy)
    pkg.element(name, "GORD", size, keys_for(pos), layer=layer, toplevel=toplevel, children=children, depth=depth)


def group(pkg, name, children, keys, toplevel=True):
    pkg.element(name, "GROP", (1.0, 1.0), keys, layer=50, toplevel=toplevel, children=children)


def background(pkg, name="BACKDROP", toplevel=True):
    quad(pkg, name, 640, 360, 640, 360, lambda p: [("KEYFRAME_0", 0, p, GROUND)], toplevel=toplevel, layer=150)


# ---------------------------------------------------------------------------
def splash():
    pkg = Package("SplashScreen", "SPLASH")
    # The backdrop stays while the texts fade: the splash hands over to the menu background without an empty frame.
    background(pkg)
    text(pkg, "STUDIO", "STUDIO", "Vornic presents", 640, 300, toplevel=False, width=600)
    text(pkg, "TAGLINE", "TAGLINE", "a Corvane adventure", 640, 350, colour=ACCENT, toplevel=False, width=600)
    # Fades in, holds at the pause (the menus prepare there), then fades out.
    group(pkg, "SPLASH_ANIM", ["STUDIO", "TAGLINE"],
          [("ANIM_START", 0, (0.0, 0.0), alpha(WHITE, 0)), ("SHOWN", 40, (0.0, 0.0), WHITE),
           ("OSTELPAUSE", 215, (0.0, 0.0), WHITE), ("ANIM_END", 245, (0.0, 0.0), alpha(WHITE, 0))])
    pkg.write()


def logo():
    pkg = Package("Logo", "LOGO")
    # The backdrop is there from the first frame the background is shown until it is hidden; the rest fades.
    background(pkg)
    quad(pkg, "BAND", 640, 640, 640, 40, lambda p: [("KEYFRAME_0", 0, p, alpha(PANEL, 200))], toplevel=False, layer=140)
    # Inside the band a 4:3 screen shows (x 160 to 1120: the screens keep their shape and lose their sides).
    text(pkg, "GAMETITLE", "GAMETITLE", "CORVANE", 1000, 40, colour=ACCENT, toplevel=False, width=360)
    text(pkg, "SUBTITLE", "SUBTITLE", "Lornwick", 1000, 80, colour=DIM, toplevel=False, width=360)
    group(pkg, "LOGO_ANIM", ["BAND", "GAMETITLE", "SUBTITLE"],
          [("ANIMIN_START", 0, (0.0, 0.0), alpha(WHITE, 0)), ("ANIMIN_END", 20, (0.0, 0.0), WHITE)])
    pkg.write()


def profiles():
    pkg = Package("ProfileMenu", "PROFILES")
    # Our own texts, by the keys the screen names and a few of the package's.
    for key, string in [("QUIT", "QUIT"), ("BACK", "BACK"), ("WARNING", "Warning"),
                        ("ABOUTTOQUIT", "You are about to leave the game."), ("ARE_YOU_SURE_QUIT", "Quit now?"),
                        ("ABOUTTOLEAVE", "You are about to leave the act for the main menu."),
                        ("ARE_YOU_SURE_LEAVE", "Play since the last checkpoint is lost. Go now?"),
                        ("ABOUTTODELETE", "You are about to delete a profile."),
                        ("ARE_YOU_SURE_DELETE", "Delete the profile"), ("PLAYER_NAME", "PLAYER NAME")]:
        pkg.text(key, string)
    rows_y = [219.0, 244.0, 269.0, 294.0]
    select_children = []
    # The select panel: the list frame, rows, their names and account marks, scroll, create, delete, buttons.
    quad(pkg, "SP_FRAME", 450, 260, 260, 120, lambda p: [("KEYFRAME_0", 0, p, PANEL)], toplevel=False, layer=60)
    text(pkg, "SP_TITLE", "SP_TITLE", "Choose your profile", 450, 160, colour=ACCENT, toplevel=False)
    select_children += ["SP_FRAME", "SP_TITLE"]
    for i, y in enumerate(rows_y):
        slot = "PROFILE_SLOT%02d" % (i + 1)
        quad(pkg, slot, 453.4, y, 195.0, 11.5, lambda p: [("KEYFRAME_0", 0, p, alpha(BUTTON, 90)),
                                                           ("ANIMOUT_START", 1, p, alpha(BUTTON, 90)),
                                                           ("ANIMOUT_END", 2, p, alpha(BUTTON, 0))],
             toplevel=False, layer=55)
        name = "PROFILE_STRING_%02d" % (i + 1)
        pos = frac(270, y - 14)
        pkg.element(name, "TEXT", (380 / W, 30 / H), [("OFF", 0, pos, WHITE), ("ON", 1, pos, HILITE)], layer=5,
                    toplevel=False, Font="MenuSans", Text="PLAYER_NAME", Align=0)
        account = "OSTELID%02d" % (i + 1)
        quad(pkg, account, 632.0, y, 9, 9, lambda p: button_keys(p, alpha(DIM, 160), ACCENT), toplevel=False, layer=45)
        select_children += [slot, name, account]
    quad(pkg, "OSTELID_QMARK", 632.0, 168.0, 10, 10, lambda p: button_keys(p, alpha(DIM, 160), ACCENT), toplevel=False,
         layer=45)
    quad(pkg, "SCROLLBTN_UP", 667.0, 212.7, 12, 8, lambda p: button_keys(p), toplevel=False, layer=45)
    quad(pkg, "SCROLLBTN_DOWN", 667.0, 292.3, 12, 8, lambda p: button_keys(p), toplevel=False, layer=45)
    # The row highlight moves between the rows; it pulses while a row is chosen.
    quad(pkg, "HILITE", 453.4, rows_y[0], 197, 12.5,
         lambda p: [("HILITE_START", 0, p, alpha(HILITE, 0)), ("HILITE_END", 8, p, alpha(HILITE, 110)),
                    ("HILITELOOP_START", 9, p, alpha(HILITE, 110)), ("HILITELOOP_END", 40, p, alpha(HILITE, 60))],
         toplevel=False, layer=52)
    group(pkg, "HILITE_POS", ["HILITE"],
          [("POS%02d" % (i + 1), i, frac(0, 25 * i), WHITE) for i in range(4)], toplevel=False)
    quad(pkg, "HILITE_CREATE", 388.1, 321.0, 117.0, 11.5, lambda p: button_keys(p, alpha(BUTTON, 60), alpha(HILITE, 140)),
         toplevel=False, layer=52)
    group(pkg, "HILITE_CREATE_POS", ["HILITE_CREATE"],
          [("POS05", 0, (0.0, 0.0), WHITE), ("POSDELETE", 1, frac(352.3 - 388.1 + 0, 347.4 - 321.0), WHITE)],
          toplevel=False)
    text(pkg, "SP_STRING_CREATE", "CREATE", "Create a new profile", 280, 307, align=0, toplevel=False)
    text(pkg, "DELETE_STRING", "DELETE", "Delete profile", 280, 333, align=0, colour=DIM, toplevel=False)
    group(pkg, "DELETE_OPT", ["DELETE_STRING"], [("KEYFRAME_0", 0, (0.0, 0.0), WHITE)], toplevel=False)
    quad(pkg, "SP_BTN02", 680.0, 395.0, 52.5, 26, lambda p: button_keys(p), toplevel=False, layer=45)
    text(pkg, "SP_STRING_BTN02", "SELECT", "PLAY", 680, 381, toplevel=False, width=200)
    group(pkg, "SP_BTN02_ANIM", ["SP_BTN02", "SP_STRING_BTN02"],
          [("ANIMOUT_START", 0, (0.0, 0.0), WHITE), ("ANIMOUT_END", 10, frac(0, 10), alpha(WHITE, 0))], toplevel=False)
    quad(pkg, "SP_BTN02_STATE", 680.0, 424.0, 30, 2, state_keys, toplevel=False, layer=45)
    quad(pkg, "SP_BTN01", 230.0, 395.0, 52.5, 26, lambda p: button_keys(p), toplevel=False, layer=45)
    pkg.element("SP_STRING_BTN01", "TEXT", (200 / W, 40 / H), [("KEYFRAME_0", 0, frac(230, 381), WHITE)], layer=5,
                toplevel=False, Font="MenuSans", Text="QUIT", Align=1)
    quad(pkg, "SP_BTN01_STATE", 230.0, 424.0, 30, 2, state_keys, toplevel=False, layer=45)
    select_children += ["OSTELID_QMARK", "SCROLLBTN_UP", "SCROLLBTN_DOWN", "HILITE_POS", "HILITE_CREATE_POS",
                        "SP_STRING_CREATE", "DELETE_OPT", "SP_BTN02_ANIM", "SP_BTN02_STATE", "SP_BTN01",
                        "SP_STRING_BTN01", "SP_BTN01_STATE"]
    group(pkg, "PROFILE_SELECT", select_children, panel_keys())

    # The name panel: the typed name, its blinking cursor, the name-taken warning, OK and back.
    quad(pkg, "NP_FRAME", 450, 260, 260, 90, lambda p: [("KEYFRAME_0", 0, p, PANEL)], toplevel=False, layer=60)
    text(pkg, "NP_TITLE", "NP_TITLE", "Type the name of your new profile", 450, 190, colour=ACCENT, toplevel=False,
         width=600)
    quad(pkg, "NP_FIELD", 450, 260, 200, 20, lambda p: [("KEYFRAME_0", 0, p, alpha(GROUND, 255))], toplevel=False,
         layer=55)
    pkg.element("NEWPROFILE_STRING", "TEXT", (400 / W, 40 / H), [("KEYFRAME_0", 0, frac(260, 244), WHITE)], layer=5,
                toplevel=False, Font="MenuSans", Text="PLAYER_NAME", Align=0)
    # The cursor's group moves by the text's width; its child sits where an empty name would end.
    quad(pkg, "CURSORGROUP", 260 + 320 + 2, 260, 2, 14,
         lambda p: [("LOOP_START", 0, p, ACCENT), ("LOOP_MID", 15, p, alpha(ACCENT, 0)), ("LOOP_END", 30, p, ACCENT)],
         toplevel=False, layer=4)
    group(pkg, "CURSOR_POS", ["CURSORGROUP"], [("KEYFRAME_0", 0, (0.0, 0.0), WHITE)], toplevel=False)
    text(pkg, "NEWPROFILE_WARNING", "NAME_TAKEN", "A profile of that name exists already", 450, 290, colour=HILITE,
         toplevel=False, width=600)
    group(pkg, "NEWPROFILE_BOX", ["NEWPROFILE_WARNING"],
          [("ANIM_START", 0, (0.0, 0.0), alpha(WHITE, 0)), ("ANIM_END", 10, (0.0, 0.0), WHITE)], toplevel=False)
    quad(pkg, "NP_BTN02", 680.0, 395.0, 52.5, 26, lambda p: button_keys(p), toplevel=False, layer=45)
    text(pkg, "NP_STRING_BTN02", "OK", "OK", 680, 381, toplevel=False, width=200)
    group(pkg, "NP_BTN02_ANIM", ["NP_BTN02", "NP_STRING_BTN02"],
          [("ANIMOUT_START", 0, (0.0, 0.0), WHITE), ("ANIMOUT_END", 10, frac(0, 10), alpha(WHITE, 0))], toplevel=False)
    quad(pkg, "NP_BTN02_STATE", 680.0, 424.0, 30, 2, state_keys, toplevel=False, layer=45)
    quad(pkg, "NP_BTN01", 230.0, 395.0, 52.5, 26, lambda p: button_keys(p), toplevel=False, layer=45)
    pkg.element("NP_STRING_BTN01", "TEXT", (200 / W, 40 / H), [("KEYFRAME_0", 0, frac(230, 381), WHITE)], layer=5,
                toplevel=False, Font="MenuSans", Text="QUIT", Align=1)
    quad(pkg, "NP_BTN01_STATE", 230.0, 424.0, 30, 2, state_keys, toplevel=False, layer=45)
    group(pkg, "PROFILE_NEW", ["NP_FRAME", "NP_TITLE", "NP_FIELD", "NEWPROFILE_STRING", "CURSOR_POS", "NEWPROFILE_BOX",
                               "NP_BTN02_ANIM", "NP_BTN02_STATE", "NP_BTN01", "NP_STRING_BTN01", "NP_BTN01_STATE"],
          panel_keys())

    # The question panel: quit or delete, yes or no.
    quad(pkg, "PC_FRAME", 450, 260, 260, 90, lambda p: [("KEYFRAME_0", 0, p, PANEL)], toplevel=False, layer=60)
    pkg.element("PC_HEADER", "TEXT", (500 / W, 40 / H), [("KEYFRAME_0", 0, frac(450, 185), HILITE)], layer=5,
                toplevel=False, Font="MenuSans", Text="WARNING", Align=1)
    pkg.element("PC_DESC", "TEXT", (500 / W, 40 / H), [("KEYFRAME_0", 0, frac(450, 225), WHITE)], layer=5,
                toplevel=False, Font="MenuSans", Text="ABOUTTOQUIT", Align=1)
    pkg.element("PC_STRING", "TEXT", (500 / W, 80 / H), [("KEYFRAME_0", 0, frac(450, 270), ACCENT)], layer=5,
                toplevel=False, Font="MenuSans", Text="ARE_YOU_SURE_QUIT", Align=1)
    quad(pkg, "PC_BTN02", 680.0, 395.0, 52.5, 26, lambda p: button_keys(p), toplevel=False, layer=45)
    text(pkg, "PC_STRING_BTN02", "YES", "YES", 680, 381, toplevel=False, width=200)
    quad(pkg, "PC_BTN02_STATE", 680.0, 424.0, 30, 2, state_keys, toplevel=False, layer=45)
    quad(pkg, "PC_BTN01", 230.0, 395.0, 52.5, 26, lambda p: button_keys(p), toplevel=False, layer=45)
    text(pkg, "PC_STRING_BTN01", "NO", "NO", 230, 381, toplevel=False, width=200)
    quad(pkg, "PC_BTN01_STATE", 230.0, 424.0, 30, 2, state_keys, toplevel=False, layer=45)
    group(pkg, "PROFILE_CONFIRM", ["PC_FRAME", "PC_HEADER", "PC_DESC", "PC_STRING", "PC_BTN02", "PC_STRING_BTN02",
                                   "PC_BTN02_STATE", "PC_BTN01", "PC_STRING_BTN01", "PC_BTN01_STATE"], panel_keys())
    quad(pkg, "TEXT_HILIGHT", 450, 260, 200, 20, lambda p: [("KEYFRAME_0", 0, p, alpha(HILITE, 60))], layer=50)
    pkg.write()


# The front end's texts and pictures are keyed by tile (1 to 4, left to right); each tile plays the episode of the
# game's tile table (tile 1 episode 2, tile 2 episode 1, tile 3 episode 4, tile 4 episode 3), whose name it shows.
EPISODE_NAMES = {1: "The Kroval Gate", 2: "Metraman", 3: "The Entity", 4: "Umbrith"}
TILE_EPISODES = [2, 1, 4, 3]
EPISODE_BUBBLES = {1: (200, 90, 60), 2: (80, 170, 110), 3: (150, 90, 200), 4: (200, 190, 80)}


def main_menu():
    pkg = Package("MainMenu", "MAIN_MENU")
    for key, string in [("CHECKING", "checking..."), ("COMING_SOON", "coming soon"), ("DOWNLOAD", "download"),
                        ("DOWNLOADING", "downloading"), ("PLAY", "PLAY")]:
        pkg.text(key, string)
    for tile, episode in enumerate(TILE_EPISODES, 1):
        pkg.text("EPISODE_%d" % tile, "Episode %d: %s" % (episode, EPISODE_NAMES[episode]))
        pkg.text("EPISODE_%dUN" % tile, "Episode %d" % episode)
    # The installed tiles' pictures, by tile as well.
    for tile, name in enumerate(["bubble_kroval.tga", "bubble_metraman.tga", "bubble_entity.tga",
                                 "bubble_umbrith.tga"], 1):
        pkg.image(name, 64, 64, disc_image(EPISODE_BUBBLES[TILE_EPISODES[tile - 1]], ACCENT))
    pkg.image("bubble_locked.tga", 64, 64, disc_image((70, 70, 80), DIM))
    # The title's intro runs 110 frames: the appear cues fall on frames 58 to 108.
    text(pkg, "SCREENTITLE", "SCREENTITLE", "Main menu", 300, 90, colour=ACCENT,
         keys=[("ANIMIN_START", 0, frac(260, 90), alpha(ACCENT, 0)), ("TITLE_IN", 30, frac(300, 90), ACCENT),
               ("ANIMIN_END", 110, frac(300, 90), ACCENT)])
    quad(pkg, "ANIM_FLASHES", 640, 360, 640, 360,
         lambda p: [("ANIMIN_START", 0, p, alpha(WHITE, 0)), ("FLASH", 6, p, alpha(WHITE, 90)),
                    ("ANIMIN_END", 24, p, alpha(WHITE, 0))], layer=20)
    tiles = [(347.0, 169.2, 160.0), (370.1, 228.5, 182.5), (317.3, 288.7, 127.5), (366.1, 350.0, 178.0)]
    for j, (x, y, hx) in enumerate(tiles):
        n = j + 1
        quad(pkg, "TILE_FRAME%02d" % n, x, y, hx, 25, lambda p: [("KEYFRAME_0", 0, p, PANEL)], toplevel=False, layer=60)
        pos, size = rect(x - hx + 24, y, 22, 22)
        pkg.element("BUBBLE_OPT%02d" % n, "TXTR", size, [("KEYFRAME_0", 0, pos, WHITE)], layer=40, toplevel=False,
                    Texture="bubble_locked.tga")
        pkg.element("OPTTITLE%02d" % n, "TEXT", (2 * hx / W, 30 / H), [("KEYFRAME_0", 0, frac(x - hx + 52, y - 23), WHITE)],
                    layer=5, toplevel=False, Font="MenuSans", Text="EPISODE_%dUN" % n, Align=0)
        status_pos = frac(x - hx + 52, y - 1)
        pkg.element("OPT%02d" % n, "TEXT", (2 * hx / W, 30 / H),
                    [("KEYFRAME_0", 0, status_pos, DIM), ("PRESS_START", 1, status_pos, HILITE),
                     ("PRESS_END", 10, status_pos, WHITE)],
                    layer=5, toplevel=False, Font="MenuSans", Text="CHECKING", Align=0)
        quad(pkg, "MENUOPT%02d" % n, x + hx - 14, y, 8, 8,
             lambda p: [("CHECKING_START", 0, p, alpha(DIM, 60)), ("CHECKING_MID", 15, p, DIM),
                        ("CHECKING_END", 30, p, alpha(DIM, 60)), ("UNAVAILABLE", 31, p, (90, 90, 100, 255)),
                        ("DOWNLOAD", 32, p, (80, 150, 255, 255)), ("DOWNLOADING", 33, p, (255, 200, 90, 255)),
                        ("AVAILABLE", 34, p, (90, 220, 120, 255))], toplevel=False, layer=40)
        group(pkg, "ANIM_OPT%02d" % n, ["TILE_FRAME%02d" % n, "BUBBLE_OPT%02d" % n, "OPTTITLE%02d" % n, "OPT%02d" % n,
                                        "MENUOPT%02d" % n], intro_keys(20 + 5 * j))
    # Item 8, the collections, came after the others: it stands above quit on the screen.
    for j, (label, key, string, x, y, hx) in enumerate([(5, "OPTIONS", "Options", 237.7, 402.8, 46.5),
                                                         (6, "HELP", "Help", 219.9, 451.2, 26.0),
                                                         (8, "COLLECTIONS", "Collections", 257.7, 499.5, 64.0),
                                                         (7, "QUIT", "Quit", 219.9, 547.8, 26.0)]):
        text(pkg, "STRING_OPT%02d" % label, key, string, x, y - 12, toplevel=False, width=200)
        quad(pkg, "MENUOPT%02d" % label, x, y, hx + 10, 12, lambda p: [("KEYFRAME_0", 0, p, alpha(BUTTON, 120))],
             toplevel=False, layer=60)
        group(pkg, "ANIM_OPT%02d" % label, ["MENUOPT%02d" % label, "STRING_OPT%02d" % label], intro_keys(40 + 5 * j))
    # The highlight sits on the item under the cursor; its status mark says what the item does.
    quad(pkg, "HILITE", 347.0, 169.2, 190, 27,
         lambda p: [("HILITE_START", 0, p, alpha(HILITE, 0)), ("HILITE_END", 8, p, alpha(HILITE, 90)),
                    ("HILITELOOP_START", 9, p, alpha(HILITE, 90)), ("HILITELOOP_END", 40, p, alpha(HILITE, 50))],
         toplevel=False, layer=55)
    # Options, help and quit have bars of their own, their buttons' width (the tiles' bar would reach far past them).
    # The status mark stands 200 right of the item's place, just past the widest tile; HILITE_POS takes a small
    # button's place 170 - hx further left (hx its half width), so that the mark stands 12 past the end of its bar
    # (hx + 10) as it does beside the tiles, and each small bar is drawn as far right again, which puts it on its
    # button. (Moved as the tiles are, the mark stood 118 to 156 right of those buttons.)
    small_shift = {"HILITE_OPTIONS": 170 - 46.5, "HILITE_SMALL": 170 - 26.0, "HILITE_WIDE": 170 - 64.0}
    for name, hx in [("HILITE_OPTIONS", 46.5 + 10), ("HILITE_SMALL", 26.0 + 10), ("HILITE_WIDE", 64.0 + 10)]:
        quad(pkg, name, 347.0 + small_shift[name], 169.2, hx, 16,
             lambda p: [("HILITE_START", 0, p, alpha(HILITE, 0)), ("HILITE_END", 8, p, alpha(HILITE, 90)),
                        ("HILITELOOP_START", 9, p, alpha(HILITE, 90)), ("HILITELOOP_END", 40, p, alpha(HILITE, 50))],
             toplevel=False, layer=55)
    quad(pkg, "HILITE_STATUS", 347.0 + 200, 169.2, 8, 8,
         lambda p: [("DL", 0, p, (80, 150, 255, 255)), ("QUIT", 1, p, HILITE), ("OPTIONS", 2, p, ACCENT)],
         toplevel=False, layer=40)
    item_y = [169.2, 228.5, 288.7, 350.0, 402.8, 451.2, 547.8, 499.5]
    item_x = [347.0, 370.1, 317.3, 366.1, 237.7, 219.9, 219.9, 257.7]
    # Options, help, quit and the collections (items 5 to 8): their places less their bars' shifts.
    item_x[4:] = [x - small_shift[bar] for x, bar in zip(item_x[4:], ["HILITE_OPTIONS", "HILITE_SMALL", "HILITE_SMALL",
                                                                    "HILITE_WIDE"])]
    pos_keys = [("OPT%02d" % (i + 1), i, frac(item_x[i] - 347.0, item_y[i] - 169.2), WHITE) for i in range(7)]
    pos_keys.append(("OFF", 7, (0.0, 0.0), alpha(WHITE, 0)))
    pos_keys.append(("OPT08", 8, frac(item_x[7] - 347.0, item_y[7] - 169.2), WHITE))
    group(pkg, "HILITE_POS", ["HILITE", "HILITE_OPTIONS", "HILITE_SMALL", "HILITE_WIDE", "HILITE_STATUS"], pos_keys)
    pkg.write()


def episode_menu():
    pkg = Package("EpisodeMenu", "EPISODE_PROGRESS")
    # The header by the chosen tile (EP00_TITLE when none is).
    pkg.text("EP00_TITLE", "The episode")
    for tile, episode in enumerate(TILE_EPISODES, 1):
        pkg.text("EP%02d_TITLE" % tile, "Episode %d" % episode)
    pkg.text("OVERWRITE_DESC", "If the episode has a saved game, this replaces it.")
    pkg.text("OVERWRITE", "Start anyway?")
    text(pkg, "SCREENTITLE", "SCREENTITLE", "Choose where to begin", 300, 90, colour=ACCENT,
         keys=[("ANIMIN_START", 0, frac(260, 90), alpha(ACCENT, 0)), ("TITLE_IN", 30, frac(300, 90), ACCENT),
               ("ANIMIN_END", 110, frac(300, 90), ACCENT)], width=500)
    pkg.element("SCREENHEADER", "TEXT", (500 / W, 40 / H), [("KEYFRAME_0", 0, frac(300, 125), WHITE)], layer=5,
                Font="MenuSans", Text="EP00_TITLE", Align=1)
    quad(pkg, "ANIM_FLASHES", 640, 360, 640, 360,
         lambda p: [("ANIMIN_START", 0, p, alpha(WHITE, 0)), ("FLASH", 6, p, alpha(WHITE, 90)),
                    ("ANIMIN_END", 24, p, alpha(WHITE, 0))], layer=20)
    items = [("CONTINUE", "Continue", 276.0, 175.2, 85.0), ("ACT1", "Act 1", 236.9, 216.2, 44.0),
             ("ACT2", "Act 2", 238.9, 256.2, 46.0), ("ACT3", "Act 3", 248.8, 295.9, 56.5),
             ("BACK", "Back", 221.7, 356.1, 28.5)]
    for i, (key, string, x, y, hx) in enumerate(items):
        n = i + 1
        pkg.text(key, string)
        pkg.element("MENUOPT%02d" % n, "TEXT", (300 / W, 30 / H),
                    [("AVAILABLE", 0, frac(x - hx, y - 14), WHITE), ("UNAVAILABLE", 1, frac(x - hx, y - 14),
                                                                    alpha(DIM, 120))],
                    layer=5, toplevel=False, Font="MenuSans", Text=key, Align=0)
        group(pkg, "ANIM_OPT%02d" % n, ["MENUOPT%02d" % n], intro_keys(20 + 5 * i))
    quad(pkg, "HILITE", 276.0, 175.2, 100, 14,
         lambda p: [("HILITE_START", 0, p, alpha(HILITE, 0)), ("HILITE_END", 8, p, alpha(HILITE, 90)),
                    ("HILITELOOP_START", 9, p, alpha(HILITE, 90)), ("HILITELOOP_END", 40, p, alpha(HILITE, 50))],
         toplevel=False, layer=55)
    pos_keys = [("OPT%02d" % (i + 1), i, frac(items[i][2] - 276.0, items[i][3] - 175.2), WHITE) for i in range(5)]
    pos_keys.append(("KEYFRAME_0", 5, (0.0, 0.0), alpha(WHITE, 0)))
    group(pkg, "HILITE_POS", ["HILITE"], pos_keys)
    quad(pkg, "HILITE_STATUS", 420, 175.2, 6, 6,
         lambda p: [("OPT%02d" % (i + 1), i, (p[0], (items[i][3] - 6) / H), ACCENT) for i in range(5)])
    pkg.write()


def loading():
    pkg = Package("Loading", "LOADING")
    # The rows by the loading episode's tile.
    for i, episode in enumerate(TILE_EPISODES):
        pkg.text("EP%02d_TITLE" % (i + 1), "Episode %d" % episode)
        pkg.text(["EPISODE_ONE", "EPISODE_TWO", "EPISODE_THREE", "EPISODE_FOUR"][i], EPISODE_NAMES[episode])
    pkg.text("LOADING_TEXT", "Loading...")
    for name, colours in [("loadingimg_kroval.tga", ((60, 30, 30, 255), (90, 45, 40, 255))),
                          ("loadingimg_winter.tga", ((40, 60, 90, 255), (70, 100, 140, 255))),
                          ("loadingimg_pellith.tga", ((40, 70, 50, 255), (60, 100, 70, 255))),
                          ("loadingimg_marivane.tga", ((70, 60, 30, 255), (110, 95, 50, 255)))]:
        pkg.image(name, 64, 36, stripes_image(*colours))
    quad(pkg, "FADEPOLY", 640, 360, 640, 360,
         lambda p: [("ANIMIN_START", 0, p, alpha(GROUND, 0)), ("ANIMIN_END", 20, p, GROUND)], layer=150)
    pos, size = rect(640, 330, 400, 225)
    pkg.element("BGIMG", "TXTR", size, [("KEYFRAME_0", 0, pos, WHITE)], layer=120, Texture="loadingimg_kroval.tga")
    pkg.element("HEADER02", "TEXT", (600 / W, 40 / H), [("KEYFRAME_0", 0, frac(640, 580), ACCENT)], layer=5,
                Font="MenuSans", Text="EP01_TITLE", Align=1)
    pkg.element("HEADER01", "TEXT", (600 / W, 40 / H), [("KEYFRAME_0", 0, frac(640, 620), WHITE)], layer=5,
                Font="MenuSans", Text="EPISODE_ONE", Align=1)
    quad(pkg, "SAVE_ICON", 1100, 660, 12, 12,
         lambda p: [("LOOP_START", 0, p, ACCENT), ("LOOP_MID", 20, p, alpha(ACCENT, 40)), ("LOOP_END", 40, p, ACCENT)],
         toplevel=False, layer=40)
    text(pkg, "SAVE_TEXT", "LOADING_TEXT", "Loading...", 1000, 645, toplevel=False, width=200)
    group(pkg, "SAVE_ANIM", ["SAVE_ICON", "SAVE_TEXT"],
          [("ANIMIN_START", 0, (0.0, 0.0), alpha(WHITE, 0)), ("ANIMIN_END", 15, (0.0, 0.0), WHITE)])
    pkg.write()


def popup():
    pkg = Package("Popup", "POPUP")
    for key, string in [("OK", "OK"), ("CANCEL", "CANCEL"), ("YES", "YES"), ("NO", "NO"), ("NEXT", "NEXT"),
                        ("BACK", "BACK"), ("WARNING", "Warning"), ("ATTENTION", "Attention"),
                        ("ABOUTTOQUIT", "You are about to leave the game."), ("ARE_YOU_SURE_QUIT", "Quit now?"),
                        ("ABOUTTOLEAVE", "You are about to leave the act for the main menu."),
                        ("ARE_YOU_SURE_LEAVE", "Play since the last checkpoint is lost. Go now?"),
                        ("ABOUTTODL", "The episode's page opens when the game has closed."),
                        ("DOWNLOAD_TEXT", "Close the game and get this episode?"),
                        ("GRAPHIC_DESC", "Your graphics settings were lowered."),
                        ("GRAPHIC_TEXT", "You can change them in the options."), ("END_DESC", "Episode complete"), ("END_TITLE", "The end of the episode"),
                        ("PAUSED", "Paused"), ("EMPTY", " "), ("TUT_NEXT", "NEXT"),
                        ("CHANGESMADE", "Your display settings have changed."),
                        ("RESTARTCHANGES", "They take effect when the game starts again."),
                        ("SETTINGSNOTSAVED", "Your display settings could not be saved."),
                        ("SETTINGSKEPT", "The game starts with the settings saved before."),
                        # The episode menu's question before an act starts again over a saved game: the pop-up
                        # reads its texts from this package.
                        ("OVERWRITE_DESC", "If the episode has a saved game, this replaces it."),
                        ("OVERWRITE", "Start anyway?")]:
        pkg.text(key, string)
    pkg.image("finish_ep_img.tga", 64, 36, stripes_image((40, 60, 90, 255), (70, 100, 140, 255)))
    # The game's tutorials (the in-game pop-ups and the help screen's pages): a title, three hints, three pictures.
    tutorials = [
        ("MOVEMENT", "TITLE_MOVEMENT", "Moving about", "MOVEMENT", ["observation_01", "movement_01", "movement_02"],
         # The view steers: W follows the camera, A and D walk across it, so the mouse is what turns her way.
         ["The mouse turns the camera.", "W walks where it looks, S back.", "A, D: across the view. Hold to run."]),
        ("INTERACTION", "TITLE_INTERACTION", "Things to use", "INTERACTION",
         ["interaction_01", "interaction_02", "interaction_03"],
         ["Blue marks show what to use.", "Press Q to use it.", "Some things take a few tries."]),
        ("STEALTH", "TITLE_STEALTH", "Staying hidden", "STEALTH", ["stealth_01", "stealth_02", "stealth_03"],
         ["Keep out of sight of the guards.", "The radar shows who is near.", "Red means you have been seen."]),
        ("STEALTHV2", "TITLE_STEALTH", "Staying hidden", "STEALTHV2", ["stealthv2_01", "stealthv2_02", "stealthv2_03"],
         ["Keep behind cover.", "Wait for the guard to turn.", "Move when the way is clear."]),
        ("INVENTORY", "TITLE_INVENTORY", "Your pack", "INVENTORY", ["inventory_01", "inventory_02", "inventory_03"],
         ["Press I to open your pack.", "Choose an item to hold it.", "Use it on what it fits."]),
        ("HINTS", "TITLE_HINTS", "Hints", "HINT", ["hint_01", "hint_02", "hint_03"],
         ["Listen to what people say.", "Look twice at odd places.", "The pause menu lists your goals."]),
        ("COLLECTIONS", "TITLE_COLLECTABLES", "Collectables", "COLLECTABLE",
         ["collectable_01", "collectable_02", "collectable_03"],
         ["Cards are hidden everywhere.", "Each tells a little story.", "Press Enter to see what you found."]),
    ]
    shades = [((50, 80, 120, 255), (80, 120, 170, 255)), ((60, 100, 70, 255), (90, 140, 100, 255)),
              ((100, 70, 50, 255), (140, 100, 70, 255))]
    for _, title_key, title, hint, images, hints in tutorials:
        pkg.text(title_key, title)
        for j in range(3):
            pkg.text("HINT_%s_%02d" % (hint, j + 1), hints[j])
            name = "tutimg_%s.tga" % images[j]
            if name not in [n for n, _ in pkg.images]:
                pkg.image(name, 32, 18, stripes_image(*shades[j]))
    # The pop-ups' cursor is placed with its corner 15 and 20 thousandths of the screen up and left of the pointer
    # (19.2 and 14.4 of the 1280 x 720 units), so the arrow's tip stands that far into the picture: a tip at the
    # corner pointed 19 units left of and 14 above where a click lands.
    pkg.image("cursor.tga", CURSOR_SIZE, CURSOR_SIZE,
              lambda x, y: WHITE if 0 <= x - CURSOR_TIP[0] <= y - CURSOR_TIP[1] and
              (x - CURSOR_TIP[0]) + (y - CURSOR_TIP[1]) < 24 else (0, 0, 0, 0))
    # A question or notice stands over the screen that asked it (the pause menu's objectives, a screen's entries):
    # its frame is opaque, so nothing it covers shows through between its lines.
    quad(pkg, "GENERIC_FRAME", 640, 400, 420, 130, lambda p: [("KEYFRAME_0", 0, p, alpha(PANEL, 255))], toplevel=False,
         layer=60)
    pkg.element("HEADER_GENERIC", "TEXT", (800 / W, 40 / H), [("KEYFRAME_0", 0, frac(640, 290), HILITE)], layer=5,
                toplevel=False, Font="MenuSans", Text="WARNING", Align=1)
    # The text's two lines (a mini-game's rule puts a blank line between them) end above the buttons' row: a line
    # centred under the header and as wide as the frame's middle then runs over the OK button's corner no more.
    pkg.element("DESC_GENERIC", "TEXT", (800 / W, 40 / H), [("KEYFRAME_0", 0, frac(640, 330), WHITE)], layer=5,
                toplevel=False, Font="MenuSans", Text="EMPTY", Align=1)
    pkg.element("STRING_GENERIC", "TEXT", (800 / W, 80 / H), [("KEYFRAME_0", 0, frac(640, 365), ACCENT)], layer=5,
                toplevel=False, Font="MenuSans", Text="EMPTY", Align=1)
    for name, x in [("BTN01_GENERIC", 344.0), ("BTN02_GENERIC", 913.0)]:
        quad(pkg, name, x, 475.0, 70, 22, lambda p: button_keys(p), toplevel=False, layer=45)
    pkg.element("PC_STRING_BTN01", "TEXT", (200 / W, 40 / H), [("KEYFRAME_0", 0, frac(344, 461), WHITE)], layer=5,
                toplevel=False, Font="MenuSans", Text="NO", Align=1)
    pkg.element("STRING_BTN02_GENERIC", "TEXT", (200 / W, 40 / H), [("KEYFRAME_0", 0, frac(913, 461), WHITE)],
                layer=5, toplevel=False, Font="MenuSans", Text="YES", Align=1)
    group(pkg, "POPUP_GENERIC", ["GENERIC_FRAME", "HEADER_GENERIC", "DESC_GENERIC", "STRING_GENERIC", "BTN01_GENERIC",
                                 "BTN02_GENERIC", "PC_STRING_BTN01", "STRING_BTN02_GENERIC"],
          [("ANIMIN_START", 0, frac(0, 20), alpha(WHITE, 0)), ("ANIMIN_END", 10, (0.0, 0.0), WHITE)])
    # Tutorials and the episode's end share the tutorial pop-up.
    # Inside the band a 4:3 screen shows (x 160 to 1120), as every frame of the pop-ups.
    quad(pkg, "TUTS_FRAME", 640, 360, 470, 200, lambda p: [("KEYFRAME_0", 0, p, PANEL)], toplevel=False, layer=60)
    pkg.element("HEADER_TUTORIALS", "TEXT", (800 / W, 40 / H), [("KEYFRAME_0", 0, frac(640, 175), HILITE)], layer=5,
                toplevel=False, Font="MenuSans", Text="EMPTY", Align=1)
    tut_children = ["TUTS_FRAME", "HEADER_TUTORIALS"]
    for i in range(3):
        n = i + 1
        x = 340 + 300 * i
        pos, size = rect(x, 330, 120, 70)
        pkg.element("IMG_TUT%02d" % n, "TXTR", size, [("KEYFRAME_0", 0, pos, WHITE)], layer=40, toplevel=False,
                    Texture="finish_ep_img.tga")
        # A hint keeps to its column (300 apart, 20 between): a longer one is narrowed to fit, never drawn over
        # its neighbour or past the frame's edge.
        pkg.element("STRING_TUT%02d" % n, "TEXT", (260 / W, 60 / H), [("KEYFRAME_0", 0, frac(x, 420), WHITE)], layer=5,
                    toplevel=False, Font="MenuSans", Text="EMPTY", Align=1, Shrink=1, MaxWidth="%.5f" % (280 / W))
        group(pkg, "TUT%02d_INFO" % n, ["IMG_TUT%02d" % n, "STRING_TUT%02d" % n],
              [("KEYFRAME_0", 0, (0.0, 0.0), WHITE)], toplevel=False)
        tut_children.append("TUT%02d_INFO" % n)
    group(pkg, "TUT_INFO", tut_children[2:], [("KEYFRAME_0", 0, (0.0, 0.0), WHITE)], toplevel=False)
    pos, size = rect(640, 330, 200, 110)
    pkg.element("END_IMG", "TXTR", size, [("KEYFRAME_0", 0, pos, WHITE)], layer=40, toplevel=False,
                Texture="finish_ep_img.tga")
    pkg.element("STRING_END", "TEXT", (800 / W, 40 / H), [("KEYFRAME_0", 0, frac(640, 450), WHITE)], layer=5,
                toplevel=False, Font="MenuSans", Text="END_DESC", Align=1)
    group(pkg, "END_INFO", ["END_IMG", "STRING_END"], [("KEYFRAME_0", 0, (0.0, 0.0), WHITE)], toplevel=False)
    for name, x in [("BTN01_TUTORIALS", 269.0), ("BTN02_TUTORIALS", 992.0)]:
        quad(pkg, name, x, 475.0, 70, 22, lambda p: button_keys(p), toplevel=False, layer=45)
    for name, x in [("STRING_BTN01_TUTORIALS", 269.0), ("STRING_BTN02_TUTORIALS", 992.0)]:
        pkg.element(name, "TEXT", (200 / W, 40 / H), [("KEYFRAME_0", 0, frac(x, 461), WHITE)], layer=5,
                    toplevel=False, Font="MenuSans", Text="EMPTY", Align=1)
    group(pkg, "POPUP_TUTS", ["TUTS_FRAME", "HEADER_TUTORIALS", "TUT_INFO", "END_INFO", "BTN01_TUTORIALS",
                              "BTN02_TUTORIALS", "STRING_BTN01_TUTORIALS", "STRING_BTN02_TUTORIALS"],
          [("ANIMIN_START", 0, frac(0, 20), alpha(WHITE, 0)), ("ANIMIN_END", 10, (0.0, 0.0), WHITE)])
    quad(pkg, "OBJECTIVES_FRAME", 640, 60, 300, 24, lambda p: [("KEYFRAME_0", 0, p, PANEL)], toplevel=False, layer=60)
    pkg.element("STRING_OBJECTIVES", "TEXT", (560 / W, 40 / H), [("KEYFRAME_0", 0, frac(640, 46), WHITE)], layer=5,
                toplevel=False, Font="MenuSans", Text="EMPTY", Align=1)
    group(pkg, "POPUP_OBJECTIVES", ["OBJECTIVES_FRAME", "STRING_OBJECTIVES"],
          [("ANIMIN_START", 0, frac(0, -20), alpha(WHITE, 0)), ("ANIMIN_END", 10, (0.0, 0.0), WHITE)])
    quad(pkg, "SAVE_ICON", 1100, 660, 12, 12,
         lambda p: [("LOOP_START", 0, p, ACCENT), ("LOOP_MID", 20, p, alpha(ACCENT, 40)), ("LOOP_END", 40, p, ACCENT)],
         toplevel=False, layer=40)
    group(pkg, "SAVE_ANIM", ["SAVE_ICON"],
          [("ANIMIN_START", 0, (0.0, 0.0), alpha(WHITE, 0)), ("ANIMIN_END", 15, (0.0, 0.0), WHITE)])
    # The screen's fade: ANIM_START is black, ANIM_END clear (the overlays fade out by playing end to start), and the
    # first key is the clear one, so that the element draws nothing until a fade asks for it.
    quad(pkg, "FADE", 640, 360, 640, 360,
         lambda p: [("ANIM_END", 0, p, (0, 0, 0, 0)), ("ANIM_START", 20, p, (0, 0, 0, 255))], layer=20)
    quad(pkg, "LETTERBOX_TOP", 640, 36, 640, 36, lambda p: [("KEYFRAME_0", 0, p, (0, 0, 0, 255))], toplevel=False,
         layer=21)
    quad(pkg, "LETTERBOX_BOTTOM", 640, 684, 640, 36, lambda p: [("KEYFRAME_0", 0, p, (0, 0, 0, 255))], toplevel=False,
         layer=21)
    # The letterbox comes in from ANIM_START to ANIM_END and goes the other way; the title plays ANIM_START to
    # ANIM_END and rests at KEYFRAME_0 once it has ended.
    group(pkg, "LETTERBOX", ["LETTERBOX_TOP", "LETTERBOX_BOTTOM"],
          [("ANIM_START", 0, frac(0, 0), alpha(WHITE, 0)), ("ANIM_END", 20, (0.0, 0.0), WHITE)])
    text(pkg, "TEMPTITLE", "EMPTY", " ", 640, 330, colour=WHITE,
         keys=[("KEYFRAME_0", 0, frac(640, 330), alpha(WHITE, 0)), ("ANIM_START", 1, frac(640, 330), alpha(WHITE, 0)),
               ("ANIM_MID", 31, frac(640, 330), WHITE), ("ANIM_END", 121, frac(640, 330), alpha(WHITE, 0))],
         width=800)
    pos, size = rect(CURSOR_SIZE / 2, CURSOR_SIZE / 2, CURSOR_SIZE / 2, CURSOR_SIZE / 2)
    pkg.element("CURSOR", "TXTR", size, [("ARROW", 0, pos, WHITE), ("HAND", 1, pos, HILITE)], layer=1,
                Texture="cursor.tga")
    for i, x in enumerate([442.8, 622.8, 802.8]):
        quad(pkg, "PELLITH_BTN%02d" % (i + 1), x, 127.9, 40, 20, lambda p: button_keys(p), toplevel=False, layer=45)
    group(pkg, "PELLITHHUD", ["PELLITH_BTN01", "PELLITH_BTN02", "PELLITH_BTN03"],
          [("ANIMIN_START", 0, frac(0, -40), alpha(WHITE, 0)), ("ANIMIN_END", 12, (0.0, 0.0), WHITE)])
    pkg.write()


def hud():
    pkg = Package("HUD", "HUD")
    for key, string in [("NULL", " "), ("EXAMINE", "EXAMINE"), ("CLIMB", "CLIMB"), ("PUSH", "PUSH"),
                        ("PICK_UP", "PICK UP"), ("JUMP", "JUMP"), ("TALK", "TALK"), ("USE", "USE"), ("FACT", "FACT"),
                        ("COLLECT", "COLLECT")]:
        pkg.text(key, string)
    blue, green = (80, 150, 255, 255), (90, 220, 120, 255)
    # The two prompts sit bottom centre: an icon that pulses and the verb beside it.
    for colour_name, container, icon, string, colour in [("BLUE", "INT_ANIM_BLU", "INT_ICON_BLUE", "STRING_BLU", blue),
                                                         ("GREEN", "INT_ANIM__GREEN", "INT_ICON_GREEN", "STRING_GREEN",
                                                          green)]:
        quad(pkg, icon, 600, 640, 14, 14,
             lambda p, c=colour: [("LOOP_START", 0, p, c), ("LOOP_MID", 20, p, alpha(c, 120)), ("LOOP_END", 40, p, c)],
             toplevel=False, layer=40)
        pkg.element(string, "TEXT", (200 / W, 30 / H), [("KEYFRAME_0", 0, frac(625, 628), WHITE)], layer=5,
                    toplevel=False, Font="MenuSans", Text="EXAMINE", Align=0)
        group(pkg, container, [icon, string],
              [("ANIMIN_START", 0, frac(0, 30), alpha(WHITE, 0)), ("ANIMIN_END", 12, (0.0, 0.0), WHITE)])
    # The stealth icon top right, inside the band a 4:3 screen shows (x 160 to 1120): its colour loops follow the
    # enemies' alert.
    quad(pkg, "STEALTH_ICON_KEYS", 1080, 80, 24, 24,
         lambda p: [("GREEN_LOOP_START", 0, p, (90, 220, 120, 255)), ("GREEN_LOOP_END", 30, p, (60, 160, 90, 255)),
                    ("YELLOW_LOOP_START", 40, p, (255, 200, 90, 255)), ("YELLOW_LOOP_END", 70, p, (200, 150, 60, 255)),
                    ("RED_LOOP_START", 80, p, (255, 80, 70, 255)), ("RED_LOOP_END", 110, p, (190, 50, 40, 255))],
         toplevel=False, layer=40)
    group(pkg, "STEALTH_ICON_ANIMIN", ["STEALTH_ICON_KEYS"],
          [("ANIMIN_START", 0, frac(40, 0), alpha(WHITE, 0)), ("ANIMIN_END", 12, (0.0, 0.0), WHITE)])
    pkg.write()


# ---------------------------------------------------------------------------
# The options screens share one pattern: a title whose intro paces the screen, flashes, one intro group per
# entry, a highlight bar placed by key frame, dropdown boxes and settings bars.
HILITE_BAR_KEYS = [("HILITE_START", 0, None, alpha(HILITE, 0)), ("HILITE_END", 8, None, alpha(HILITE, 90)),
                   ("HILITELOOP_START", 9, None, alpha(HILITE, 90)), ("HILITELOOP_END", 40, None, alpha(HILITE, 50)),
                   ("LOOP_START", 41, None, alpha(HILITE, 90)), ("LOOP_END", 70, None, alpha(HILITE, 50))]


def bar_keys(p):
    return [(label, frame, p, colour) for label, frame, _, colour in HILITE_BAR_KEYS]


def option_title(pkg, string, flashes=True):
    text(pkg, "SCREENTITLE", "SCREENTITLE", string, 300, 90, colour=ACCENT,
         keys=[("ANIMIN_START", 0, frac(260, 90), alpha(ACCENT, 0)), ("TITLE_IN", 30, frac(300, 90), ACCENT),
               ("ANIMIN_END", 120, frac(300, 90), ACCENT)], width=500)
    if flashes:
        quad(pkg, "ANIM_FLASHES", 640, 360, 640, 360,
             lambda p: [("ANIMIN_START", 0, p, alpha(WHITE, 0)), ("FLASH", 6, p, alpha(WHITE, 70)),
                        ("ANIMIN_END", 24, p, alpha(WHITE, 0))], layer=20)


def entry_text_keys(pos):
    return [("OFF", 0, pos, WHITE), ("ON", 8, pos, HILITE), ("LOOP_START", 10, pos, HILITE),
            ("LOOP_END", 40, pos, alpha(HILITE, 170)), ("PRESS_START", 42, pos, ACCENT), ("PRESS_END", 52, pos, WHITE)]


def option_entry(pkg, n, key, string, x, y, element=None, intro=None, delay=0):
    """An entry's label (left-aligned at x - 40) inside its intro group; element names the label."""
    pkg.text(key, string)
    name = element or "STRING_OPT%02d" % n
    pos = frac(x - 60, y - 14)
    pkg.element(name, "TEXT", (320 / W, 30 / H), entry_text_keys(pos), layer=5, toplevel=False, Font="MenuSans",
                Text=key, Align=0)
    group(pkg, intro or "ANIM_OPT%02d" % n, [name], intro_keys(30 + 6 * delay))


def option_hilite(pkg, rows, x=260.0, hx=110.0, rest=None):
    """The highlight of plain entries: a bar in HILITE_POS placed at each row's key frame, a status mark."""
    y0 = rows[0][1]
    quad(pkg, "HILITE", x, y0, hx, 13, bar_keys, toplevel=False, layer=55)
    # The status mark rides with the bar (its own keys only name the rows).
    quad(pkg, "HILITE_STATUS", x - hx - 12, y0, 5, 5,
         lambda p: [(label, i, p, ACCENT) for i, (label, y) in enumerate(rows)], toplevel=False, layer=40)
    keys = [(label, i, frac(0, y - y0), WHITE) for i, (label, y) in enumerate(rows)]
    if rest:
        keys.append((rest, len(rows), (0.0, 0.0), alpha(WHITE, 0)))
    group(pkg, "HILITE_POS", ["HILITE", "HILITE_STATUS"], keys)


def dropdown(pkg, opt, y, values, item_names, value_key, item_dy=24.0, x=549.0, extra=(), mark_scrolls=False):
    """A dropdown box at row opt: the closed box with its value text and arrow marks (in DROPDOWN_<opt>_ANIMS),
    the open list (group DROPDOWN_<opt>, "OFF" closed, "ON" open) with one text per item. mark_scrolls: the
    box's arrow mark is also its open list's scroll arrow."""
    box = "DROPDOWN_%s" % opt
    quad(pkg, "DD_FRAME_%s" % opt, x, y, 107, 13.5, lambda p: [("KEYFRAME_0", 0, p, alpha(BUTTON, 200))],
         toplevel=False, layer=60)
    # The value sits behind the open list, which covers the box.
    pkg.element("DD_STRING_%s" % opt, "TEXT", (200 / W, 30 / H), [("KEYFRAME_0", 0, frac(x - 95, y - 13), WHITE)],
                layer=55, toplevel=False, Font="MenuSans", Text=value_key, Align=0)
    # The mark stands over its box and highlight but under any open list (in the lists' layer, drawn before
    # them): above them, a box's mark showed through the list of the box over it. A mark that scrolls its own
    # list stays above the lists.
    if mark_scrolls:
        mark_layer, mark_depth = 45, 0.0
    else:
        mark_layer, mark_depth = 52, 1.0
    quad(pkg, "DD_ARROWDOWN_%s_ANIMS" % opt, x + 92, y, 6, 5, lambda p: button_keys(p, ACCENT, HILITE),
         toplevel=False, layer=mark_layer, depth=mark_depth)
    list_children = []
    n = len(item_names)
    # Opaque: the panel's see-through colour let the closed box's value show through the list's first rows.
    quad(pkg, "DD_LIST_%s" % opt, x, y + item_dy * (n - 1) / 2.0, 109, 12 * n + 3,
         lambda p: [("KEYFRAME_0", 0, p, alpha(PANEL, 255))], toplevel=False, layer=52)
    list_children.append("DD_LIST_%s" % opt)
    for i, (name, (key, string)) in enumerate(zip(item_names, values)):
        pkg.text(key, string)
        pos = frac(x - 95, y + item_dy * i - 13)
        pkg.element(name, "TEXT", (200 / W, 30 / H), entry_text_keys(pos), layer=4, toplevel=False,
                    Font="MenuSans", Text=key, Align=0)
        list_children.append(name)
    list_children += list(extra)
    group(pkg, box, list_children, [("OFF", 0, (0.0, 0.0), alpha(WHITE, 0)), ("ON", 1, (0.0, 0.0), WHITE)],
          toplevel=False)
    group(pkg, "DROPDOWN_%s_ANIMS" % opt, ["DD_FRAME_%s" % opt, "DD_STRING_%s" % opt, "DD_ARROWDOWN_%s_ANIMS" % opt,
                                           box], intro_keys(40))


def dropdown_hilites(pkg, boxes, x=549.0, item_dy=24.0):
    """The box highlight (DROPBOX_HILITE in DROPBOX_HILITE_POS, a key frame per box) and one item highlight per
    box (DDHILITE<nn> in DDHILITE<nn>_POS, key frames OPT01.. per row). boxes: (label, number, y, rows)."""
    y0 = boxes[0][2]
    quad(pkg, "DROPBOX_HILITE", x, y0, 109, 15, bar_keys, toplevel=False, layer=55)
    group(pkg, "DROPBOX_HILITE_POS", ["DROPBOX_HILITE"],
          [(label, i, frac(0, y - y0), WHITE) for i, (label, _, y, _) in enumerate(boxes)], toplevel=True)
    for label, number, y, rows in boxes:
        name = "DDHILITE%02d" % number
        quad(pkg, name, x, y, 107, 12, bar_keys, toplevel=False, layer=50)
        group(pkg, name + "_POS", [name],
              [("HILITE_START", 0, (0.0, 0.0), WHITE)] +
              [("OPT%02d" % (r + 1), r + 1, frac(0, item_dy * r), WHITE) for r in range(rows)])


def settings_bar(pkg, opt, y, left, right, segments_x):
    """Five segments lit from the left: the lit strip slides out behind a cover of the ground's colour, key "k"
    showing k segments; the arrows either side."""
    x0, x1 = segments_x[0] - 18, segments_x[-1] + 18
    quad(pkg, "SBAR_BG_%s" % opt, (x0 + x1) / 2, y, (x1 - x0) / 2, 7.5, lambda p: [("KEYFRAME_0", 0, p, alpha(DIM, 90))],
         toplevel=False, layer=60)
    step = (x1 - x0) / 5.0
    quad(pkg, "SETTINGSBAR_%s_LIGHTSON" % opt, (x0 + x1) / 2, y, (x1 - x0) / 2, 7.5,
         lambda p: [(str(k), k, (p[0] - (5 - k) * step / W, p[1]), ACCENT) for k in range(6)], toplevel=False,
         layer=55)
    quad(pkg, "SBAR_COVER_%s" % opt, x0 - 95, y, 95, 9, lambda p: [("KEYFRAME_0", 0, p, GROUND)], toplevel=False,
         layer=52)
    children = ["SBAR_BG_%s" % opt, "SETTINGSBAR_%s_LIGHTSON" % opt, "SBAR_COVER_%s" % opt]
    for name, x in [(left, segments_x[0] - 32), (right, segments_x[-1] + 32)]:
        quad(pkg, name, x, y, 7.5, 10, lambda p: button_keys(p, ACCENT, HILITE),
             toplevel=False, layer=45)
        children.append(name)
    group(pkg, "SETTINGSBAR_%s_ANIMS" % opt, children, intro_keys(40))


def options_menu():
    pkg = Package("Options", "OPTIONS")
    option_title(pkg, "Options")
    rows = [("CONTROLS", "Controls", 248.8, 176.1), ("DISPLAY", "Display", 236.8, 215.7),
            ("AUDIO", "Audio", 228.8, 256.0), ("PROFILES", "Change profile", 276.8, 295.9), ("BACK", "Back", 221.7, 356.2)]
    for i, (key, string, x, y) in enumerate(rows):
        option_entry(pkg, i + 1, key, string, 250, y, element="OPT%02d" % (i + 1), delay=i)
    option_hilite(pkg, [("OPT%02d" % (i + 1), r[3]) for i, r in enumerate(rows)], rest="KEYFRAME_0")
    pkg.write()


ON_OFF = [("ON", "On"), ("OFF", "Off")]


def controls_screen():
    pkg = Package("Controls", "CONTROLS")
    option_title(pkg, "Controls")
    # The view steers: the mouse turns the camera, W walks the way it looks and A/D walk across it (so a held
    # A or D walks round the camera, which follows).
    texts = [("LOOK", "Steer: move the mouse to turn the camera"), ("MOVE", "Walk: W ahead, S back, A/D across the view"), ("INTERACT", "Interact: Q; skip a line: E"),
             ("INVENTORY", "Inventory: Space or I"), ("PAUSE", "Pause: Escape"), ("COLLECTIBLES", "Collections: Enter"),
             ("DIALOGUE", "Answers: 1 to 4 or click")]
    children = []
    for i, (group_name, string) in enumerate(texts):
        name = "STRING_%s_CONTROLS" % group_name
        pkg.text("PC_" + group_name, string)
        pkg.element(name, "TEXT", (500 / W, 30 / H), [("KEYFRAME_0", 0, frac(760, 150 + 30 * i), WHITE)], layer=5,
                    toplevel=False, Font="MenuSans", Text="PC_" + group_name, Align=0)
        children.append(name)
    group(pkg, "CONTROL_INFO", children, intro_keys(30))
    option_entry(pkg, 1, "INVERT_Y", "Invert vertical", 250, 316.7, delay=1)
    dropdown(pkg, "OPT01", 316.7, ON_OFF, ["DD_STRING01L_OPT01", "DD_STRING02L_OPT01"], "OFF")
    option_entry(pkg, 2, "INVERT_X", "Invert horizontal", 250, 354.5, delay=2)
    dropdown(pkg, "OPT02", 354.5, ON_OFF, ["DD_STRING01L_OPT02", "DD_STRING02L_OPT02"], "OFF")
    option_entry(pkg, 3, "SENSITIVITY", "Sensitivity", 250, 391.7, delay=3)
    settings_bar(pkg, "OPT03", 391.7, "SBAR_ARROWL_OPT03_ANIMS", "SBAR_ARROWR_OPT03_ANIMS",
                 [478.9, 514.9, 550.9, 586.9, 622.9])
    option_entry(pkg, 4, "TUTORIALS", "Tutorials", 250, 426.7, delay=4)
    # The tutorials box's items sit in the list of its own row (the fourth entry of the screen).
    dropdown(pkg, "OPT04", 426.7, ON_OFF, ["DD_STRING01L_OPT03", "DD_STRING02L_OPT03"], "OFF", item_dy=20.2)
    option_entry(pkg, 8, "BACK", "Back", 250, 498.0, intro="ANIM_OPT08", delay=5)
    dropdown_hilites(pkg, [("OPT01", 1, 316.7, 2), ("OPT04", 2, 354.5, 2), ("OPT05", 4, 426.7, 2)])
    option_hilite(pkg, [("OPT05", 498.0)])
    pkg.write()


def display_screen():
    pkg = Package("Display", "DISPLAY")
    option_title(pkg, "Display")
    for key, string in [("ATTENTION", "Attention"), ("CHANGESMADE", "Your display settings have changed."),
                        ("RESTARTCHANGES", "They take effect when the game starts again."),
                        ("SETTINGSNOTSAVED", "Your display settings could not be saved."),
                        ("SETTINGSKEPT", "The game starts with the settings saved before.")]:
        pkg.text(key, string)
    option_entry(pkg, 1, "RESOLUTION", "Resolution", 250, 176.3, delay=0)
    rows = ["DD_STRING%02dL_OPT01" % (r + 1) for r in range(4)]
    # The open list scrolls with the two arrows at its right edge.
    quad(pkg, "DD_ARROWUP_OPT01_ANIMS", 641.4, 240.3, 10, 7.5, lambda p: button_keys(p, ACCENT, HILITE), toplevel=False, layer=40)
    dropdown(pkg, "OPT01", 176.3, [("EMPTY", " ")] * 4, rows, "EMPTY", x=548.1, extra=["DD_ARROWUP_OPT01_ANIMS"],
             mark_scrolls=True)
    option_entry(pkg, 4, "QUALITY", "Graphics quality", 250, 212.0, delay=1)
    dropdown(pkg, "OPT04", 212.0, [("LOW", "Low"), ("MEDIUM", "Medium"), ("HIGH", "High"), ("VERY_HIGH", "Very high")],
             ["DD_STRING%02dL_OPT04" % (r + 1) for r in range(4)], "MEDIUM", item_dy=24.1, x=548.1)
    pkg.text("OFF", "Off")
    option_entry(pkg, 7, "DEFAULT", "Default quality", 250, 254.8, element="OPT07", delay=2)
    option_entry(pkg, 8, "BACK", "Back", 250, 308.2, element="OPT08", delay=3)
    # The screen's four fixed rows (two bars, two boxes) are not shown in this package: their objects exist,
    # empty and clear, so that the screen's intro and bars find them.
    for name in ["ANIM_OPT02", "ANIM_OPT03", "ANIM_OPT05", "ANIM_OPT06", "DROPDOWN_OPT05_ANIMS", "DROPDOWN_OPT06_ANIMS",
                 "SETTINGSBAR_OPT02_ANIMS", "SETTINGSBAR_OPT03_ANIMS"]:
        group(pkg, name, [], intro_keys(30))
    for name in ["SETTINGSBAR_OPT02_LIGHTSON", "SETTINGSBAR_OPT03_LIGHTSON"]:
        quad(pkg, name, 0, 0, 1, 1, lambda p: [(str(k), k, p, (0, 0, 0, 0)) for k in range(6)], layer=150)
    dropdown_hilites(pkg, [("OPT01", 1, 176.3, 4), ("OPT04", 4, 212.0, 4)], x=548.1)
    option_hilite(pkg, [("OPT07", 254.8), ("OPT08", 308.2)])
    pkg.write()


def audio_screen():
    pkg = Package("Audio", "AUDIO")
    option_title(pkg, "Audio")
    xs = [479.0, 515.1, 549.8, 584.9, 619.9]
    for n, (key, string, y) in enumerate([("MUSIC", "Music", 177.0), ("SFX", "Sound effects", 214.8),
                                          ("VOICE", "Voices", 252.0)]):
        opt = "OPT%02d" % (n + 1)
        option_entry(pkg, n + 1, key, string, 250, y, delay=n)
        settings_bar(pkg, opt, y, "SBAR_ARROWL_%s_ANIMS" % opt, "SBAR_ARROWR_%s_ANIMS" % opt, xs)
    option_entry(pkg, 4, "SUBTITLES", "Subtitles", 250, 287.0, delay=3)
    dropdown(pkg, "OPT04", 287.0, ON_OFF, ["DD_STRING01L_OPT04", "DD_STRING02L_OPT04"], "ON")
    option_entry(pkg, 5, "BACK", "Back", 250, 355.6, delay=4)
    dropdown_hilites(pkg, [("OPT04", 4, 287.0, 2)])
    option_hilite(pkg, [("OPT05", 355.6)])
    pkg.write()


def help_screen():
    pkg = Package("Help", "HELP")
    option_title(pkg, "Help")
    quad(pkg, "HILITE", 260, 176, 110, 13, bar_keys, toplevel=True, layer=55)
    pkg.write()


# ---------------------------------------------------------------------------
# The screens of an act, one copy per episode data folder (the prototype act's and each episode's).
EPISODE_ROOTS = [os.path.join(HERE, "..", "..", folder, "TolvarTool") for folder in ("Prototype", "Episode_1")]


# The titles of an episode's objectives, by the keys its objective files (.VMO) name: the objective pop-up and the
# pause menu's list read them from the episode's pause package.
OBJECTIVE_TITLES = {
    "Episode_1": [("FIND_GATE_TITLE", "Find the way out of the yard"), ("OPEN_GATE_TITLE", "Open the north gate"),
                  ("FIND_HANDLE_TITLE", "Find the lever's handle"), ("FIX_LEVER_TITLE", "Fix the gate's lever"),
                  ("CROSS_CAMP_TITLE", "Get past the guards' camp"), ("FREE_KIRI_TITLE", "Free Kiri from her cell"),
                  ("FIND_KEY_TITLE", "Find the cell's key"), ("OPEN_CELL_TITLE", "Open the cell's lock"),
                  ("REACH_BRIDGE_TITLE", "Reach the bridge"), ("ESCAPE_TITLE", "Escape across the river"),
                  ("LOWER_BRIDGE_TITLE", "Lower the bridge"), ("CROSS_TITLE", "Cross before the Kroval comes"),
                  ("GO_THROUGH_GATE_TITLE", "Go through the open gate"),
                  ("LEAVE_CELL_TITLE", "Leave with Kiri through the cell's door")],
}

# The texts of an episode's mini-games, by the id the act's script gives the game: its title, the rule the pause
# menu lists while it runs (_STRING00 to _STRING04, a row each, short enough for a row) and the intro pop-up shows
# (_STRING01 to _STRING05; two lines fit above its button), and what the result pop-ups say.
MINIGAME_TEXTS = {
    "Episode_1": [("MINI_SUCCESS", "Done"), ("MINI_FAIL", "Failed"),
                  ("HACK_LOCK_TITLE", "Hack the cell's lock"),
                  # A glyph is told by its bars and green dots, which no turn changes, and is checked only as it
                  # reaches the target square, so a button turned until then still counts (players went by the
                  # glyphs' slants and took the bar's end for the check). The pop-up has room for two lines above
                  # its button's row (a third was drawn beside the OK button).
                  ("HACK_LOCK_STRING00", "Each glyph is checked as it reaches the left square."),
                  ("HACK_LOCK_STRING01", "Click the button with the glyph's bars and dots;"),
                  ("HACK_LOCK_STRING02", "click again to turn it alike before the glyph arrives."),
                  ("HACK_LOCK_SUCCESS", "The lock gives; the cell's door opens."),
                  ("HACK_LOCK_FAIL", "A glyph got through: the lock resets."),
                  ("PANEL_CODE_TITLE", "Open the gate's panel"),
                  ("PANEL_CODE_STRING00", "Open the gate with the panel's code."),
                  ("PANEL_CODE_STRING01", "Watch the keypad flash a code,"),
                  ("PANEL_CODE_STRING02", "then press its keys in that order."),
                  ("PANEL_CODE_SUCCESS", "The code is right; the gate opens."),
                  ("PANEL_CODE_FAIL", "Wrong order: the panel locks again."),
                  ("WINCH_CIRCUIT_TITLE", "Wire the winch"),
                  # The board's pieces, which it shows with no legend: the chip in the pop-up's second line (the
                  # pop-up has room for two lines above its button's row; a third was drawn beside the OK button),
                  # the signs of a joined pair in the pause menu's first row, which the pop-up does not show.
                  ("WINCH_CIRCUIT_STRING00", "Small yellow ring, green lamp: a pair joined."),
                  ("WINCH_CIRCUIT_STRING01", "Drag from a dot to its partner or into a gate;"),
                  ("WINCH_CIRCUIT_STRING02", "one colour a gate; wires go round the dark chip."),
                  ("WINCH_CIRCUIT_SUCCESS", "The winch turns; the bridge comes down."),
                  ("WINCH_CIRCUIT_FAIL", "The circuit burnt out: wire it again.")],
}


def pause_menu(root):
    pkg = Package("Objectives", "PAUSED", name="Pause", root=root)
    for key, string in [("PAUSED", "Paused"), ("RESUME", "Resume"), ("COLLECTIONS", "Collections"),
                        ("QUIT_TO_MENU", "Main menu"), ("QUIT_GAME", "Quit game"), ("OBJECTIVES", "Objectives"),
                        ("EMPTY", " "), ("CORVANE", "CORVANE")]:
        pkg.text(key, string)
    episode = os.path.basename(os.path.dirname(os.path.normpath(root)))
    for key, string in OBJECTIVE_TITLES.get(episode, []) + MINIGAME_TEXTS.get(episode, []):
        pkg.text(key, string)
    quad(pkg, "BACKGROUND", 640, 360, 640, 360,
         lambda p: [("ANIMIN_START", 0, p, (0, 0, 0, 0)), ("ANIMIN_END", 15, p, (6, 12, 26, 190)),
                    ("FULLFADE", 30, p, (0, 0, 0, 255))], layer=150)
    # The menu takes its keys once the flash has played: it ends with the last option's arrival (ANIM_OPT04, 24),
    # so the menu does not stand still on the screen refusing the arrows.
    quad(pkg, "ANIM_FLASHES", 640, 360, 640, 360,
         lambda p: [("ANIMIN_START", 0, p, alpha(WHITE, 0)), ("FLASH", 8, p, alpha(WHITE, 40)),
                    ("ANIMIN_END", 24, p, alpha(WHITE, 0))], layer=20)
    text(pkg, "SCREENTITLE", "PAUSED", "Paused", 300, 100, colour=ACCENT,
         keys=[("ANIMIN_START", 0, frac(260, 100), alpha(ACCENT, 0)), ("ANIMIN_END", 20, frac(300, 100), ACCENT)],
         width=400)
    options = [("RESUME", 235.9, 176.9), ("COLLECTIONS", 271.8, 215.9), ("QUIT_TO_MENU", 249.8, 256.2),
               ("QUIT_GAME", 249.8, 297.8)]
    for i, (key, x, y) in enumerate(options):
        n = i + 1
        pkg.element("STRING_OPT%02d" % n, "TEXT", (300 / W, 30 / H), [("KEYFRAME_0", 0, frac(190, y - 14), WHITE)],
                    layer=5, toplevel=False, Font="MenuSans", Text=key, Align=0)
        group(pkg, "ANIM_OPT%02d" % n, ["STRING_OPT%02d" % n], intro_keys(12 + 4 * i))
    quad(pkg, "HILITE", 270, 176.9, 95, 13, lambda p: bar_keys(p), toplevel=False, layer=55)
    group(pkg, "HILITE_POS", ["HILITE"], [("OPT%02d" % (i + 1), i, frac(0, y - 176.9), WHITE)
                                  for i, (_, _, y) in enumerate(options)])
    quad(pkg, "HILITE_STATUS", 165, 176.9, 5, 5,
         lambda p: [("OPT%02d" % (i + 1), i, (p[0], (y - 5) / H), ACCENT) for i, (_, _, y) in enumerate(options)],
         layer=40)
    # The objectives panel: the current objective and up to five sub-objectives with their ticks; its right edge
    # stays inside the band a 4:3 screen shows (x 160 to 1120).
    quad(pkg, "OBJ_FRAME", 830, 300, 270, 150, lambda p: [("KEYFRAME_0", 0, p, PANEL)], toplevel=False, layer=60)
    pkg.element("OBJ_HEADER", "TEXT", (500 / W, 40 / H), [("KEYFRAME_0", 0, frac(830, 165), HILITE)], layer=5,
                toplevel=False, Font="MenuSans", Text="OBJECTIVES", Align=1)
    pkg.element("OBJECTIVES_OVERALL", "TEXT", (560 / W, 40 / H), [("KEYFRAME_0", 0, frac(830, 200), ACCENT)],
                layer=5, toplevel=False, Font="MenuSans", Text="EMPTY", Align=1)
    children = ["OBJ_FRAME", "OBJ_HEADER", "OBJECTIVES_OVERALL"]
    for i in range(5):
        y = 245 + 40 * i
        pkg.element("OBJECTIVE%02d" % (i + 1), "TEXT", (480 / W, 30 / H),
                    [("OPEN", 0, frac(610, y - 12), WHITE), ("CLOSED", 1, frac(610, y - 12), alpha(DIM, 200))],
                    layer=5, toplevel=False, Font="MenuSans", Text="EMPTY", Align=0)
        quad(pkg, "TICK_OBJ%02d" % (i + 1), 585, y, 8, 8, state_keys, toplevel=False, layer=45)
        children += ["OBJECTIVE%02d" % (i + 1), "TICK_OBJ%02d" % (i + 1)]
    group(pkg, "OBJECTIVES", children, [("ANIMIN_START", 0, frac(40, 0), alpha(WHITE, 0)),
                                        ("ANIMIN_END", 16, (0.0, 0.0), WHITE)])
    text(pkg, "PAUSEOUT_LOGO", "CORVANE", "CORVANE", 640, 340, colour=ACCENT,
         keys=[("ANIMOUT_START", 0, frac(640, 340), alpha(ACCENT, 0)), ("ANIMOUT_END", 30, frac(640, 340), ACCENT)],
         width=400)
    pkg.write()


def dialogue(root):
    pkg = Package("Dialogue", "DIALOGUE", root=root)
    for key, string in [("NULL", " "), ("DECISION_ASK", "Ask about the gate"), ("DECISION_LEAVE", "Leave it be"),
                        ("DECISION_WAIT", "Wait a moment"), ("DECISION_FOLLOW", "Follow the path"),
                        ("DECISION_ASK_ODO", "Ask Odo where it went"), ("DECISION_SEARCH", "Search the yard alone")]:
        pkg.text(key, string)
    for i, y in enumerate([313.7, 384.0, 454.0, 523.7]):
        n = i + 1
        quad(pkg, "BTN%02d_BTN" % n, 325.8, y, 153, 30,
             lambda p: button_keys(p, alpha(BUTTON, 220), BUTTON_ON),
             toplevel=False, layer=45)
        pkg.element("TXTSTRING_BTN%02d" % n, "TEXT", (300 / W, 30 / H), [("KEYFRAME_0", 0, frac(325.8, y - 14), WHITE)],
                    layer=5, toplevel=False, Font="MenuSans", Text="NULL", Align=1)
        group(pkg, "BTN%02d_ANIM" % n, ["BTN%02d_BTN" % n, "TXTSTRING_BTN%02d" % n],
              [("ANIMIN_START", 0, frac(-60, 0), alpha(WHITE, 0)), ("ANIMIN_END", 12 + 3 * i, (0.0, 0.0), WHITE)])
    pkg.write()


def collections():
    """The collections screen: a background, a title, five set tabs and back in a column on the left, the
    highlight bar, and a row of eight cards (the fourth the current one, with its name and description) that
    slides with the arrows above it. A card not collected shows the card back."""
    pkg = Package("Collections", "COLLECTIONS")
    sets = [("ORLEN", "ORLENS", "Tamsin's things", (200, 150, 60)), ("COMPANION", "COMPANIONS", "Companions", (80, 170, 110)),
            ("FRIEND", "FRIENDS", "Friends", (90, 140, 220)), ("ENEMY", "ENEMIES", "Enemies", (200, 80, 70)),
            ("FIZZLET", "FIZZLETS", "Fizzlets", (170, 100, 210))]
    for key, string in [("COLLECTIONS", "Collections"), ("BACK", "Back"), ("PREV", "<"), ("NEXT", ">"),
                        ("EMPTY", " "), ("CORVANE", "CORVANE")]:
        pkg.text(key, string)
    pkg.image("card_back.tga", 32, 44, stripes_image((30, 40, 60, 255), (50, 70, 100, 255)))
    # The cards the episodes place have their own texts; the rest of each set keeps its number.
    # (A description fits the card pop-up's 460 pixels: about 42 characters.)
    written = {"ENEMY_01": ("The Kroval", "The river's guard: it fires on sight.")}
    for prefix, key, name, colour in sets:
        pkg.text(key, name)
        for n in range(1, 11):
            card = "%s_%02d" % (prefix, n)
            title, desc = written.get(card, ("%s, card %d" % (name, n), "Card %d of the set %s." % (n, name)))
            pkg.text(card + "_TITLE", title)
            pkg.text(card + "_DESC", desc)
            file_name = "CARD_%s.png" % card
            png(os.path.join(pkg.root, pkg.folder, pkg.name, file_name), 32, 44,
                stripes_image(colour + (255,), tuple(int(c * 0.6) for c in colour) + (255,)))
            pkg.images.append(("CARD_" + card, pkg.name + "/" + file_name))
    # Opaque once in: the menu background's title ("CORVANE" and the profile's name) showed through it.
    quad(pkg, "BACKGROUND", 640, 360, 640, 360,
         lambda p: [("INGAME_ANIMIN_START", 0, p, (0, 0, 0, 0)), ("INGAME_ANIMIN_END", 15, p, (6, 12, 26, 255))],
         layer=150)
    quad(pkg, "ANIM_FLASHES", 640, 360, 640, 360,
         lambda p: [("ANIMIN_START", 0, p, alpha(WHITE, 0)), ("FLASH", 8, p, alpha(WHITE, 40)),
                    ("ANIMIN_END", 30, p, alpha(WHITE, 0))], layer=20)
    text(pkg, "SCREENTITLE", "COLLECTIONS", "Collections", 300, 100, colour=ACCENT,
         keys=[("ANIMIN_START", 0, frac(260, 100), alpha(ACCENT, 0)), ("ANIMIN_END", 16, frac(300, 100), ACCENT)])
    text(pkg, "LOGO", "CORVANE", "CORVANE", 1100, 660, colour=DIM,
         keys=[("ANIMIN_START", 0, frac(1100, 680), alpha(DIM, 0)), ("ANIMIN_END", 16, frac(1100, 660), DIM)])
    rows = [(242.7, 176.4), (261.6, 213.4), (237.8, 251.4), (238.8, 289.4), (264.0, 330.0), (221.8, 390.0)]
    # The rows' half widths: the screen's controls are centred on their words, which all start near x 193. The
    # highlight and its marker keep to that common start (the marker 40 left of it, clear of the words at 180):
    # centred on each word they stood staggered, the marker over the first letter of the wider ones.
    row_half_widths = [50.0, 69.0, 44.5, 45.5, 71.0, 27.5]
    for i, (x, y) in enumerate(rows):
        n = i + 1
        key = sets[i][1] if i < 5 else "BACK"
        pkg.element("OPT%02d" % n, "TEXT", (300 / W, 30 / H),
                    [("UNSELECTED", 0, frac(180, y - 14), WHITE), ("SELECTED", 1, frac(180, y - 14), HILITE)],
                    layer=5, toplevel=False, Font="MenuSans", Text=key, Align=0)
        group(pkg, "ANIM_OPT%02d" % n, ["OPT%02d" % n], intro_keys(10 + 3 * i))
    arrows = [(690.7, 183.0, "PREV"), (842.9, 183.0, "NEXT")]
    places = [(x - hx + 50.0, y) for (x, y), hx in zip(rows, row_half_widths)] + [(x, y) for x, y, _ in arrows]
    quad(pkg, "HILITE", 250, 176.4, 90, 13,
         lambda p: [("HILITE_START", 0, p, alpha(HILITE, 60)), ("HILITE_END", 6, p, alpha(HILITE, 140)),
                    ("HILITELOOP_START", 7, p, alpha(HILITE, 140)), ("HILITELOOP_END", 40, p, alpha(HILITE, 70))],
         toplevel=False, layer=55)
    labels = ["OPT%02d" % (i + 1) for i in range(6)] + ["OPTPREV", "OPTNEXT"]
    group(pkg, "HILITE_POS", ["HILITE"], [(labels[i], i, frac(x - 250, y - 176.4), WHITE)
                                          for i, (x, y) in enumerate(places)])
    quad(pkg, "HILITE_STATUS", 165, 176.4, 5, 5,
         lambda p: [(labels[i], i, ((x - 85 - 5) / W, (y - 5) / H), ACCENT) for i, (x, y) in enumerate(places)],
         layer=40)
    card_children = []
    for x, y, key in arrows:
        pkg.element("ARROW_" + key, "TEXT", (60 / W, 30 / H), [("KEYFRAME_0", 0, frac(x, y - 14), ACCENT)], layer=5,
                    toplevel=False, Font="MenuSans", Text=key, Align=1)
        card_children.append("ARROW_" + key)
    slide = []
    for i in range(8):
        n = i + 1
        x = 470 + 100 * i
        pos, size = rect(x, 300, 40, 55)
        pkg.element("CARD%02d" % n, "TXTR", size, [("KEYFRAME_0", 0, pos, WHITE)], layer=60, toplevel=False,
                    Texture="card_back.tga")
        rpos, rsize = rect(x, 420, 40, 55)
        pkg.element("CARD%02d_REFLECTION" % n, "TXTR", rsize, [("KEYFRAME_0", 0, rpos, alpha(WHITE, 60))], layer=60,
                    toplevel=False, Texture="card_back.tga")
        quad(pkg, "NEW%02d" % n, x + 30, 250, 8, 8, lambda p: [("KEYFRAME_0", 0, p, HILITE)], toplevel=False,
             layer=45)
        slide += ["CARD%02d" % n, "CARD%02d_REFLECTION" % n, "NEW%02d" % n]
    group(pkg, "CARD_MOVE", slide, [("ANIM_START", 0, (0.0, 0.0), WHITE), ("ANIM_END", 8, frac(-100, 0), WHITE)],
          toplevel=False)
    group(pkg, "CARD_SWAP", ["CARD_MOVE"], [("01_ANIM_START", 0, (0.0, 0.0), WHITE),
                                            ("01_SWAP", 8, frac(0, 30), alpha(WHITE, 0))], toplevel=False)
    card_children.append("CARD_SWAP")
    group(pkg, "CARD_ASSETS", card_children, [("ANIMIN_START", 0, frac(60, 0), alpha(WHITE, 0)),
                                              ("ANIMIN_END", 14, (0.0, 0.0), WHITE)])
    pkg.element("STRING_SETNAME", "TEXT", (500 / W, 40 / H), [("KEYFRAME_0", 0, frac(820, 130), HILITE)], layer=5,
                toplevel=False, Font="MenuSans", Text="ORLENS", Align=1)
    pkg.element("STRING_CARDNAME", "TEXT", (600 / W, 40 / H), [("KEYFRAME_0", 0, frac(820, 520), WHITE)], layer=5,
                toplevel=False, Font="MenuSans", Text="EMPTY", Align=1)
    pkg.element("STRING_CARDDESC", "TEXT", (700 / W, 40 / H), [("KEYFRAME_0", 0, frac(820, 560), DIM)], layer=5,
                toplevel=False, Font="MenuSans", Text="EMPTY", Align=1)
    group(pkg, "INFO_STRINGS", ["STRING_SETNAME", "STRING_CARDNAME", "STRING_CARDDESC"],
          [("ANIM_START", 0, frac(0, 20), alpha(WHITE, 0)), ("ANIM_END", 10, (0.0, 0.0), WHITE)])
    pkg.write()


def facts(root):
    """The card pop-up of play: a framed panel that slides in, holding either a fact (title and description)
    or a collectable card (title, description and picture), with a close button at the lower right (the
    button at the lower left is never enabled)."""
    pkg = Package("Facts", "COLLECTS", root=root)
    for key, string in [("EMPTY", " "), ("CLOSE", "Close"), ("GATE_FACT_TITLE", "The mill gate"),
                        ("GATE_FACT_DESC", "Its lever turns only with the brass handle in the panel.")]:
        pkg.text(key, string)
    pkg.image("card_none.tga", 64, 64, stripes_image((40, 60, 90, 255), (70, 100, 140, 255)))
    quad(pkg, "FRAME", 628.5, 330, 380, 210, lambda p: [("KEYFRAME_0", 0, p, PANEL)], toplevel=False, layer=140)
    pkg.element("FACTS_TITLE", "TEXT", (700 / W, 40 / H), [("KEYFRAME_0", 0, frac(628.5, 180), HILITE)], layer=5,
                toplevel=False, Font="MenuSans", Text="EMPTY", Align=1)
    pkg.element("FACTS_DESC", "TEXT", (700 / W, 40 / H), [("KEYFRAME_0", 0, frac(628.5, 300), WHITE)], layer=5,
                toplevel=False, Font="MenuSans", Text="EMPTY", Align=1)
    group(pkg, "FACTS_INFO", ["FACTS_TITLE", "FACTS_DESC"], [("KEYFRAME_0", 0, (0.0, 0.0), WHITE)], toplevel=False)
    pkg.element("CARDS_TITLE", "TEXT", (460 / W, 40 / H), [("KEYFRAME_0", 0, frac(720, 180), HILITE)], layer=5,
                toplevel=False, Font="MenuSans", Text="EMPTY", Align=1)
    pkg.element("CARDS_DESC", "TEXT", (460 / W, 40 / H), [("KEYFRAME_0", 0, frac(720, 300), WHITE)], layer=5,
                toplevel=False, Font="MenuSans", Text="EMPTY", Align=1)
    pos, size = rect(400, 300, 110, 150)
    pkg.element("CARD_IMG", "TXTR", size, [("KEYFRAME_0", 0, pos, WHITE)], layer=60, toplevel=False,
                Texture="card_none.tga")
    group(pkg, "CARDS_INFO", ["CARDS_TITLE", "CARDS_DESC", "CARD_IMG"], [("KEYFRAME_0", 0, (0.0, 0.0), WHITE)],
          toplevel=False)
    children = ["FRAME", "FACTS_INFO", "CARDS_INFO"]
    for n, x in [(1, 342.0), (2, 915.0)]:
        quad(pkg, "COLLECT_BTN%02d" % n, x, 480, 52.5, 20, lambda p: button_keys(p), toplevel=False, layer=45)
        children.append("COLLECT_BTN%02d" % n)
    pkg.element("CLOSE_TXT", "TEXT", (100 / W, 30 / H), [("KEYFRAME_0", 0, frac(915, 466), WHITE)], layer=5,
                toplevel=False, Font="MenuSans", Text="CLOSE", Align=1)
    children.append("CLOSE_TXT")
    group(pkg, "COLLECT_POPUP", children, [("ANIMIN_START", 0, frac(0, 60), alpha(WHITE, 0)),
                                           ("ANIMIN_END", 14, (0.0, 0.0), WHITE)])
    pkg.write()


def inventory_ring(root, scene, name, owner):
    """An actor's inventory ring: a dimmed fader, the ring body with a turning wheel, four round slots in a
    2 x 2 grid (highlight ON/OFF, a loop and a press), each with its item image, and the item's name and
    description below."""
    pkg = Package("Inventory", scene, name=name, root=root)
    # With nothing chosen the name says so and the description says how to choose.
    for key, string in [("NOITEMSELECTED", "No item selected"),
                        ("NOITEMHINT", "Point at an item, or step to one with the arrows."), ("OWNER", owner),
                        ("GATE_HANDLE_TITLE", "Brass handle"),
                        ("GATE_HANDLE_DESC", "The gate panel's missing handle, found in the crate."),
                        ("CELL_KEY_TITLE", "Cell key"),
                        ("CELL_KEY_DESC", "The key to Kiri's cell, taken from the guards' crate.")]:
        pkg.text(key, string)
    pkg.image("inv_item_none.tga", 64, 64, disc_image((30, 40, 60), alpha(DIM, 160)))
    pkg.image("inv_gate_handle.tga", 64, 64, disc_image((200, 150, 60), HILITE))
    pkg.image("inv_cell_key.tga", 64, 64, disc_image((150, 160, 175), ACCENT))
    quad(pkg, "FADER", 640, 360, 640, 360,
         lambda p: [("ANIMIN_START", 0, p, (0, 0, 0, 0)), ("ANIMIN_END", 12, p, (4, 8, 18, 170))], layer=150)
    # The panel holds the owner's name above the slots and the item's name and description below them (the
    # description stood under its lower edge, the name on its upper one); it is as wide as the longest description.
    quad(pkg, "WHEEL", 644.87, 366.0, 330, 300, lambda p: [("KEYFRAME_0", 0, p, alpha(PANEL, 200))],
         toplevel=False, layer=140)
    group(pkg, "WHEEL_ANIMS", ["WHEEL"], [("LOOP_START", 0, (0.0, 0.0), WHITE),
                                          ("LOOP_END", 60, (0.0, 0.0), alpha(WHITE, 200))], toplevel=False)
    places = [(517.97, 241.98), (771.77, 241.98), (517.97, 461.93), (771.77, 461.93)]
    children = ["WHEEL_ANIMS"]
    for i, (x, y) in enumerate(places):
        n = i + 1
        quad(pkg, "SLOT%02d" % n, x, y, 67, 67, lambda p: button_keys(p, alpha(BUTTON, 200), BUTTON_ON),
             toplevel=False, layer=60)
        pos, size = rect(x, y, 40, 40)
        pkg.element("ITEM_SLOT%02d" % n, "TXTR", size, [("KEYFRAME_0", 0, pos, WHITE)], layer=40, toplevel=False,
                    Texture="inv_item_none.tga")
        children += ["SLOT%02d" % n, "ITEM_SLOT%02d" % n]
    text(pkg, "OWNERNAME", "OWNER", owner, 644.87, 90, colour=ACCENT, toplevel=False)
    pkg.element("ITEMNAME", "TEXT", (600 / W, 40 / H), [("KEYFRAME_0", 0, frac(644.87, 580), HILITE)], layer=5,
                toplevel=False, Font="MenuSans", Text="NOITEMSELECTED", Align=1)
    pkg.element("ITEMDESC", "TEXT", (900 / W, 40 / H), [("KEYFRAME_0", 0, frac(644.87, 620), WHITE)], layer=5,
                toplevel=False, Font="MenuSans", Text="NOITEMSELECTED", Align=1)
    children += ["OWNERNAME", "ITEMNAME", "ITEMDESC"]
    group(pkg, "INVENTORY", children, [("ANIMIN_START", 0, frac(0, 40), alpha(WHITE, 0)),
                                       ("ANIMIN_END", 14, (0.0, 0.0), WHITE)])
    pkg.write()


def narrative(episode_folder):
    """The subtitle screen of an episode's data folder: one text line above the bottom edge that fades and
    rises in with ANIM_START to ANIM_END (and out the other way). A line of two rows ends above the HUD's
    prompt (its verb from y 628)."""
    pkg = Package("Narrative", "SUBS_TXT", root=os.path.join(HERE, "..", "..", episode_folder, "TolvarTool"))
    pkg.text("NULL", " ")
    pkg.element("STRING", "TEXT", (1100 / W, 90 / H), [("KEYFRAME_0", 0, frac(640, 570), WHITE)], layer=5,
                toplevel=False, Font="MenuSans", Text="NULL", Align=1)
    group(pkg, "TEXTSTRING", ["STRING"],
          [("ANIM_START", 0, frac(0, 20), alpha(WHITE, 0)), ("ANIM_END", 10, (0.0, 0.0), WHITE)])
    pkg.write()


# Episode 1's closing credits, top to bottom ("" leaves a gap); ASCII only, as the package's font holds 32 to 126.
CREDITS = {
    "Episode_1": ["CORVANE", "Episode 1: The Kroval Gate", "", "Tamsin", "Odo", "Kiri, held in the camp",
                  "The Kroval, on the far bank", "", "Made with the Vornic engine", "Levels, figures and sounds",
                  "made by our own writers", "Voices by espeak-ng", "", "Thank you for playing"],
}
CREDIT_LINE = 48.0


def end_credits(episode_folder):
    """The episode's closing credits: a translucent column of lines that rolls up the screen from below it to
    above it between ANIM_START and ANIM_STOP (12 s, the act's hold on them, at the screens' 60 steps a second);
    shown, with its lines, when the episode ends."""
    root = os.path.join(HERE, "..", "..", episode_folder, "TolvarTool")
    pkg = Package("", "END_CREDITS", name="endcredits", root=root)
    lines = CREDITS[episode_folder]
    height = CREDIT_LINE * len(lines)
    # Black behind the rolling column, shown with it: the credits end the episode, and the act no longer shows.
    quad(pkg, "BACKDROP", 640, 360, 640, 360, lambda p: [("KEYFRAME_0", 0, p, (0, 0, 0, 255))], layer=150)
    children = []
    quad(pkg, "PANEL", 640, 760 + height / 2 - CREDIT_LINE / 2, 420, height / 2 + 40,
         lambda p: [("KEYFRAME_0", 0, p, alpha(GROUND, 190))], toplevel=False, layer=140)
    children.append("PANEL")
    for i, line in enumerate(lines):
        if not line:
            continue
        name = "LINE%02d" % (i + 1)
        colour = ACCENT if i < 2 else WHITE
        text(pkg, name, "CREDITS_%02d" % (i + 1), line, 640, 760 + CREDIT_LINE * i - 14, colour=colour,
             toplevel=False, width=800)
        children.append(name)
    group(pkg, "ALLCREDITS", children,
          [("ANIM_START", 0, (0.0, 0.0), WHITE), ("ANIM_STOP", 720, frac(0, -(760 + height + 40)), WHITE)])
    pkg.write()


if __name__ == "__main__":
    splash()
    logo()
    profiles()
    main_menu()
    episode_menu()
    loading()
    popup()
    hud()
    options_menu()
    controls_screen()
    display_screen()
    audio_screen()
    help_screen()
    collections()
    for episode_root in EPISODE_ROOTS:
        pause_menu(episode_root)
        dialogue(episode_root)
    narrative("Prototype")
    narrative("Episode_1")
    episode_one = os.path.join(HERE, "..", "..", "Episode_1", "TolvarTool")
    facts(episode_one)
    inventory_ring(episode_one, "INVENTORY", "Inventory", "Tamsin")
    inventory_ring(episode_one, "INVENTORY_KIRI", "Kiri", "Odo")
    end_credits("Episode_1")
