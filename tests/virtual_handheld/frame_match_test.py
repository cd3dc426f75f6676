#!/usr/bin/python3
"""The screendump matcher on made-up dumps: frames written by the capture
tool, put together the ways a screendump of the virtual handheld can come
out (whole, caught during a frame's copy) and the ways it must not (a wrong
pixel, frames that do not follow each other, the old frame on top, the
corner of a larger screen, too few whole frames).

  frame_match_test.py --frame-match PROGRAM --capture PROGRAM"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "support"))
from png_rgb import read_png  # noqa: E402

W, H = 320, 240


def write_ppm(path, width, height, rgb):
    with open(path, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (width, height) + rgb)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--frame-match", required=True)
    parser.add_argument("--capture", required=True)
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix="vh-match-")
    failures = []
    try:
        subprocess.run([args.capture, "--out", work, "--frames", "300,301,303"], check=True,
                       stdout=subprocess.DEVNULL)
        frames = {}
        for n in (300, 301, 303):
            name = next(f for f in os.listdir(work) if f.endswith(".png") and str(n) in f)
            width, height, frames[n] = read_png(os.path.join(work, name))
            assert (width, height) == (W, H)

        def dump(name, rgb, width=W, height=H):
            path = os.path.join(work, name + ".ppm")
            write_ppm(path, width, height, rgb)
            return path

        def split(top, bottom, pixel):
            return frames[top][:pixel * 3] + frames[bottom][pixel * 3:]

        mid_row = (120 * W + 17)  # a copy caught inside a row
        torn = bytearray(split(301, 300, mid_row))
        torn[-3 * W] ^= 0x80  # one pixel of the lower part no frame has
        corner = bytearray(800 * 600 * 3)
        for y in range(H):
            corner[y * 800 * 3:(y * 800 + W) * 3] = frames[300][y * W * 3:(y + 1) * W * 3]
        whole = [dump("whole-300", frames[300]), dump("whole-303", frames[303])]
        # (what, dumps, whether they pass, a line the matcher must print)
        cases = [
            ("whole frames", whole, True, "whole-303.ppm frame 303"),
            ("a copy caught at a row's start", [whole[0], dump("row", split(301, 300, 150 * W)), whole[1]],
             True, "row.ppm frames 300/301"),
            ("a copy caught inside a row", [whole[0], dump("mid", split(301, 300, mid_row)), whole[1]],
             True, "mid.ppm frames 300/301"),
            ("a pixel of neither frame", [whole[0], dump("torn", bytes(torn)), whole[1]], False, None),
            ("the old frame on top", [dump("reversed", split(300, 301, mid_row)), whole[1]], False, None),
            ("frames that do not follow each other", [dump("gap", split(303, 301, mid_row)), whole[1]],
             False, None),
            ("the corner of an 800 x 600 screen", [dump("corner", bytes(corner), 800, 600)], False, None),
            ("fewer whole frames than caught copies",
             [dump("copy-1", split(301, 300, mid_row)), whole[1]], False, None),
            ("dumps out of order", [whole[1], whole[0]], False, None),
        ]
        for what, dumps, passes, line in cases:
            run = subprocess.run([args.frame_match, "310"] + dumps, capture_output=True, text=True,
                                 env=dict(os.environ, SDL_VIDEODRIVER="dummy"))
            if (run.returncode == 0) != passes:
                failures.append("%s: status %d\n%s%s" % (what, run.returncode, run.stdout, run.stderr))
            elif line is not None and line not in run.stdout:
                failures.append("%s: no line %r in\n%s" % (what, line, run.stdout))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for f in failures:
        print("FAIL: " + f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
