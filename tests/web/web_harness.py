"""Pieces the browser tests share: the page served on 127.0.0.1, a headless
Chromium driven through chromium-driver, the capture tool's frames and
soundtrack, and a PNG reader. Everything a test makes is removed again."""
import base64
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import unittest

from selenium import webdriver
from selenium.webdriver.chromium.remote_connection import ChromiumRemoteConnection

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_DIR = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(SOURCE_DIR, "tools", "web"))
sys.path.insert(0, os.path.join(SOURCE_DIR, "tests", "support"))
import web_server  # noqa: E402
from png_rgb import decode_png, read_png  # noqa: E402,F401

# Set by run() from the command line.
WEB_DIR = None
CAPTURE_TOOL = None

WAIT_SECONDS = 600  # far beyond any wait that succeeds; a hang fails, never a slow machine


def wav_samples(path):
    """The data chunk of a WAV file."""
    with open(path, "rb") as f:
        data = f.read()
    pos = 12
    while pos + 8 <= len(data):
        kind, length = struct.unpack("<4sI", data[pos:pos + 8])
        if kind == b"data":
            return data[pos + 8:pos + 8 + length]
        pos += 8 + length + (length & 1)
    raise AssertionError("no data chunk in " + path)


class Capture:
    """The capture tool's output for one set of arguments, in a folder of its own."""

    def __init__(self, folder, *args):
        self.folder = tempfile.mkdtemp(dir=folder)
        subprocess.run([CAPTURE_TOOL, "--out", self.folder] + list(args), check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=WAIT_SECONDS)

    def frame(self, n):
        return read_png(os.path.join(self.folder, "frame-%05d.png" % n))

    def wav(self):
        return wav_samples(os.path.join(self.folder, "music.wav"))


class Browser:
    """Headless Chromium with a profile of its own, through a chromium-driver
    that listens on a port the system chose for it."""

    def __init__(self, folder):
        self.profile = tempfile.mkdtemp(dir=folder)
        port = None
        # With --port=0 the driver takes a free IPv4 port and then wants the
        # same port on ::1; while other tests run, something may hold it there
        # and the driver exits saying so. That race is the driver's, so it is
        # started again; any other exit fails with what it printed.
        for _ in range(8):
            self.driver_process = subprocess.Popen(["/usr/bin/chromedriver", "--port=0"],
                                                   stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                                   text=True)
            printed = []
            for line in self.driver_process.stdout:
                printed.append(line)
                found = re.search(r"started successfully on port (\d+)", line)
                if found:
                    port = int(found.group(1))
                    break
            if port is not None:
                break
            self.driver_process.kill()
            self.driver_process.wait()
            self.driver_process.stdout.close()
            if not re.search(r"port not available", "".join(printed)):
                break
        if port is None:
            raise AssertionError("chromium-driver did not start:\n" + "".join(printed))
        # Keep reading its output so that it can never block on a full pipe.
        threading.Thread(target=self.driver_process.stdout.read, daemon=True).start()
        options = webdriver.ChromeOptions()
        options.binary_location = "/usr/bin/chromium"
        for arg in ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                    "--disable-background-networking", "--disable-component-update", "--disable-sync",
                    "--user-data-dir=" + self.profile, "--window-size=1000,800"]:
            options.add_argument(arg)
        if os.geteuid() == 0:
            options.add_argument("--no-sandbox")
        options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
        connection = ChromiumRemoteConnection("http://127.0.0.1:%d" % port, vendor_prefix="goog",
                                              browser_name="chrome", keep_alive=True)
        try:
            self.driver = webdriver.Remote(command_executor=connection, options=options)
        except Exception:
            self.driver_process.kill()
            self.driver_process.wait()
            raise
        self.driver.set_script_timeout(WAIT_SECONDS)
        self.log = []

    def cdp(self, command, params=None):
        return self.driver.execute("executeCdpCommand", {"cmd": command, "params": params or {}})["value"]

    def before_page_scripts(self, source):
        """Runs `source` in every page before the page's own scripts."""
        self.cdp("Page.addScriptToEvaluateOnNewDocument", {"source": source})

    def console(self):
        self.log.extend(self.driver.get_log("browser"))
        return self.log

    def close(self):
        try:
            self.driver.quit()
        finally:
            self.driver_process.kill()
            self.driver_process.wait()
            self.driver_process.stdout.close()


class PageTest(unittest.TestCase):
    """One browser and one server per test; the console must stay free of errors."""

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="intro-web-test-")
        self.addCleanup(shutil.rmtree, self.folder, True)
        self.server = web_server.make_server(WEB_DIR)
        thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        thread.start()
        self.addCleanup(self.server.server_close)
        self.addCleanup(self.server.shutdown)
        self.browser = Browser(self.folder)
        self.addCleanup(self.browser.close)
        self.driver = self.browser.driver

    # A test that provokes an error on purpose names it here (a regular expression).
    expected_error = None

    def tearDown(self):
        errors = [e for e in self.browser.console() if e["level"] == "SEVERE" and not (
            self.expected_error and re.search(self.expected_error, e["message"]))]
        self.assertEqual(errors, [], "errors in the browser's console")

    def url(self, query=""):
        return "http://127.0.0.1:%d/%s" % (self.server.server_address[1], query)

    def status(self):
        return self.driver.execute_script("return window.intro")

    def open_and_start(self, address):
        self.driver.get(address)
        self.assertEqual(self.status()["state"], "waiting")
        self.driver.find_element("id", "notice").click()

    def wait_for(self, condition_js):
        """Waits, on the page's own animation frames, until `condition_js` holds."""
        return self.driver.execute_async_script(
            "const done = arguments[arguments.length - 1];"
            "const check = () => { const s = window.intro;"
            "  if (" + condition_js + ") done(s); else requestAnimationFrame(check); };"
            "check();")

    def wait_for_state(self, *states):
        return self.wait_for(" || ".join("s.state === '%s'" % s for s in states))

    def canvas(self):
        """(width, height, rgb bytes) of what the canvas shows."""
        width, height, data = self.driver.execute_script(
            "const c = document.getElementById('screen');"
            "const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;"
            "const parts = [];"
            "for (let i = 0; i < d.length; i += 4096) {"
            "  const part = [];"
            "  for (let j = i; j < Math.min(i + 4096, d.length); j += 4) part.push(d[j], d[j + 1], d[j + 2]);"
            "  parts.push(String.fromCharCode.apply(null, part));"
            "}"
            "return [c.width, c.height, btoa(parts.join(''))];")
        return width, height, base64.b64decode(data)

    def assertSamePicture(self, shown, expected, what):
        self.assertEqual(shown[:2], expected[:2], what + ": size")
        if shown[2] == expected[2]:
            return
        width = shown[0]
        diffs = [i // 3 for i in range(0, len(shown[2]), 3) if shown[2][i:i + 3] != expected[2][i:i + 3]]
        first = diffs[0]
        self.fail("%s: %d of %d pixels differ, the first at (%d, %d): %s, not %s" % (
            what, len(diffs), width * shown[1], first % width, first // width,
            tuple(shown[2][first * 3:first * 3 + 3]), tuple(expected[2][first * 3:first * 3 + 3])))


def run():
    global WEB_DIR, CAPTURE_TOOL
    args = sys.argv[1:]
    if len(args) < 2:
        print("usage: test_*.py BUILD_WEB_DIR INTRO_CAPTURE [unittest arguments]", file=sys.stderr)
        sys.exit(2)
    WEB_DIR, CAPTURE_TOOL = os.path.abspath(args[0]), os.path.abspath(args[1])
    for name in ("index.html", "intro.js", "intro.wasm", "intro.html"):
        if not os.path.isfile(os.path.join(WEB_DIR, name)):
            print("%s/%s is missing: run tools/build-web.sh first" % (WEB_DIR, name), file=sys.stderr)
            sys.exit(1)
    unittest.main(argv=[sys.argv[0]] + args[2:], verbosity=2)
