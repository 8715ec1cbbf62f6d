#!/usr/bin/env bash
# Seed inputs for the container fuzz targets, from the containers fixtures:
# each file's first 48 KiB, and its first and last 24 KiB joined, so that the
# probers that read both ends (Ogg, FLV, MPEG streams, FLAC without a sample
# count) find something at each.
#   tests/fuzz/make_container_seeds.sh FIXTURES_DIR/containers OUT
set -euo pipefail
src=${1:?usage: make_container_seeds.sh FIXTURES_DIR/containers OUT}
out=${2:?usage: make_container_seeds.sh FIXTURES_DIR/containers OUT}
/usr/bin/python3 - "$src" "$out" <<'PY'
import os, sys
src, out = sys.argv[1], sys.argv[2]
targets = {
    ".flac": "flac_fuzz", ".ogg": "ogg_fuzz", ".opus": "ogg_fuzz", ".m4a": "mp4_fuzz",
    ".mp4": "mp4_fuzz", ".wma": "asf_fuzz", ".wmv": "asf_fuzz", ".mkv": "mkv_fuzz",
    ".webm": "mkv_fuzz", ".avi": "avi_fuzz", ".flv": "flv_fuzz", ".vob": "mpeg_ps_fuzz",
    ".mpg": "mpeg_ps_fuzz", ".ts": "mpeg_ts_fuzz", ".m2ts": "mpeg_ts_fuzz",
    ".aac": "adts_fuzz", ".ac3": "ac3_fuzz",
}
for name in sorted(os.listdir(src)):
    target = targets.get(os.path.splitext(name)[1])
    if not target:
        continue
    data = open(os.path.join(src, name), "rb").read()
    os.makedirs(os.path.join(out, target), exist_ok=True)
    open(os.path.join(out, target, name + "-head"), "wb").write(data[:49152])
    if len(data) > 49152:
        open(os.path.join(out, target, name + "-ends"), "wb").write(data[:24576] + data[-24576:])
PY
