#!/usr/bin/python3
"""The capture tool's shared video forms play in Chromium: the picture's
size, the length, every frame decoded and the sound decoded too."""
import os
import subprocess

import web_harness
from web_harness import WAIT_SECONDS, PageTest

PAGE = """<!doctype html><meta charset="utf-8"><title>video</title>
<video id="v" src="%s" muted playsinline></video>"""

# Plays the video to its end and reports what the browser made of it.
PLAY = """const done = arguments[arguments.length - 1];
const v = document.getElementById('v');
const report = () => done({ width: v.videoWidth, height: v.videoHeight, duration: v.duration,
  frames: v.webkitDecodedFrameCount, soundBytes: v.webkitAudioDecodedByteCount,
  error: v.error ? v.error.code + ' ' + v.error.message : null });
v.onended = report;
v.onerror = report;
const go = () => v.play().catch((e) => done({ error: String(e) }));
if (v.readyState >= 1) go(); else v.onloadedmetadata = go;"""


class VideoPlayback(PageTest):
    def test_mp4_and_webm_play_with_picture_and_sound(self):
        for extension in [".mp4", ".webm"]:
            with self.subTest(form=extension):
                name = "intro" + extension
                subprocess.run([web_harness.CAPTURE_TOOL, "--video", os.path.join(self.folder, name),
                                "--frames", "0-119", "--scale", "2", "--tv", "On240"],
                               check=True, stdout=subprocess.DEVNULL, timeout=WAIT_SECONDS)
                page = os.path.join(self.folder, "play.html")
                with open(page, "w") as f:
                    f.write(PAGE % name)
                self.driver.get("file://" + page)
                result = self.driver.execute_async_script(PLAY)
                self.assertIsNone(result["error"])
                self.assertEqual((result["width"], result["height"]), (720, 480))
                self.assertAlmostEqual(result["duration"], 2.0, delta=0.05)
                self.assertEqual(result["frames"], 120)
                self.assertGreater(result["soundBytes"], 0)


if __name__ == "__main__":
    web_harness.run()
