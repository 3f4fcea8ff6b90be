#!/usr/bin/env bash
# Builds the Debian package build-deb/kelmora_VERSION_amd64.deb: kelmora
# (Release) and kelmora-scan in /usr/bin, the menu entry and the icon, that is
# whatever `cmake --install` installs, depending on Debian's own Qt and ICU
# packages. Then checks what the package holds (tools/check-deb.sh).
#
#   ./tools/build-deb.sh [CMAKE_ARGS...]   the arguments go to cmake's configure
#
# `apt-get install ./build-deb/kelmora_VERSION_amd64.deb` installs it.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/ensure-packages.sh
ensure_packages "${BUILD_PACKAGES[@]}" "${DEB_PACKAGES[@]}"

dir=build-deb
# cpack builds nothing beyond the two programs: the tests need not be built.
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON "$@" >/dev/null
cmake --build "$dir" -j "$(nproc)" --target kelmora kelmora-scan
version=$(sed -n 's/^project(Kelmora VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
deb=$dir/kelmora_${version}_amd64.deb
rm -f "$deb"
(cd "$dir" && cpack -G DEB >/dev/null)
tools/check-deb.sh "$deb"
ls -l "$deb"
