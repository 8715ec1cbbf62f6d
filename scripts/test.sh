#!/usr/bin/env bash
# Installs what the project needs, builds the core and the program twice (a
# test build and an AddressSanitizer + UndefinedBehaviorSanitizer build) and
# runs every test in both, inside a private D-Bus session with an unlocked
# keyring; then checks the two run commands of the README under Xvfb.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

bash scripts/install-deps.sh

jobs=$(nproc)
fixtures="$top/build/fixtures"

configure() { # dir, extra cmake args...
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -DOVC_TEST_HOOKS=ON -DOVC_FIXTURES_DIR="$fixtures" "$@" >/dev/null
}

# The library as it ships: no test hooks, warnings as errors.
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOVC_WERROR=ON >/dev/null
cmake --build build/release -j "$jobs"
# The fuzz targets (clang, libFuzzer) must keep building; they run by hand
# with tests/fuzz/run.sh.
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DOVC_FUZZ=ON -DOVC_BUILD_TESTS=OFF >/dev/null
cmake --build build/fuzz -j "$jobs"
configure build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOVC_WERROR=ON -DOVC_BUILD_BENCH=ON
cmake --build build/test -j "$jobs"
configure build/asan -DCMAKE_BUILD_TYPE=Debug -DOVC_SANITIZE=address,undefined
cmake --build build/asan -j "$jobs"
# ThreadSanitizer runs the suites whose point is concurrency.
tsan_targets=(library_index_control_test engine_c_api_test engine_events_test service_updates_test engine_avatars_test engine_load_test)
tsan_tests='^(library[.]IndexControl|engine[.](CApi|Events|Jstr|OkResult|Avatar[A-Za-z]*|Load)|service[.]Update[A-Za-z]*)[.]'
configure build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOVC_SANITIZE=thread
cmake --build build/tsan -j "$jobs" --target "${tsan_targets[@]}"

export ASAN_OPTIONS=detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

echo "== test build"
scripts/with-session.sh ctest --test-dir build/test -j "$jobs" --output-on-failure --no-tests=error
echo "== sanitizer build"
scripts/with-session.sh ctest --test-dir build/asan -j "$jobs" --output-on-failure --no-tests=error
echo "== thread sanitizer build"
TSAN_OPTIONS="halt_on_error=1 suppressions=$top/tests/tsan.supp" scripts/with-session.sh ctest --test-dir build/tsan -j "$jobs" --output-on-failure \
  --no-tests=error -R "$tsan_tests"
echo "== run commands"
scripts/with-session.sh scripts/check-run.sh
