#!/usr/bin/env bash
# Flashes one package through the phone stand-in with kestrelflasher-cli (copy, size checks,
# script, reboot into the stand-in's recovery) and prints the wall time, the throughput and the
# peak memory (maximum resident set size) of the command-line tool.
#
#   bash bench/flash_bench.sh [BUILD_DIR] [SIZE_MB]     (defaults: build, 200)
#
# The stand-in copies as fast as the disk allows, so the figure is the program's own overhead
# on top of a local file copy. Everything lives in a temporary folder removed at the end.
set -euo pipefail
build=$(realpath "${1:-build}")
size_mb=${2:-200}
cli="$build/bin/kestrelflasher-cli"
standin="$build/bin/adb-standin"
[ -x "$cli" ] && [ -x "$standin" ] || { echo "build kestrelflasher-cli and adb-standin first" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/prog/adb" "$work/tmp" "$work/state/phones/BENCH01/root/"{data,system,cache/recovery,sdcard}
# A hard link, not a symbolic one: the tool finds adb/ beside its own resolved path.
ln "$cli" "$work/prog/kestrelflasher-cli" 2>/dev/null || cp "$cli" "$work/prog/kestrelflasher-cli"
ln -s "$standin" "$work/prog/adb/adb"
# A flashable package: an installer and SIZE_MB of random bytes, stored as they are.
python3 - "$work/rom.zip" "$size_mb" <<'PY'
import os, sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_STORED) as z:
    z.writestr("META-INF/com/google/android/updater-script", 'ui_print("bench");\n')
    with z.open("system/filler.img", "w", force_zip64=True) as f:
        for _ in range(int(sys.argv[2])):
            f.write(os.urandom(1024 * 1024))
PY

start=$(date +%s.%N)
KF_STANDIN_DIR="$work/state" TMPDIR="$work/tmp" /usr/bin/time -f '%M' -o "$work/rss" \
  "$work/prog/kestrelflasher-cli" flash "$work/rom.zip" --no-backup --keep-data > "$work/out"
end=$(date +%s.%N)
cmp -s "$work/rom.zip" "$work/state/phones/BENCH01/root/sdcard/KestrelFlasher/rom.zip" ||
  { echo "the package on the phone differs" >&2; exit 1; }
python3 - "$start" "$end" "$size_mb" "$(cat "$work/rss")" <<'PY'
import sys
start, end, size, rss = float(sys.argv[1]), float(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
secs = end - start
print(f"flash of {size} MB through the stand-in: {secs:.2f} s, {size / secs:.0f} MB/s, "
      f"peak RSS of kestrelflasher-cli {rss / 1024:.1f} MB")
PY
