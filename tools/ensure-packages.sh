#!/usr/bin/env bash
# Installs, with apt-get, whichever of the named Debian packages are missing.
# Touches the network only when something is missing.
ensure_packages() {
  local missing=() pkg
  for pkg in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$pkg")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# Compiles the named locale (such as ru_RU.UTF-8) from Debian's locale data
# when the system lacks it: some tests compare names under a Russian locale.
ensure_locale() {
  local name=$1 normal
  normal=$(echo "${name/UTF-8/utf8}")
  locale -a 2>/dev/null | grep -qx "$normal" && return 0
  ensure_packages locales
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  "${sudo[@]}" localedef -i "${name%%.*}" -f UTF-8 "$name"
}

# What building the program needs; configuring the build finds GoogleTest,
# Google Benchmark and Python (for the end-to-end test) even when only the
# program is built. The interface's translations need Qt's LinguistTools
# (qt6-tools-dev) with lrelease (qt6-l10n-tools), and Qt's own texts in the
# user's language come from qt6-translations-l10n.
BUILD_PACKAGES=(cmake ninja-build g++ pkg-config qt6-base-dev libgl-dev
                libicu-dev libgtest-dev libgmock-dev libbenchmark-dev fonts-dejavu-core python3
                qt6-tools-dev qt6-l10n-tools qt6-translations-l10n)

# What testing on Linux needs besides: Qt's platform plugins and, for the
# end-to-end test, an X server of its own (Xvfb), xdotool to drive it,
# ImageMagick's import and convert for screenshots, and xclip.
TEST_PACKAGES=(libqt6gui6 qt6-qpa-plugins xvfb xdotool xclip imagemagick)

# What building and testing the Windows version needs: the posix-thread MinGW
# cross-compiler, Debian's Linux Qt as host tools, the GoogleTest source, Wine to
# run the results, dpkg-dev for apt-get source, zip and NSIS for the packages,
# and for the tests under Wine xvfb-run (with xauth, which it calls), xdotool,
# ImageMagick's import and Python; lrelease and Qt's translations as for Linux
# (the .qm files are the same for Windows).
WINDOWS_PACKAGES=(cmake ninja-build g++-mingw-w64-x86-64-posix qt6-base-dev qt6-base-dev-tools
                  googletest wine wine64 fonts-wine dpkg-dev zip nsis xvfb xauth xdotool imagemagick
                  python3 qt6-tools-dev qt6-l10n-tools qt6-translations-l10n)

# What tools/fuzz.sh needs besides the build: clang and its libFuzzer.
FUZZ_PACKAGES=(clang libclang-rt-14-dev)

# What tools/build-deb.sh needs besides the build: cpack runs dpkg-shlibdeps
# (dpkg-dev) on the programs, which it finds with file; the test of its install
# makes a Debian root with debootstrap.
DEB_PACKAGES=(dpkg-dev file debootstrap)
