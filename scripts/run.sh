#!/usr/bin/env bash
# Installs what is missing, builds what the program needs (the window and the command-line tool,
# and the phone stand-in with --stand-in; the tests and benchmarks are left to scripts/test.sh),
# starts the local ROM market and the program; the market stops when the program ends (unless it
# was running before).
#   --stand-in   start it against the built-in phone stand-in instead of the system's adb, to
#                try the program without a phone (the stand-in phone lives in build/try/phone)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
targets=(kestrelflasher kestrelflasher-cli)
if [ "${1:-}" = --stand-in ]; then
  targets+=(adb-standin)
fi
bash scripts/build.sh --targets "${targets[@]}"
program=build/bin/kestrelflasher
if [ "${1:-}" = --stand-in ]; then
  shift
  # The program finds adb beside itself, so give it a folder of its own whose adb is the stand-in.
  try=$PWD/build/try
  phone=$try/phone/phones/KF0001
  mkdir -p "$try/adb" "$phone/root/sdcard" "$phone/root/data" "$phone/root/system" \
    "$phone/root/cache/recovery" "$phone/root/proc"
  ln -f build/bin/kestrelflasher "$try/kestrelflasher"
  ln -sfn "$PWD/build/bin/download" "$try/download"
  ln -sf "$PWD/build/bin/adb-standin" "$try/adb/adb"
  printf 'state=device\nbusybox=1\nsdcard=/mnt/sdcard\nrooted=1\n' >"$phone/config"
  cat >"$phone/props" <<'PROPS'
ro.product.model=Falcon X1
ro.product.manufacturer=Heron
ro.carrier=CN-CMCC
ro.bootloader=0.35.2017
ro.build.version.release=2.3.4
ro.build.version.sdk=10
ro.build.description=falcon_x1-user 2.3.4 GRJ22 eng.builder.20110705.121341 release-keys
ro.build.fingerprint=heron/falcon_x1/falcon:2.3.4/GRJ22/121341:user/release-keys
gsm.version.baseband=32.49.00.32U_5.14.05.17
ro.serialno=KF0001
PROPS
  echo 'Linux version 2.6.35.7 (builder@build-host) (gcc version 4.4.0) #1 PREEMPT' \
    >"$phone/root/proc/version"
  # Two earlier backups for the restore list (sparse images: only their sizes are real).
  for b in 2011-09-18_21-40-12:687865856 2012-01-02_09-05-03:1350565888; do
    d=$phone/root/sdcard/clockworkmod/backup/${b%%:*}
    mkdir -p "$d/data" "$d/system"
    [ -e "$d/system.img" ] || truncate -s "${b##*:}" "$d/system.img"
  done
  export KF_STANDIN_DIR=$try/phone
  program=$try/kestrelflasher
fi

if ! bash scripts/market.sh status >/dev/null 2>&1; then
  bash scripts/market.sh start
  trap 'bash scripts/market.sh stop >/dev/null' EXIT
  # Signals end the script only once the program has ended, and then through the EXIT trap.
  trap 'exit 129' HUP
  trap 'exit 143' TERM
fi
"$program" "$@"
