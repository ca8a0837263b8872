#!/usr/bin/env bash
# Builds what users install, into out/packages/:
#   panoravell-<component>_<version>_<arch>.deb  one Debian package per CMake
#                                                install component (debian/)
#   Panoravell-<version>-setup.exe               the Windows installer (NSIS):
#                                                the VST 2.x DLLs and the
#                                                64-bit CLAP edition
# and checks the Debian packages with lintian (errors fail the script; its
# report is kept as out/packages/lintian.txt). The version is the one in
# CMakeLists.txt's project().
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/packages.sh
require_packages "${BUILD_PACKAGES[@]}" "${GUI_PACKAGES[@]}" "${PACKAGING_PACKAGES[@]}"
require_windows_packages

out=out/packages
work=$out/build
jobs=$(nproc)
rm -rf "$work"
mkdir -p "$work"
rm -f "$out"/*.deb "$out"/*.exe "$out"/lintian.txt

echo "== Windows plug-ins"
# The VST 2.x DLL of each bitness, and the CLAP edition, which is 64-bit only.
for build in "win32 i686 Panoravell" "win64 x86_64 Panoravell PanoravellClap"; do
  read -r name processor targets <<<"$build"
  dir=$work/$name
  cmake -S . -B "$dir" -DCMAKE_TOOLCHAIN_FILE="cmake/mingw-$processor.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DPANORAVELL_TESTS=OFF -DPANORAVELL_BENCHMARKS=OFF \
    -DPANORAVELL_TOOLS=OFF >/dev/null
  # shellcheck disable=SC2086 # one word per target
  cmake --build "$dir" -j "$jobs" --target $targets
done
[ -f "$work/win64/Panoravell.clap" ] || {
  echo "the 64-bit Windows build made no Panoravell.clap (are CLAP's headers there, dpf-source?)" >&2
  exit 1
}
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$work/win64/CMakeCache.txt")
[ -n "$version" ] || { echo "no project version in $work/win64/CMakeCache.txt" >&2; exit 1; }

echo "== Debian packages $version"
# dpkg-buildpackage works in the source tree and writes beside it, so it
# gets a copy of the sources (as they are, committed or not) of its own.
source_dir=$work/deb/panoravell-$version
mkdir -p "$source_dir"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files -z --cached --others --exclude-standard |
    (grep -zv -e '^out/' -e '^build' || true) |
    while IFS= read -r -d '' file; do [ -e "$file" ] && printf '%s\0' "$file"; done |
    tar --null -T - -cf - | tar -xf - -C "$source_dir"
  stamp=$(git log -1 --format=%cD 2>/dev/null || date -R)
  commit=$(git rev-parse --short HEAD)
else
  tar --exclude=./out --exclude='./build*' -cf - . | tar -xf - -C "$source_dir"
  stamp=$(date -R)
  commit="an unversioned tree"
fi
maintainer=$(sed -n 's/^Maintainer: //p' debian/control)
cat >"$source_dir/debian/changelog" <<EOF
panoravell ($version) unstable; urgency=medium

  * Panoravell $version, built from $commit.

 -- $maintainer  $stamp
EOF
(cd "$source_dir" && DEB_BUILD_OPTIONS="parallel=$jobs" dpkg-buildpackage -b -us -uc >../build.log 2>&1) || {
  tail -n 60 "$work/deb/build.log" >&2
  echo "dpkg-buildpackage failed; the whole log is $work/deb/build.log" >&2
  exit 1
}

echo "== lintian"
status=0
lintian --fail-on error "$work"/deb/*.changes >"$out/lintian.txt" 2>&1 || status=$?
cat "$out/lintian.txt"
if [ "$status" -ne 0 ]; then
  echo "lintian found errors" >&2
  exit 1
fi
mv "$work"/deb/*.deb "$out"/

echo "== Windows installer $version"
IFS=. read -r major minor patch _ <<<"$version.0.0"
makensis -V2 -DVERSION="$version" -DVERSION_QUAD="$major.$minor.$patch.0" \
  -DWIN32_DIR="$PWD/$work/win32" -DWIN64_DIR="$PWD/$work/win64" -DDOC_DIR="$PWD" \
  -DOUTFILE="$PWD/$out/Panoravell-$version-setup.exe" installer/windows/Panoravell.nsi

echo "== built"
ls -l "$out"/*.deb "$out"/*.exe
