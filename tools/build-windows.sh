#!/usr/bin/env bash
# Builds Kelmora for 64-bit Windows in build-windows/: kelmora.exe,
# kelmora-scan.exe and the test programs, then build-windows/dist/Kelmora-win64.zip
# and the installer build-windows/dist/Kelmora-setup-win64.exe. Builds Qt for
# Windows first when the cache (~/.cache/kelmora) lacks it; that takes about
# half an hour on two cores, once.
#
#   ./tools/build-windows.sh          build and package
#   ./tools/build-windows.sh --test   also run the tests and the installer under Wine
#                                     (tools/windows/test-installer.sh); fails when one fails
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/ensure-packages.sh
ensure_packages "${WINDOWS_PACKAGES[@]}"

run_tests=false
[ "${1:-}" = --test ] && run_tests=true

qt=$(tools/windows/build-qt.sh | tail -n 1)
dir=build-windows
jobs=$(nproc)

# One Wine prefix for every run, outside the repository: making one takes a while.
export WINEPREFIX=${KELMORA_CACHE:-$HOME/.cache/kelmora}/wine
export WINEDEBUG=-all
# No Mono or Gecko: the programs need neither, and Wine would offer to install them.
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win64
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "== making the Wine prefix $WINEPREFIX"
  wineboot --init >/dev/null 2>&1
  wineserver --wait
fi
# Windows has "MS Sans Serif" and its other bitmap fonts in its Fonts folder.
# Debian's fonts-wine holds them, but Wine looks for them in the prefix.
cp -n /usr/share/wine/fonts/*.fon "$WINEPREFIX/drive_c/windows/Fonts/"

echo "== build: $dir"
"$qt/bin/qt-cmake" -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DQT_CHAINLOAD_TOOLCHAIN_FILE="$PWD/tools/windows/mingw-w64-x86_64.cmake" \
  -DCMAKE_CROSSCOMPILING_EMULATOR=wine >/dev/null
cmake --build "$dir" -j "$jobs"

echo "== packages: $dir/dist"
version=$(sed -n 's/^project(Kelmora VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
stage=$dir/stage/Kelmora-win64
rm -rf "$dir/stage" "$dir/dist"
mkdir -p "$dir/dist"
cmake --install "$dir" --prefix "$stage" >/dev/null
(cd "$dir/stage" && zip -q -r -X ../dist/Kelmora-win64.zip Kelmora-win64)
# The uninstaller deletes exactly the files installed, then their folders, deepest first.
{
  (cd "$stage" && find . -type f | sort | sed 's|^\./|Delete "$INSTDIR\\|; s|$|"|')
  (cd "$stage" && find . -mindepth 1 -type d | sort -r | sed 's|^\./|RMDir "$INSTDIR\\|; s|$|"|')
} | tr / '\\' > "$dir/stage/uninstall-files.nsh"
makensis -V2 -INPUTCHARSET UTF8 -DSTAGE="$PWD/$stage" -DUNINSTALL_FILES="$PWD/$dir/stage/uninstall-files.nsh" \
  -DOUTFILE="$PWD/$dir/dist/Kelmora-setup-win64.exe" -DVERSION="$version" tools/windows/installer.nsi
ls -l "$dir/dist"

if $run_tests; then
  echo "== tests: $dir (under Wine)"
  # Wine keeps one server per prefix; starting it once saves its start in every test.
  wineserver --persistent=60 || true
  trap 'wineserver --kill' EXIT
  # Wine's windows need an X display even when the programs draw offscreen.
  (cd "$dir" && xvfb-run --auto-servernum --server-args="-screen 0 1024x768x24" \
     ctest --output-on-failure --timeout 600)
  # The installer, silently: install, use, uninstall.
  tools/windows/test-installer.sh "$dir/dist/Kelmora-setup-win64.exe" "$stage"
fi
