#!/usr/bin/python3
"""The samples the page hands to its audio worklet are the capture tool's
soundtrack, byte for byte, and never more than the sound queue holds ahead
of what the audio clock says has been played."""
import base64

import web_harness
from web_harness import Capture, PageTest

RATE = 22100
SECONDS = 10
QUEUE_FRAMES = 2 * 4096 // 4  # two 4 KiB fragments of 16-bit stereo

# Keeps a copy of every block of samples posted to the worklet, and how far
# ahead of the audio clock the samples written so far reach.
RECORDER = """(() => {
  window.recorded = { blocks: [], values: 0, ahead: 0 };
  let context = null, start = 0;
  window.AudioContext = class extends window.AudioContext {
    constructor(options) { super(options); context = this; }
  };
  const post = MessagePort.prototype.postMessage;
  MessagePort.prototype.postMessage = function (message) {
    if (message instanceof Int16Array && context !== null) {
      if (window.recorded.values === 0) start = context.currentTime;
      window.recorded.blocks.push(message.slice());
      window.recorded.values += message.length;
      const played = (context.currentTime - start) * context.sampleRate;
      window.recorded.ahead = Math.max(window.recorded.ahead, window.recorded.values / 2 - played);
    }
    return post.apply(this, arguments);
  };
})();"""


class Soundtrack(PageTest):
    def test_first_ten_seconds_equal_the_capture_tools_wav(self):
        self.browser.before_page_scripts(RECORDER)
        self.open_and_start(self.url())
        wanted_values = RATE * SECONDS * 2
        self.wait_for("window.recorded.values >= %d" % wanted_values)
        ahead, data = self.driver.execute_script(
            "const all = new Int16Array(window.recorded.values); let at = 0;"
            "for (const b of window.recorded.blocks) { all.set(b, at); at += b.length; }"
            "const bytes = new Uint8Array(all.buffer, 0, %d * 2); const parts = [];"
            "for (let i = 0; i < bytes.length; i += 8192)"
            "  parts.push(String.fromCharCode.apply(null, bytes.subarray(i, i + 8192)));"
            "return [window.recorded.ahead, btoa(parts.join(''))];" % wanted_values)
        played = base64.b64decode(data)
        expected = Capture(self.folder, "--wav", "--seconds", str(SECONDS)).wav()
        self.assertEqual(len(expected), len(played))
        if played != expected:
            first = next(i for i in range(len(played)) if played[i] != expected[i])
            self.fail("the samples differ from sample frame %d (%.3f s) on" % (first // 4, first / 4 / RATE))
        # Rounding on the audio clock's readings aside, never beyond the queue.
        self.assertLessEqual(ahead, QUEUE_FRAMES + 2, "more written than the sound queue holds")


if __name__ == "__main__":
    web_harness.run()
