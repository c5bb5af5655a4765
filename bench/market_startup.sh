#!/usr/bin/env bash
# Starts the program against the local market several times and prints, per run, the time from
# start to the window shown with its frame and navigation, the time from start to the market's
# main page loaded (the browser paints it in the same frame) and the
# memory of the program with the market shown: resident set of the program's own process, and
# resident set and proportional set (shared pages counted once) of it with its browser helpers;
# beside them the number of top-level windows the program mapped from start to the page loaded
# (a window that is destroyed and made again counts twice; one is right).
#
#   bash bench/market_startup.sh [BUILD_DIR] [RUNS]      (defaults: build, 3)
#
# Runs on a private X server (Xvfb) so that the windows can be counted: xev reports every map of
# a child of the root window. QT_QPA_PLATFORM=offscreen runs without it (no count). Uses the local
# market of scripts/market.sh (started and stopped here unless it was running already); each
# run gets a fresh home, so the first page load is a cold one every time.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
runs=${2:-3}
program="$build/bin/kestrelflasher"
[ -x "$program" ] || { echo "build $program first" >&2; exit 1; }
export KF_BUILD_DIR=$(realpath --relative-to=. "$build")
if [ "${QT_QPA_PLATFORM:-xcb}" = xcb ] && command -v Xvfb >/dev/null && command -v xev >/dev/null; then
  export QT_QPA_PLATFORM=xcb
  use_x=1
else
  export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
  use_x=""
fi
if [ "$(id -u)" = 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi

work=$(mktemp -d)
started_market=""
pid=""
xpid=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  [ -n "$xpid" ] && kill "$xpid" 2>/dev/null && wait "$xpid" 2>/dev/null
  [ -n "$started_market" ] && bash scripts/market.sh stop >/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
if ! bash scripts/market.sh status >/dev/null 2>&1; then
  bash scripts/market.sh start >/dev/null
  started_market=1
fi

if [ -n "$use_x" ]; then
  # A display number nobody uses; Xvfb says which one it took on the descriptor it is given.
  exec 7>"$work/display"
  Xvfb -displayfd 7 -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  xpid=$!
  exec 7>&-
  for _ in $(seq 1 100); do [ -s "$work/display" ] && break; sleep 0.05; done
  export DISPLAY=":$(head -n1 "$work/display")"
  unset WAYLAND_DISPLAY
fi

# Top-level windows mapped, from xev's record of the root window's children (override-redirect
# ones are menus and tooltips, not windows).
mapped_windows() {
  grep -A1 '^MapNotify' "$1" | grep -o 'window 0x[0-9a-f]*, override NO' | sort -u | wc -l
}

# The program and every process below it.
tree() {
  local p=$1
  echo "$p"
  for c in $(cat /proc/"$p"/task/*/children 2>/dev/null); do tree "$c"; done
}
kb() { awk -v k="$2:" '$1 == k { print $2 }' "$1" 2>/dev/null || true; }

printf '%-4s %14s %14s %9s %14s %14s %14s\n' run 'window s' 'page loaded s' 'windows' \
  'RSS own MB' 'RSS all MB' 'PSS all MB'
for run in $(seq 1 "$runs"); do
  home="$work/home$run"
  mkdir -p "$home/run"
  chmod 700 "$home/run"
  xevpid=""
  if [ -n "$use_x" ]; then
    xev -root -event substructure >"$work/xev$run" 2>/dev/null &
    xevpid=$!
    # xev listens once it has printed its own window's line or a moment has passed.
    sleep 0.3
  fi
  start=$(date +%s.%N)
  HOME=$home XDG_RUNTIME_DIR=$home/run XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local \
    XDG_CACHE_HOME=$home/.cache KESTREL_TRACE=1 "$program" 2>"$work/trace$run" &
  pid=$!
  loaded=""
  shown=""
  for _ in $(seq 1 1200); do
    if [ -z "$shown" ] && grep -q "main window shown" "$work/trace$run"; then
      shown=$(date +%s.%N)
    fi
    if grep -q "Market: main page complete" "$work/trace$run"; then
      loaded=$(date +%s.%N)
      break
    fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  [ -n "$loaded" ] || { echo "run $run: the main page never loaded" >&2; tail "$work/trace$run" >&2; exit 1; }
  # Let the page draw its list before memory is read.
  sleep 3
  own=0 all=0 pss=0
  for p in $(tree "$pid"); do
    rss=$(kb /proc/"$p"/status VmRSS)
    [ -n "$rss" ] || continue
    [ "$p" = "$pid" ] && own=$rss
    all=$((all + rss))
    pss=$((pss + $(kb /proc/"$p"/smaps_rollup Pss)))
  done
  [ -n "$shown" ] || shown=$loaded
  windows="—"
  if [ -n "$xevpid" ]; then
    kill "$xevpid" 2>/dev/null || true
    wait "$xevpid" 2>/dev/null || true
    windows=$(mapped_windows "$work/xev$run")
  fi
  printf '%-4s %14.2f %14.2f %9s %14.1f %14.1f %14.1f\n' "$run" "$(echo "$shown - $start" | bc -l)" \
    "$(echo "$loaded - $start" | bc -l)" "$windows" \
    "$(echo "$own / 1024" | bc -l)" "$(echo "$all / 1024" | bc -l)" "$(echo "$pss / 1024" | bc -l)"
  # A signal ends the program without its engine's shutdown: end its helpers too.
  procs=$(tree "$pid")
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  kill $procs 2>/dev/null || true
  pid=""
done
