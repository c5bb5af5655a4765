#!/usr/bin/env bash
# Sideload throughput: a package (500 MB by default) flashed by sideload through the phone
# stand-in, against `adb sideload` of the same file alone, as a ratio (farm-bench pairs the
# runs). "Ours" is `kestrelflasher-cli flash --wait --method sideload` (a build without that
# method falls back to the same flow by hand: reboot into sideload with auto-reboot, sideload,
# wait for the phone).
#
#   bash bench/sideload_bench.sh [BUILD_DIR] [SIZE_MB] [RUNS]     (defaults: build, 500, 5)
#
# SIDELOAD_BYTES_PER_S=41943040 serves the package at a USB 2 link's pace instead of the disk's,
# which is what a phone does; the ratio then shows how much of a real sideload the flow adds.
#
# The stand-in serves the file as fast as the disk allows, reading it twice as a recovery
# does, so the ratio is what the flow adds on top of the transfer itself.
set -euo pipefail
build=$(realpath "${1:-build}")
size_mb=${2:-500}
runs=${3:-5}
cli="$build/bin/kestrelflasher-cli"
standin="$build/bin/adb-standin"
[ -x "$cli" ] && [ -x "$standin" ] || { echo "build kestrelflasher-cli and adb-standin first" >&2; exit 1; }
command -v farm-bench > /dev/null || { echo "farm-bench is not on PATH" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
phone="$work/state/phones/BENCH01"
mkdir -p "$work/prog/adb" "$work/tmp" "$phone/root/"{data,system,sdcard}
ln "$cli" "$work/prog/kestrelflasher-cli" 2>/dev/null || cp "$cli" "$work/prog/kestrelflasher-cli"
ln -s "$standin" "$work/prog/adb/adb"
# An unrooted Android 13 phone with stock recovery; no /cache (A/B).
cat > "$phone/props" <<'PROPS'
ro.product.model=Kite 13
ro.product.device=kite
ro.build.version.sdk=33
ro.build.version.release=13
ro.build.version.incremental=100
ro.build.date.utc=1700000000
ro.serialno=BENCH01
PROPS
base_config='recovery=stock
rooted=0
sdcard=/sdcard
crlf=0
reboot_offline_ms=0'
base_config="$base_config
sideload_bytes_per_s=${SIDELOAD_BYTES_PER_S:-0}"
printf '%s\nstate=device\n' "$base_config" > "$phone/config"
cp "$phone/props" "$work/props.orig"
printf '%s\nstate=sideload\n' "$base_config" > "$work/config.sideload"
printf '%s\nstate=device\n' "$base_config" > "$work/config.device"

python3 - "$work/ota.zip" "$size_mb" <<'PY'
import os, sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_STORED) as z:
    z.writestr("META-INF/com/google/android/updater-script", 'ui_print("bench");\n')
    z.writestr("META-INF/com/android/metadata",
               "post-build-incremental=200\npost-timestamp=1764547200\npre-device=kite\n")
    with z.open("payload.bin", "w", force_zip64=True) as f:
        for _ in range(int(sys.argv[2])):
            f.write(os.urandom(1024 * 1024))
PY

export KF_STANDIN_DIR="$work/state" TMPDIR="$work/tmp"
adb="$work/prog/adb/adb"
if "$work/prog/kestrelflasher-cli" --help 2>&1 | grep -q -- '--method'; then
  # Each run starts from the old build, or the verdict would rightly say nothing changed.
  ours="cp $work/props.orig $phone/props && cp $work/config.device $phone/config && exec $work/prog/kestrelflasher-cli flash --wait --method sideload $work/ota.zip -s BENCH01"
  what="kestrelflasher-cli flash --method sideload"
else
  ours="cp $work/config.device $phone/config && $adb -s BENCH01 reboot sideload-auto-reboot && $adb -s BENCH01 sideload $work/ota.zip && $adb devices > /dev/null"
  what="the sideload flow by hand (the tool has no --method yet)"
fi
alone="cp $work/config.sideload $phone/config && exec $adb -s BENCH01 sideload $work/ota.zip"

echo "ours: $what; baseline: adb sideload of the same ${size_mb} MB package alone"
farm-bench -n "$runs" --timeout 1800 --vs "sh -c '$alone'" -- sh -c "$ours"
# One more baseline run, timed here, for the throughput in MB/s.
cp "$work/config.sideload" "$phone/config"
start=$(date +%s.%N)
"$adb" -s BENCH01 sideload "$work/ota.zip" > /dev/null
end=$(date +%s.%N)
python3 -c "import sys; s=float(sys.argv[2])-float(sys.argv[1]); print(f'adb sideload alone: {s:.2f} s, {int(sys.argv[3])/s:.0f} MB/s of package')" "$start" "$end" "$size_mb"
