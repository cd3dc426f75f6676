"""8-bit RGB and RGBA PNG files without interlacing, read into RGB bytes: what
the capture tool writes and what a browser's screenshot is. Shared by the
tests that compare pictures."""
import struct
import zlib


def read_png(path):
    """(width, height, rgb bytes) of an 8-bit RGB PNG without interlacing."""
    with open(path, "rb") as f:
        return decode_png(f.read(), path)


def decode_png(data, what="a PNG"):
    """(width, height, rgb bytes) of 8-bit RGB or RGBA PNG data without
    interlacing (a screenshot's alpha is dropped)."""
    path = what
    assert data[:8] == b"\x89PNG\r\n\x1a\n", path
    pos, idat, width = 8, [], None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert depth == 8 and colour in (2, 6) and interlace == 0, path
            bpp = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat.append(body)
    raw = zlib.decompress(b"".join(idat))
    stride = width * bpp
    out = bytearray(stride * height)
    prev = bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            a = line[x - bpp] if x >= bpp else 0
            b = prev[x]
            c = prev[x - bpp] if x >= bpp else 0
            if kind == 1:
                line[x] = (line[x] + a) & 255
            elif kind == 2:
                line[x] = (line[x] + b) & 255
            elif kind == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        out[y * stride:(y + 1) * stride] = line
        prev = line
    if bpp == 4:
        del out[3::4]
    return width, height, bytes(out)
