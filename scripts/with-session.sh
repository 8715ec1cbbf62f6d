#!/usr/bin/env bash
# Runs a command inside a private D-Bus session with an unlocked keyring and a
# fresh home folder, as the tests need: with-session.sh COMMAND [ARGS...]
# The home folder goes when the command ends.
set -euo pipefail
home=$(mktemp -d /tmp/ovc-test-home.XXXXXX)
trap 'rm -rf "$home"' EXIT
export HOME=$home
export XDG_RUNTIME_DIR=$HOME/run
mkdir -m 700 "$XDG_RUNTIME_DIR"
dbus-run-session -- bash -c '
  printf pw | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  exec "$@"' with-session "$@"
