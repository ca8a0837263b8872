#!/usr/bin/env bash
# The packages as a user meets them. Builds them (tools/package.sh, which
# fails on lintian errors), then:
#   - each Debian package holds exactly the expected files, with the fields
#     and dependencies it should have;
#   - installed with dpkg -i on this machine, with no setting changed:
#     Debian's Ardour finds the VST 2.x plug-in in a folder of its default
#     search path, and its VST scanner loads it; lilv's tools and Ardour
#     list the LV2 plug-in with its nine presets, and lilv's host renders
#     through it; the installed tool renders the demo through the installed
#     VST 2.x plug-in without being told where it is, and through the
#     installed CLAP plug-in exactly as through the VST 2.x one; Qtractor's
#     scanner, where Qtractor is installed, lists the CLAP plug-in; man and
#     bash completion find their files;
#   - purged, they leave nothing behind;
#   - the Windows installer, run silently under Wine in a scratch prefix,
#     puts the DLLs and the CLAP plug-in where it should, registers its
#     uninstaller, moves them when a later install is given other folders,
#     and the uninstaller takes away what it put there and nothing else.
# Needs root (or sudo) for dpkg. Ends with "N passed, N failed, N skipped".
set -euo pipefail
cd "$(dirname "$0")/../.."
source tools/packages.sh
require_packages "${PACKAGE_CHECK_PACKAGES[@]}"

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

passed=0
failed=0
skipped=0
pass() {
  echo "ok: $*"
  passed=$((passed + 1))
}
fail() {
  echo "FAIL: $*"
  failed=$((failed + 1))
}
skip() {
  echo "skipped: $*"
  skipped=$((skipped + 1))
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

editions=(vst lv2 clap tool)
packages=("${editions[@]/#/panoravell-}")
for package in "${packages[@]}"; do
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
    $sudo dpkg --purge "${packages[@]}" >/dev/null || true
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT

echo "== the Debian packages"
docs() { printf './usr/share/doc/panoravell-%s/%s\n' "$1" README.md.gz "$1" changelog.gz "$1" copyright; }
expected_vst="./usr/lib/vst/Panoravell.so
$(docs vst)"
bundle=/usr/lib/lv2/Panoravell.lv2
expected_lv2="$(printf ".$bundle/%s\n" Panoravell_dsp.so Panoravell_ui.so manifest.ttl panoravell.ttl presets.ttl)
$(docs lv2)"
expected_clap="./usr/lib/clap/Panoravell.clap
$(docs clap)"
expected_tool="./usr/bin/panoravell
./usr/share/bash-completion/completions/panoravell
$(docs tool)
./usr/share/man/man1/panoravell.1.gz"
deb() { echo "$out/panoravell-${1}_${version}_${arch}.deb"; }
files() { dpkg-deb --fsys-tarfile "$1" | tar -t | grep -v '/$' | sort; }
compare "out/packages holds panoravell-vst, -lv2, -clap and -tool $version and nothing else" \
  "$(for edition in "${editions[@]}"; do deb "$edition"; done | sort)" "$(ls -1 "$out"/*.deb | sort)"
for edition in "${editions[@]}"; do
  expected_var=expected_$edition
  compare "panoravell-$edition holds exactly its files" "$(sort <<<"${!expected_var}")" \
    "$(files "$(deb "$edition")")"
  check "panoravell-$edition is in section sound" \
    test "$(dpkg-deb -f "$(deb "$edition")" Section)" = sound
  check "panoravell-$edition depends on the C library (from the binaries)" \
    grep -q 'libc6 (>=' <<<"$(dpkg-deb -f "$(deb "$edition")" Depends)"
done
tool_depends=$(dpkg-deb -f "$(deb tool)" Depends)
check "panoravell-tool depends on panoravell-vst of its own version" \
  grep -qF "panoravell-vst (= $version)" <<<"$tool_depends"
check "panoravell-tool depends on libsndfile (from the binary)" grep -q 'libsndfile1' <<<"$tool_depends"
check "panoravell-lv2 depends on cairo (from the editor's binary)" \
  grep -q 'libcairo2' <<<"$(dpkg-deb -f "$(deb lv2)" Depends)"
check "panoravell-clap depends on the C++ library (from its binary)" \
  grep -q 'libstdc++6' <<<"$(dpkg-deb -f "$(deb clap)" Depends)"
# stripped EDITION PATH: the packaged binary carries no debugging sections.
stripped() {
  dpkg-deb --fsys-tarfile "$(deb "$1")" | tar -xO ".$2" >"$scratch/binary" &&
    readelf -S "$scratch/binary" >"$scratch/sections" && ! grep -q debug_info "$scratch/sections"
}
for binary in vst:/usr/lib/vst/Panoravell.so lv2:$bundle/Panoravell_dsp.so lv2:$bundle/Panoravell_ui.so \
  clap:/usr/lib/clap/Panoravell.clap; do
  check "the packaged ${binary#*:} is stripped" stripped "${binary%%:*}" "${binary#*:}"
done
if grep -qE '^E: ' "$out/lintian.txt"; then fail "lintian reports errors"; else pass "lintian reports no errors"; fi

echo "== installed"
# Each plug-in folder as it was before: other packages may own it too.
plugin_dirs=(/usr/lib/vst /usr/lib/lv2 /usr/lib/clap)
dir_states() {
  local dir
  for dir in "${plugin_dirs[@]}"; do
    echo "$dir $(test -d "$dir" && echo present || echo absent)"
  done
}
dirs_before=$(dir_states)
debs=()
for edition in "${editions[@]}"; do debs+=("$(deb "$edition")"); done
$sudo dpkg -i "${debs[@]}" >/dev/null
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

# LV2: lilv's default search path, as hosts that use lilv have it (no
# LV2_PATH), and Ardour's own listing with the presets.
uri=http://www.vorelaudio.com/plugins/panoravell
presets="On The Perc
Pads Only
Phased Out
Spectral Shifter
Subtle
Tweak
Up To 11
Wide & Compatible
Wider Shifter"
unset LV2_PATH
check "lv2ls lists $uri once" test "$(lv2ls | grep -cxF "$uri")" -eq 1
lv2_info=$(lv2info "$uri" 2>&1) || true
check "lv2info finds it in $bundle" grep -qxF "	Bundle:            file://$bundle/" <<<"$lv2_info"
compare "lv2info shows the nine factory presets" "$presets" \
  "$(awk '/^\tPresets:/ { on = 1; next } on && /^\t +[^ ]/ { sub(/^\t +/, ""); print; next } { on = 0 }' \
    <<<"$lv2_info" | sort)"
cat >"$scratch/lv2.lua" <<EOF
AudioEngine:set_backend("None (Dummy)", "", "")
AudioEngine:start(false)
for p in ARDOUR.LuaAPI.list_plugins():iter() do
  if p.type == ARDOUR.PluginType.LV2 and p.unique_id == "$uri" then
    print("plugin|" .. p.name .. "|" .. p.creator)
    for preset in p:get_presets(false):iter() do print("preset|" .. preset.label) end
  end
end
EOF
ardour_lv2=$(ardour7-lua "$scratch/lv2.lua" 2>"$scratch/ardour.log") || true
[ -n "$ardour_lv2" ] || sed 's/^/  ardour: /' "$scratch/ardour.log"
check "Ardour lists the LV2 plug-in under its name and maker" \
  grep -qxF "plugin|Panoravell|Vorel Audio" <<<"$ardour_lv2"
compare "Ardour offers its nine presets" "$presets" "$(sed -n 's/^preset|//p' <<<"$ardour_lv2" | sort)"
# render OUT [OPTION...]: the demo input through the installed tool, into
# the scratch folder.
render() { (cd "$scratch" && panoravell render demo/demo-input.wav "$@" --bits float --no-analysis -q); }
same_audio() { (cd "$scratch" && sndfile-cmp "$1" "$2" >/dev/null); }
# Port defaults are program 0's values; lv2apply runs one frame at a time.
lv2_render() { lv2apply -i "$scratch/demo/demo-input.wav" -o "$scratch/lv2.wav" "$uri" >/dev/null; }
lv2_as_vst() { render vst-block1.wav --program 0 --block 1 --no-tail && same_audio lv2.wav vst-block1.wav; }
check "lilv's host renders through the installed LV2 plug-in" lv2_render
check "and it sounds as the VST 2.x plug-in in blocks of one frame" lv2_as_vst

# CLAP: the folders CLAP's own header names for Linux hosts (~/.clap,
# /usr/lib/clap), searched as it says, recursively.
clap=/usr/lib/clap/Panoravell.clap
check "CLAP's standard Linux folders hold $clap" \
  test "$(find "$HOME/.clap" /usr/lib/clap -name '*.clap' -path '*/Panoravell.clap' 2>/dev/null)" = "$clap"
check "the installed tool renders through the installed CLAP plug-in" \
  render clap.wav --plugin "$clap" --program 3
clap_as_vst() { render vst.wav --program 3 && same_audio clap.wav vst.wav; }
check "and it sounds as the VST 2.x plug-in" clap_as_vst
qtractor_scan=$(find /usr/lib/*/qtractor /usr/lib/qtractor -name qtractor_plugin_scan -type f 2>/dev/null |
  head -n 1 || true)
if [ -n "$qtractor_scan" ]; then
  check "Qtractor's scanner lists the installed CLAP plug-in" \
    bash tests/plugin/qtractor_scan_check.sh "$qtractor_scan" "$clap"
else
  skip "Qtractor's scanner (no Qtractor on this machine)"
fi

check "man finds the installed page" test "$(man -w panoravell 2>/dev/null)" = /usr/share/man/man1/panoravell.1.gz
check "bash-completion loads the completion by the command's name" bash -c \
  'source /usr/share/bash-completion/bash_completion && __load_completion panoravell &&
   complete -p panoravell | grep -q "_panoravell panoravell"'

echo "== purged"
listed=$(for edition in "${editions[@]}"; do files "$(deb "$edition")"; done)
$sudo dpkg --purge "${packages[@]}" >/dev/null
installed=0
left=""
while read -r path; do
  [ -e "${path#.}" ] && left+=" ${path#.}"
done <<<"$listed"
for folder in "${packages[@]/#//usr/share/doc/}" "$bundle"; do
  [ -e "$folder" ] && left+=" $folder"
done
check "purging leaves none of their files or folders behind${left:+ (left:$left)}" test -z "$left"
check "dpkg knows nothing of them any more" \
  test -z "$(dpkg-query -W -f='${Package} ${Status}\n' 'panoravell-*' 2>/dev/null | grep -v not-installed || true)"
compare "the plug-in folders are there, or not, as before" "$dirs_before" "$(dir_states)"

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

# install_case [--shared FOLDER] [--over ARGUMENTS] NAME ARGUMENTS DLL64 DLL32
#   CLAP UNINSTALLER:
# setup with ARGUMENTS must put the 64-bit DLL, the 32-bit DLL, the CLAP
# plug-in and the uninstaller into those folders (under drive_c), adding
# nothing but them and the folders it had to make, and the uninstall entry;
# the uninstaller must take all of it away again. --shared: a shared VST
# folder registered by the hosts. --over: an install with those arguments
# comes first, and the one with ARGUMENTS moves everything out of its
# folders (hosts must not find two copies).
install_case() {
  local shared="" over="" over_given=0
  while [ "${1:-}" != "${1#--}" ]; do
    case "$1" in
      --shared) shared=$2 ;;
      --over) over=$2 over_given=1 ;;
    esac
    shift 2
  done
  local name=$1 arguments=$2 dll64=$3 dll32=$4 clap_dir=$5 uninstaller=$6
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
  for path in "$dll64/Panoravell64.dll" "$dll32/STEREO.dll" "$clap_dir/Panoravell.clap" \
    "$uninstaller/Uninstall.exe" "$uninstaller/README.txt" "$uninstaller/LICENSE.txt"; do
    while ! grep -qxF "./$path" <<<"$expected"; do
      expected+=$'\n'"./$path"
      path=$(dirname "$path")
    done
  done
  expected=$(sort <<<"$expected")

  if [ "$over_given" -eq 1 ]; then
    # shellcheck disable=SC2086
    check "$name: the first setup /S exits 0" run "$setup" /S $over
  fi
  # shellcheck disable=SC2086
  check "$name: setup /S exits 0" run "$setup" /S $arguments
  check "$name: Panoravell64.dll in $dll64" same "$drive/$dll64/Panoravell64.dll" "$out/build/win64/Panoravell64.dll"
  check "$name: STEREO.dll in $dll32" same "$drive/$dll32/STEREO.dll" "$out/build/win32/STEREO.dll"
  check "$name: Panoravell.clap in $clap_dir" same "$drive/$clap_dir/Panoravell.clap" "$out/build/win64/Panoravell.clap"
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
  "Program Files/VSTPlugins" "Program Files (x86)/VSTPlugins" "Program Files/Common Files/CLAP" \
  "Program Files/Panoravell"
install_case --shared 'C:\Shared\VST' "the hosts' registered shared folder" "" \
  "Shared/VST" "Program Files (x86)/VSTPlugins" "Program Files/Common Files/CLAP" "Program Files/Panoravell"
given='/VST64=C:\Users\keep\VST\x64 /VST32=C:\Users\keep\x86 /CLAP64=C:\Users\keep\CLAP /D=C:\Users\keep\Panoravell'
install_case "folders given, new ones inside one of the user's" "$given" \
  "Users/keep/VST/x64" "Users/keep/x86" "Users/keep/CLAP" "Users/keep/Panoravell"
install_case --over "" "folders given over an install with the defaults" "$given" \
  "Users/keep/VST/x64" "Users/keep/x86" "Users/keep/CLAP" "Users/keep/Panoravell"
wineserver -k || true

echo "$passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
