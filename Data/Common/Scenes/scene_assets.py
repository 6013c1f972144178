"""What the scenes' make_assets.py scripts share: PNG textures from a pixel
function, one-material .mtl files and the vectors and faces of .obj models.
Standard library only, so that any machine can re-make the outputs byte for
byte."""
import struct
import zlib


def write_png(path, width, height, pixel):
    """pixel(x, y) -> (r, g, b); 8-bit RGB, no interlace."""
    rows = bytearray()
    for y in range(height):
        rows.append(0)  # filter: none
        for x in range(width):
            rows.extend(bytes(pixel(x, y)))

    def chunk(tag, data):
        body = tag + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    data = b"\x89PNG\r\n\x1a\n"
    data += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(bytes(rows), 9))
    data += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(data)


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
