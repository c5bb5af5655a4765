#!/usr/bin/env python3
"""Builds the ROM market as static files: the pages of market/, the packages and their catalogue.

    python3 scripts/make-market.py --out site --packages ROMS
    python3 scripts/make-market.py --out build/market --samples  # with the sample packages

The catalogue (catalogue.json) lists every .zip of the packages folder with its size, date and
SHA-256, and nothing else: a package removed from the folder leaves the catalogue (and the
served copy). A file NAME.zip.json beside a package may give its name, version, description and
download count. Upload the output folder to any web server: the market is static files.
"""

import argparse
import datetime
import hashlib
import json
import os
import random
import shutil
import sys
import zipfile
from urllib.parse import quote

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SITE = os.path.join(ROOT, "market")

# Sample packages: they install nothing (their installer only prints), so flashing one on a
# real phone is harmless. Sizes make a download last a few seconds on the local market.
SAMPLES = [
    {"file": "kestrel-pure-4.4.4.zip", "name": "Kestrel 纯净版", "version": "4.4.4-20261201",
     "description": "基于原生系统精简，流畅省电，保留完整 root 权限。适用于 Falcon X1。",
     "downloads": 12873, "size": 20 << 20, "date": "2026-12-01 10:30"},
    {"file": "lanque-rom-2.3.7.zip", "name": "蓝鹊 ROM", "version": "2.3.7-05",
     "description": "界面焕新，深度优化内存与续航，支持农历与来电归属地。",
     "downloads": 9650, "size": 14 << 20, "date": "2026-11-18 21:05"},
    {"file": "yuanshan-stable-1.2.zip", "name": "远山稳定版", "version": "1.2.0",
     "description": "以稳定为先，只修复不折腾，适合日常主力机。",
     "downloads": 5320, "size": 6 << 20, "date": "2026-10-09 08:00"},
    {"file": "factory-restore-2.3.4.zip", "name": "原厂恢复包", "version": "2.3.4-GRJ22",
     "description": "恢复到出厂系统，刷机出现问题时可用它找回原厂状态。",
     "downloads": 3011, "size": 10 << 20, "date": "2026-08-27 15:45"},
]

UPDATE_BINARY = """#!/sbin/sh
# Installer of a sample package: tells the recovery what it is and changes nothing.
# Arguments: interface version, the recovery's command pipe, this package.
OUTFD=$2
say() {
  echo "ui_print $1" > /proc/self/fd/$OUTFD
  echo "ui_print" > /proc/self/fd/$OUTFD
}
say "{name} {version}"
say "KestrelFlasher sample package: nothing is changed."
exit 0
"""

UPDATER_SCRIPT = """ui_print("{name} {version}");
ui_print("KestrelFlasher sample package: nothing is changed.");
"""


def timestamp(text):
    return datetime.datetime.strptime(text, "%Y-%m-%d %H:%M").replace(
        tzinfo=datetime.timezone.utc).timestamp()


def write_sample(folder, sample):
    path = os.path.join(folder, sample["file"])
    meta_path = path + ".json"
    meta = {k: sample[k] for k in ("name", "version", "description", "downloads")}
    if not (os.path.isfile(path) and os.path.isfile(meta_path)):
        tmp = path + ".part"
        # The same bytes on every machine, so the checksums in the catalogue are stable.
        payload = random.Random(sample["file"]).randbytes(sample["size"])
        with zipfile.ZipFile(tmp, "w") as z:
            def add(name, text, compress=zipfile.ZIP_DEFLATED):
                info = zipfile.ZipInfo(name, date_time=(2026, 1, 1, 0, 0, 0))
                info.compress_type = compress
                info.external_attr = 0o755 << 16 if name.endswith("update-binary") else 0o644 << 16
                z.writestr(info, text)
            add("META-INF/com/google/android/update-binary",
                UPDATE_BINARY.replace("{name}", sample["name"]).replace("{version}", sample["version"]))
            add("META-INF/com/google/android/updater-script",
                UPDATER_SCRIPT.replace("{name}", sample["name"]).replace("{version}", sample["version"]))
            add("README.txt", "KestrelFlasher sample package. It installs nothing.\n")
            add("system/media/sample.bin", payload, zipfile.ZIP_STORED)
        os.replace(tmp, path)
        with open(meta_path, "w", encoding="utf-8") as f:
            json.dump(meta, f, ensure_ascii=False, indent=2)
    stamp = timestamp(sample["date"])
    os.utime(path, (stamp, stamp))


def sha256_of(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def clean_text(value):
    # "@" separates the fields of the page's download command: keep it out of the texts.
    return str(value if value is not None else "").replace("@", "＠").strip()


def catalogue_entry(folder, name):
    path = os.path.join(folder, name)
    meta = {}
    if os.path.isfile(path + ".json"):
        with open(path + ".json", encoding="utf-8") as f:
            meta = json.load(f)
    stat = os.stat(path)
    # Always from the bytes: a package replaced with the same size and date (cp -p, rsync -t)
    # must not keep the old checksum, or every download of it would fail its check.
    digest = sha256_of(path)
    date = datetime.datetime.fromtimestamp(stat.st_mtime, datetime.timezone.utc)
    return {
        "name": clean_text(meta.get("name") or os.path.splitext(name)[0]),
        "version": clean_text(meta.get("version")),
        "description": clean_text(meta.get("description")),
        "size": stat.st_size,
        "date": date.strftime("%Y-%m-%d %H:%M"),
        "sha256": digest,
        # Relative to the catalogue, so the site works under any address. The fragment is never
        # sent to the server; the program checks the finished download against it.
        "url": "packages/" + quote(name, safe="") + "#sha256=" + digest,
        "downloads": int(meta.get("downloads") or 0),
    }


def copy_site(out):
    for base, dirs, files in os.walk(SITE):
        rel = os.path.relpath(base, SITE)
        os.makedirs(os.path.join(out, rel), exist_ok=True)
        for f in files:
            shutil.copy2(os.path.join(base, f), os.path.join(out, rel, f))


def link_or_copy(src, dst):
    if os.path.exists(dst) and os.path.samefile(src, dst):
        return
    if os.path.exists(dst):
        os.remove(dst)
    try:
        os.link(src, dst)
    except OSError:
        shutil.copy2(src, dst)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", required=True, help="folder of the built site")
    parser.add_argument("--packages", help="folder of .zip packages (default: OUT/packages)")
    parser.add_argument("--samples", action="store_true",
                        help="add the sample packages (they install nothing) to the packages folder")
    # The default now; still accepted so that older command lines keep working.
    parser.add_argument("--no-samples", action="store_true", help=argparse.SUPPRESS)
    args = parser.parse_args()

    out = os.path.abspath(args.out)
    served = os.path.join(out, "packages")
    source = os.path.abspath(args.packages) if args.packages else served
    os.makedirs(served, exist_ok=True)
    os.makedirs(source, exist_ok=True)
    copy_site(out)
    if args.samples and not args.no_samples:
        for sample in SAMPLES:
            write_sample(source, sample)

    names = sorted(n for n in os.listdir(source)
                   if n.lower().endswith(".zip") and os.path.isfile(os.path.join(source, n)))
    if source != served:
        for n in names:
            link_or_copy(os.path.join(source, n), os.path.join(served, n))
        # A package gone from the source folder is no longer offered.
        for n in os.listdir(served):
            if n.lower().endswith(".zip") and n not in names:
                os.remove(os.path.join(served, n))
    # The size-and-date cache of older versions could publish a stale checksum.
    stale_cache = os.path.join(out, ".checksums.json")
    if os.path.exists(stale_cache):
        os.remove(stale_cache)
    packages = [catalogue_entry(source, n) for n in names]
    packages.sort(key=lambda p: p["date"], reverse=True)
    catalogue = {
        "generated": datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M"),
        "packages": packages,
    }
    tmp = os.path.join(out, "catalogue.json.part")
    with open(tmp, "w", encoding="utf-8") as f:
        json.dump(catalogue, f, ensure_ascii=False, indent=2)
    os.replace(tmp, os.path.join(out, "catalogue.json"))
    print("market: %d packages in %s" % (len(packages), out))
    return 0


if __name__ == "__main__":
    sys.exit(main())
