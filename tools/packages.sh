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
