#!/usr/bin/env bash
# Makes the originals of the benchmark library with real encoders: songs of
# three to four minutes in the kinds a DJ's folders hold, tagged, with the
# reference length of each in lengths.txt ("name seconds").
# The benchmarks copy these into a library of many separate files.
#
#   make_media.sh OUTDIR
set -euo pipefail
out=${1:?usage: make_media.sh OUTDIR}
mkdir -p "$out" && out=$(cd "$out" && pwd)
cd "$out"
[ -f .complete ] && exit 0
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# A source of LENGTH seconds that alternates a tone, quiet noise and silence,
# so that variable-bitrate encoders really vary their frames.
source_wav() { # name seconds
  local parts=() t=0 i=0
  while [ "$t" -lt "$2" ]; do
    local p="$tmp/$1.$i.wav"
    case $((i % 3)) in
      0) sox -n -r 44100 -c 1 "$p" synth 20 sine $((300 + i * 40)) vol 0.4 ;;
      1) sox -n -r 44100 -c 1 "$p" synth 20 pinknoise vol 0.05 ;;
      2) sox -n -r 44100 -c 1 "$p" trim 0 20 ;;
    esac
    parts+=("$p")
    t=$((t + 20))
    i=$((i + 1))
  done
  sox "${parts[@]}" "$tmp/$1.wav" trim 0 "$2"
}

source_wav a 227 # 3:47
source_wav b 194 # 3:14
source_wav c 241 # 4:01
source_wav d 183 # 3:03

lame=(lame --quiet --noreplaygain --add-id3v2 --ta "Bench Artist" --tl "Bench Album" --ty 2004 --tn 3 --tg Pop)
"${lame[@]}" -b 64 --tt "Info Tagged" "$tmp/a.wav" cbr_info.mp3
"${lame[@]}" -b 48 -t --tt "No Info" "$tmp/b.wav" cbr_noinfo.mp3
"${lame[@]}" -V 7 --tt "Xing Header" "$tmp/c.wav" vbr_xing.mp3
"${lame[@]}" -V 7 -t --tt "No Xing" "$tmp/d.wav" vbr_noxing.mp3

# FLAC at 22.05 kHz with a cover picture in its metadata.
sox "$tmp/b.wav" -r 22050 -b 16 "$tmp/b22.wav"
ffmpeg -v error -f lavfi -i testsrc=size=600x600:rate=1 -frames:v 1 "$tmp/cover.png"
flac -s -f -5 --picture="$tmp/cover.png" -T TITLE="Flac Picture" -T ARTIST="Bench Artist" -T ALBUM="Bench Album" \
  -T GENRE=Rock -T DATE=2011 -T TRACKNUMBER=5 -o pictured.flac "$tmp/b22.wav"

# AAC in MP4 as ffmpeg writes it by default: the moov box after the media data.
ffmpeg -y -v error -i "$tmp/c.wav" -c:a aac -b:a 48k -metadata title="Moov Last" -metadata artist="Bench Artist" \
  -metadata album="Bench Album" -metadata genre=Soul -metadata date=2015 moov_last.m4a

# Zipped karaoke: an MP3 and its CDG graphics (four minutes of 24-byte packets
# at 300 a second).
"${lame[@]}" -b 64 --tt "Karaoke Zip" "$tmp/a.wav" "$tmp/song.mp3"
head -c $((227 * 300 * 24)) /dev/zero >"$tmp/song.cdg"
rm -f "$out/karaoke.zip"
(cd "$tmp" && zip -q -X -6 "$out/karaoke.zip" song.mp3 song.cdg)

# Reference lengths are the sources' own: ffprobe guesses a VBR stream
# without a Xing header from its first frame.
cat >lengths.txt <<EOF
cbr_info.mp3 227
cbr_noinfo.mp3 194
vbr_xing.mp3 241
vbr_noxing.mp3 183
pictured.flac 194
moov_last.m4a 241
karaoke.zip 227
EOF
touch .complete
