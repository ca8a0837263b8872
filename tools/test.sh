#!/usr/bin/env bash
# Runs the tests in stages, each in a build tree of its own under out/ that is
# kept between runs: configured once, then built incrementally.
#
#   native  the Release build with warnings as errors, and every test (the
#           window tests on a private virtual display)
#   asan    a Debug build under the address and undefined-behaviour
#           sanitizers, and every test
#   tsan    a RelWithDebInfo build under the thread sanitizer, and the
#           threaded tests (label threads)
#   fuzz    the news markup scanner and the HTTP response reader under
#           libFuzzer, a fixed number of runs each
#   win32   the Windows builds (mingw-w64), their tests under Wine
#   win64
#   package the Debian packages and the Windows installer, built afresh and
#           checked as a user meets them (tests/package/check_packages.sh;
#           installs and purges the packages on this machine: needs root
#           or sudo)
#
# Usage: bash tools/test.sh [--clean] [STAGE...] [CTEST OPTION...]
#   Without a stage it runs all of them in the order above, as CI does.
#   --clean         starts the chosen stages' build trees afresh.
#   -L LAYER        (core, dsp, toolkit, editor, support, platform, tool,
#                   plugin) builds only what that layer's tests run (the
#                   target tests_LAYER) and runs only them; the fuzz and
#                   package stages ignore it (and ctest's options).
#   Any other option goes to ctest as it is (-R NAME, -L display, -V ...),
#   with the whole tree built.
# Example, the signal-path tests alone: bash tools/test.sh native -L dsp
set -euo pipefail
cd "$(dirname "$0")/.."

all_stages=(native asan tsan fuzz win32 win64 package)
layers=" core dsp toolkit editor support platform tool plugin "

usage() {
  sed -n '2,/^set -euo/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//'
}

stages=()
clean=0
ctest_args=()
targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    native | asan | tsan | fuzz | win32 | win64 | package) stages+=("$1") ;;
    --clean) clean=1 ;;
    -h | --help)
      usage
      exit 0
      ;;
    -L)
      if [ $# -lt 2 ]; then
        echo "test.sh: -L needs a label" >&2
        exit 2
      fi
      if [[ "$layers" == *" $2 "* ]]; then
        # An exact match: ctest takes a pattern, and "tool" is in "toolkit".
        targets+=("tests_$2")
        ctest_args+=(-L "^$2\$")
      else
        ctest_args+=(-L "$2")
      fi
      shift
      ;;
    *) ctest_args+=("$1") ;;
  esac
  shift
done
[ ${#stages[@]} -gt 0 ] || stages=("${all_stages[@]}")

source tools/packages.sh
require_packages "${BUILD_PACKAGES[@]}" "${GUI_PACKAGES[@]}" "${HOST_PACKAGES[@]}" \
  "${ARDOUR_PACKAGES[@]}"
# Tests labelled display get a private virtual X server, started and stopped here.
source tools/xvfb.sh

jobs=$(nproc)

# Configures the tree dir from the sources in source with the given options,
# unless it already was, with these.
configure() {
  local dir=$1 source=$2
  shift 2
  local options="$*"
  if [ "$clean" -eq 1 ]; then
    rm -rf "$dir"
  fi
  if [ ! -f "$dir/CMakeCache.txt" ] || [ "$(cat "$dir/.test-options" 2>/dev/null)" != "$options" ]; then
    cmake -S "$source" -B "$dir" "$@" >/dev/null
    echo "$options" >"$dir/.test-options"
  fi
}

# Builds what the chosen layers' tests need, or everything.
build() {
  local dir=$1
  local target_args=()
  local target
  for target in "${targets[@]}"; do target_args+=(--target "$target"); done
  cmake --build "$dir" -j "$jobs" "${target_args[@]}"
}

# Runs the suite of the tree dir, with the stage's and the command line's
# ctest options, on a private virtual display. A single layer need not have
# tests in every stage (the tool's are Linux only); none is no failure.
run_tests() {
  local dir=$1
  shift
  local args=("$@" "${ctest_args[@]}")
  if [ ${#targets[@]} -gt 0 ] && [[ "$(ctest --test-dir "$dir" -N "${args[@]}")" != *"Test "*"#"* ]]; then
    echo "(no such tests in $dir)"
    return 0
  fi
  with_xvfb ctest --test-dir "$dir" --output-on-failure -j "$jobs" "${args[@]}"
}

stage_native() {
  echo "== native: Release build (warnings are errors) and its tests"
  configure out/native . -DCMAKE_BUILD_TYPE=Release -DPANORAVELL_WERROR=ON
  build out/native
  run_tests out/native
}

stage_asan() {
  echo "== asan: tests under the address and undefined-behaviour sanitizers"
  configure out/asan . -DCMAKE_BUILD_TYPE=Debug -DPANORAVELL_WERROR=ON \
    "-DPANORAVELL_SANITIZE=address;undefined" -DPANORAVELL_BENCHMARKS=OFF
  build out/asan
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    LSAN_OPTIONS="suppressions=$PWD/tools/lsan.supp:print_suppressions=0" \
    run_tests out/asan
}

stage_tsan() {
  echo "== tsan: threaded tests under the thread sanitizer"
  configure out/tsan . -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPANORAVELL_WERROR=ON \
    -DPANORAVELL_SANITIZE=thread -DPANORAVELL_BENCHMARKS=OFF -DPANORAVELL_TOOLS=OFF
  build out/tsan
  run_tests out/tsan -L threads
}

stage_fuzz() {
  require_packages "${FUZZ_PACKAGES[@]}"
  echo "== fuzz: the news markup scanner"
  # libFuzzer needs clang: a project of its own.
  configure out/fuzz tests/fuzz -DCMAKE_CXX_COMPILER=clang++
  cmake --build out/fuzz -j "$jobs"
  # A fixed number of runs on a fresh copy of the seeds; libFuzzer fails on
  # the first finding and leaves the input in out/fuzz.
  rm -rf out/fuzz/corpus out/fuzz/http_corpus
  cp -r tests/fuzz/markup_corpus out/fuzz/corpus
  UBSAN_OPTIONS=print_stacktrace=1 out/fuzz/markup_fuzz -runs=200000 -max_len=10240 \
    -dict=tests/fuzz/markup.dict -artifact_prefix=out/fuzz/ out/fuzz/corpus
  echo "== fuzz: the HTTP response reader"
  cp -r tests/fuzz/http_corpus out/fuzz/http_corpus
  UBSAN_OPTIONS=print_stacktrace=1 out/fuzz/http_response_fuzz -runs=800000 -max_len=24576 \
    -dict=tests/fuzz/http.dict -artifact_prefix=out/fuzz/ out/fuzz/http_corpus
  echo "== fuzz: the CLAP edition's state load"
  rm -rf out/fuzz/clap_state_corpus
  cp -r tests/fuzz/clap_state_corpus out/fuzz/clap_state_corpus
  UBSAN_OPTIONS=print_stacktrace=1 out/fuzz/clap_state_fuzz -runs=100000 -max_len=8192 \
    -artifact_prefix=out/fuzz/ out/fuzz/clap_state_corpus
}

# A private Wine prefix, made once without a display (the window tests get a
# virtual one) and kept; delete out/wineprefix to make it anew.
wine_prefix() {
  require_windows_packages
  export WINEPREFIX="$PWD/out/wineprefix" WINEDEBUG=-all DISPLAY=
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p out
    wineboot -i >/dev/null 2>&1
    wineserver -w
  fi
}

stage_windows() {
  local name=$1 processor=$2
  echo "== $name: Windows build (mingw-w64, Release, warnings are errors), tests under Wine"
  wine_prefix
  configure "out/$name" . -DCMAKE_TOOLCHAIN_FILE="cmake/mingw-$processor.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DPANORAVELL_WERROR=ON -DPANORAVELL_BENCHMARKS=OFF \
    -DPANORAVELL_TOOLS=OFF
  build "out/$name"
  run_tests "out/$name"
}

stage_package() {
  require_packages "${PACKAGING_PACKAGES[@]}" "${PACKAGE_CHECK_PACKAGES[@]}"
  require_windows_packages
  echo "== package: the Debian packages and the Windows installer as a user meets them"
  bash tests/package/check_packages.sh
}

for stage in "${stages[@]}"; do
  case "$stage" in
    native) stage_native ;;
    asan) stage_asan ;;
    tsan) stage_tsan ;;
    fuzz) stage_fuzz ;;
    win32) stage_windows win32 i686 ;;
    win64) stage_windows win64 x86_64 ;;
    package) stage_package ;;
  esac
done
