#!/bin/sh
# Installs a downloaded Ovalis package once the program has quit.
# Arguments: program pid, package (.tar.gz, its signature beside it as .p7s),
# install folder (the one holding bin/ovalis), relaunch flag (1 or 0),
# expected signer organisation, log file; then the program's own arguments.
# The root certificate that must anchor the signature lies beside this script
# as root.pem, in the private folder the program made for it.
pid=$1 package=$2 dest=$3 relaunch=$4 org=$5 logfile=$6
shift 6
here=$(dirname "$0")
root=$here/root.pem

log() {
  printf '%s %s\n' "$(date '+%Y-%m-%d %H:%M:%S')" "$1" >> "$logfile"
}

# Starts the copy in folder $1, detached, with the remaining arguments.
start_program() {
  folder=$1
  shift
  if [ -x "$folder/bin/ovalis" ]; then
    setsid "$folder/bin/ovalis" "$@" < /dev/null > /dev/null 2>&1 &
  fi
}

# Only letters and digits count, without regard to case.
normalise() {
  printf '%s' "$1" | LC_ALL=C tr -cd 'A-Za-z0-9' | LC_ALL=C tr 'A-Z' 'a-z'
}

mkdir -p "$(dirname "$logfile")" 2> /dev/null
count=0
limit=${OVALIS_UPDATER_WAIT_TICKS:-300}
while kill -0 "$pid" 2> /dev/null; do
  sleep 0.2
  count=$((count + 1))
  if [ "$count" -gt "$limit" ]; then
    log "Ovalis didn't quit: no update"
    exit 1
  fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/ovc-update.XXXXXX") || exit 1
parent=$(dirname "$dest")
old=$parent/.Ovalis-old
new=$parent/.Ovalis-new

# fail reason marker passed-on-arguments...: the marker "shown" offers the
# checked package for installing by hand.
fail() {
  reason=$1 marker=$2
  shift 2
  log "update failed: $reason"
  rm -rf "$work" 2> /dev/null
  rm -rf "$new" 2> /dev/null
  if [ "$relaunch" = 1 ]; then
    # A checked package is shown, so the DJ can install it by hand.
    if [ "$marker" = shown ] && command -v xdg-open > /dev/null 2>&1; then
      setsid xdg-open "$(dirname "$package")" < /dev/null > /dev/null 2>&1 &
    fi
    [ -d "$dest" ] && start_program "$dest" "$@"
  fi
  exit 1
}

# The package and its signature are copied into the private folder first, so
# what is checked is exactly what is unpacked.
cp "$package" "$work/package.tar.gz" 2> /dev/null && cp "$package.p7s" "$work/package.p7s" 2> /dev/null ||
  fail "the package won't open" "" "$@"
openssl cms -verify -binary -inform DER -in "$work/package.p7s" -content "$work/package.tar.gz" \
  -CAfile "$root" -purpose any -signer "$work/signer.pem" -out /dev/null > /dev/null 2>&1 ||
  fail "the app's signature isn't valid" "" "$@"
openssl x509 -in "$work/signer.pem" -noout -ext extendedKeyUsage 2> /dev/null | grep -q 'Code Signing' ||
  fail "the app's signature isn't valid" "" "$@"
found=$(openssl x509 -in "$work/signer.pem" -noout -subject -nameopt multiline,utf8 2> /dev/null |
  sed -n 's/^ *organizationName *= //p' | tail -n 1)
[ -n "$(normalise "$org")" ] && [ "$(normalise "$found")" = "$(normalise "$org")" ] ||
  fail "the app isn't signed by $org" "" "$@"
mkdir "$work/unpacked" && tar -xzf "$work/package.tar.gz" -C "$work/unpacked" --no-same-owner > /dev/null 2>&1 ||
  fail "the package won't open" "" "$@"
source_folder=$work/unpacked/Ovalis
[ -d "$source_folder" ] && [ ! -L "$source_folder" ] || fail "no Ovalis folder in the package" "" "$@"

rm -rf "$new" "$old" 2> /dev/null
cp -a "$source_folder" "$new" 2> /dev/null || fail "can't write to $parent" "shown" "$@"
mv "$dest" "$old" 2> /dev/null || fail "can't move the old version aside" "shown" "$@"
if ! mv "$new" "$dest" 2> /dev/null; then
  mv "$old" "$dest" 2> /dev/null
  fail "can't put the new version in place" "shown" "$@"
fi
rm -rf "$old" "$work" 2> /dev/null
log "updated $dest"

[ "$relaunch" = 1 ] && start_program "$dest" "$@"
exit 0
