"""What the scenes' make_assets.py scripts share: PNG textures from a pixel
function, the particles' sprite shapes, one-material .mtl files and the
vectors and faces of .obj models.
Standard library only, so that any machine can re-make the outputs byte for
byte."""
import math
import struct
import zlib


def _write_png_rows(path, width, height, colour_type, rows):
    """Rows already led by their filter byte; colour type 2 (RGB) or 6 (RGBA), 8 bits, no interlace."""
    def chunk(tag, data):
        body = tag + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    data = b"\x89PNG\r\n\x1a\n"
    data += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(bytes(rows), 9))
    data += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(data)


def write_png(path, width, height, pixel):
    """pixel(x, y) -> (r, g, b); 8-bit RGB, no interlace."""
    rows = bytearray()
    for y in range(height):
        rows.append(0)  # filter: none
        for x in range(width):
            rows.extend(bytes(pixel(x, y)))
    _write_png_rows(path, width, height, 2, rows)


def write_png_rgba(path, size, alpha, colour=(255, 255, 255)):
    """A square sprite: alpha(u, v) -> 0..1 with u, v from -1 to 1 across the image, in one colour (white by
    default: the effects' and particles' colours tint it)."""
    rows = bytearray()
    for y in range(size):
        rows.append(0)  # filter: none
        for x in range(size):
            u = (x + 0.5) / size * 2.0 - 1.0
            v = (y + 0.5) / size * 2.0 - 1.0
            a = max(0.0, min(1.0, alpha(u, v)))
            rows.extend((colour[0], colour[1], colour[2], int(round(a * 255))))
    _write_png_rows(path, size, size, 6, rows)


def puff(u, v):
    """A smoke puff's alpha for write_png_rgba: a soft disc whose edge wobbles a little, so that turning puffs
    show it."""
    r = math.hypot(u, v)
    wobble = 0.08 * math.sin(5.0 * math.atan2(v, u))
    return (1.0 - r / (0.95 + wobble)) * 0.8


def spark(u, v):
    """A spark's alpha for write_png_rgba: a hot core in a soft glow."""
    r = math.hypot(u, v)
    return math.exp(-6.0 * r * r) + (0.6 if r < 0.2 else 0.0)


def clamp(v):
    return max(0, min(255, int(v)))


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def write_mtl(path, comment, materials):
    """The materials, white, after a comment line."""
    with open(path, "w") as f:
        f.write("# %s\n" % comment + "".join("newmtl %s\nKd 1 1 1\n" % m for m in materials))


def face(corners, normal=None):
    """An .obj face whose corners use their own index for the position and the
    texture coordinate, and the one normal given (else their own index)."""
    return "f " + " ".join("%d/%d/%d" % (c, c, c if normal is None else normal) for c in corners)
