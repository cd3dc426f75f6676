#!/usr/bin/python3
"""The canvas shows exactly the capture tool's frames: early frames, across
character steps, in every TV layout, around the message wrap, and from the
single file opened from disk."""
import os
import shutil
import tempfile

import web_harness
from web_harness import Capture, PageTest

GLYPH = 20  # frames per character step
MESSAGE_PASS = 823 * GLYPH

# Runs the page's clock this many times faster than real time, so that far
# frames come soon: each animation callback then finds several grid steps due.
FAST_CLOCK = """(() => {
  const real = performance.now.bind(performance);
  const start = real();
  performance.now = () => start + (real() - start) * %d;
})();"""


class StoppedFrames(PageTest):
    def check_stopped_frame(self, query, frame, *capture_args):
        self.open_and_start(self.url("?stop=%d%s" % (frame, query)))
        status = self.wait_for_state("stopped", "ended")
        self.assertEqual((status["state"], status["frame"]), ("stopped", frame))
        expected = Capture(self.folder, "--frames", str(frame), *capture_args).frame(frame)
        self.assertSamePicture(self.canvas(), expected, "frame %d%s" % (frame, query))
        return status

    def test_early_frames_and_character_steps(self):
        for frame in [0, 1, 2, GLYPH - 1, GLYPH, GLYPH + 1, 3 * GLYPH, 299]:
            with self.subTest(frame=frame):
                self.check_stopped_frame("", frame)

    def test_every_tv_layout(self):
        for mode in ["Off", "On240", "On288", "OnOther"]:
            with self.subTest(tv=mode):
                self.check_stopped_frame("&tv=" + mode, 45, "--tv", mode)

    def test_around_the_message_wrap(self):
        self.browser.before_page_scripts(FAST_CLOCK % 8)
        for frame in [MESSAGE_PASS - 1, MESSAGE_PASS + 1]:
            with self.subTest(frame=frame):
                self.check_stopped_frame("", frame)

    def test_picture_scaled_by_whole_number_and_centred(self):
        self.check_stopped_frame("&tv=On288", 5, "--tv", "On288")
        box = self.driver.execute_script(
            "const r = document.getElementById('screen').getBoundingClientRect();"
            "return [r.left, r.top, r.width, r.height, innerWidth, innerHeight,"
            " getComputedStyle(document.getElementById('screen')).imageRendering,"
            " getComputedStyle(document.body).backgroundColor];")
        left, top, width, height, inner_width, inner_height, rendering, background = box
        scale = min(inner_width // 360, inner_height // 288)
        self.assertGreaterEqual(scale, 2)
        self.assertEqual((width, height), (360 * scale, 288 * scale))
        self.assertAlmostEqual(left, (inner_width - width) / 2, delta=1)
        self.assertAlmostEqual(top, (inner_height - height) / 2, delta=1)
        self.assertEqual(rendering, "pixelated")
        self.assertEqual(background, "rgb(0, 0, 0)")


class SingleFile(PageTest):
    def test_intro_html_alone_from_disk(self):
        alone = tempfile.mkdtemp(dir=self.folder)
        shutil.copy(os.path.join(web_harness.WEB_DIR, "intro.html"), alone)
        self.open_and_start("file://%s/intro.html?stop=60&tv=On240" % alone)
        status = self.wait_for_state("stopped", "ended")
        self.assertEqual((status["state"], status["frame"]), ("stopped", 60))
        expected = Capture(self.folder, "--frames", "60", "--tv", "On240").frame(60)
        self.assertSamePicture(self.canvas(), expected, "intro.html from disk, frame 60")
        fallbacks = [e for e in self.browser.console() if "script processor" in e["message"]]
        self.assertEqual(fallbacks, [], "the sound must play through the audio worklet")

    def test_two_file_page_from_disk_says_to_open_the_single_file(self):
        alone = tempfile.mkdtemp(dir=self.folder)
        for name in ["index.html", "intro.js", "intro.wasm"]:
            shutil.copy(os.path.join(web_harness.WEB_DIR, name), alone)
        self.expected_error = "intro.wasm|Failed to fetch"
        self.driver.get("file://%s/index.html" % alone)
        self.assertEqual(self.wait_for_state("failed", "running")["state"], "failed")
        self.assertIn("open intro.html", self.driver.find_element("id", "notice").text)


if __name__ == "__main__":
    web_harness.run()
