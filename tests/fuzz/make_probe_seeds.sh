#!/usr/bin/env bash
# Writes small seed inputs for the tag and prober fuzz targets into OUT/<target>/,
# made with the same tools as the test fixtures but cut to a few kilobytes.
#   tests/fuzz/make_probe_seeds.sh OUT
set -euo pipefail
out=${1:?usage: make_probe_seeds.sh OUT}
py=/usr/bin/python3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$out"/{id3_fuzz,mp3_fuzz,wav_fuzz,aiff_fuzz}

sox -n -r 44100 -c 2 "$tmp/s.wav" synth 0.3 sine 440 : synth 0.3 pinknoise
sox -n -r 22050 -c 1 "$tmp/m.wav" synth 0.3 sine 440
sox -n -r 11025 -c 1 "$tmp/l.wav" synth 0.3 sine 440
lame=(lame --quiet --noreplaygain)
"${lame[@]}" -b 128 "$tmp/s.wav" "$tmp/cbr.mp3"
"${lame[@]}" -V 2 -t "$tmp/s.wav" "$tmp/vbr.mp3"
"${lame[@]}" -V 2 "$tmp/s.wav" "$tmp/xing.mp3"
"${lame[@]}" -b 32 -p "$tmp/m.wav" "$tmp/m2.mp3"
"${lame[@]}" -b 16 "$tmp/l.wav" "$tmp/m25.mp3"
"${lame[@]}" -b 128 --add-id3v2 --tt Title --ta Artist --tl Album --ty 1999 --tn 7 --tg Rock \
  "$tmp/s.wav" "$tmp/tags.mp3"
cp "$tmp/cbr.mp3" "$tmp/latin1.mp3"
id3v2 -t "Caf$(printf '\xe9')" -a Artist -y 2003 -T 3/12 -g 17 "$tmp/latin1.mp3"
cp "$tmp/cbr.mp3" "$tmp/utf16.mp3"
eyeD3 -Q --to-v2.3 --encoding utf16 -t "Ünï" -a "Σ" -n 4 -G Synthpop "$tmp/utf16.mp3" >/dev/null
cp "$tmp/cbr.mp3" "$tmp/v24.mp3"
eyeD3 -Q --to-v2.4 --encoding utf8 -t "日本" -a "Björk" --recording-date 2019 "$tmp/v24.mp3" >/dev/null
ffmpeg -v error -y -i "$tmp/m.wav" -c:a mp2 -b:a 64k -f mp2 "$tmp/layer2.mp3"
cp "$tmp/cbr.mp3" "$tmp/ape.mp3"
"$py" - "$tmp/ape.mp3" <<'PY'
import sys
from mutagen.apev2 import APEv2
t = APEv2(); t["Title"] = "Ape"; t.save(sys.argv[1])
PY

for f in "$tmp"/*.mp3; do
  n=$(basename "$f" .mp3)
  { printf '\x00'; cat "$f"; } >"$out/mp3_fuzz/$n-file"
  { printf '\x01'; cat "$f"; } >"$out/mp3_fuzz/$n-stream"
done

# ID3v2 tags cut from the files (size from the header), ID3v1 trailers.
"$py" - "$out/id3_fuzz" "$tmp"/*.mp3 <<'PY'
import os, sys
out = sys.argv[1]
for path in sys.argv[2:]:
    d = open(path, "rb").read()
    n = os.path.basename(path)[:-4]
    if d[:3] == b"ID3":
        size = (d[6] << 21) | (d[7] << 14) | (d[8] << 7) | d[9]
        open(f"{out}/{n}-v2", "wb").write(b"\x00" + d[:10 + size])
        open(f"{out}/{n}-v2-kept", "wb").write(b"\x01" + d[:10 + size])
    if d[-128:-125] == b"TAG":
        open(f"{out}/{n}-v1", "wb").write(b"\x02" + d[-128:])
PY

ffmpeg -v error -y -i "$tmp/m.wav" -metadata title=T -metadata artist=A -c:a pcm_s16le "$out/wav_fuzz/list.wav"
cp "$tmp/l.wav" "$out/wav_fuzz/plain.wav"
ffmpeg -v error -y -i "$tmp/l.wav" -metadata title=T -write_id3v2 1 "$out/aiff_fuzz/id3.aiff"
sox "$tmp/l.wav" -e floating-point "$out/aiff_fuzz/float.aifc"
sox "$tmp/l.wav" "$out/aiff_fuzz/plain.aiff"
