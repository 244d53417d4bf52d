# Sourced by the run and test scripts: installs the Debian packages the
# build, the tests and the program need, when any of them is missing.
# (llvm-14 brings llvm-symbolizer, which names the functions in the fuzz
# targets' reports.)
PM_DEBIAN_PACKAGES=(
  g++ cmake make pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libx11-dev libxext-dev libxfixes-dev libcairo2-dev libfontconfig1-dev fonts-dejavu-core
  xvfb xdotool x11-utils
  clang libclang-rt-14-dev llvm-14
)
# The tree's look, checked by the test command (scripts/check-format).
PM_DEBIAN_PACKAGES+=(clang-format)
# The X tests' window manager (a message box stays above the frames it raises).
PM_DEBIAN_PACKAGES+=(openbox)
# The web display (Boost.Beast, libpng) and its browser tests (Debian's chromium,
# driven from node).
PM_DEBIAN_PACKAGES+=(libboost-dev libpng-dev chromium nodejs)
# The Debian package (cpack's dpkg-shlibdeps, strip) and the install tests'
# checkers of what it holds.
PM_DEBIAN_PACKAGES+=(dpkg-dev file desktop-file-utils man-db lintian python3)
# The database files' type as a file manager finds it (xdg-mime through
# gio, on shared-mime-info's database).
PM_DEBIAN_PACKAGES+=(shared-mime-info xdg-utils libglib2.0-bin)
# The drag-out tests' drop target: a real file manager on its own session bus.
PM_DEBIAN_PACKAGES+=(thunar dbus-daemon)
# The copy tests read the X clipboard back as another program does.
PM_DEBIAN_PACKAGES+=(xclip)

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

# The browser tests run on Debian 12's own node (18) or a newer one; an older
# or missing node is named here, before any test fails on a syntax or an
# option it lacks.
kWebTestNodeMajor=18
check_web_test_node() {
  local node version
  node=$(command -v node) || { echo "the browser tests need node $kWebTestNodeMajor or newer: none is on PATH (Debian package nodejs)" >&2; return 1; }
  version=$("$node" --version 2>/dev/null) || { echo "the browser tests need node: $node does not run" >&2; return 1; }
  if [[ ! $version =~ ^v([0-9]+)\. ]] || [ "${BASH_REMATCH[1]}" -lt "$kWebTestNodeMajor" ]; then
    echo "the browser tests need node $kWebTestNodeMajor or newer: $node is ${version:-of no version}" >&2
    return 1
  fi
}

# The browser tests' npm packages (tests/disp/web/package-lock.json: only
# playwright-core, which drives the chromium above and downloads no
# browser of its own), when they are missing or not the locked ones.
install_web_test_deps() {
  local dir
  dir="$(dirname "${BASH_SOURCE[0]}")/../tests/disp/web"
  if ! command -v npm >/dev/null; then
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends npm
  fi
  check_web_test_node || return 1
  # node_modules/.installed-lock.json: the lock file it was installed from.
  if ! cmp -s "$dir/package-lock.json" "$dir/node_modules/.installed-lock.json" 2>/dev/null; then
    (cd "$dir" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error &&
      cp package-lock.json node_modules/.installed-lock.json)
  fi
}
