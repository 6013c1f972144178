"""The particle yard's textures, made here with the standard library so that
any machine can make them again byte for byte: a soft smoke puff and a spark
with a hot core, both white (the particles' colours tint them) with the
shape in the alpha channel."""
import os
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "Common", "Scenes"))
from scene_assets import puff, spark, write_png_rgba  # noqa: E402

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "ParticleYard")
write_png_rgba(os.path.join(here, "puff.png"), 32, puff)
write_png_rgba(os.path.join(here, "spark.png"), 16, spark)
