#!/usr/bin/python3
"""The page before the click shows the intro's own first frame at half
brightness under the prompt, in both forms and every TV layout; the frames
after the click are the capture tool's, unchanged; full screen (F, and a
double-click) keeps each pixel a sharp whole-number block on black."""
import base64

from selenium.webdriver.common.action_chains import ActionChains

import web_harness
from web_harness import Capture, PageTest


def dimmed(picture):
    width, height, rgb = picture
    return width, height, bytes(v >> 1 for v in rgb)


class WaitingPage(PageTest):
    def open_waiting(self, address):
        self.driver.get(address)
        status = self.wait_for("s.preview || s.state !== 'waiting'")
        self.assertEqual((status["state"], status["preview"]), ("waiting", True))
        return status

    def test_the_first_frame_dimmed_under_the_prompt(self):
        cases = [("index.html", "Off"), ("intro.html", "On288"), ("index.html", "On240")]
        for page, mode in cases:
            with self.subTest(page=page, tv=mode):
                self.open_waiting(self.url("%s?tv=%s" % (page, mode)))
                expected = Capture(self.folder, "--frames", "0", "--tv", mode).frame(0)
                self.assertSamePicture(self.canvas(), dimmed(expected), "%s %s before the click" % (page, mode))
                notice = self.driver.find_element("id", "notice")
                self.assertTrue(notice.is_displayed())
                self.assertIn("Click or press a key", notice.text)
                self.assertIn("F or a double-click: full screen", notice.text)
                width, height, inner_width, inner_height = self.driver.execute_script(
                    "const r = document.getElementById('screen').getBoundingClientRect();"
                    "return [r.width, r.height, innerWidth, innerHeight];")
                scale = min(inner_width // expected[0], inner_height // expected[1])
                self.assertEqual((width, height), (expected[0] * scale, expected[1] * scale))

    def test_the_frames_after_the_click_are_unchanged(self):
        for stop in [0, 1, 25]:
            with self.subTest(stop=stop):
                self.open_waiting(self.url("?tv=On288&stop=%d" % stop))
                self.driver.find_element("id", "notice").click()
                status = self.wait_for_state("stopped", "ended")
                self.assertEqual((status["state"], status["frame"]), ("stopped", stop))
                expected = Capture(self.folder, "--frames", str(stop), "--tv", "On288").frame(stop)
                self.assertSamePicture(self.canvas(), expected, "frame %d after the preview" % stop)

    def screen_picture(self):
        """What the browser shows: the page's screenshot and the canvas's box in it."""
        shot = base64.b64decode(self.browser.cdp("Page.captureScreenshot", {"format": "png"})["data"])
        box = self.driver.execute_script(
            "const r = document.getElementById('screen').getBoundingClientRect();"
            "return [r.left, r.top, r.width, r.height, devicePixelRatio];")
        return web_harness.decode_png(shot, "the screenshot"), box

    def assertSharpOnBlack(self, frame, what):
        """Each pixel of `frame` a k x k block of its colour on the screen, black around it."""
        (width, height, rgb), (left, top, box_width, box_height, ratio) = self.screen_picture()
        self.assertEqual(ratio, 1)
        scale = box_width // frame[0]
        self.assertGreaterEqual(scale, 2, what)
        self.assertEqual((box_width, box_height), (frame[0] * scale, frame[1] * scale), what + ": whole-number scale")
        left, top = int(left), int(top)
        bad = 0
        for y in range(height):
            for x in range(width):
                at = (y * width + x) * 3
                fx, fy = (x - left) // scale, (y - top) // scale
                if 0 <= x - left < box_width and 0 <= y - top < box_height:
                    want = frame[2][(fy * frame[0] + fx) * 3:(fy * frame[0] + fx) * 3 + 3]
                else:
                    want = b"\0\0\0"
                if rgb[at:at + 3] != want:
                    bad += 1
        self.assertEqual(bad, 0, what + ": screen pixels that are not the frame's blocks or black")

    def in_full_screen(self):
        return self.driver.execute_script("return document.fullscreenElement !== null")

    def test_full_screen_keeps_the_pixels_sharp(self):
        self.open_waiting(self.url("?stop=40"))
        # F while waiting toggles full screen and does not start the intro.
        ActionChains(self.driver).send_keys("f").perform()
        self.wait_for("document.fullscreenElement !== null")
        self.assertEqual(self.status()["state"], "waiting")
        self.driver.find_element("id", "notice").click()
        status = self.wait_for_state("stopped", "ended")
        self.assertEqual(status["frame"], 40)
        frame = Capture(self.folder, "--frames", "40").frame(40)
        self.assertTrue(self.in_full_screen())
        self.assertSharpOnBlack(frame, "full screen")
        ActionChains(self.driver).send_keys("f").perform()
        self.wait_for("document.fullscreenElement === null")
        ActionChains(self.driver).double_click(self.driver.find_element("id", "screen")).perform()
        self.wait_for("document.fullscreenElement !== null")
        self.assertSharpOnBlack(frame, "full screen by double-click")
        self.assertEqual(self.status()["frame"], 40)


if __name__ == "__main__":
    web_harness.run()
