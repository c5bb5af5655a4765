#!/usr/bin/env bash
# The local ROM market: builds the site (market/ pages, sample packages, catalogue) into
# build/market and serves it with nginx on 127.0.0.1, with its own config and temp folder.
#   start    build the site and start the server (nothing to do when it runs already)
#   stop     stop the server
#   status   exit 0 when it runs
# The port is the build's KF_MARKET_PORT (17480 unless configured otherwise), so the program's
# built-in market address points here. KF_MARKET_RATE limits package downloads per connection
# (default 4m, as a real host would be slower than a loopback; 0 = unlimited).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${KF_BUILD_DIR:-build}
site=$root/$build/market
server=$root/$build/market-server
port=$(sed -n 's/^KF_MARKET_PORT:STRING=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
port=${KF_MARKET_PORT:-${port:-17480}}
rate=${KF_MARKET_RATE:-4m}
nginx=/usr/sbin/nginx

# The pid file may be stale and its number reused by another process: only our own nginx (its
# program and our config on its command line) counts as running, and only it is ever signalled.
running() {
  [ -f "$server/nginx.pid" ] || return 1
  local pid
  pid=$(cat "$server/nginx.pid")
  [[ "$pid" =~ ^[0-9]+$ ]] || return 1
  [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = "$nginx" ] || return 1
  tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | grep -qF -- "$server/nginx.conf"
}

answers() {
  curl -fsS -o /dev/null --max-time 2 "http://127.0.0.1:$port/i/p/index"
}

write_config() {
  mkdir -p "$server/tmp"
  cat >"$server/nginx.conf" <<CONF
# Written by scripts/market.sh. One process under the caller's own user: it must read the site
# wherever the checkout lies.
master_process off;
worker_processes 1;
pid $server/nginx.pid;
error_log $server/error.log warn;
events { worker_connections 512; }
http {
  include /etc/nginx/mime.types;
  default_type application/octet-stream;
  charset utf-8;
  charset_types text/css application/javascript application/json;
  access_log $server/access.log;
  client_body_temp_path $server/tmp/body;
  proxy_temp_path $server/tmp/proxy;
  fastcgi_temp_path $server/tmp/fastcgi;
  uwsgi_temp_path $server/tmp/uwsgi;
  scgi_temp_path $server/tmp/scgi;
  sendfile on;
  server {
    listen 127.0.0.1:$port;
    root $site;
    # The pages are addressed without their extension (/i/p/main is main.html).
    location / { try_files \$uri \$uri.html \$uri/ =404; }
    location = /catalogue.json { add_header Cache-Control no-cache; }
    location /packages/ { limit_rate $rate; }
  }
}
CONF
}

case "${1:-}" in
  start)
    if running; then
      echo "market: already running at http://127.0.0.1:$port"
      exit 0
    fi
    python3 scripts/make-market.py --out "$site" --samples >/dev/null
    write_config
    "$nginx" -p "$server" -c "$server/nginx.conf" -e "$server/error.log"
    for _ in $(seq 1 50); do
      if answers; then
        echo "market: http://127.0.0.1:$port"
        exit 0
      fi
      sleep 0.1
    done
    echo "market: the server did not answer on 127.0.0.1:$port; see $server/error.log" >&2
    "$0" stop >/dev/null 2>&1 || true
    exit 1
    ;;
  stop)
    if running; then
      pid=$(cat "$server/nginx.pid")
      kill -QUIT "$pid"
      for _ in $(seq 1 50); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
      done
      running && kill -TERM "$pid"
      rm -f "$server/nginx.pid"
    elif [ -f "$server/nginx.pid" ]; then
      # Not ours (or gone): the stale file is removed, nothing is signalled.
      rm -f "$server/nginx.pid"
    fi
    echo "market: stopped"
    ;;
  status)
    if running; then
      echo "market: running at http://127.0.0.1:$port"
    else
      echo "market: not running"
      exit 1
    fi
    ;;
  *)
    echo "usage: $0 start|stop|status" >&2
    exit 2
    ;;
esac
