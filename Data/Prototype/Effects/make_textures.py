"""The storm yard's textures, made here with the standard library so that any
machine can make them again byte for byte: a soft glow for the sun's flare
sprites and the firefly's tracer, white (the effects' colours tint it) with
the shape in the alpha channel."""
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


def glow(u, v):
    # A bright core and a wide soft halo.
    r = math.hypot(u, v)
    return math.exp(-12.0 * r * r) + 0.45 * max(0.0, 1.0 - r)


here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "StormYard")
write_png_rgba(os.path.join(here, "glow.png"), 32, glow)
