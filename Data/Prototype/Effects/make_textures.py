"""The storm yard's textures, made here with the standard library so that any
machine can make them again byte for byte: a soft glow for the sun's flare
sprites and the firefly's tracer, and a splash of paint for the wall's
splasher, both white (the effects' colours tint them) with the shape in the
alpha channel; and the wall's plaster, a light grey with a faint grain."""
import math
import os
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "Common", "Scenes"))
from scene_assets import write_png, write_png_rgba  # noqa: E402


def glow(u, v):
    # A bright core and a wide soft halo.
    r = math.hypot(u, v)
    return math.exp(-12.0 * r * r) + 0.45 * max(0.0, 1.0 - r)


def splash(u, v):
    # A blob with a ragged rim and a few drops around it. Nothing reaches the image's edge: the brush is
    # sampled clamped, so its edge texels are what the projection shows everywhere outside it.
    r = math.hypot(u, v)
    a = math.atan2(v, u)
    rim = 0.42 + 0.1 * math.sin(5.0 * a) + 0.05 * math.sin(11.0 * a + 1.0)
    blob = max(0.0, min(1.0, (rim - r) / 0.06))
    drops = 0.0
    for i in range(6):
        t = i * 1.0471976 + 0.4
        d = 0.62 + 0.08 * (i % 3)
        drops = max(drops, max(0.0, min(1.0, (0.07 - math.hypot(u - d * math.cos(t), v - d * math.sin(t))) / 0.03)))
    return max(blob, drops)


def plaster(x, y):
    # A light grey with a grain that repeats every 32 texels.
    g = 200 + int(12.0 * math.sin(x * 1.9 + y * 0.7) * math.sin(y * 2.3 - x * 0.4))
    return (g, g - 4, g - 12)


here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "StormYard")
write_png_rgba(os.path.join(here, "glow.png"), 32, glow)
write_png_rgba(os.path.join(here, "splash.png"), 64, splash)
write_png(os.path.join(here, "plaster.png"), 32, 32, plaster)
