#!/usr/bin/python3
"""Writes seeds made from real files of Debian packages the tests already
take into a build folder (never committed: the files stay under their
packages' licences), so that the paths real pictures, fonts and songs take
are in every corpus:

    /usr/bin/python3 tests/fuzz/real_seeds.py OUT SOURCE_DIR

OUT/NAME/ gets the seeds of harness NAME. A missing package leaves its
seeds out with a note. Needs ImageMagick's convert and fontTools."""

import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_seeds  # noqa: E402

PICTURES = {
    "wallpaper": "/usr/share/desktop-base/emerald-theme/grub/grub-16x9.png",  # desktop-base
    "icon": "/usr/share/icons/Adwaita/512x512/places/folder-pictures.png",  # adwaita-icon-theme
}
FONTS = {
    "dejavu-serif": "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf",  # fonts-dejavu-core
    "freefont-serif-italic": "/usr/share/fonts/truetype/freefont/FreeSerifItalic.ttf",  # fonts-freefont-ttf
}
SONGS = {  # penguin-command
    name: "/usr/share/games/penguin-command/sound/" + name + ".s3m" for name in ("datajack", "icefront", "ramagard")
}


def read(path):
    with open(path, "rb") as f:
        return f.read()


def put(out, harness, name, data):
    os.makedirs(os.path.join(out, harness), exist_ok=True)
    with open(os.path.join(out, harness, name), "wb") as f:
        f.write(data)


def present(files):
    for name, path in files.items():
        if os.path.exists(path):
            yield name, path
        else:
            print(f"real_seeds.py: {path} is missing: no {name} seeds", file=sys.stderr)


def picture_forms(work, name, path):
    """The picture as it is, and converted by ImageMagick into the forms
    makers save: JPEG (baseline, progressive, grey, CMYK), BMP (1-bit, 24-bit,
    8-bit RLE, 16-bit RGB555, 32-bit with alpha), PNG (a palette with
    transparency, 16-bit grey)."""
    forms = {name + ".png": read(path)}
    conversions = {
        ".jpg": ["-resize", "800x800>", "-quality", "85"],
        "-progressive.jpg": ["-resize", "640x640>", "-interlace", "JPEG"],
        "-grey.jpg": ["-resize", "320x320>", "-colorspace", "Gray"],
        "-cmyk.jpg": ["-resize", "64x64>", "-colorspace", "CMYK"],
        "-24bit.bmp": ["-resize", "400x400>", "-alpha", "off", "-type", "TrueColor"],
        "-rle8.bmp": ["-resize", "400x400>", "-alpha", "off", "-colors", "256", "-compress", "RLE"],
        "-1bit.bmp": ["-resize", "200x200>", "-alpha", "off", "-type", "Bilevel"],
        "-rgb555.bmp": ["-resize", "160x160>", "-alpha", "off", "-define", "bmp:subtype=RGB555"],
        "-argb32-v5.bmp": ["-resize", "160x160>", "-alpha", "on", "-define", "bmp:format=bmp4"],
        "-palette-alpha.png": ["-resize", "160x160>", "-colors", "64", "PNG8:"],
        "-grey16.png": ["-resize", "160x160>", "-colorspace", "Gray", "-depth", "16", "-define", "png:color-type=0",
                        "-define", "png:bit-depth=16"],
    }
    for suffix, args in conversions.items():
        target = os.path.join(work, name + suffix)
        prefix = "BMP3:" if suffix.endswith(".bmp") and "v5" not in suffix and "555" not in suffix else ""
        if args[-1].endswith(":"):
            prefix, args = args[-1], args[:-1]
        subprocess.run(["convert", path] + args + [prefix + target], check=True)
        forms[name + suffix] = read(target)
    return forms


def subset_font(work, path):
    """The font cut down to the codes the strip holds, as small as a seed can be."""
    from fontTools import subset
    target = os.path.join(work, "subset.ttf")
    subset.main([path, "--unicodes=U+0020-005A", "--output-file=" + target])
    return read(target)


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    out, source = sys.argv[1], sys.argv[2]
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    own = {name: read(os.path.join(source, "assets", name))
           for name in ("background.bmp", "font.bmp", "message.txt", "music.s3m")}
    mark = make_seeds.PART_MARK
    with tempfile.TemporaryDirectory() as work:
        for name, path in present(PICTURES):
            for form, data in picture_forms(work, name, path).items():
                put(out, "picture", form, data)
                put(out, "background", "fill-" + form, make_seeds.PICTURE_OPTIONS["fill"] + data)
            put(out, "background", "fit-" + name, make_seeds.PICTURE_OPTIONS["fit-matte"] + read(path))
            put(out, "media_tool", "picture-" + name,
                mark.join([b"picture", read(path), b"", own["font.bmp"], own["message.txt"]]))
        for name, path in present(FONTS):
            font = subset_font(work, path)
            put(out, "font", name + ".ttf", font)
            put(out, "media_tool", "font-" + name, mark.join([b"font", font, own["background.bmp"], b"", b""]))
    for name, path in present(SONGS):
        song = read(path)
        put(out, "module", name + ".s3m", song)
        for pick in (0x01, 0x35, 0x0C):  # --loop; --loop 3 with --volume; --fit-level
            put(out, "rewrite", f"{pick:02x}-{name}.s3m", bytes([pick]) + song)
        put(out, "media_tool", "music-loop-" + name, mark.join([b"music\n--loop", song]))
    # The intro's own media: the song, and a folder holding all of them.
    put(out, "module", "intro.s3m", own["music.s3m"])
    put(out, "rewrite", "01-intro.s3m", b"\x01" + own["music.s3m"])
    put(out, "media_tool", "message-intro-folder",
        mark.join([b"message", b"A maker's own words.", own["background.bmp"], own["font.bmp"], own["message.txt"]]))
    put(out, "message", "intro.txt", own["message.txt"])
    return 0


if __name__ == "__main__":
    sys.exit(main())
