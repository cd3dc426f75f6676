#!/usr/bin/python3
"""One case of the virtual handheld: boots build-gp2x/virtual's kernel and
initramfs in QEMU's versatilepb machine, plays the pad through the monitor's
keyboard (Escape is Select), and checks what the guest's console, its
framebuffer and its sound device show.

  vh_case.py CASE --virtual DIR --frame-match PROGRAM --capture PROGRAM

CASE is frames, sound, hand_over, menu, neither, held, no_vt, or one of
the TV states on the handheld's 320 x 240 framebuffer: tv_off, tv_on288,
tv_on240, tv_other. Everything goes into a private folder, removed
afterwards."""
import argparse
import array
import math
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import wave

PROGRESS = ["register all the drivers", "register MOD loader", "initialize the library"]
# Descriptors the game must not inherit from the intro.
FORBIDDEN = ("/dev/fb", "/dev/dsp", "/dev/mixer", "/dev/GPIO", "/dev/mem", "/dev/tty", "/dev/vcs", "/dev/console")
# The boot and the intro's start-up under emulation on a busy 2-core machine.
START_TIMEOUT = 120
END_TIMEOUT = 60
# The guest's TV state for each TV case, and the two registers its /dev/mem
# stand-in must hold (control, display lines minus one) as the guest reads
# them back.
TV_CASES = {"tv_off": ("Off", "0000", "00ef"), "tv_on288": ("On288", "0100", "011f"),
            "tv_on240": ("On240", "0100", "00ef"), "tv_other": ("OnOther", "0100", "01df")}
# What the guest prints when Select reaches the pad (before the intro can
# see it), once the intro has handed over, and once it has ended.
HANDED_OVER = ("vh: select pressed", "stand-in:", "vh: exit status")


class Guest:
    def __init__(self, virtual, case, work):
        self.work = work
        self.log = os.path.join(work, "console.log")
        self.wav = os.path.join(work, "sound.wav")
        # A socket's path must stay short (108 bytes), wherever the build is.
        self.sock_dir = tempfile.mkdtemp(prefix="vh-")
        self.sock = os.path.join(self.sock_dir, "monitor")
        guest_case = {"frames": "run", "sound": "run", "hand_over": "run", "menu": "nogame",
                      "neither": "neither", "held": "held", "no_vt": "novt"}.get(case, "run")
        append = ("console=ttyAMA0 rdinit=/init quiet vt.global_cursor_default=0 logo.nologo fbcon=font:VGA8x8 "
                  "vh.case=" + guest_case)
        if case in TV_CASES:
            append += " vh.tv=" + TV_CASES[case][0]
        cmd = ["qemu-system-arm", "-M", "versatilepb", "-m", "128", "-no-reboot",
               "-kernel", os.path.join(virtual, "zImage"), "-dtb", os.path.join(virtual, "handheld-screen.dtb"),
               "-initrd", os.path.join(virtual, "initramfs.cpio.gz"),
               "-append", append,
               "-serial", "file:" + self.log, "-display", "none",
               "-monitor", "unix:%s,server=on,wait=off" % self.sock,
               "-audiodev", "wav,id=snd0,path=" + self.wav]
        self.started = time.monotonic()
        self.qemu = subprocess.Popen(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=open(os.path.join(work, "qemu.err"), "w"))
        self.monitor = None

    def console(self):
        try:
            with open(self.log, "rb") as f:
                return f.read().decode("latin-1").replace("\r", "")
        except FileNotFoundError:
            return ""

    def wait_for(self, text, timeout, or_else=None):
        """Whether the console shows text within timeout; or_else is a text
        that ends the wait without it."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            console = self.console()
            if text in console:
                return True
            if self.qemu.poll() is not None or (or_else is not None and or_else in console):
                return text in self.console()
            time.sleep(0.05)
        return False

    def command(self, line):
        if self.monitor is None:
            deadline = time.monotonic() + 30
            while True:
                try:
                    self.monitor = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                    self.monitor.connect(self.sock)
                    break
                except OSError:
                    self.monitor.close()
                    if time.monotonic() > deadline:
                        raise
                    time.sleep(0.05)
            self.read_prompt()
        self.monitor.sendall((line + "\n").encode())
        return self.read_prompt()

    def read_prompt(self):
        got = b""
        self.monitor.settimeout(30)
        while not got.endswith(b"(qemu) "):
            chunk = self.monitor.recv(4096)
            if not chunk:
                break
            got += chunk
        return got.decode("latin-1")

    def screendump(self, path):
        self.command("screendump " + path)
        return os.path.exists(path)

    def select(self):
        # Escape held for 100 ms: a press and a release of button 9.
        self.command("sendkey esc 100")

    def press(self, key):
        # An arrow held for 100 ms: a press and a release of a direction.
        self.command("sendkey %s 100" % key)
        time.sleep(0.15)

    def handed_over(self):
        text = self.console()
        return any(marker in text for marker in HANDED_OVER)

    def stop(self):
        if self.qemu.poll() is None:
            try:
                self.command("quit")
            except OSError:
                pass
            try:
                self.qemu.wait(timeout=30)
            except subprocess.TimeoutExpired:
                self.qemu.kill()
                self.qemu.wait()
        if self.monitor is not None:
            self.monitor.close()
            self.monitor = None
        shutil.rmtree(self.sock_dir, ignore_errors=True)


def stand_in_lines(text):
    return [line[len("stand-in: "):] for line in text.splitlines() if line.startswith("stand-in: ")]


def check_progress_then(text, marker, problems):
    at = [text.find(line + "\n") for line in PROGRESS]
    if min(at) < 0 or at != sorted(at):
        problems.append("the three progress lines are not there in order")
    elif marker is not None and text.find(marker) < at[-1]:
        problems.append("%r came before the progress lines" % marker)


def check_started(text, program, folder, problems):
    lines = stand_in_lines(text)
    if "argc 1 cwd " + folder not in lines or "argv 0 " + program not in lines:
        problems.append("%s did not run from %s with argv {\"%s\"}: %s" % (program, folder, program, lines))
    for line in lines:
        if line.startswith("fd "):
            number, target = line[3:].split(" ", 1)
            standard = int(number) <= 2 and target == "/dev/console"
            if not standard and target.startswith(FORBIDDEN):
                problems.append("%s inherited descriptor %s of %s" % (program, number, target))
    if "end" not in lines:
        problems.append("%s did not finish its report" % program)


def take_dumps(guest, count, first=0):
    """Screendumps 0.4 s apart; none once the guest says the intro has
    handed over, since the screen is then no longer the intro's."""
    dumps = []
    for i in range(first, first + count):
        time.sleep(0.4)
        if guest.handed_over():
            break
        path = os.path.join(guest.work, "dump-%d.ppm" % i)
        if guest.screendump(path):
            dumps.append(path)
    return dumps


def match_frames(guest, args, dumps, count, problems, tv=None):
    """The dumps against the desktop build's frames, for a TV state as the
    handheld's 320 x 240 framebuffer gives it."""
    elapsed = time.monotonic() - guest.started
    # No more frames can have been shown than 60 a second since QEMU started.
    last = int(60 * elapsed) + 60
    run = subprocess.run([args.frame_match] + (["--tv", tv] if tv else []) + [str(last)] + dumps,
                         capture_output=True, text=True, env=dict(os.environ, SDL_VIDEODRIVER="dummy"))
    print(run.stdout + run.stderr, end="")
    if len(dumps) != count:
        problems.append("%d of %d screendumps taken before the hand-over" % (len(dumps), count))
    elif run.returncode != 0:
        problems.append("the framebuffer did not show the desktop build's frames")


def frames_on_screen(guest, args, count, problems):
    match_frames(guest, args, take_dumps(guest, count), count, problems)


def tv_state(guest, args, problems):
    """A TV state on the handheld's framebuffer: the program's own probe maps
    the guest's /dev/mem stand-in, the framebuffer (which has no TV mode)
    shows the handheld screen's layout, exactly the desktop build's frames
    for that fallback, and the pad leaves the picture where it is."""
    state, control, lines = TV_CASES[args.case]
    text = guest.console()
    if "vh: tv %s registers  %s  %s\n" % (state, control, lines) not in text:
        problems.append("the guest's /dev/mem stand-in does not hold the registers of %s" % state)
    if not guest.wait_for("vh: mapped ", START_TIMEOUT, or_else="vh: no mapping"):
        problems.append("the program did not map the display controller's window")
    shown = guest.console().splitlines()
    mapped = [line for line in shown if line.startswith("vh: mapped ")]
    if not mapped or " c0000000 " not in mapped[0] or not mapped[0].endswith("/dev/mem"):
        problems.append("no mapping of /dev/mem at 0xC0000000: %s" % mapped)
    # Held by the program while it runs; the game must not inherit it.
    if not any(line.startswith("vh: descriptor ") and line.endswith(" /dev/mem") for line in shown):
        problems.append("the program holds no descriptor of /dev/mem")
    dumps = take_dumps(guest, 2)
    # Every direction, and down and right past the ends a TV picture would
    # have at (7, 17): on the handheld's screen none of them moves anything.
    for key in ["down"] * 3 + ["right"] * 3 + ["up", "left"]:
        guest.press(key)
    dumps += take_dumps(guest, 2, first=2)
    match_frames(guest, args, dumps, 4, problems, tv=state)
    if guest.handed_over():
        problems.append("the intro ended before Select")


def lit_pixels(path):
    """The pixels of a screendump (QEMU's binary PPM) that are not black,
    and all of them."""
    with open(path, "rb") as f:
        data = f.read()
    fields, at = [], 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    width, height = int(fields[1]), int(fields[2])
    pixels = data[at + 1:at + 1 + 3 * width * height]
    lit = sum(1 for i in range(0, len(pixels), 3) if pixels[i:i + 3] != b"\0\0\0")
    return lit, width * height


def screen_cleared(guest, problems):
    """After the hand-over the intro's picture is gone: the screen it
    leaves to the game is black, as SDL's shutdown clears it."""
    path = os.path.join(guest.work, "after.ppm")
    if not guest.screendump(path):
        problems.append("no screendump after the hand-over")
        return
    lit, total = lit_pixels(path)
    print("after the hand-over: %d of %d pixels lit" % (lit, total))
    if lit > 0:
        problems.append("the intro's picture is still on the screen after the hand-over: "
                        "%d of %d pixels lit" % (lit, total))


def levels(path, skip_seconds, seconds):
    """RMS level in dBFS and zero crossings a second of a 16-bit WAV's
    first channel, over `seconds` from `skip_seconds` after the sound begins."""
    with wave.open(path, "rb") as w:
        rate, channels = w.getframerate(), w.getnchannels()
        if w.getsampwidth() != 2:
            return None
        samples = array.array("h", w.readframes(w.getnframes()))
    if sys.byteorder == "big":
        samples.byteswap()
    left = samples[::channels]
    onset = next((i for i, s in enumerate(left) if abs(s) > 64), len(left))
    start = onset + int(skip_seconds * rate)
    left = left[start:start + int(seconds * rate)]
    if len(left) < rate * seconds * 0.9:
        return None
    square = sum(s * s for s in left) / len(left)
    crossings = sum(1 for a, b in zip(left, left[1:]) if (a < 0) != (b < 0))
    rms_db = 10 * math.log10(square / 32768.0 ** 2) if square > 0 else -200.0
    return rms_db, crossings / (len(left) / rate)


def sound_span(path):
    """Seconds from the first to the last sample of a 16-bit WAV's first
    channel that is not silence."""
    with wave.open(path, "rb") as w:
        rate, channels = w.getframerate(), w.getnchannels()
        samples = array.array("h", w.readframes(w.getnframes()))
    if sys.byteorder == "big":
        samples.byteswap()
    loud = [i for i, s in enumerate(samples[::channels]) if abs(s) > 64]
    return (loud[-1] - loud[0]) / rate if loud else 0.0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("case")
    parser.add_argument("--virtual", required=True)
    parser.add_argument("--frame-match", required=True)
    parser.add_argument("--capture", required=True)
    parser.add_argument("--work-parent", default=None)
    args = parser.parse_args()

    work = tempfile.mkdtemp(prefix="vh-%s-" % args.case, dir=args.work_parent)
    problems = []
    guest = Guest(args.virtual, args.case, work)
    try:
        if not guest.wait_for("vh: case", START_TIMEOUT):
            problems.append("the guest did not reach /init")
        elif args.case == "held":
            # Select held at the start: the intro ends by itself, at once.
            if not guest.wait_for("initialize the library", START_TIMEOUT):
                problems.append("the intro did not start")
            began = time.monotonic()
            if not guest.wait_for("vh: done\n", END_TIMEOUT):
                problems.append("the intro did not end with Select held at the start")
            print("ended %.2f s after its start-up" % (time.monotonic() - began))
            text = guest.console()
            check_progress_then(text, "stand-in: argc", problems)
            check_started(text, "quorvan.gam", "/mnt/sd/quorvan", problems)
            guest.stop()
            # One frame feeds the sound device once, and what the first feed
            # queues in the kernel's OSS emulation is all that plays (0.23 s
            # here); each further frame adds 1/60 s. The exact count of one
            # frame is the qemu-user check's (handheld.held_quit).
            span = sound_span(guest.wav)
            print("the music sounded for %.3f s" % span)
            if not 0.0 < span < 0.4:
                problems.append("the music sounded for %.3f s, not one frame's worth" % span)
        else:
            if not guest.wait_for("initialize the library", START_TIMEOUT):
                problems.append("the intro did not start")
            # Past the first frames, whose band holds only the message's opening blanks.
            time.sleep(2.0)
            if args.case in ("frames", "no_vt"):
                frames_on_screen(guest, args, 4 if args.case == "frames" else 3, problems)
                if guest.handed_over():
                    problems.append("the intro ended before Select")
            if args.case in TV_CASES:
                tv_state(guest, args, problems)
            if args.case == "sound":
                time.sleep(5.0)  # five seconds of music and more
            guest.select()
            if not guest.wait_for("vh: done\n", END_TIMEOUT):
                problems.append("Select did not end the intro")
            text = guest.console()
            if "vh: exit status 0\n" not in text:
                problems.append("the program did not end with status 0")
            if args.case in ("hand_over", "frames", "no_vt", "sound") or args.case in TV_CASES:
                check_progress_then(text, "stand-in: argc", problems)
                check_started(text, "quorvan.gam", "/mnt/sd/quorvan", problems)
            if args.case in ("hand_over", "no_vt"):
                screen_cleared(guest, problems)
            elif args.case == "menu":
                check_progress_then(text, "stand-in: argc", problems)
                check_started(text, "gp2xmenu", "/usr/gp2x", problems)
            elif args.case == "neither":
                check_progress_then(text, None, problems)
                if stand_in_lines(text):
                    problems.append("something was started with neither program there")
        guest.stop()
        if args.case == "sound":
            reference = os.path.join(work, "reference")
            subprocess.run([args.capture, "--out", reference, "--wav", "--seconds", "8"], check=True,
                           stdout=subprocess.DEVNULL)
            # The same four seconds of the song, counted from where each begins to sound.
            want = levels(os.path.join(reference, "music.wav"), 1.0, 4.0)
            got = levels(guest.wav, 1.0, 4.0)
            print("guest sound: %s; desktop: %s (dBFS RMS, zero crossings a second)" % (got, want))
            if got is None or want is None:
                problems.append("no sound file of 4 s")
            else:
                if abs(got[0] - want[0]) > 1.5:
                    problems.append("the sound's level is %.1f dBFS, the music's %.1f" % (got[0], want[0]))
                if not 0.8 < got[1] / want[1] < 1.25:
                    problems.append("the sound is not the music: %d zero crossings a second, the music %d"
                                    % (got[1], want[1]))
    finally:
        guest.stop()
        if problems:
            print("---- guest console ----\n" + guest.console())
            try:
                print("---- qemu ----\n" + open(os.path.join(work, "qemu.err")).read())
            except OSError:
                pass
        if os.environ.get("VH_KEEP"):
            print("kept " + work)
        else:
            shutil.rmtree(work, ignore_errors=True)
    for p in problems:
        print("FAIL: " + p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
