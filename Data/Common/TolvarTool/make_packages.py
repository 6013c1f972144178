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
BANDS = {"POPUP": 0, "SUBS_TXT": 14, "LOADING": 20, "HUD": 40, "SPLASH": 60, "PROFILES": 60, "MAIN_MENU": 60,
         "EPISODE_PROGRESS": 60, "LOGO": 80}
# Every layer a screen below uses, in drawing order from the front: an element's layer is its band plus
# the rank of its layer here.
LAYERS = [1, 4, 5, 20, 21, 40, 45, 50, 52, 55, 60, 120, 140, 150]


def banded(scene, layer):
    return BANDS[scene] + LAYERS.index(layer)


class Package:
    def __init__(self, folder, scene, root=HERE):
        self.root = root
        self.folder = folder
        self.scene = scene
        self.images = []
        self.texts = {}
        self.elements = []

    def image(self, name, width, height, pixel):
        file_name = name.replace(".tga", ".png")
        png(os.path.join(self.root, self.folder, self.folder, file_name), width, height, pixel)
        self.images.append((name, self.folder + "/" + file_name))

    def text(self, key, string):
        self.texts[key] = string

    def element(self, name, kind, size, keys, layer=50, toplevel=True, children=(), **extra):
        self.elements.append(dict(name=self.scene + "\\" + name, kind=kind, size=size, keys=keys, layer=layer,
                                  toplevel=toplevel, children=[self.scene + "\\" + c for c in children], extra=extra))

    def write(self):
        out = ['<?xml version="1.0"?>',
               "<!-- The " + self.scene + " screen's UI package, written by make_packages.py beside this folder;",
               "     the build's package writer turns it into " + self.folder + ".dat, .rel and .gpu. -->",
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
            for label, frame, pos, colour in e["keys"]:
                # A quad takes its colour from its four corners; the key's alpha decides whether it draws.
                corners = ""
                if e["kind"] == "GORD":
                    corners = "<Corners>%s</Corners>" % " ".join(["%d %d %d %d" % colour] * 4)
                out.append("            <Key><Name>%s</Name><Frame>%d</Frame><Position>%.5f %.5f</Position>"
                           "<Colour>%d %d %d %d</Colour>%s</Key>" % ((label, frame) + pos + colour + (corners,)))
            out.append("        </Element>")
        out.append("    </Scene>")
        out.append("</SiffPackage>")
        path = os.path.join(self.root, self.folder, self.folder + ".siff.xml")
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


def quad(pkg, name, cx, cy, hx, hy, keys_for, toplevel=True, layer=50, children=()):
    pos, size = rect(cx, cy, hx, hy)
    pkg.element(name, "GORD", size, keys_for(pos), layer=layer, toplevel=toplevel, children=children)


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
    text(pkg, "GAMETITLE", "GAMETITLE", "CORVANE", 1080, 40, colour=ACCENT, toplevel=False, width=360)
    text(pkg, "SUBTITLE", "SUBTITLE", "Lornwick", 1080, 80, colour=DIM, toplevel=False, width=360)
    group(pkg, "LOGO_ANIM", ["BAND", "GAMETITLE", "SUBTITLE"],
          [("ANIMIN_START", 0, (0.0, 0.0), alpha(WHITE, 0)), ("ANIMIN_END", 20, (0.0, 0.0), WHITE)])
    pkg.write()


def profiles():
    pkg = Package("ProfileMenu", "PROFILES")
    # Our own texts, by the keys the screen names and a few of the package's.
    for key, string in [("QUIT", "QUIT"), ("BACK", "BACK"), ("WARNING", "Warning"),
                        ("ABOUTTOQUIT", "You are about to leave the game."), ("ARE_YOU_SURE_QUIT", "Quit now?"),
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


def main_menu():
    pkg = Package("MainMenu", "MAIN_MENU")
    for key, string in [("CHECKING", "checking..."), ("COMING_SOON", "coming soon"), ("DOWNLOAD", "download"),
                        ("DOWNLOADING", "downloading"), ("PLAY", "PLAY"), ("EPISODE_1", "Episode 1: The Kroval Gate"),
                        ("EPISODE_2", "Episode 2: Metraman"), ("EPISODE_3", "Episode 3: The Entity"),
                        ("EPISODE_4", "Episode 4: Umbrith"), ("EPISODE_1UN", "Episode 1"), ("EPISODE_2UN", "Episode 2"),
                        ("EPISODE_3UN", "Episode 3"), ("EPISODE_4UN", "Episode 4")]:
        pkg.text(key, string)
    pkg.image("bubble_kroval.tga", 64, 64, disc_image((200, 90, 60), ACCENT))
    pkg.image("bubble_metraman.tga", 64, 64, disc_image((80, 170, 110), ACCENT))
    pkg.image("bubble_entity.tga", 64, 64, disc_image((150, 90, 200), ACCENT))
    pkg.image("bubble_umbrith.tga", 64, 64, disc_image((200, 190, 80), ACCENT))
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
    for j, (label, key, string, x, y, hx) in enumerate([(5, "OPTIONS", "Options", 237.7, 402.8, 46.5),
                                                         (6, "HELP", "Help", 219.9, 451.2, 26.0),
                                                         (7, "QUIT", "Quit", 219.9, 499.5, 26.0)]):
        text(pkg, "STRING_OPT%02d" % label, key, string, x, y - 12, toplevel=False, width=200)
        quad(pkg, "MENUOPT%02d" % label, x, y, hx + 10, 12, lambda p: [("KEYFRAME_0", 0, p, alpha(BUTTON, 120))],
             toplevel=False, layer=60)
        group(pkg, "ANIM_OPT%02d" % label, ["MENUOPT%02d" % label, "STRING_OPT%02d" % label], intro_keys(40 + 5 * j))
    # The highlight sits on the item under the cursor; its status mark says what the item does.
    quad(pkg, "HILITE", 347.0, 169.2, 190, 27,
         lambda p: [("HILITE_START", 0, p, alpha(HILITE, 0)), ("HILITE_END", 8, p, alpha(HILITE, 90)),
                    ("HILITELOOP_START", 9, p, alpha(HILITE, 90)), ("HILITELOOP_END", 40, p, alpha(HILITE, 50))],
         toplevel=False, layer=55)
    quad(pkg, "HILITE_STATUS", 347.0 + 200, 169.2, 8, 8,
         lambda p: [("DL", 0, p, (80, 150, 255, 255)), ("QUIT", 1, p, HILITE), ("OPTIONS", 2, p, ACCENT)],
         toplevel=False, layer=40)
    item_y = [169.2, 228.5, 288.7, 350.0, 402.8, 451.2, 499.5]
    item_x = [347.0, 370.1, 317.3, 366.1, 237.7, 219.9, 219.9]
    pos_keys = [("OPT%02d" % (i + 1), i, frac(item_x[i] - 347.0, item_y[i] - 169.2), WHITE) for i in range(7)]
    pos_keys.append(("OFF", 7, (0.0, 0.0), alpha(WHITE, 0)))
    group(pkg, "HILITE_POS", ["HILITE", "HILITE_STATUS"], pos_keys)
    pkg.write()


def episode_menu():
    pkg = Package("EpisodeMenu", "EPISODE_PROGRESS")
    for i, title in enumerate(["The episode", "Episode 1", "Episode 2", "Episode 3", "Episode 4"]):
        pkg.text("EP%02d_TITLE" % i, title)
    pkg.text("OVERWRITE_DESC", "Starting this act again replaces your saved game.")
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
    for i, (title, name) in enumerate([("Episode 1", "The Kroval Gate"), ("Episode 2", "Metraman"),
                                       ("Episode 3", "The Entity"), ("Episode 4", "Umbrith")]):
        pkg.text("EP%02d_TITLE" % (i + 1), title)
        pkg.text(["EPISODE_ONE", "EPISODE_TWO", "EPISODE_THREE", "EPISODE_FOUR"][i], name)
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
    quad(pkg, "SAVE_ICON", 1200, 660, 12, 12,
         lambda p: [("LOOP_START", 0, p, ACCENT), ("LOOP_MID", 20, p, alpha(ACCENT, 40)), ("LOOP_END", 40, p, ACCENT)],
         toplevel=False, layer=40)
    text(pkg, "SAVE_TEXT", "LOADING_TEXT", "Loading...", 1080, 645, toplevel=False, width=200)
    group(pkg, "SAVE_ANIM", ["SAVE_ICON", "SAVE_TEXT"],
          [("ANIMIN_START", 0, (0.0, 0.0), alpha(WHITE, 0)), ("ANIMIN_END", 15, (0.0, 0.0), WHITE)])
    pkg.write()


def popup():
    pkg = Package("Popup", "POPUP")
    for key, string in [("OK", "OK"), ("CANCEL", "CANCEL"), ("YES", "YES"), ("NO", "NO"), ("NEXT", "NEXT"),
                        ("BACK", "BACK"), ("WARNING", "Warning"), ("ATTENTION", "Attention"),
                        ("ABOUTTOQUIT", "You are about to leave the game."), ("ARE_YOU_SURE_QUIT", "Quit now?"),
                        ("ABOUTTODL", "The episode's page opens when the game has closed."),
                        ("DOWNLOAD_TEXT", "Close the game and get this episode?"),
                        ("GRAPHIC_DESC", "Your graphics settings were lowered."),
                        ("GRAPHIC_TEXT", "You can change them in the options."), ("END_DESC", "Episode complete"),
                        ("PAUSED", "Paused"), ("EMPTY", " ")]:
        pkg.text(key, string)
    pkg.image("finish_ep_img.tga", 64, 36, stripes_image((40, 60, 90, 255), (70, 100, 140, 255)))
    pkg.image("cursor.tga", 16, 16, lambda x, y: WHITE if x <= y and x + y < 24 else (0, 0, 0, 0))
    quad(pkg, "GENERIC_FRAME", 640, 400, 420, 130, lambda p: [("KEYFRAME_0", 0, p, PANEL)], toplevel=False, layer=60)
    pkg.element("HEADER_GENERIC", "TEXT", (800 / W, 40 / H), [("KEYFRAME_0", 0, frac(640, 290), HILITE)], layer=5,
                toplevel=False, Font="MenuSans", Text="WARNING", Align=1)
    pkg.element("DESC_GENERIC", "TEXT", (800 / W, 40 / H), [("KEYFRAME_0", 0, frac(640, 340), WHITE)], layer=5,
                toplevel=False, Font="MenuSans", Text="EMPTY", Align=1)
    pkg.element("STRING_GENERIC", "TEXT", (800 / W, 80 / H), [("KEYFRAME_0", 0, frac(640, 380), ACCENT)], layer=5,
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
    quad(pkg, "TUTS_FRAME", 640, 360, 520, 200, lambda p: [("KEYFRAME_0", 0, p, PANEL)], toplevel=False, layer=60)
    pkg.element("HEADER_TUTORIALS", "TEXT", (800 / W, 40 / H), [("KEYFRAME_0", 0, frac(640, 175), HILITE)], layer=5,
                toplevel=False, Font="MenuSans", Text="EMPTY", Align=1)
    tut_children = ["TUTS_FRAME", "HEADER_TUTORIALS"]
    for i in range(3):
        n = i + 1
        x = 340 + 300 * i
        pos, size = rect(x, 330, 120, 70)
        pkg.element("IMG_TUT%02d" % n, "TXTR", size, [("KEYFRAME_0", 0, pos, WHITE)], layer=40, toplevel=False,
                    Texture="finish_ep_img.tga")
        pkg.element("STRING_TUT%02d" % n, "TEXT", (260 / W, 60 / H), [("KEYFRAME_0", 0, frac(x, 420), WHITE)], layer=5,
                    toplevel=False, Font="MenuSans", Text="EMPTY", Align=1)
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
    group(pkg, "POPUP_TUTS", ["TUTS_FRAME", "HEADER_TUTORIALS", "TUT_INFO", "END_INFO", "BTN01_TUTORIALS",
                              "BTN02_TUTORIALS"],
          [("ANIMIN_START", 0, frac(0, 20), alpha(WHITE, 0)), ("ANIMIN_END", 10, (0.0, 0.0), WHITE)])
    quad(pkg, "OBJECTIVES_FRAME", 640, 60, 300, 24, lambda p: [("KEYFRAME_0", 0, p, PANEL)], toplevel=False, layer=60)
    pkg.element("STRING_OBJECTIVES", "TEXT", (560 / W, 40 / H), [("KEYFRAME_0", 0, frac(640, 46), WHITE)], layer=5,
                toplevel=False, Font="MenuSans", Text="EMPTY", Align=1)
    group(pkg, "POPUP_OBJECTIVES", ["OBJECTIVES_FRAME", "STRING_OBJECTIVES"],
          [("ANIMIN_START", 0, frac(0, -20), alpha(WHITE, 0)), ("ANIMIN_END", 10, (0.0, 0.0), WHITE)])
    quad(pkg, "SAVE_ICON", 1200, 660, 12, 12,
         lambda p: [("LOOP_START", 0, p, ACCENT), ("LOOP_MID", 20, p, alpha(ACCENT, 40)), ("LOOP_END", 40, p, ACCENT)],
         toplevel=False, layer=40)
    group(pkg, "SAVE_ANIM", ["SAVE_ICON"],
          [("ANIMIN_START", 0, (0.0, 0.0), alpha(WHITE, 0)), ("ANIMIN_END", 15, (0.0, 0.0), WHITE)])
    quad(pkg, "FADE", 640, 360, 640, 360,
         lambda p: [("ANIMIN_START", 0, p, (0, 0, 0, 0)), ("ANIMIN_END", 20, p, (0, 0, 0, 255))], layer=20)
    quad(pkg, "LETTERBOX_TOP", 640, 36, 640, 36, lambda p: [("KEYFRAME_0", 0, p, (0, 0, 0, 255))], toplevel=False,
         layer=21)
    quad(pkg, "LETTERBOX_BOTTOM", 640, 684, 640, 36, lambda p: [("KEYFRAME_0", 0, p, (0, 0, 0, 255))], toplevel=False,
         layer=21)
    group(pkg, "LETTERBOX", ["LETTERBOX_TOP", "LETTERBOX_BOTTOM"],
          [("ANIMIN_START", 0, frac(0, 0), alpha(WHITE, 0)), ("ANIMIN_END", 20, (0.0, 0.0), WHITE)])
    text(pkg, "TEMPTITLE", "EMPTY", " ", 640, 330, colour=WHITE,
         keys=[("ANIM_START", 0, frac(640, 330), alpha(WHITE, 0)), ("ANIM_MID", 30, frac(640, 330), WHITE),
               ("ANIM_END", 120, frac(640, 330), alpha(WHITE, 0))], width=800)
    pos, size = rect(8, 8, 8, 8)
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
    # The stealth icon top right: its colour loops follow the enemies' alert.
    quad(pkg, "STEALTH_ICON_KEYS", 1200, 80, 24, 24,
         lambda p: [("GREEN_LOOP_START", 0, p, (90, 220, 120, 255)), ("GREEN_LOOP_END", 30, p, (60, 160, 90, 255)),
                    ("YELLOW_LOOP_START", 40, p, (255, 200, 90, 255)), ("YELLOW_LOOP_END", 70, p, (200, 150, 60, 255)),
                    ("RED_LOOP_START", 80, p, (255, 80, 70, 255)), ("RED_LOOP_END", 110, p, (190, 50, 40, 255))],
         toplevel=False, layer=40)
    group(pkg, "STEALTH_ICON_ANIMIN", ["STEALTH_ICON_KEYS"],
          [("ANIMIN_START", 0, frac(40, 0), alpha(WHITE, 0)), ("ANIMIN_END", 12, (0.0, 0.0), WHITE)])
    pkg.write()


def narrative(episode_folder):
    """The subtitle screen of an episode's data folder: one text line above the bottom edge that fades and
    rises in with ANIM_START to ANIM_END (and out the other way)."""
    pkg = Package("Narrative", "SUBS_TXT", os.path.join(HERE, "..", "..", episode_folder, "TolvarTool"))
    pkg.text("NULL", " ")
    pkg.element("STRING", "TEXT", (1100 / W, 90 / H), [("KEYFRAME_0", 0, frac(640, 590), WHITE)], layer=5,
                toplevel=False, Font="MenuSans", Text="NULL", Align=1)
    group(pkg, "TEXTSTRING", ["STRING"],
          [("ANIM_START", 0, frac(0, 20), alpha(WHITE, 0)), ("ANIM_END", 10, (0.0, 0.0), WHITE)])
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
    narrative("Prototype")
    narrative("Episode_1")
