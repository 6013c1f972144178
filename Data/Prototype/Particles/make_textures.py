"""The particle yard's textures, made here with the standard library so that
any machine can make them again byte for byte: a soft smoke puff and a spark
with a hot core, both white (the particles' colours tint them) with the
shape in the alpha channel."""
import math
import os
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "Common", "Scenes"))
from scene_assets import write_png_rgba  # noqa: E402


def puff(u, v):
    # A soft disc whose edge wobbles a little, so that turning puffs show it.
    r = math.hypot(u, v)
    wobble = 0.08 * math.sin(5.0 * math.atan2(v, u))
    return (1.0 - r / (0.95 + wobble)) * 0.8


def spark(u, v):
    r = math.hypot(u, v)
    return math.exp(-6.0 * r * r) + (0.6 if r < 0.2 else 0.0)


here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "ParticleYard")
write_png_rgba(os.path.join(here, "puff.png"), 32, puff)
write_png_rgba(os.path.join(here, "spark.png"), 16, spark)
