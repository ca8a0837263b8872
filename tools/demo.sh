#!/usr/bin/env bash
# Builds the plug-in and the render tool, then renders the built-in demo
# signal through all nine factory programs and prints the report table.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/packages.sh
require_packages "${BUILD_PACKAGES[@]}" "${GUI_PACKAGES[@]}"

cmake -S . -B out/demo -DCMAKE_BUILD_TYPE=Release -DPANORAVELL_TESTS=OFF -DPANORAVELL_BENCHMARKS=OFF >/dev/null
cmake --build out/demo -j "$(nproc)" --target Panoravell panoravell
out/demo/panoravell demo "$@"
