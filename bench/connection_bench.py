#!/usr/bin/env python3
"""Times how the desktop program follows its phone, against the phone stand-in, offscreen.

  python3 bench/connection_bench.py [BUILD_DIR] [ROUNDS]      (defaults: build, 3)

1. A connected phone drops off (it turns offline, as one reached over the network does when
   its cable is pulled, or it leaves the list): seconds until the window's status strip says
   so. The search's settling pause (3 s) and the capture cycle (3 s) are the program's own.
   Once with adb's device tracker reporting the change, once with it silent, so that only the
   capture thread's "device offline" starts the search.
2. adb hangs (the stand-in's "devices" never answers) and the window is asked to close (SIGTERM
   closes it exactly as its close button does): seconds until the process has ended, and
   whether any adb process outlived it.

The status text is read from the trace (KESTREL_TRACE=1): the search traces its outcome right
after the user-interface thread has taken the text.
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

build = os.path.realpath(sys.argv[1] if len(sys.argv) > 1 else "build")
rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 3
program = os.path.join(build, "bin", "kestrelflasher")
standin = os.path.join(build, "bin", "adb-standin")
if not (os.access(program, os.X_OK) and os.access(standin, os.X_OK)):
    sys.exit("build kestrelflasher and adb-standin first")


class Run:
    """One program run in a fresh stand-in folder; collects its trace lines with times."""

    def __init__(self, work, hang=None, phone=True):
        self.state = os.path.join(work, "state")
        prog = os.path.join(work, "prog")
        os.makedirs(os.path.join(prog, "adb"))
        os.makedirs(os.path.join(work, "runtime"), mode=0o700)
        if phone:
            root = os.path.join(self.state, "phones", "BENCH01", "root")
            for d in ("data", "system", "cache/recovery", "sdcard"):
                os.makedirs(os.path.join(root, d))
            open(os.path.join(self.state, "phones", "BENCH01", "config"), "w").close()
        if hang:
            with open(os.path.join(self.state, "hang"), "w") as f:
                f.write(hang + "\n")
        binary = os.path.join(prog, "kestrelflasher")
        try:
            os.link(program, binary)
        except OSError:
            shutil.copy(program, binary)
        os.symlink(standin, os.path.join(prog, "adb", "adb"))
        env = dict(os.environ, KF_STANDIN_DIR=self.state, KESTREL_TRACE="1",
                   QT_QPA_PLATFORM="offscreen", XDG_RUNTIME_DIR=os.path.join(work, "runtime"))
        self.lines = []
        self.lock = threading.Condition()
        self.process = subprocess.Popen([binary], env=env, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.PIPE, text=True, errors="replace")
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stderr:
            with self.lock:
                self.lines.append((time.monotonic(), line))
                self.lock.notify_all()

    def wait_for(self, text, after=0.0, timeout=120.0):
        deadline = time.monotonic() + timeout
        with self.lock:
            while True:
                for when, line in self.lines:
                    if when >= after and text in line:
                        return when
                left = deadline - time.monotonic()
                if left <= 0:
                    raise TimeoutError(text)
                self.lock.wait(left)

    def pids(self):
        try:
            with open(os.path.join(self.state, "pids")) as f:
                return [int(x) for x in f.read().split()]
        except FileNotFoundError:
            return []

    def config(self, text):
        with open(os.path.join(self.state, "phones", "BENCH01", "config"), "w") as f:
            f.write(text)

    def end(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()


def running(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] not in ("Z", "X")
    except (FileNotFoundError, IndexError):
        return False


def drop(kind, silent_tracker=False):
    figures = []
    for _ in range(rounds):
        with tempfile.TemporaryDirectory() as work:
            # A tracker that never reports leaves the capture thread alone to notice.
            run = Run(work, hang="track-devices" if silent_tracker else None)
            try:
                run.wait_for("device search: connected")
                time.sleep(1.0)  # the capture thread is in its cycle
                start = time.monotonic()
                if kind == "offline":
                    run.config("state=offline\n")
                else:
                    run.config("attached=0\n")
                figures.append(run.wait_for("device search: no phone", after=start) - start)
            finally:
                run.end()
    return figures


def close_while_hanging():
    figures, leftovers = [], 0
    for _ in range(rounds):
        with tempfile.TemporaryDirectory() as work:
            run = Run(work, hang="devices")
            try:
                deadline = time.monotonic() + 120
                while len(run.pids()) < 3 and time.monotonic() < deadline:
                    time.sleep(0.05)
                start = time.monotonic()
                run.process.send_signal(signal.SIGTERM)
                run.process.wait(timeout=120)
                figures.append(time.monotonic() - start)
                time.sleep(0.2)
                leftovers += sum(1 for pid in run.pids() if running(pid))
            finally:
                run.end()
    return figures, leftovers


def show(name, values):
    print(f"{name}: min {min(values):.2f} s, mean {sum(values) / len(values):.2f} s, "
          f"max {max(values):.2f} s ({len(values)} rounds)")


show("phone turns offline -> status text", drop("offline"))
show("phone leaves the list -> \u201c\u672a\u8fde\u63a5\u8bbe\u5907\u201d", drop("gone"))
show("phone turns offline, adb's device list silent -> status text",
     drop("offline", silent_tracker=True))
times, left = close_while_hanging()
show("close with a hung adb -> process ended", times)
print(f"adb processes left running after close: {left}")
