"""The storm yard's textures, made here with the standard library so that any
machine can make them again byte for byte: a soft glow for the sun's flare
sprites and the firefly's tracer, white (the effects' colours tint it) with
the shape in the alpha channel."""
import math
import os
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "Common", "Scenes"))
from scene_assets import write_png_rgba  # noqa: E402


def glow(u, v):
    # A bright core and a wide soft halo.
    r = math.hypot(u, v)
    return math.exp(-12.0 * r * r) + 0.45 * max(0.0, 1.0 - r)


here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "StormYard")
write_png_rgba(os.path.join(here, "glow.png"), 32, glow)
