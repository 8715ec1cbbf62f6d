#!/usr/bin/env bash
# Checks the README's two run commands on an X server of their own: the
# program starts, shows its window, and quits cleanly on SIGTERM with the
# core's "shutting down" in its log. Run inside scripts/with-session.sh.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

check() { # label, run.sh arguments...
  local label=$1
  shift
  local work
  work=$(mktemp -d "${TMPDIR:-/tmp}/ovalis-check.XXXXXX")
  xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" bash -c '
    work=$1; shift
    bash scripts/run.sh "$@" --data "$work/data" >"$work/out" 2>&1 &
    pid=$!
    window=
    for _ in $(seq 600); do
      window=$(xdotool search --onlyvisible --name "^Ovalis\$" 2>/dev/null | head -n 1 || true)
      [ -n "$window" ] && break
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.5
    done
    if [ -z "$window" ]; then
      echo "no window"; cat "$work/out"; kill -TERM "$pid" 2>/dev/null; exit 1
    fi
    xwininfo -id "$window" | grep -E "Width|Height"
    kill -TERM "$pid"
    status=0
    wait "$pid" || status=$?
    if [ $status -ne 0 ]; then echo "ended with status $status"; cat "$work/out"; exit 1; fi
  ' check "$work" "$@" || { echo "FAILED: $label"; rm -rf "$work"; return 1; }
  if ! grep -q '\[stop\] shutting down' "$work"/data/logs/*.log; then
    echo "FAILED: $label: no shutdown in the core's log"
    rm -rf "$work"
    return 1
  fi
  echo "ok: $label"
  rm -rf "$work"
}

check "bash scripts/run.sh"
check "bash scripts/run.sh --standin" --standin
