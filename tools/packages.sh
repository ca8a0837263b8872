# Sourced by the build scripts: installs Debian packages that are missing.
# Usage: require_packages NAME...
require_packages() {
  local missing=()
  local name
  for name in "$@"; do
    dpkg-query -W -f='${Status}' "$name" 2>/dev/null | grep -q "install ok installed" || missing+=("$name")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    export DEBIAN_FRONTEND=noninteractive
    apt_get_waiting $sudo update -qq
    apt_get_waiting $sudo install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  fi
}

# Runs apt-get (after an optional "sudo"), waiting up to 10 minutes for another
# package operation to let go of apt's or dpkg's lock. apt-get waits for the
# dpkg lock itself when told to; the lists lock of an update it does not wait
# for, so a refusal that names a lock is tried again until the time is up.
apt_get_waiting() {
  local sudo=()
  if [ "${1:-}" = sudo ]; then
    sudo=(sudo)
    shift
  fi
  local deadline=$((SECONDS + 600))
  local log status
  log=$(mktemp)
  while true; do
    status=0
    "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=$((deadline - SECONDS)) "$@" 2>"$log" || status=$?
    if [ "$status" -eq 0 ] || [ "$SECONDS" -ge "$deadline" ] ||
      ! grep -qE "Could not get lock|Unable to (acquire|lock)" "$log"; then
      break
    fi
    echo "Waiting for another package operation to finish" >&2
    sleep 5
  done
  cat "$log" >&2
  rm -f "$log"
  return "$status"
}

# What every native build needs (groff-base: the man page's test renders it).
BUILD_PACKAGES=(build-essential cmake pkg-config binutils googletest libgtest-dev libgmock-dev
  libbenchmark-dev libsndfile1-dev libebur128-dev nlohmann-json3-dev groff-base lv2-dev
  # The LV2 edition's checks: lilv's host and lister, the Turtle validator,
  # and libsndfile's comparison of audio data.
  lilv-utils sordi sndfile-programs
  # The CLAP edition's interface headers (only its clap/ folder is used).
  dpf-source)

# The Windows cross builds and Wine to run their tests. Wine runs 32-bit
# programs through the i386 architecture's libraries.
WINDOWS_PACKAGES=(wine wine32:i386 wine64 g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix
  binutils-mingw-w64-i686 binutils-mingw-w64-x86-64 googletest)
require_windows_packages() {
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    echo "Adding the i386 architecture"
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo dpkg --add-architecture i386
  fi
  require_packages "${WINDOWS_PACKAGES[@]}"
}

# The Linux editor: cairo and XCB to build; Xlib, XTest, Xvfb and the fonts
# the editor's text is measured in for the window tests.
GUI_PACKAGES=(libcairo2-dev libxcb1-dev libfontconfig-dev libx11-dev libxtst-dev xvfb xauth
  fonts-liberation)

# Real hosts the tests load the plug-ins in: jalv on a JACK server of the
# test's own, driven on the virtual display with xdotool and ImageMagick.
HOST_PACKAGES=(jalv jackd2 xdotool imagemagick x11-utils)

# The fuzz targets: clang with libFuzzer and the sanitizer runtimes.
FUZZ_PACKAGES=(clang libclang-rt-14-dev)

# The packages: Debian's packaging tools, and NSIS for the Windows installer.
PACKAGING_PACKAGES=(debhelper dpkg-dev fakeroot lintian nsis)
# Checking the packages as a user meets them: Debian's Ardour (its plug-in
# scanner, its default search path and its LV2 listing), bash's completion
# loader, lilv's lister and host, and libsndfile's comparison of audio data.
PACKAGE_CHECK_PACKAGES=(ardour bash-completion lilv-utils sndfile-programs)
# The headless Ardour 7 harness (tests/hosts/ardour): Ardour's command-line
# tools, and Linux VST 2.x and LV2 plug-ins of other makers to compare with.
ARDOUR_PACKAGES=(ardour)
ARDOUR_PEER_PACKAGES=(lsp-plugins-vst dpf-plugins-vst dpf-plugins-lv2)
