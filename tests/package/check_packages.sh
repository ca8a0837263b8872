#!/usr/bin/env bash
# The packages as a user meets them. Builds them (tools/package.sh, which
# fails on lintian errors), then:
#   - each Debian package holds exactly the expected files, with the fields
#     and dependencies it should have;
#   - installed with dpkg -i on this machine, Debian's Ardour finds the
#     plug-in in a folder of its default search path, and its VST scanner
#     loads it; the installed tool renders the demo through the installed
#     plug-in without being told where it is; man and bash completion find
#     their files;
#   - purged, they leave nothing behind;
#   - the Windows installer, run silently under Wine in a scratch prefix,
#     puts the DLLs where it should, registers its uninstaller, and the
#     uninstaller takes away what it put there and nothing else.
# Needs root (or sudo) for dpkg. Ends with "N passed, N failed".
set -euo pipefail
cd "$(dirname "$0")/../.."
source tools/packages.sh
require_packages "${PACKAGE_CHECK_PACKAGES[@]}"

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

passed=0
failed=0
pass() {
  echo "ok: $*"
  passed=$((passed + 1))
}
fail() {
  echo "FAIL: $*"
  failed=$((failed + 1))
}
# check DESCRIPTION COMMAND...: passes when COMMAND succeeds.
check() {
  local what=$1
  shift
  if "$@"; then pass "$what"; else fail "$what"; fi
}
# compare WHAT EXPECTED GOT
compare() {
  if [ "$2" = "$3" ]; then
    pass "$1"
  else
    fail "$1 (< expected, > found):"
    diff <(echo "$2") <(echo "$3") | grep '^[<>]' | head -n 20 || true
  fi
}

for package in panoravell-vst panoravell-tool; do
  if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -qv "not-installed"; then
    echo "$package is installed on this machine; purge it before checking the packages" >&2
    exit 1
  fi
done

bash tools/package.sh
out=out/packages
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$out/build/win64/CMakeCache.txt")
arch=$(dpkg --print-architecture)
scratch=$(mktemp -d)
installed=0
cleanup() {
  if [ "$installed" -eq 1 ]; then
    $sudo dpkg --purge panoravell-tool panoravell-vst >/dev/null || true
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT

echo "== the Debian packages"
expected_vst="./usr/lib/vst/Panoravell.so
./usr/share/doc/panoravell-vst/README.md.gz
./usr/share/doc/panoravell-vst/changelog.gz
./usr/share/doc/panoravell-vst/copyright"
expected_tool="./usr/bin/panoravell
./usr/share/bash-completion/completions/panoravell
./usr/share/doc/panoravell-tool/README.md.gz
./usr/share/doc/panoravell-tool/changelog.gz
./usr/share/doc/panoravell-tool/copyright
./usr/share/man/man1/panoravell.1.gz"
check "out/packages holds panoravell-vst and panoravell-tool $version and nothing else" \
  test "$(cd "$out" && ls -1 ./*.deb | sort)" = \
  "$(printf './panoravell-tool_%s_%s.deb\n./panoravell-vst_%s_%s.deb' "$version" "$arch" "$version" "$arch")"
files() { dpkg-deb --fsys-tarfile "$1" | tar -t | grep -v '/$' | sort; }
for package in vst tool; do
  deb=$out/panoravell-${package}_${version}_${arch}.deb
  expected_var=expected_$package
  compare "panoravell-$package holds exactly its files" "${!expected_var}" "$(files "$deb")"
  check "panoravell-$package is in section sound" \
    test "$(dpkg-deb -f "$deb" Section)" = sound
  check "panoravell-$package depends on the C library (from the binaries)" \
    grep -q 'libc6 (>=' <<<"$(dpkg-deb -f "$deb" Depends)"
done
tool_depends=$(dpkg-deb -f "$out/panoravell-tool_${version}_${arch}.deb" Depends)
check "panoravell-tool depends on panoravell-vst of its own version" \
  grep -qF "panoravell-vst (= $version)" <<<"$tool_depends"
check "panoravell-tool depends on libsndfile (from the binary)" grep -q 'libsndfile1' <<<"$tool_depends"
check "the packaged plug-in is stripped" \
  bash -c "dpkg-deb --fsys-tarfile '$out/panoravell-vst_${version}_${arch}.deb' |
    tar -xO ./usr/lib/vst/Panoravell.so >'$scratch/plugin.so' && ! readelf -S '$scratch/plugin.so' | grep -q debug_info"
if grep -qE '^E: ' "$out/lintian.txt"; then fail "lintian reports errors"; else pass "lintian reports no errors"; fi

echo "== installed"
vst_dir_before=$(test -d /usr/lib/vst && echo present || echo absent)
$sudo dpkg -i "$out/panoravell-vst_${version}_${arch}.deb" "$out/panoravell-tool_${version}_${arch}.deb" >/dev/null
installed=1

# Ardour's own default folders for Linux VST plug-ins, asked of Ardour with
# a fresh configuration, and the plug-in found in one of them.
export HOME=$scratch/home
mkdir -p "$HOME"
echo 'print(ARDOUR.config():get_plugin_path_lxvst())' >"$scratch/path.lua"
ardour_path=$(ardour7-lua "$scratch/path.lua" 2>/dev/null | tail -n 1)
echo "Ardour's default VST folders: $ardour_path"
found=""
IFS=: read -r -a folders <<<"$ardour_path"
for folder in "${folders[@]}"; do
  [ -d "$folder" ] || continue
  found+=$(find "$folder" -name '*.so' -path '*/Panoravell.so')
done
check "Ardour's default VST folders hold /usr/lib/vst/Panoravell.so" test "$found" = /usr/lib/vst/Panoravell.so
scanner=$(find /usr/lib/ardour* -maxdepth 2 -name ardour-vst-scanner -type f | head -n 1)
scan=$(LD_LIBRARY_PATH=$(dirname "$scanner") "$scanner" -f "${found:-/usr/lib/vst/Panoravell.so}" 2>&1) &&
  status=0 || status=$?
echo "$scan" | sed 's/^/  scanner: /'
check "Ardour's VST scanner loads it" test "$status" -eq 0
check "Ardour's VST scanner indexes it under its name and maker" \
  grep -rqs 'name="Panoravell" creator="Vorel Audio"' "$HOME/.cache/ardour7"

info=$(cd "$scratch" && env -u PANORAVELL_PLUGIN panoravell info)
check "the installed tool loads the installed plug-in by default" \
  grep -qx 'Plug-in     /usr/lib/vst/Panoravell.so' <<<"$info"
demo=$(cd "$scratch" && env -u PANORAVELL_PLUGIN panoravell demo --out "$scratch/demo") && status=0 || status=$?
echo "$demo" | sed 's/^/  demo: /'
check "the installed tool renders the demo through it" \
  test "$status" -eq 0 -a "$(grep -cE '^[0-8] ' <<<"$demo")" -eq 9 -a -s "$scratch/demo/demo-input.wav"
check "man finds the installed page" test "$(man -w panoravell 2>/dev/null)" = /usr/share/man/man1/panoravell.1.gz
check "bash-completion loads the completion by the command's name" bash -c \
  'source /usr/share/bash-completion/bash_completion && __load_completion panoravell &&
   complete -p panoravell | grep -q "_panoravell panoravell"'

echo "== purged"
listed=$(files "$out/panoravell-vst_${version}_${arch}.deb"; files "$out/panoravell-tool_${version}_${arch}.deb")
$sudo dpkg --purge panoravell-tool panoravell-vst >/dev/null
installed=0
left=""
while read -r path; do
  [ -e "${path#.}" ] && left+=" ${path#.}"
done <<<"$listed"
for folder in /usr/share/doc/panoravell-vst /usr/share/doc/panoravell-tool; do
  [ -e "$folder" ] && left+=" $folder"
done
check "purging leaves none of their files or folders behind${left:+ (left:$left)}" test -z "$left"
check "dpkg knows nothing of them any more" \
  test -z "$(dpkg-query -W -f='${Package} ${Status}\n' 'panoravell-*' 2>/dev/null | grep -v not-installed || true)"
check "/usr/lib/vst is $vst_dir_before again" \
  test "$(test -d /usr/lib/vst && echo present || echo absent)" = "$vst_dir_before"

echo "== the Windows installer under Wine"
require_windows_packages
export WINEPREFIX=$scratch/wine WINEDEBUG=-all DISPLAY=
wineboot -i >/dev/null 2>&1
wineserver -w
setup=$PWD/$out/Panoravell-$version-setup.exe
drive=$WINEPREFIX/drive_c
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Panoravell'
# The uninstaller copies itself away and returns at once; wineserver -w
# waits for the copy.
run() {
  wine "$@" >/dev/null 2>&1 || return 1
  wineserver -w
}
registered() { wine reg query "$key" /reg:64 >/dev/null 2>&1; }
unregistered() { ! registered; }
same() { cmp -s "$1" "$2"; }
drive_listing() { (cd "$drive" && find . | sort); }
# The machine's and the user's software keys as text, with the uninstall
# entry left out.
registry_listing() {
  local root
  for root in 'HKLM\Software' 'HKCU\Software'; do
    wine reg export "$root" 'C:\registry.reg' /reg:64 /y >/dev/null 2>&1
    iconv -f UTF-16LE -t UTF-8 "$drive/registry.reg" | tr -d '\r'
    rm -f "$drive/registry.reg"
  done | awk '/^\[/ { skip = index($0, "\\Uninstall\\Panoravell]") > 0 } !skip'
}

# install_case NAME ARGUMENTS DLL64 DLL32 UNINSTALLER [SHARED]: setup with
# ARGUMENTS must put the 64-bit DLL, the 32-bit DLL and the uninstaller into
# those folders (under drive_c), adding nothing but them and the folders it
# had to make, and the uninstall entry; the uninstaller must take all of it
# away again. SHARED: a shared VST folder registered by the hosts.
install_case() {
  local name=$1 arguments=$2 dll64=$3 dll32=$4 uninstaller=$5 shared=${6:-}
  echo "-- $name"
  mkdir -p "$drive/Users/keep"
  echo "the user's" >"$drive/Users/keep/file.txt"
  if [ -n "$shared" ]; then
    # A host that registers its folder has made it.
    mkdir -p "$drive/$dll64"
    wine reg add 'HKLM\SOFTWARE\VST' /v VSTPluginsPath /t REG_SZ /d "$shared" /f /reg:64 >/dev/null 2>&1
  fi
  local before registry expected path
  before=$(drive_listing)
  registry=$(registry_listing)
  expected=$before
  for path in "$dll64/Panoravell64.dll" "$dll32/STEREO.dll" "$uninstaller/Uninstall.exe" \
    "$uninstaller/README.txt" "$uninstaller/LICENSE.txt"; do
    while ! grep -qxF "./$path" <<<"$expected"; do
      expected+=$'\n'"./$path"
      path=$(dirname "$path")
    done
  done
  expected=$(sort <<<"$expected")

  # shellcheck disable=SC2086
  check "$name: setup /S exits 0" run "$setup" /S $arguments
  check "$name: Panoravell64.dll in $dll64" same "$drive/$dll64/Panoravell64.dll" "$out/build/win64/Panoravell64.dll"
  check "$name: STEREO.dll in $dll32" same "$drive/$dll32/STEREO.dll" "$out/build/win32/STEREO.dll"
  compare "$name: setup adds those, the uninstaller and its folders, and nothing else" \
    "$expected" "$(drive_listing)"
  check "$name: Add/Remove Programs entry" registered
  compare "$name: setup changes no other registry key" "$registry" "$(registry_listing)"
  check "$name: uninstaller /S exits 0" run "$drive/$uninstaller/Uninstall.exe" /S
  check "$name: the entry is gone" unregistered
  # Windows removes the uninstaller's running copy, in %TEMP%, at a restart.
  wineboot -r >/dev/null 2>&1
  wineserver -w
  compare "$name: uninstalling (and a restart) leaves the drive as it was" "$before" "$(drive_listing)"
  compare "$name: and the registry" "$registry" "$(registry_listing)"
  if [ -n "$shared" ]; then
    wine reg delete 'HKLM\SOFTWARE\VST' /f /reg:64 >/dev/null 2>&1
    rm -rf "${drive:?}/${dll64%%/*}"
  fi
}
install_case "defaults" "" \
  "Program Files/VSTPlugins" "Program Files (x86)/VSTPlugins" "Program Files/Panoravell"
install_case "the hosts' registered shared folder" "" \
  "Shared/VST" "Program Files (x86)/VSTPlugins" "Program Files/Panoravell" 'C:\Shared\VST'
install_case "folders given, new ones inside one of the user's" \
  '/VST64=C:\Users\keep\VST\x64 /VST32=C:\Users\keep\x86 /D=C:\Users\keep\Panoravell' \
  "Users/keep/VST/x64" "Users/keep/x86" "Users/keep/Panoravell"
wineserver -k || true

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
