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
    $sudo apt-get update -qq
    $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  fi
}

# What every native build needs.
BUILD_PACKAGES=(build-essential cmake pkg-config binutils googletest libgtest-dev libgmock-dev
  libbenchmark-dev libsndfile1-dev)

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

# The Linux editor: cairo and Xlib to build, XTest, Xvfb and the fonts the
# editor's text is measured in for the window tests.
GUI_PACKAGES=(libcairo2-dev libfontconfig-dev libx11-dev libxtst-dev xvfb xauth fonts-liberation)

# The fuzz targets: clang with libFuzzer and the sanitizer runtimes.
FUZZ_PACKAGES=(clang libclang-rt-14-dev)
