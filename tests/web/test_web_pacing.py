#!/usr/bin/python3
"""Pacing on the page's clock: when the clock steps (as it seems to after a
tab was hidden for a while and gets animation callbacks again, or when it is
set back), the intro neither bursts through the frames it missed nor freezes
until the old schedule comes round again."""
import web_harness
from web_harness import PageTest

# A page clock that the test can step: performance.now() plus an offset.
STEPPED_CLOCK = """(() => {
  const real = performance.now.bind(performance);
  window.clockStep = 0;
  performance.now = () => real() + window.clockStep;
})();"""

# Logs the last frame of each animation callback that showed one.
FRAME_LOG = """window.frameLog = [];
const shown = Module.page.frameShown;
Module.page.frameShown = function (frame, stopped) {
  window.frameLog.push(frame);
  return shown.call(this, frame, stopped);
};"""

# Steps the clock by arguments[0] ms, then reports the frames shown in the
# next `callbacks` animation callbacks.
STEP_AND_WATCH = """const [step, callbacks, done] = arguments;
const from = window.frameLog.length;
window.clockStep += step;
let n = 0;
const tick = () => {
  if (++n < callbacks) { requestAnimationFrame(tick); return; }
  done({ before: window.frameLog[from - 1], after: window.frameLog.slice(from) });
};
requestAnimationFrame(tick);"""


class ClockSteps(PageTest):
    def test_no_burst_and_no_freeze_after_the_clock_steps(self):
        self.browser.before_page_scripts(STEPPED_CLOCK)
        self.open_and_start(self.url())
        self.wait_for("s.frame >= 10")
        self.driver.execute_script(FRAME_LOG)
        self.wait_for("window.frameLog.length >= 10")
        for step_ms in [10000, -10000, 3600 * 1000]:
            with self.subTest(step_ms=step_ms):
                seen = self.driver.execute_async_script(STEP_AND_WATCH, step_ms, 90)
                frames = [seen["before"]] + seen["after"]
                steps = [b - a for a, b in zip(frames, frames[1:])]
                # Frames go on, and no callback runs more than a late callback
                # on a busy machine could (a second's worth): the grid was
                # re-armed, not caught up (600 frames for 10 s) or waited for.
                self.assertGreaterEqual(len(seen["after"]), 10, "frames stopped after the step: %s" % steps)
                self.assertLess(max(steps), 60, "a burst of frames after the step: %s" % steps)


if __name__ == "__main__":
    web_harness.run()
