#!/usr/bin/python3
"""Figures of the browser build in headless Chromium: file sizes, the time
from navigation to the first frame, animation-callback intervals and work,
frames per callback, and how the sound clock kept up.

  /usr/bin/python3 bench/web_figures.py [BUILD_WEB_DIR] [SECONDS]

Not a test: it measures and prints, and asserts nothing.
"""
import gzip
import os
import shutil
import statistics
import sys
import tempfile
import threading

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "tests", "web"))
import web_harness  # noqa: E402
from web_harness import Browser, web_server  # noqa: E402

# Times every animation callback and notes the click that starts the intro.
PROBE = """(() => {
  window.figures = { callbacks: [], shown: [], click: null, audio: [] };
  const raf = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (cb) => raf((t) => {
    const start = performance.now();
    cb(t);
    window.figures.callbacks.push([start, performance.now() - start]);
  });
  addEventListener('click', () => { window.figures.click = performance.now(); }, true);
})();"""

FRAME_LOG = """const shown = Module.page.frameShown;
Module.page.frameShown = function (frame, stopped) {
  window.figures.shown.push([performance.now(), frame]);
  const a = Module.page.audio;
  if (a.context) window.figures.audio.push([performance.now(), a.context.currentTime, a.queuedFrames()]);
  return shown.call(this, frame, stopped);
};"""


def percentile(values, p):
    values = sorted(values)
    return values[min(len(values) - 1, int(round(p / 100 * (len(values) - 1))))]


def main():
    web_dir = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build-web")
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 10
    for name in ["intro.wasm", "intro.js", "index.html", "intro.html"]:
        with open(os.path.join(web_dir, name), "rb") as f:
            data = f.read()
        print("%-11s %8d bytes, %7d gzipped" % (name, len(data), len(gzip.compress(data, 9))))

    folder = tempfile.mkdtemp(prefix="intro-web-figures-")
    server = web_server.make_server(web_dir)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    browser = Browser(folder)
    try:
        driver = browser.driver
        browser.before_page_scripts(PROBE)
        driver.get("http://127.0.0.1:%d/" % server.server_address[1])
        driver.find_element("id", "notice").click()
        driver.execute_async_script(
            "const done = arguments[0]; const f = () => window.intro.frame >= 0 ? done() : requestAnimationFrame(f); f();")
        driver.execute_script(FRAME_LOG)
        figures = driver.execute_async_script(
            "const [ms, done] = arguments; setTimeout(() => done(window.figures), ms);", seconds * 1000)
        status = driver.execute_script("return window.intro")
        ready = driver.execute_script(
            "return performance.getEntriesByType('navigation')[0].loadEventEnd")
    finally:
        browser.close()
        server.shutdown()
        server.server_close()
        shutil.rmtree(folder, True)

    print("page loaded (load event) %.1f ms after navigation" % ready)
    print("first frame %.1f ms after navigation, %.1f ms after the click" % (
        status["firstFrameMs"], status["firstFrameMs"] - figures["click"]))
    shown = figures["shown"]
    intervals = [b[0] - a[0] for a, b in zip(shown, shown[1:])]
    per_callback = [b[1] - a[1] for a, b in zip(shown, shown[1:])]
    work = [w for start, w in figures["callbacks"] if start >= shown[0][0]]
    print("%d callbacks over %.1f s showed frames %d to %d" % (
        len(shown), (shown[-1][0] - shown[0][0]) / 1000, shown[0][1], shown[-1][1]))
    print("interval between callbacks: median %.2f ms, 99th percentile %.2f ms, largest %.2f ms" % (
        statistics.median(intervals), percentile(intervals, 99), max(intervals)))
    print("frames per callback: %s" % ", ".join(
        "%d: %d times" % (n, per_callback.count(n)) for n in sorted(set(per_callback))))
    print("work per callback (frames, canvas copy, music): median %.2f ms, 99th percentile %.2f ms, largest %.2f ms" % (
        statistics.median(work), percentile(work, 99), max(work)))
    wall = (shown[-1][0] - shown[0][0]) / 1000
    audio = figures["audio"]
    if audio:
        sound = audio[-1][1] - audio[0][1]
        print("sound clock moved %.2f s in %.2f s; queue at frames: median %d, smallest %d sample frames" % (
            sound, wall, statistics.median(q for _, _, q in audio), min(q for _, _, q in audio)))


if __name__ == "__main__":
    main()
