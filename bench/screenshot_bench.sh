#!/usr/bin/env bash
# One screenshot of a phone of today through the phone stand-in: `kestrelflasher-cli screenshot
# x.png` beside `adb exec-out screencap -p > y.png` (the same stand-in as adb), run in turn, with
# the median wall time of each and their ratio. Checks that both files hold the same picture.
#
#   bash bench/screenshot_bench.sh [BUILD_DIR] [RUNS] [WIDTH] [HEIGHT]
set -euo pipefail
build=$(realpath "${1:-build}")
runs=${2:-7}
width=${3:-1080}
height=${4:-2400}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

phone="$tmp/state/phones/BENCH0001"
mkdir -p "$tmp/prog/adb" "$phone/root/system/bin" "$phone/root/sdcard" "$phone/root/data"
: >"$phone/root/system/bin/screencap"
# The program finds adb beside its own file (not beside a link to it): a copy of the tool.
cp "$build/bin/kestrelflasher-cli" "$tmp/prog/"
ln -s "$build/bin/adb-standin" "$tmp/prog/adb/adb"
printf 'kind=today\nsu=magisk\nbusybox=0\ncrlf=0\nscreen_width=%s\nscreen_height=%s\n' \
    "$width" "$height" >"$phone/config"
printf 'ro.build.version.sdk=33\nro.build.version.release=13\nro.product.model=Bench\n' \
    >"$phone/props"
export KF_STANDIN_DIR="$tmp/state"

now() { date +%s%N; }
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
ours=()
theirs=()
for ((i = 0; i < runs; i++)); do
    t0=$(now)
    "$tmp/prog/kestrelflasher-cli" screenshot "$tmp/x.png" -s BENCH0001 >/dev/null
    t1=$(now)
    "$tmp/prog/adb/adb" -s BENCH0001 exec-out screencap -p >"$tmp/y.png"
    t2=$(now)
    ours+=($(((t1 - t0) / 1000000)))
    theirs+=($(((t2 - t1) / 1000000)))
done
a=$(printf '%s\n' "${ours[@]}" | median)
b=$(printf '%s\n' "${theirs[@]}" | median)
echo "screenshot of a ${width} x ${height} phone of today, median of $runs runs"
echo "  kestrelflasher-cli screenshot x.png:  $a ms"
echo "  adb exec-out screencap -p > y.png:    $b ms"
awk -v a="$a" -v b="$b" 'BEGIN { printf "  ratio: %.2f\n", (b > 0 ? a / b : 0) }'
if command -v python3 >/dev/null && python3 -c 'import PIL' 2>/dev/null; then
    python3 - "$tmp/x.png" "$tmp/y.png" <<'PY'
import sys
from PIL import Image
a, b = (Image.open(p).convert("RGB") for p in sys.argv[1:3])
print("  same pixels:", a.size == b.size and a.tobytes() == b.tobytes())
PY
fi
