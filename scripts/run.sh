#!/usr/bin/env bash
# Installs what the program needs, builds it and starts it:
#
#   bash scripts/run.sh [PROGRAM ARGS...]
#       the program as it ships (build/release), on its own data folder
#       (~/.local/share/Ovl unless --data FOLDER is given).
#
#   bash scripts/run.sh --standin [PROGRAM ARGS...]
#       the whole program on this machine without the real service: a test
#       build of the core and the program, pointed at the project's stand-in
#       service, which holds an account and a few guests' requests for songs
#       of a small generated music folder. Prints the user name and password
#       to sign in with. Everything lives in a temporary folder that goes when
#       the program ends (unless --data FOLDER is given).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

standin=0
if [ "${1:-}" = "--standin" ]; then
  standin=1
  shift
fi

bash scripts/install-deps.sh
jobs=$(nproc)

if [ $standin -eq 0 ]; then
  cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build/release -j "$jobs" --target ovalis
  exec build/release/bin/ovalis "$@"
fi

# The test build: only it takes the stand-in's CA file and address.
cmake -S . -B build/test -G Ninja -DOVC_TEST_HOOKS=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DOVC_FIXTURES_DIR="$top/build/fixtures" >/dev/null
cmake --build build/test -j "$jobs" --target ovalis

work=$(mktemp -d "${TMPDIR:-/tmp}/ovalis-standin.XXXXXX")
standin_pid=
app_pid=
cleanup() {
  local rc=$?
  if [ -n "$app_pid" ]; then kill -TERM "$app_pid" 2>/dev/null; wait "$app_pid" 2>/dev/null || true; fi
  if [ -n "$standin_pid" ]; then kill "$standin_pid" 2>/dev/null; wait "$standin_pid" 2>/dev/null || true; fi
  rm -rf "$work"
  exit $rc  # the program's status, not that of the stand-in's end
}
trap cleanup EXIT

# The stand-in's certificate from a test CA of this run's own.
mkdir "$work/tls"
bash tests/fixtures/gen/tls.sh "$work/tls" >"$work/tls.log" 2>&1

# A small music folder: short tones with real tags, as MP3 files.
music="$work/music"
mkdir "$music"
songs=(
  "The Lanterns|Harbour Lights|440"
  "Mira Vale|Paper Planes|523"
  "The Lanterns|Night Ferry|392"
  "Jonah Reed|Saturday Static|330"
  "Coastal Choir|Low Tide Waltz|294"
)
for song in "${songs[@]}"; do
  IFS='|' read -r artist title freq <<<"$song"
  file="$music/$artist - $title.mp3"
  sox -n -r 44100 -c 2 -b 16 "$work/tone.wav" synth 4 sine "$freq" vol 0.3 2>/dev/null
  lame --quiet -b 96 --ta "$artist" --tt "$title" --add-id3v2 "$work/tone.wav" "$file"
done
rm -f "$work/tone.wav"

# The stand-in ends when its input closes; a FIFO keeps it open until the end.
mkfifo "$work/standin.in"
python3 tests/standin/standin.py --cert "$work/tls/server.pem" --key "$work/tls/server.key" \
  --login-host tunedeck.test --login-host dev.tunedeck.test --page-domain tunedeck.test \
  <"$work/standin.in" >"$work/standin.out" &
standin_pid=$!
exec 9>"$work/standin.in"
for _ in $(seq 100); do
  grep -q '^READY ' "$work/standin.out" 2>/dev/null && break
  sleep 0.1
done
read -r _ port control <"$work/standin.out" || true
if [ -z "${control:-}" ]; then
  echo "The stand-in service did not start." >&2
  exit 1
fi

ctl() { # command, then name=value pairs
  local cmd=$1
  shift
  local args=()
  for kv in "$@"; do args+=(--data-urlencode "$kv"); done
  curl -fsS --noproxy '*' "${args[@]}" "http://127.0.0.1:$control/$cmd" >/dev/null
}

user=dj
password=$(openssl rand -hex 4)
ctl add_account "user=$user" "password=$password" "name=mydj"
request() { # guest id, name, song index, message
  IFS='|' read -r artist title _ <<<"${songs[$3]}"
  ctl add_request "user=$user" "guest_id=$1" "guest_ip=192.0.2.7" "search_type=0" \
    "terms=$title" "file=$music/$artist - $title.mp3" "name=$2" "key=0" "message=$4"
}
request guest-maya Maya 0 "For my sister's birthday!"
request guest-tom Tom 1 ""
request guest-ines Inès 3 "Can we sing this one next?"

data=()
case " $* " in
  *" --data "*) ;;
  *) data=(--data "$work/data") ;;
esac

cat <<EOF

  Ovalis with the stand-in service
    user name:     $user
    password:      $password
    music folder:  $music   (add it under Settings > Library)

EOF

# The program in the background, so this script can end it and clean up.
OVC_TEST_CA_FILE="$work/tls/test-ca.pem" OVC_TEST_CONNECT_TO="::127.0.0.1:$port" \
  OVC_KEYCHAIN_SERVICE=ovalis-standin \
  build/test/bin/ovalis "${data[@]}" "$@" &
app_pid=$!
trap 'kill -TERM "$app_pid" 2>/dev/null' TERM INT HUP
status=0
wait "$app_pid" || status=$?
# A signal sent to this script ends the wait early; the program's own status
# follows once it has shut down (127 when the first wait had it already).
if [ $status -gt 128 ]; then
  again=0
  wait "$app_pid" || again=$?
  [ $again -eq 127 ] || status=$again
fi
app_pid=
exit $status
