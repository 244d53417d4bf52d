# Sourced by the run and test scripts: installs the Debian packages the
# build, the tests and the program need, when any of them is missing.
PM_DEBIAN_PACKAGES=(
  g++ cmake make pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libx11-dev libxext-dev libcairo2-dev libfontconfig1-dev fonts-dejavu-core
  xvfb xdotool x11-utils
  clang libclang-rt-14-dev
)

install_deps() {
  local missing=()
  for p in "${PM_DEBIAN_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
}
