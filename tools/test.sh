#!/usr/bin/env bash
# Runs every test from a clean state: a build with warnings as errors and its
# tests (window tests on a private virtual display), the same tests under the
# address and undefined-behaviour sanitizers, the threaded tests under the
# thread sanitizer, and the Windows builds' tests under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/packages.sh
require_packages "${BUILD_PACKAGES[@]}" "${GUI_PACKAGES[@]}"
# Tests labelled display get a private virtual X server, started and stopped here.
source tools/xvfb.sh

jobs=$(nproc)
run_suite() {
  local dir=$1
  shift
  rm -rf "$dir"
  cmake -S . -B "$dir" -DPANORAVELL_WERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}

echo "== build and tests (warnings are errors)"
run_suite out/release -DCMAKE_BUILD_TYPE=RelWithDebInfo
with_xvfb ctest --test-dir out/release --output-on-failure -j "$jobs"

echo "== tests under address and undefined-behaviour sanitizers"
run_suite out/asan -DCMAKE_BUILD_TYPE=Debug "-DPANORAVELL_SANITIZE=address;undefined" -DPANORAVELL_BENCHMARKS=OFF
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  LSAN_OPTIONS="suppressions=$PWD/tools/lsan.supp:print_suppressions=0" \
  with_xvfb ctest --test-dir out/asan --output-on-failure -j "$jobs"

echo "== fuzzing the news markup scanner"
require_packages "${FUZZ_PACKAGES[@]}"
rm -rf out/fuzz
cmake -S tests/fuzz -B out/fuzz -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build out/fuzz -j "$jobs"
# A fixed number of runs on a copy of the seeds; libFuzzer fails on the first
# finding and leaves the input in out/fuzz.
cp -r tests/fuzz/markup_corpus out/fuzz/corpus
UBSAN_OPTIONS=print_stacktrace=1 out/fuzz/markup_fuzz -runs=200000 -max_len=10240 \
  -dict=tests/fuzz/markup.dict -artifact_prefix=out/fuzz/ out/fuzz/corpus

echo "== fuzzing the HTTP response reader"
cp -r tests/fuzz/http_corpus out/fuzz/http_corpus
UBSAN_OPTIONS=print_stacktrace=1 out/fuzz/http_response_fuzz -runs=800000 -max_len=24576 \
  -dict=tests/fuzz/http.dict -artifact_prefix=out/fuzz/ out/fuzz/http_corpus

echo "== fuzzing the CLAP edition's state load"
cp -r tests/fuzz/clap_state_corpus out/fuzz/clap_state_corpus
UBSAN_OPTIONS=print_stacktrace=1 out/fuzz/clap_state_fuzz -runs=100000 -max_len=8192 \
  -artifact_prefix=out/fuzz/ out/fuzz/clap_state_corpus

echo "== threaded tests under the thread sanitizer"
run_suite out/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPANORAVELL_SANITIZE=thread -DPANORAVELL_BENCHMARKS=OFF -DPANORAVELL_TOOLS=OFF
ctest --test-dir out/tsan --output-on-failure -L threads

echo "== Windows builds (mingw-w64), tests under Wine"
require_windows_packages
# A private Wine prefix, made once without a display; the window tests get
# a virtual one.
export WINEPREFIX="$PWD/out/wineprefix" WINEDEBUG=-all DISPLAY=
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p out
  wineboot -i >/dev/null 2>&1
  wineserver -w
fi
for target in win32:i686 win64:x86_64; do
  run_suite "out/${target%%:*}" -DCMAKE_TOOLCHAIN_FILE="cmake/mingw-${target##*:}.cmake" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPANORAVELL_BENCHMARKS=OFF -DPANORAVELL_TOOLS=OFF
  with_xvfb ctest --test-dir "out/${target%%:*}" --output-on-failure -j "$jobs"
done
