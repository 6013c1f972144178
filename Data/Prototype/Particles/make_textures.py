"""The particle yard's textures, made here with the standard library so that
any machine can make them again byte for byte: a soft smoke puff and a spark
with a hot core, both white (the particles' colours tint them) with the
shape in the alpha channel."""
import math
import os
import struct
import zlib


def write_png_rgba(path, size, alpha):
    """alpha(u, v) -> 0..1 with u, v from -1 to 1 across the image; RGB white."""
    rows = bytearray()
    for y in range(size):
        rows.append(0)  # filter: none
        for x in range(size):
            u = (x + 0.5) / size * 2.0 - 1.0
            v = (y + 0.5) / size * 2.0 - 1.0
            a = max(0.0, min(1.0, alpha(u, v)))
            rows.extend((255, 255, 255, int(round(a * 255))))

    def chunk(tag, data):
        body = tag + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    data = b"\x89PNG\r\n\x1a\n"
    data += chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(bytes(rows), 9))
    data += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(data)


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
