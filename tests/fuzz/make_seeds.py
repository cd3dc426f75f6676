#!/usr/bin/python3
"""Writes the fuzz harnesses' seed corpora (corpus/NAME/ beside this file) from
scratch: small pictures, a font, texts, modules and argument lists made
here, each showing one form or path the reader has (beside the found-*
inputs of fuzzing campaigns, kept as they are). Run it again after
changing it and commit what it writes:

    /usr/bin/python3 tests/fuzz/make_seeds.py

Needs fontTools (Debian's python3-fonttools) and ImageMagick's convert for
the JPEG seeds."""

import os
import struct
import subprocess
import sys
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "corpus")


def put(name, seed, data):
    folder = os.path.join(CORPUS, name)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, seed), "wb") as f:
        f.write(data)


# ------------------------------------------------------------- pictures

def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def png(width, height, depth, colour, rows, extra=b"", interlace=0):
    head = struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0, interlace)
    raw = b"".join(b"\0" + r for r in rows)
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", head) + extra + png_chunk(b"IDAT", zlib.compress(raw, 9)) +
            png_chunk(b"IEND", b""))


def gradient(width, height):
    return [[(x * 255 // max(1, width - 1), y * 255 // max(1, height - 1), (x + y) * 8 % 256)
             for x in range(width)] for y in range(height)]


def picture_seeds():
    w, h = 16, 12
    g = gradient(w, h)
    put("picture", "rgb8.png", png(w, h, 8, 2, [bytes(c for p in row for c in p) for row in g]))
    # 16 bits a sample without gAMA or sRGB, as many programs write them.
    put("picture", "rgb16.png", png(w, h, 16, 2, [b"".join(struct.pack(">H", c * 257) for p in row for c in p)
                                                   for row in g]))
    put("picture", "rgb16-gamma.png", png(w, h, 16, 2, [b"".join(struct.pack(">H", c * 257) for p in row for c in p)
                                                         for row in g], png_chunk(b"gAMA", struct.pack(">I", 45455))))
    palette = bytes(c for i in range(16) for c in (i * 16, 255 - i * 16, i * 8))
    put("picture", "palette4.png", png(w, h, 4, 3, [bytes(((x % 16) << 4) | ((x + 1) % 16) for x in range(w // 2))
                                                     for _ in range(h)],
                                       png_chunk(b"PLTE", palette) + png_chunk(b"tRNS", bytes([0, 128]))))
    put("picture", "grey-alpha.png", png(w, h, 8, 4, [bytes(c for x in range(w) for c in (x * 16, y * 20))
                                                       for y in range(h)]))
    put("picture", "interlaced.png", png(w, h, 8, 6, [bytes(c for p in row for c in p + (200,)) for row in g],
                                         interlace=1))

    def bmp(header, bpp, pixel_rows, palette=b"", compression=0, masks=b"", top_down=False):
        info = struct.pack("<IiiHHIIiiII", 40 if header == 40 else header, w, -h if top_down else h, 1, bpp,
                           compression, len(pixel_rows), 2835, 2835, len(palette) // 4, 0)
        if header > 40:
            info += masks.ljust(header - 40, b"\0")
        offset = 14 + len(info) + (len(masks) if header == 40 else 0) + len(palette)
        body = info + (masks if header == 40 else b"") + palette + pixel_rows
        return b"BM" + struct.pack("<IHHI", 14 + len(body), 0, 0, offset) + body

    def stride(row):
        return row + b"\0" * (-len(row) % 4)

    put("picture", "rgb24.bmp", bmp(40, 24, b"".join(stride(bytes(c for p in row for c in p[::-1]))
                                                      for row in reversed(g))))
    pal8 = bytes(c for i in range(256) for c in (i, 255 - i, i // 2, 0))
    put("picture", "pal8-topdown.bmp", bmp(40, 8, b"".join(stride(bytes((x * 16 + y) % 256 for x in range(w)))
                                                             for y in range(h)), pal8, top_down=True))
    # RLE8: runs, an absolute run, a delta, line ends and the bitmap's end.
    rle = b""
    for y in range(h):
        rle += bytes([4, y, 0, 4, 1, 2, 3, 4]) + bytes([0, 2, 2, 0]) + bytes([6, 200]) + b"\0\0"
    rle += b"\0\1"
    put("picture", "rle8.bmp", bmp(40, 8, rle, pal8, compression=1))
    masks = struct.pack("<IIII", 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000)
    put("picture", "argb32-v5.bmp", bmp(124, 32, b"".join(bytes(c for p in row for c in (p[2], p[1], p[0], 128))
                                                           for row in reversed(g)), compression=3, masks=masks))
    put("picture", "rgb565.bmp", bmp(40, 16, b"".join(stride(b"".join(struct.pack("<H", ((p[0] >> 3) << 11) |
                                                                                   ((p[1] >> 2) << 5) | (p[2] >> 3))
                                                                       for p in row)) for row in reversed(g)),
                                     compression=3, masks=struct.pack("<III", 0xF800, 0x07E0, 0x001F)))
    core = struct.pack("<IHHHH", 12, w, h, 1, 1)
    rows1 = b"".join(stride(bytes([0b10101010 if y % 2 else 0b01010101] * (w // 8))) for y in range(h))
    pal1 = bytes([0, 0, 0, 255, 255, 255])
    body = core + pal1 + rows1
    put("picture", "os2-1bit.bmp", b"BM" + struct.pack("<IHHI", 14 + len(body), 0, 0, 14 + 12 + 6) + body)
    # JPEGs through ImageMagick from the PNG above: baseline, progressive, grey.
    with tempfile.TemporaryDirectory() as tmp:
        source = os.path.join(tmp, "in.png")
        with open(os.path.join(CORPUS, "picture", "rgb8.png"), "rb") as f, open(source, "wb") as g_out:
            g_out.write(f.read())
        for name, args in (("baseline.jpg", []), ("progressive.jpg", ["-interlace", "JPEG"]),
                           ("grey.jpg", ["-colorspace", "Gray"]), ("subsampled.jpg", ["-sampling-factor", "2x2"])):
            out = os.path.join(tmp, name)
            subprocess.run(["convert", source, "-strip", "-quality", "80"] + args + [out], check=True)
            with open(out, "rb") as f:
                put("picture", name, f.read())


# ----------------------------------------------------------------- font

def font_seeds():
    from fontTools.fontBuilder import FontBuilder
    from fontTools.pens.ttGlyphPen import TTGlyphPen

    def rects(*boxes):
        pen = TTGlyphPen(None)
        for x0, y0, x1, y1 in boxes:
            pen.moveTo((x0, y0))
            pen.lineTo((x0, y1))
            pen.lineTo((x1, y1))
            pen.lineTo((x1, y0))
            pen.closePath()
        return pen.glyph()

    # Square letters on a 1000-unit em, cap height 700.
    shapes = {
        ".notdef": rects((50, 0, 450, 700)),
        "space": rects(),
        "H": rects((60, 0, 180, 700), (420, 0, 540, 700), (180, 300, 420, 400)),
        "A": rects((60, 0, 180, 700), (420, 0, 540, 700), (180, 580, 420, 700), (180, 300, 420, 400)),
        "O": rects((60, 0, 540, 120), (60, 580, 540, 700), (60, 120, 180, 580), (420, 120, 540, 580)),
        "I": rects((60, 0, 180, 700)),
        "period": rects((60, 0, 180, 120)),
        # Mapped, but with no outline: a glyph that draws nothing.
        "numbersign": rects(),
        "Q": rects((60, 0, 540, 120), (60, 580, 540, 700), (60, 120, 180, 580), (420, 120, 540, 580),
                   (400, -150, 520, 0)),
    }
    codes = {"space": 32, "H": 72, "A": 65, "O": 79, "I": 73, "period": 46, "Q": 81, "numbersign": 35}
    order = list(shapes)
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap({code: name for name, code in codes.items()})
    fb.setupGlyf(shapes)
    fb.setupHorizontalMetrics({name: (600, 0) for name in order})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": "Seed", "styleName": "Bold"})
    fb.setupOS2(sTypoAscender=800, usWinAscent=800, usWinDescent=200, sCapHeight=700, version=2)
    fb.setupPost()
    # The same bytes on every run: no timestamps of the day.
    fb.font.recalcTimestamp = False
    fb.font["head"].created = fb.font["head"].modified = 0
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "seed.ttf")
        fb.save(path)
        with open(path, "rb") as f:
            put("font", "square-letters.ttf", f.read())
    put("font", "bitmap.bdf", bitmap_font())


# ---------------------------------------------------------------- texts

def bitmap_font():
    """A BDF font of two 8 x 8 glyphs: FreeType reads it, but it has no outlines."""
    glyphs = "".join("STARTCHAR %s\nENCODING %d\nSWIDTH 500 0\nDWIDTH 8 0\nBBX 8 8 0 0\nBITMAP\n%s\nENDCHAR\n"
                     % (name, code, "\n".join(["FF", "81", "81", "FF", "81", "81", "81", "81"]))
                     for name, code in (("H", 72), ("A", 65)))
    return ("STARTFONT 2.1\nFONT -seed-square-medium-r-normal--8-80-75-75-c-80-iso10646-1\nSIZE 8 75 75\n"
            "FONTBOUNDINGBOX 8 8 0 0\nSTARTPROPERTIES 2\nFONT_ASCENT 8\nFONT_DESCENT 0\nENDPROPERTIES\n"
            "CHARS 2\n" + glyphs + "ENDFONT\n").encode()


def message_seeds():
    texts = {
        "plain.txt": b"Welcome to the game, player one!",
        "accents.txt": "Caf\u00e9 \u201cna\u00efve\u201d \u2014 Stra\u00dfe \u00bfQu\u00e9? \u20ac \u00bd\u2026".encode(),
        "whitespace.txt": b"\xef\xbb\xbf  one\ttwo\r\n\n   three\xc2\xa0four  \n",
        "control.txt": b"HELLO\0WORLD \x1b[2J\x07 DONE",
        "not-utf8.txt": b"caf\xe9 latin-1",
        "utf16le.txt": "HELLO WORLD\nSECOND LINE".encode("utf-16-le"),
        "utf16be-bom.txt": "HELLO WORLD".encode("utf-16"),
        "long.txt": b" ".join(b"word%d" % i for i in range(180)),
        "utf16be.txt": "HELLO WORLD, NO MARK".encode("utf-16-be"),
        # A line in each of ten languages, and the signs typesetters use.
        "languages.txt": ("Fran\u00e7ais: \u00e0 l\u2019\u0153uvre. Deutsch: Gr\u00fc\u00dfe. Dansk: \u00e6bler "
                          "p\u00e5 \u00f8en. \u00cdslenska: \u00feetta \u00c6gir. Nederlands: \u0133s \u0132. "
                          "Polski: \u017c\u00f3\u0142\u0107. \u010ce\u0161tina: \u0159e\u010d. Espa\u00f1ol: "
                          "\u00a1ol\u00e9! T\u00fcrk\u00e7e: \u0131\u015f\u0131k. \u0395\u03bb\u03bb\u03b7\u03bd"
                          "\u03b9\u03ba\u03ac, \u0420\u0443\u0441\u0441\u043a\u0438\u0439, \u65e5\u672c\u8a9e. "
                          "\u2018a\u2019 \u201ab\u201b c\u2032 d\u00b4 \u2039e\u203a f\u2010g\u2011h\u2012i\u2013j "
                          "\u2022 \u00b7 3\u00d74 \u00a35 \u00a56 \u00a9 \u2122 \u00bc \u00be x\u00b9 y\u00b2 "
                          "8\u00f72 1\u20442 \u00de \u00fe").encode(),
    }
    for name, data in texts.items():
        put("message", name, data)


# -------------------------------------------------------------- modules

def s3m(orders, patterns, channels=2, delay_free=True, sample_length=64, volume=24, swing=50,
        pan_table=False):
    """A small S3M: one looped square-wave sample (of `volume` and 128 +-
    `swing`), patterns of 64 rows at speed 6, tempo 125; every pattern
    strikes a note on each channel at row 0 and `patterns` add (row,
    channel, command, info) effects. With `pan_table` the header says a
    channel pan table follows its pointers, but the instrument starts in its
    place, as some trackers wrote it."""
    if len(orders) % 2:
        orders = orders + [255]
    m = bytearray(0x60)
    m[0:8] = b"SEED SNG"
    m[0x1C] = 0x1A
    m[0x1D] = 16
    struct.pack_into("<HHHHH", m, 0x20, len(orders), 1, len(patterns), 0, 0)
    struct.pack_into("<HH", m, 0x28, 0x1320, 2)
    m[0x2C:0x30] = b"SCRM"
    m[0x30:0x34] = bytes([64, 6, 125, 0xB0])
    if pan_table:
        m[0x35] = 252
    for ch in range(32):
        m[0x40 + ch] = (8 if ch % 2 else 0) if ch < channels else 255
    m += bytes(orders)
    pointers = len(m)
    m += bytes(2 * (1 + len(patterns)))

    def align():
        m.extend(bytes(-len(m) % 16))

    align()
    ins = len(m)
    m += bytes(80)
    align()
    sample = len(m)
    struct.pack_into("<H", m, pointers, ins // 16)
    m[ins] = 1
    struct.pack_into("<H", m, ins + 0x0E, sample // 16)
    struct.pack_into("<II", m, ins + 0x10, sample_length, 0)
    struct.pack_into("<I", m, ins + 0x18, sample_length)
    m[ins + 0x1C] = volume
    m[ins + 0x1F] = 1
    struct.pack_into("<I", m, ins + 0x20, 8363)
    m[ins + 0x4C:ins + 0x50] = b"SCRS"
    m += bytes(128 + swing if i % 16 < 8 else 128 - swing for i in range(sample_length))
    for p, cells in enumerate(patterns):
        align()
        struct.pack_into("<H", m, pointers + 2 + 2 * p, len(m) // 16)
        rows = bytearray()
        for row in range(64):
            for ch in range(channels):
                effects = [c for c in cells if c[0] == row and c[1] == ch]
                note = row == 0
                if note or effects:
                    flag = ch | (32 if note else 0) | (128 if effects else 0)
                    rows.append(flag)
                    if note:
                        rows += bytes([0x40 + 2 * ch, 1])
                    if effects:
                        rows += bytes([effects[0][2], effects[0][3]])
            rows.append(0)
        m += struct.pack("<H", len(rows) + 2) + rows
    align()
    return bytes(m)


def module_seeds():
    songs = {
        "ends.s3m": s3m([0, 1], [[], []]),
        "loops.s3m": s3m([0, 1], [[], [(63, 0, 2, 0)]]),
        "break.s3m": s3m([0, 1], [[], [(20, 1, 3, 0)]]),
        "markers.s3m": s3m([254, 0, 1, 255, 1], [[], []]),
        "repeats-a-pattern.s3m": s3m([0, 1, 0], [[], []]),
        "pattern-delay.s3m": s3m([0, 1, 2], [[], [], [(63, 0, 19, 0xE2)]], channels=3),
        "pattern-loop.s3m": s3m([0, 1], [[], [(60, 0, 19, 0xB0), (63, 0, 19, 0xB1)]]),
        "every-channel-busy.s3m": s3m([0, 1], [[], [(63, 0, 4, 0), (63, 1, 4, 0)]]),
        "global-volume.s3m": s3m([0, 1], [[], [(10, 1, 22, 0x30)]]),
        # Sixteen channels striking at once clip: --fit-level has to search.
        "loud.s3m": s3m([0, 1], [[], [(63, 0, 2, 0)]], channels=16),
        # Full volume, full swing: the mix clips, and --fit-level searches
        # for the largest global volume that does not.
        "clips.s3m": s3m([0, 1], [[], []], channels=16, volume=64, swing=127),
        # The instrument overlaps the pan table, and the song ends on a row
        # it played before: the loop's copy of the pattern grows the header.
        "pan-table-overlapped.s3m": s3m([0, 1, 0], [[], []], pan_table=True),
    }
    for name, data in songs.items():
        put("module", name, data)
        # The rewrite harness's first byte picks the edits: 1 --loop,
        # 3 --loop to order 0, 4 + a level --volume, 8 --fit-level.
        for pick in (1, 0x13, 0x54, 0x08):
            put("rewrite", "%02x-%s" % (pick, name), bytes([pick]) + data)
    # Speed 128 (libmikmod takes a speed over 128 less 128) at tempo 32: ten
    # seconds a row, two patterns play for 21.3 minutes, past the tool's
    # limit, without an end or a jump for --loop to start from.
    put("rewrite", "01-slow.s3m", b"\x01" + s3m([0, 1], [[(0, 0, 1, 128), (0, 1, 20, 32)], []]))


def option_seeds():
    lists = {
        "picture-crop": ["picture", "art.png", "--fit", "10,20,300,200", "--matte", "#1a2b3c", "--dither", "0.5"],
        "picture-fit": ["picture", "art.png", "--fit", "fit", "--out", "media/"],
        "font": ["font", "SomeFont.ttf", "--weight", "96", "--out", "m"],
        "message": ["message", "-", "--strict", "--preview"],
        "music-loop": ["music", "song.s3m", "--loop", "3", "--volume", "-3"],
        "music-fit": ["music", "song.s3m", "--fit-level", "--loop"],
        "help": ["--help"],
        "wrong": ["paint", "x", "--out", ""],
    }
    for name, args in lists.items():
        put("media_options", name, b"\0".join(a.encode() for a in args))


# ------------------------------------------------------- the tools as run

# Beside each picture: a fit mode, a crop (x, y, w, h as 16-bit words), the
# matte and the dithering, as the background harness reads them.
PICTURE_OPTIONS = {
    "fill": struct.pack(">B4H3BB", 0, 0, 0, 0, 0, 0, 0, 0, 255),
    "fit-matte": struct.pack(">B4H3BB", 1, 0, 0, 0, 0, 0x1A, 0x2B, 0x3C, 128),
    "crop": struct.pack(">B4H3BB", 2, 2, 1, 10, 8, 0, 0, 0, 0),
    "crop-outside": struct.pack(">B4H3BB", 2, 30, 0, 20, 8, 0, 0, 0, 255),
}

PART_MARK = b"\n--8<--\n"


def folder_bmp(width, height, depth, palette, pixel_rows):
    """A bottom-up BMP with a BITMAPINFOHEADER, as the intro's files are."""
    data = b"".join(pixel_rows[::-1])
    offset = 14 + 40 + len(palette)
    head = struct.pack("<2sIHHI", b"BM", offset + len(data), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, depth, 0, len(data), 2835, 2835,
                       len(palette) // 4, 0)
    return head + info + palette + data


def folder_files():
    """A background, a font strip whose cells from 'N' on are empty, and a
    message, each of the length the intro takes."""
    palette = b"".join(bytes((i, 255 - i, i // 2, 0)) for i in range(256))
    background = folder_bmp(320, 240, 8, palette, [bytes((x + y) % 256 for x in range(320)) for y in range(240)])
    strip_palette = bytes((0, 0, 0, 0, 255, 0, 255, 0, 0, 0, 255, 0)) + bytes(4 * 13)
    rows = []
    for y in range(20):
        row = bytearray(592)
        for x in range(1180):
            code = 32 + x // 20
            if 33 <= code < ord("N") and 4 <= x % 20 < 16 and 3 <= y < 17:
                row[x // 2] |= (1 if 5 <= x % 20 < 15 else 2) << (0 if x % 2 else 4)
        rows.append(bytes(row))
    font = folder_bmp(1180, 20, 4, strip_palette, rows)
    message = (" " * 20 + "THE QUICK BROWN FOX, 1234!").ljust(823).encode()
    assert len(background) == 77878 and len(font) == 11958
    return background, font, message


def tool_seeds():
    pictures = os.path.join(CORPUS, "picture")
    for option, prefix in PICTURE_OPTIONS.items():
        for picture in ("rgb8.png", "rle8.bmp", "baseline.jpg", "grey-alpha.png"):
            with open(os.path.join(pictures, picture), "rb") as f:
                put("background", option + "-" + picture, prefix + f.read())
    background, font, message = folder_files()
    with open(os.path.join(pictures, "rgb8.png"), "rb") as f:
        picture = f.read()
    with open(os.path.join(CORPUS, "font", "square-letters.ttf"), "rb") as f:
        square = f.read()
    with open(os.path.join(CORPUS, "module", "loops.s3m"), "rb") as f:
        song = f.read()
    runs = {
        # name: command line, input, the folder's background, font and message
        "picture-empty-folder": (["picture"], picture, b"", b"", b""),
        "picture-fit-folder": (["picture", "--fit", "fit", "--matte", "ffffff"], picture, b"", font, message),
        "picture-crop-dark": (["picture", "--fit", "0,0,4,4", "--dither", "0"], picture, background, b"", b""),
        "font-square": (["font", "--weight", "32"], square, b"", b"", message),
        "font-bitmap": (["font"], bitmap_font(), b"", b"", b""),
        "font-not-a-font": (["font"], picture, b"", b"", b""),
        "message-folder-gaps": (["message"], "Ünïcode text; new\nlines\tand tabs".encode(), background,
                                font, message),
        "message-preview": (["message", "--preview", "--strict"], b"Hello, world", b"", b"", b""),
        "message-garbage-folder": (["message"], b"Garbage", b"BM" + bytes(77876), bytes(11958), b""),
        "font-garbage-folder": (["font"], square, bytes(77878), b"", b""),
        "message-damaged-folder": (["message"], b"OK", background[:-9], font[:100], b"x" * 823),
        "music-loop": (["music", "--loop"], song, b"", b"", b""),
        "music-volume": (["music", "--volume", "-3"], song, b"", b"", b""),
        "music-fit-level": (["music", "--loop", "0", "--fit-level"], song, b"", b"", b""),
        "wrong-use": (["paint"], b"", b"", b"", b""),
        "help": (["picture", "--help"], b"", b"", b"", b""),
        "picture-folder-damaged": (["picture"], picture, background[:54] + bytes(len(background) - 54), font,
                                   b"~" * 823),
        "picture-dark": (["picture", "--dither", "0"], png(8, 8, 8, 0, [bytes(8)] * 8), b"", b"", b""),
        "picture-red": (["picture", "--fit", "fit", "--matte", "ff0000"], png(4, 4, 8, 2, [b"\xff\0\0" * 4] * 4),
                        b"", b"", b""),
        "picture-stdin": (["picture", "@stdin"], picture, b"", b"", b""),
        "picture-huge-stdin": (["picture", "@stdin", "@input-huge"], picture, b"", b"", b""),
        "font-huge": (["font", "@input-huge"], square, b"", b"", b""),
        "font-folder": (["font", "@input-folder"], b"", b"", b"", b""),
        "font-lowercase-message": (["font"], square, b"", b"", message.replace(b"T", b"@")),
        "message-missing": (["message", "@no-input"], b"", b"", b"", b""),
        "message-empty": (["message", "--strict"], b"", b"", b"", b""),
        "message-stdin-out-nested": (["message", "@stdin", "@out-nested"], b"Nested folders", b"", b"", b""),
        "message-out-file": (["message", "@out-file"], b"No folder", b"", b"", b""),
        "message-out-dangling": (["message", "@out-dangling"], b"No folder", b"", b"", b""),
        "message-languages": (["message"], open(os.path.join(CORPUS, "message", "languages.txt"), "rb").read(), b"",
                              font, b""),
        "message-pipe": (["message", "@stdin-pipe"], b"Through a pipe", b"", b"", b""),
        "message-pipe-huge": (["message", "@stdin-pipe", "@input-huge"], b"Endless", b"", b"", b""),
        "music-pipe": (["music", "@stdin-pipe"], song, b"", b"", b""),
        "font-not-a-folder": (["font", "@input-notdir"], square, b"", b"", b""),
        "picture-out-under-file": (["picture", "@out-under-file"], picture, b"", b"", b""),
        "music-not-a-module": (["music", "--loop"], picture, b"", b"", b""),
        "picture-blocked": (["picture", "@folder-at background.bmp"], picture, b"", b"", b""),
        "font-preview-blocked": (["font", "@folder-at font-preview.png"], square, b"", b"", b""),
        "message-preview-blocked": (["message", "@folder-at preview.png"], b"Preview", b"", b"", b""),
        "music-blocked": (["music", "@folder-at music.s3m"], song, b"", b"", b""),
        "music-names": (["music", "@input-name song\x1b].s3m", "@out-name \x9b\xff"], song, b"", b"", b""),
    }
    for name, (words, data, *files) in runs.items():
        parts = [b"\n".join(w.encode() for w in words), data] + files
        assert all(PART_MARK not in part for part in parts)
        put("media_tool", name, PART_MARK.join(parts))
    lines = {
        "frames-tv": ["--frames", "0,5-6", "--tv", "On288", "--press", "5:2"],
        "every-on240": ["--frames", "0-80", "--every", "40", "--tv", "On240"],
        "gif": ["--gif", "0-6", "--gif-step", "3", "--out", "anim"],
        "wav": ["--wav", "--seconds", "0.5"],
        "wav-whole-song": ["--wav"],
        "frames-long": ["--frames", "0,300,610-612", "--every", "2", "--tv", "On288", "--press", "100:4"],
        "video-quit": ["--video", "q.mp4", "--frames", "0-8", "--scale", "1", "--press", "3:9"],
        "frames-wav-quit": ["--frames", "0-4", "--wav", "--seconds", "0.2", "--press", "2:9"],
        "video-mp4": ["--video", "clip.mp4", "--frames", "0-3", "--scale", "1"],
        "video-webm": ["--video=clip.webm", "--seconds", "0.1", "--tv", "OnOther"],
        "video-mkv-press": ["--video", "a/b.mkv", "--frames", "2-4", "--scale", "2", "--press", "4:9"],
        "video-name-taken": ["--video", "v.mp4", "--frames", "0-1", "--scale", "1", "@name-taken"],
        "video-name-dangling": ["--video", "v.webm", "--frames", "0-1", "--scale", "1", "@name-dangling"],
        "frames-out-file": ["--frames", "0", "@out-file"],
        "frames-out-dangling": ["--frames", "0", "--out", "x", "@out-dangling"],
        "frames-out-under-file": ["--gif", "0-2", "@out-under-file"],
        "help": ["--help"],
        "names": ["--frames", "0", "--out", "caf\u00e9 -x"],
        "frame-blocked": ["--frames", "3-4", "@folder-at-output"],
        "gif-blocked": ["--gif", "0-4", "@folder-at-output"],
        "wav-blocked": ["--wav", "--seconds", "0.1", "@folder-at-output"],
        "frames-interrupted": ["--frames", "0-630", "--every", "90", "--gif", "0-20", "@interrupt"],
        "wav-interrupted": ["--wav", "--seconds", "3", "@interrupt"],
        "video-interrupted": ["--video", "v.mp4", "--frames", "0-80", "--scale", "1", "@interrupt"],
        "video-blocked": ["--video", "v.mkv", "--frames", "0-1", "--scale", "1", "@folder-at-output"],
    }
    for name, words in lines.items():
        put("capture_writers", name, b"\n".join(w.encode() for w in words))


def main():
    # Inputs a campaign found (found-*) stay: each once failed a harness.
    for name in ("picture", "font", "message", "module", "rewrite", "media_options", "background", "media_tool",
                 "capture_writers"):
        folder = os.path.join(CORPUS, name)
        for seed in os.listdir(folder) if os.path.isdir(folder) else []:
            if not seed.startswith("found-"):
                os.remove(os.path.join(folder, seed))
    picture_seeds()
    font_seeds()
    message_seeds()
    module_seeds()
    option_seeds()
    tool_seeds()
    return 0


if __name__ == "__main__":
    sys.exit(main())
