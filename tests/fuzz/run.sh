#!/usr/bin/env bash
# Runs one fuzz target of build/fuzz for a while, seeded with the given files
# or folders, keeping its corpus between runs. Findings land in
# build/fuzz/findings/TARGET/; each one belongs in tests/fuzz/regressions/TARGET/.
#   tests/fuzz/run.sh TARGET SECONDS [SEED...]
set -euo pipefail
target=${1:?usage: run.sh TARGET SECONDS [SEED...]}
seconds=${2:?usage: run.sh TARGET SECONDS [SEED...]}
shift 2
top=$(cd "$(dirname "$0")/../.." && pwd)
bin="$top/build/fuzz/tests/fuzz/$target"
[ -x "$bin" ] || { echo "build it first: cmake --build build/fuzz --target $target" >&2; exit 1; }
corpus="$top/build/fuzz/corpus/$target"
findings="$top/build/fuzz/findings/$target"
mkdir -p "$corpus" "$findings"
for seed in "$@"; do
  if [ -d "$seed" ]; then cp -n "$seed"/* "$corpus"/ 2>/dev/null || true
  else cp -n "$seed" "$corpus"/; fi
done
if [ -d "$top/tests/fuzz/regressions/$target" ]; then
  cp -n "$top/tests/fuzz/regressions/$target"/* "$corpus"/ 2>/dev/null || true
fi
dict=()
[ -f "$top/tests/fuzz/$target.dict" ] && dict=(-dict="$top/tests/fuzz/$target.dict")
# Freed blocks held in AddressSanitizer's quarantine count towards the RSS
# limit; a smaller quarantine keeps the limit about live memory.
export ASAN_OPTIONS=${ASAN_OPTIONS:-quarantine_size_mb=32}
exec "$bin" "${dict[@]}" -max_total_time="$seconds" -timeout=1 -rss_limit_mb=256 \
  -max_len="${OVC_FUZZ_MAX_LEN:-262144}" -artifact_prefix="$findings/" -print_final_stats=1 "$corpus"
