#!/usr/bin/python3
"""Keys: the arrows move the TV picture exactly as the capture tool's
presses do, Escape ends the intro with the hand-over notice and nothing is
drawn after it (an arrow behind it in the same drain leaves the display
blank), and a key starts the intro as a click does."""
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.keys import Keys

import web_harness
from web_harness import Capture, PageTest

BUTTON_FOR_KEY = {"ArrowUp": 0, "ArrowLeft": 2, "ArrowDown": 4, "ArrowRight": 6, "Escape": 9}

# Presses and releases keys between two animation callbacks and returns the
# last frame shown before them: the next frame's event drain handles them.
PRESS = """const keys = arguments[0];
const frame = window.intro.frame;
for (const key of keys) {
  dispatchEvent(new KeyboardEvent('keydown', { key: key, bubbles: true, cancelable: true }));
  dispatchEvent(new KeyboardEvent('keyup', { key: key, bubbles: true, cancelable: true }));
}
return frame;"""


class PadKeys(PageTest):
    def press(self, keys):
        return self.driver.execute_script(PRESS, keys)

    def test_arrows_move_the_tv_picture_as_the_capture_tools_presses(self):
        cases = [
            ("On288", ["ArrowRight", "ArrowRight", "ArrowDown"]),
            ("On240", ["ArrowLeft", "ArrowUp", "ArrowRight"]),  # at the edges: only one step right
            ("Off", ["ArrowRight", "ArrowDown"]),  # no TV picture to move
        ]
        for mode, keys in cases:
            with self.subTest(tv=mode, keys=keys):
                stop = 150
                self.open_and_start(self.url("?tv=%s&stop=%d" % (mode, stop)))
                self.wait_for("s.frame >= 30")
                before = self.press(keys)
                self.assertLess(before + 1, stop)
                status = self.wait_for_state("stopped", "ended")
                self.assertEqual((status["state"], status["frame"]), ("stopped", stop))
                presses = ",".join("%d:%d" % (before + 1, BUTTON_FOR_KEY[k]) for k in keys)
                expected = Capture(self.folder, "--tv", mode, "--frames", str(stop), "--press", presses)
                self.assertSamePicture(self.canvas(), expected.frame(stop), "%s after %s" % (mode, presses))

    def test_escape_ends_the_intro_and_nothing_is_drawn_after_it(self):
        self.driver.get(self.url("?tv=On288"))
        # A key starts the intro as a click does; that key is not a pad press.
        ActionChains(self.driver).send_keys(Keys.ESCAPE).perform()
        self.wait_for("s.frame >= 20")
        ActionChains(self.driver).send_keys(Keys.ESCAPE).perform()
        status = self.wait_for_state("ended")
        self.assertEqual(status["handOver"], "quorvan.gam")
        notice = self.driver.find_element("id", "notice")
        self.assertTrue(notice.is_displayed())
        self.assertIn("quorvan.gam", notice.text)
        last = status["frame"]
        expected = Capture(self.folder, "--tv", "On288", "--frames", str(last), "--press", "%d:9" % last)
        shown = self.canvas()
        self.assertSamePicture(shown, expected.frame(last), "the last frame, %d" % last)
        # Sixty animation callbacks later nothing has changed.
        self.driver.execute_async_script(
            "const done = arguments[0]; let n = 0;"
            "const tick = () => { if (++n === 60) done(); else requestAnimationFrame(tick); }; tick();")
        self.assertEqual(self.status()["frame"], last)
        self.assertEqual(self.canvas(), shown, "drawn after the end")

    def test_escape_then_an_arrow_in_one_drain_leaves_the_display_blank(self):
        # The arrow behind button 9 still moves the TV picture and so blanks
        # the display, and no frame follows to draw the picture again.
        self.open_and_start(self.url("?tv=On288"))
        self.wait_for("s.frame >= 20")
        self.press(["Escape", "ArrowDown"])
        self.wait_for_state("ended")
        width, height, rgb = self.canvas()
        self.assertEqual((width, height), (360, 288))
        lit = sum(1 for i in range(0, len(rgb), 3) if rgb[i:i + 3] != b"\0\0\0")
        self.assertEqual(lit, 0, "pixels not black after the hand-over")
        self.driver.execute_async_script(
            "const done = arguments[0]; let n = 0;"
            "const tick = () => { if (++n === 60) done(); else requestAnimationFrame(tick); }; tick();")
        self.assertEqual(self.canvas()[2], rgb, "drawn after the end")


if __name__ == "__main__":
    web_harness.run()
