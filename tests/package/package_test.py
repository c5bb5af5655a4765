#!/usr/bin/env python3
"""The Debian package, built from a build tree and looked at the way a user's machine would.

  package_test.py build    --build-dir B --work W   builds W/deb/kestrelflasher_<v>_<arch>.deb
  package_test.py contents --build-dir B --work W --source-dir S
  package_test.py run      --build-dir B --work W

`run` unpacks the package into a scratch folder and starts the unpacked programs as the user
nobody, against the phone stand-in; it needs root for that and reports a skip (77) without it.
"""

import argparse
import functools
import glob
import gzip
import http.server
import io
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tarfile
import tempfile
import threading
import time
import unittest

SKIP = 77
PROGRAM_DIR = "usr/lib/kestrelflasher"
ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256, 512)
# What the program runs or draws with besides the libraries it links: the package must pull
# these in on a bare system.
REQUIRED_DEPENDS = (
    "adb", "fastboot", "android-sdk-platform-tools-common", "fonts-noto-cjk", "libqt6core6",
    "libqt6gui6", "libqt6widgets6", "libqt6svg6", "libqt6webenginecore6", "libqt6webenginecore6-bin",
    "libcurl4", "libsqlite3-0", "libudev1")

ARGS = None


def run(cmd, **kw):
    kw.setdefault("check", True)
    kw.setdefault("stdout", subprocess.PIPE)
    kw.setdefault("stderr", subprocess.STDOUT)
    kw.setdefault("text", True)
    return subprocess.run(cmd, **kw)


def package_version():
    config = open(os.path.join(ARGS.build_dir, "CPackConfig.cmake"), encoding="utf-8").read()
    return re.search(r'set\(CPACK_PACKAGE_VERSION "([^"]+)"\)', config).group(1)


def package_path():
    arch = run(["dpkg", "--print-architecture"]).stdout.strip()
    return os.path.join(ARGS.work, "deb", f"kestrelflasher_{package_version()}_{arch}.deb")


def build():
    # The package is made from what the build tree holds, so bring that up to date first.
    run(["cmake", "--build", ARGS.build_dir, "--target", "kestrelflasher", "kestrelflasher-cli",
         "kf-package-files", "adb-standin"], stdout=None, stderr=None)
    out = os.path.join(ARGS.work, "deb")
    shutil.rmtree(out, ignore_errors=True)
    run(["cpack", "--config", os.path.join(ARGS.build_dir, "CPackConfig.cmake"), "-B", out],
        stdout=None, stderr=None)
    debs = glob.glob(os.path.join(out, "*.deb"))
    if debs != [package_path()]:
        sys.exit(f"expected exactly {package_path()}, CPack made {debs}")
    print(f"{package_path()}: {os.path.getsize(package_path())} bytes")
    return 0


def fields(deb):
    return dict(re.findall(r"^([A-Za-z-]+): (.*)$", run(["dpkg-deb", "-f", deb]).stdout, re.M))


def desktop_entry(text):
    entry = {}
    for line in text.splitlines():
        if "=" in line and not line.startswith("#"):
            key, value = line.split("=", 1)
            entry[key.strip()] = value.strip()
    return entry


class Contents(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.deb = package_path()
        cls.fields = fields(cls.deb)
        tar = subprocess.run(["dpkg-deb", "--fsys-tarfile", cls.deb], check=True,
                             stdout=subprocess.PIPE).stdout
        cls.tmp = tempfile.mkdtemp(prefix="kf-package-contents-")
        path = os.path.join(cls.tmp, "data.tar")
        with open(path, "wb") as f:
            f.write(tar)
        cls.tar = tarfile.open(path)
        cls.members = {m.name.removeprefix("./"): m for m in cls.tar.getmembers()}

    @classmethod
    def tearDownClass(cls):
        cls.tar.close()
        shutil.rmtree(cls.tmp)

    def read(self, name):
        return self.tar.extractfile(self.members[name]).read()

    def test_control_fields_and_dependencies(self):
        f = self.fields
        self.assertEqual(f["Package"], "kestrelflasher")
        self.assertEqual(f["Version"], package_version())
        self.assertEqual(f["Architecture"], run(["dpkg", "--print-architecture"]).stdout.strip())
        depends = {d.split()[0] for d in f["Depends"].split(", ")}
        missing = [d for d in REQUIRED_DEPENDS if d not in depends]
        self.assertEqual(missing, [], f"Depends: {f['Depends']}")
        # dpkg triggers update the menu, icon and man caches: no maintainer scripts.
        control = run(["dpkg-deb", "--ctrl-tarfile", self.deb], text=False).stdout
        with tarfile.open(fileobj=io.BytesIO(control)) as t:
            names = sorted(n.removeprefix("./") for n in t.getnames() if n not in (".", "./"))
        self.assertEqual(names, ["control", "md5sums"])
        print(f"package {os.path.getsize(self.deb)} bytes, Installed-Size "
              f"{f['Installed-Size']} KiB, files {self.unpacked_bytes()} bytes")

    def unpacked_bytes(self):
        return sum(m.size for m in self.members.values() if m.isfile())

    def test_files_and_their_places(self):
        expected = {
            f"{PROGRAM_DIR}/kestrelflasher": "program",
            f"{PROGRAM_DIR}/kestrelflasher-cli": "program",
            f"{PROGRAM_DIR}/adb/adb": "->/usr/bin/adb",
            f"{PROGRAM_DIR}/fastboot/fastboot": "->/usr/bin/fastboot",
            "usr/bin/kestrelflasher": "->../lib/kestrelflasher/kestrelflasher",
            "usr/bin/kestrelflasher-cli": "->../lib/kestrelflasher/kestrelflasher-cli",
            "usr/share/applications/kestrelflasher.desktop": "data",
            "usr/share/icons/hicolor/scalable/apps/kestrelflasher.svg": "data",
            "usr/share/man/man1/kestrelflasher.1.gz": "data",
            "usr/share/man/man1/kestrelflasher-cli.1.gz": "data",
        }
        for size in ICON_SIZES:
            expected[f"usr/share/icons/hicolor/{size}x{size}/apps/kestrelflasher.png"] = "data"
        offline = os.path.join(ARGS.source_dir, "resources", "download")
        for folder, _, files in os.walk(offline):
            for name in files:
                rel = os.path.relpath(os.path.join(folder, name), offline)
                expected[f"{PROGRAM_DIR}/download/{rel}"] = "data"

        found = {}
        for name, m in self.members.items():
            self.assertEqual((m.uid, m.gid), (0, 0), name)
            if m.issym():
                found[name] = "->" + m.linkname
                continue
            self.assertEqual(m.mode & 0o022, 0, f"{name} is writable by others")
            if m.isdir():
                continue
            if m.mode & 0o111:
                self.assertEqual(m.mode & 0o7777, 0o755, name)
                self.assertEqual(self.read(name)[:4], b"\x7fELF", name)
                found[name] = "program"
            else:
                self.assertEqual(m.mode & 0o7777, 0o644, name)
                found[name] = "data"
        # Exactly these: no test programs, no stand-in, no udev rules of our own.
        self.assertEqual(found, expected)

    def test_icons_are_the_sizes_their_folders_say(self):
        for size in ICON_SIZES:
            png = self.read(f"usr/share/icons/hicolor/{size}x{size}/apps/kestrelflasher.png")
            self.assertEqual(png[:8], b"\x89PNG\r\n\x1a\n")
            width, height = int.from_bytes(png[16:20], "big"), int.from_bytes(png[20:24], "big")
            self.assertEqual((width, height), (size, size))
        svg = self.read("usr/share/icons/hicolor/scalable/apps/kestrelflasher.svg")
        self.assertIn(b"<svg", svg)

    def test_desktop_entry_is_valid_and_starts_the_program(self):
        path = os.path.join(self.tmp, "kestrelflasher.desktop")
        with open(path, "wb") as f:
            f.write(self.read("usr/share/applications/kestrelflasher.desktop"))
        result = run(["desktop-file-validate", path], check=False)
        self.assertEqual((result.returncode, result.stdout), (0, ""))
        entry = desktop_entry(open(path, encoding="utf-8").read())
        self.assertEqual(entry["Type"], "Application")
        self.assertEqual(entry["Name"], "KestrelFlasher")
        self.assertTrue(entry["Comment"])
        self.assertRegex(entry["Comment[zh_CN]"], "[\u4e00-\u9fff]")
        self.assertIn("usr/bin/" + entry["Exec"].split()[0], self.members)
        self.assertIn(f"usr/share/icons/hicolor/48x48/apps/{entry['Icon']}.png", self.members)
        self.assertEqual(entry["StartupWMClass"], "KestrelFlasher")

    def test_man_pages(self):
        for page in ("kestrelflasher", "kestrelflasher-cli"):
            text = gzip.decompress(self.read(f"usr/share/man/man1/{page}.1.gz")).decode()
            self.assertTrue(text.startswith(f".TH {page.upper().replace('-', chr(92) + '-')} 1"))
            self.assertNotIn("@", text)
            # groff reports every malformed request or escape as a warning.
            result = subprocess.run(["groff", "-man", "-ww", "-z"], input=text, text=True,
                                    stderr=subprocess.PIPE)
            self.assertEqual((result.returncode, result.stderr), (0, ""), page)


class UnpackedRun(unittest.TestCase):
    """The unpacked package as an unprivileged user: nobody, with a home of its own."""

    SERIAL = "KF0001"

    @classmethod
    def setUpClass(cls):
        cls.deb = package_path()
        cls.scratch = tempfile.mkdtemp(prefix="kf-package-run-")
        os.chmod(cls.scratch, 0o755)
        cls.root = os.path.join(cls.scratch, "root")
        run(["dpkg-deb", "-x", cls.deb, cls.root])
        cls.folder = os.path.join(cls.root, PROGRAM_DIR) + "/"
        # The package links adb/adb to the system's adb. Here the link points at the stand-in
        # instead, copied out of the build tree so that nobody can reach it; the programs stay
        # the unpacked files at their unpacked places.
        standin = os.path.join(cls.scratch, "standin", "adb-standin")
        os.makedirs(os.path.dirname(standin))
        shutil.copy2(os.path.join(ARGS.build_dir, "bin", "adb-standin"), standin)
        os.chmod(os.path.dirname(standin), 0o755)
        link = os.path.join(cls.folder, "adb", "adb")
        assert os.readlink(link) == "/usr/bin/adb", os.readlink(link)
        os.remove(link)
        os.symlink(standin, link)

        cls.state = os.path.join(cls.scratch, "phones") + "/"
        phone = os.path.join(cls.state, "phones", cls.SERIAL)
        for sub in ("sdcard", "data", "system", "cache/recovery", "proc"):
            os.makedirs(os.path.join(phone, "root", sub))
        with open(os.path.join(phone, "config"), "w") as f:
            f.write("state=device\nbusybox=1\nsdcard=/mnt/sdcard\nrooted=1\n")
        with open(os.path.join(phone, "props"), "w") as f:
            # A 2011 phone says its SDK level as real ones do: the probe takes it for what it
            # is at once, and its screen comes from the framebuffer.
            f.write(f"ro.product.model=Falcon X1\nro.product.manufacturer=Heron\n"
                    f"ro.build.version.release=2.3.4\nro.build.version.sdk=10\n"
                    f"ro.serialno={cls.SERIAL}\n")
        with open(os.path.join(phone, "root", "proc", "version"), "w") as f:
            f.write("Linux version 2.6.35.7 (builder@build-host) #1 PREEMPT\n")

        # The user's own folders, which only it may write.
        cls.home = os.path.join(cls.scratch, "home")
        cls.runtime = os.path.join(cls.scratch, "run")
        cls.tmp = os.path.join(cls.scratch, "tmp")
        for folder in (cls.home, cls.runtime, cls.tmp):
            os.makedirs(folder, mode=0o700)
        for folder in (cls.state, cls.home, cls.runtime, cls.tmp):
            run(["chown", "-R", "nobody:nogroup", folder])
        cls.env = {
            "PATH": os.path.join(cls.root, "usr/bin") + ":/usr/bin:/bin",
            "LANG": "C.UTF-8",
            "HOME": cls.home,
            "XDG_CONFIG_HOME": os.path.join(cls.home, ".config"),
            "XDG_DATA_HOME": os.path.join(cls.home, ".local/share"),
            "XDG_CACHE_HOME": os.path.join(cls.home, ".cache"),
            "XDG_RUNTIME_DIR": cls.runtime,
            "TMPDIR": cls.tmp,
            "KF_STANDIN_DIR": cls.state,
            "QT_QPA_PLATFORM": "offscreen",
            "KESTREL_TRACE": "1",
            # Handed down from a root shell: only root may turn the sandbox off, so the
            # program must not listen to it.
            "QTWEBENGINE_DISABLE_SANDBOX": "1",
        }
        cls.as_nobody = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"]

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def calls(self):
        try:
            with open(os.path.join(self.state, "log"), encoding="utf-8") as f:
                return [json.loads(line) for line in f if line.strip()]
        except FileNotFoundError:
            return []

    def test_cli_lists_the_phone_and_answers_help_and_version(self):
        cli = os.path.join(self.root, "usr/bin/kestrelflasher-cli")
        devices = run(self.as_nobody + [cli, "devices"], env=self.env, check=False,
                      stderr=subprocess.PIPE)
        self.assertEqual((devices.returncode, devices.stdout), (0, self.SERIAL + "\n"))
        self.assertIn(["devices"], self.calls())
        version = run(self.as_nobody + [cli, "--version"], env=self.env, check=False)
        self.assertEqual((version.returncode, version.stdout),
                         (0, f"kestrelflasher-cli {package_version()}\n"))
        usage = run(self.as_nobody + [cli, "--help"], env=self.env, check=False)
        self.assertEqual(usage.returncode, 0)
        self.assertIn("--version", usage.stdout)
        self.assertIn("  devices", usage.stdout)

    def test_cli_keeps_downloads_in_the_users_documents(self):
        served = os.path.join(self.scratch, "served")
        os.makedirs(served)
        rom = os.urandom(64 * 1024)
        with open(os.path.join(served, "rom.zip"), "wb") as f:
            f.write(rom)
        handler = functools.partial(QuietHandler, directory=served)
        with http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler) as server:
            threading.Thread(target=server.serve_forever, daemon=True).start()
            url = f"http://127.0.0.1:{server.server_address[1]}/rom.zip"
            result = run(self.as_nobody + [os.path.join(self.root, "usr/bin/kestrelflasher-cli"),
                                           "download", url], env=self.env, check=False)
            server.shutdown()
        self.assertEqual(result.returncode, 0, result.stdout)
        data = os.path.join(self.home, "Documents", "KestrelFlasher")
        for path in (os.path.join(data, "Download.db"),
                     os.path.join(data, "Download", "Rom", "rom.zip")):
            self.assertEqual(os.stat(path).st_uid, 65534, path)
        with open(os.path.join(data, "Download", "Rom", "rom.zip"), "rb") as f:
            self.assertEqual(f.read(), rom)

    def test_program_runs_sandboxed_and_finds_its_folder(self):
        # Started the way the menu entry starts it: its Exec word looked up on the PATH.
        entry = desktop_entry(open(os.path.join(
            self.root, "usr/share/applications/kestrelflasher.desktop"), encoding="utf-8").read())
        program = shutil.which(entry["Exec"].split()[0], path=self.env["PATH"])
        self.assertEqual(program, os.path.join(self.root, "usr/bin/kestrelflasher"))
        log_path = os.path.join(self.scratch, "program.log")
        with open(log_path, "w") as log:
            proc = subprocess.Popen(self.as_nobody + [program], env=self.env, stdout=log,
                                    stderr=subprocess.STDOUT, start_new_session=True)
        try:
            self.check_running_program(proc, log_path)
        finally:
            stop(proc)
            print(open(log_path, encoding="utf-8", errors="replace").read()[-3000:])

    def check_running_program(self, proc, log_path):
        scratch_fb0 = os.path.join(self.tmp, "KestrelFlasher-65534", "fb0")
        has_offline_page = os.path.exists(os.path.join(self.folder, "download", "404.html"))

        def pulled():
            return any(c[:1] == ["pull"] or c[2:3] == ["pull"] for c in self.calls())

        # The device search probes the phone and the capture thread pulls its screen.
        self.assertTrue(wait_for(lambda: pulled() or proc.poll() is not None, 60),
                        f"calls: {self.calls()}")
        self.assertIsNone(proc.poll(), "the program ended")
        if has_offline_page:
            # The market page opens in the browser at start: its renderer must come up.
            self.assertTrue(wait_for(lambda: any(p["renderer"] for p in browser(proc.pid)), 60),
                            f"browser processes: {browser(proc.pid)}")
        trace = open(log_path, encoding="utf-8", errors="replace").read()

        self.assertIn(f"program folder: {self.folder}\n", trace)
        self.assertIn(f"adb: {self.folder}adb/adb (found)\n", trace)
        self.assertIn(f"offline market page: {self.folder}download/404.html "
                      f"({'found' if has_offline_page else 'missing'})\n", trace)
        self.assertIn("browser sandbox: on\n", trace)
        # LANG=C.UTF-8: the window speaks its own language, Chinese.
        self.assertIn("window language: zh_CN\n", trace)
        entry = desktop_entry(open(os.path.join(
            self.root, "usr/share/applications/kestrelflasher.desktop"), encoding="utf-8").read())
        self.assertIn(f"window class: {entry['StartupWMClass']}, "
                      f"desktop entry: kestrelflasher.desktop\n", trace)

        # adb beside the program, with the phone's screen in the user's private temp folder.
        self.assertIn(["devices"], self.calls())
        # The copy's name carries the process id, so the window and the tool never share it.
        self.assertTrue(any(a.startswith(scratch_fb0 + "-") for c in self.calls() for a in c),
                        self.calls())
        self.assertEqual(os.stat(os.path.dirname(scratch_fb0)).st_uid, 65534)
        self.assertTrue(os.path.exists(os.path.join(self.runtime, "KestrelOnce.lock")))

        # Whatever browser processes run, none runs without its sandbox.
        for p in browser(proc.pid):
            self.assertNotIn("--no-sandbox", p["cmdline"], p)
        print(f"browser processes: {browser(proc.pid)}")


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def children_of(pid):
    kids = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                stat = open(f"/proc/{entry}/stat").read()
            except OSError:
                continue
            ppid = int(stat.rsplit(")", 1)[1].split()[1])
            kids.setdefault(ppid, []).append(int(entry))
    found, todo = [], [pid]
    while todo:
        for kid in kids.get(todo.pop(), []):
            found.append(kid)
            todo.append(kid)
    return found


def browser(pid):
    """The browser engine's processes below pid, and whether each is a sandboxed renderer:
    in a user namespace of its own with a system-call filter."""
    try:
        own_ns = os.readlink(f"/proc/{pid}/ns/user")
    except OSError:
        return []
    found = []
    for kid in children_of(pid):
        try:
            cmdline = open(f"/proc/{kid}/cmdline").read().split("\0")
            status = open(f"/proc/{kid}/status").read()
            ns = os.readlink(f"/proc/{kid}/ns/user")
        except OSError:
            continue
        if not cmdline[0].endswith("QtWebEngineProcess"):
            continue
        seccomp = re.search(r"^Seccomp:\s*(\d)", status, re.M).group(1)
        found.append({"pid": kid, "cmdline": cmdline, "seccomp": seccomp,
                      "renderer": ns != own_ns and seccomp == "2"})
    return found


def wait_for(condition, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(0.2)
    return condition()


def stop(proc):
    for kid in reversed(children_of(proc.pid)):
        try:
            os.kill(kid, signal.SIGKILL)
        except OSError:
            pass
    try:
        os.killpg(proc.pid, signal.SIGKILL)
    except OSError:
        pass
    proc.wait(30)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("step", choices=("build", "contents", "run"))
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--source-dir")
    ARGS, rest = parser.parse_known_args()
    if ARGS.step == "build":
        return build()
    if ARGS.step == "run" and os.geteuid() != 0:
        print("skipped: starting the programs as nobody needs root")
        return SKIP
    case = Contents if ARGS.step == "contents" else UnpackedRun
    suite = unittest.defaultTestLoader.loadTestsFromTestCase(case)
    result = unittest.TextTestRunner(verbosity=2, stream=sys.stdout).run(suite)
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
