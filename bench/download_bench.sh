#!/usr/bin/env bash
# Downloads one large file from a local nginx with curl -o, with kestrelflasher-cli, and with
# kestrelflasher-cli checking a "#sha256=" fragment, and prints throughput and peak memory
# (maximum resident set size) of each; then the tool's idle size (the peak of a 64 KiB download,
# the same start-up without the large transfer) and how far above it the large downloads went
# (the budget is 16 MiB).
#
#   bash bench/download_bench.sh [BUILD_DIR] [SIZE_MB]     (defaults: build, 1024)
#
# Everything lives in a temporary folder that is removed at the end, the big files included.
set -euo pipefail
build=$(realpath "${1:-build}")
size_mb=${2:-1024}
cli="$build/bin/kestrelflasher-cli"
[ -x "$cli" ] || { echo "build $cli first" >&2; exit 1; }

work=$(mktemp -d)
nginx_pid=""
cleanup() {
  [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null && wait "$nginx_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/www" "$work/tmp" "$work/home" "$work/home2" "$work/home3" "$work/out" "$work/out2" \
  "$work/out3"
# Random content, so that neither side profits from sparse or repeated bytes.
head -c $((size_mb * 1024 * 1024)) /dev/urandom > "$work/www/rom.bin"
head -c 65536 /dev/urandom > "$work/www/small.bin"
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
cat > "$work/nginx.conf" <<CONF
daemon off;
master_process off;
worker_processes 1;
pid $work/nginx.pid;
error_log $work/error.log warn;
events { worker_connections 64; }
http {
  access_log off;
  client_body_temp_path $work/tmp/body;
  proxy_temp_path $work/tmp/proxy;
  fastcgi_temp_path $work/tmp/fastcgi;
  uwsgi_temp_path $work/tmp/uwsgi;
  scgi_temp_path $work/tmp/scgi;
  sendfile on;
  server { listen 127.0.0.1:$port; root $work/www; }
}
CONF
/usr/sbin/nginx -p "$work" -c "$work/nginx.conf" -e "$work/error.log" &
nginx_pid=$!
for _ in $(seq 100); do
  curl -s -o /dev/null "http://127.0.0.1:$port/" && break || sleep 0.05
done
url="http://127.0.0.1:$port/rom.bin"

# run NAME OUTPUT-FILE COMMAND...: prints seconds, MB/s and peak RSS, checks the bytes, removes
# the output.
run() {
  local name=$1 out=$2; shift 2
  local start end secs rss
  start=$(date +%s.%N)
  /usr/bin/time -f '%M' -o "$work/rss" "$@" > /dev/null 2>"$work/err" || { cat "$work/err" >&2; exit 1; }
  end=$(date +%s.%N)
  rss=$(tail -1 "$work/rss")
  secs=$(echo "$end - $start" | bc -l)
  cmp -s "$out" "$work/www/${source:-rom.bin}" || { echo "$name: downloaded bytes differ" >&2; exit 1; }
  printf '%-26s %8.2f s  %8.1f MB/s  peak RSS %7.1f MB\n' "$name" "$secs" \
    "$(echo "$(stat -c %s "$out") / 1048576 / $secs" | bc -l)" "$(echo "$rss / 1024" | bc -l)"
  rm -f "$out"
  peaks[$name]=$rss
}
declare -A peaks

echo "file: $size_mb MB from nginx on 127.0.0.1"
sync
run "curl -o" "$work/out/curl.bin" curl -s -o "$work/out/curl.bin" "$url"
run "kestrelflasher-cli" "$work/out/rom.bin" \
  env HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" "$cli" download "$url" --to "$work/out"
# The same with the SHA-256 check of a "#sha256=" fragment (own home: a new download record).
sha=$(sha256sum "$work/www/rom.bin" | cut -d' ' -f1)
run "kestrelflasher-cli sha256" "$work/out2/rom.bin" \
  env HOME="$work/home2" XDG_CONFIG_HOME="$work/home2/.config" "$cli" download "$url#sha256=$sha" \
  --to "$work/out2"
source=small.bin run "kestrelflasher-cli idle" "$work/out3/small.bin" \
  env HOME="$work/home3" XDG_CONFIG_HOME="$work/home3/.config" "$cli" download \
  "http://127.0.0.1:$port/small.bin" --to "$work/out3"
idle=${peaks["kestrelflasher-cli idle"]}
for name in "kestrelflasher-cli" "kestrelflasher-cli sha256"; do
  printf '%-26s %+8.1f MiB above idle (budget 16 MiB)\n' "$name" \
    "$(echo "(${peaks[$name]} - $idle) / 1024" | bc -l)"
done
