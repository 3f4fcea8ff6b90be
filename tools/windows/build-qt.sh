#!/usr/bin/env bash
# Builds Qt Core, Gui, Widgets and Test for 64-bit Windows from Debian's own
# qt6-base source package, with Debian's Linux Qt of the same version as the
# host tools, and installs it into a cache outside the repository. Does nothing
# when the cache already holds a build made with these settings.
#
# Prints the install prefix on the last line of stdout.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cache=${KELMORA_CACHE:-$HOME/.cache/kelmora}
qt_version=$(dpkg-query -W -f='${Version}' qt6-base-dev | sed 's/+.*//')
prefix=$cache/qt-$qt_version-mingw64
jobs=${JOBS:-$(nproc)}

options=(
  -DCMAKE_BUILD_TYPE=Release
  -DBUILD_SHARED_LIBS=ON
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF
  -DQT_HOST_PATH=/usr
  -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
  # Modules the program does not use.
  -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF
  -DFEATURE_opengl=OFF -DFEATURE_printsupport=OFF -DFEATURE_xml=OFF
  -DFEATURE_concurrent=OFF -DFEATURE_vulkan=OFF
  # The Windows platform plugin does not compile with OpenGL off unless this is off too.
  -DFEATURE_dynamicgl=OFF -DFEATURE_direct2d=OFF
  # Debian's source lacks the tablet (wintab) headers.
  -DFEATURE_tabletevent=OFF
  # Third-party libraries from Qt's own tree: none of them exists for MinGW in Debian.
  -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF
  -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_freetype=OFF
  -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF
  -DFEATURE_system_doubleconversion=OFF -DFEATURE_system_textmarkdownreader=OFF
  -DFEATURE_zstd=OFF -DFEATURE_brotli=OFF
  # Collation then uses the Windows comparison (CompareString), which is what we want.
  -DFEATURE_icu=OFF
)
# Qt 6.4.2's Windows platform plugin uses the DirectWrite font database
# whenever DirectWrite 3 is on, but the database is only built with Direct2D:
# with Direct2D off, the plugin keeps to the GDI font database.
patch_source() {
  sed -i 's/^#if QT_CONFIG(directwrite3)$/#if QT_CONFIG(directwrite3) \&\& QT_CONFIG(direct2d)/' \
    "$1/src/plugins/platforms/windows/qwindowsintegration.cpp"
}
settings="$qt_version ${options[*]} $(md5sum "$here/mingw-w64-x86_64.cmake" | cut -c1-32) $(type patch_source | md5sum | cut -c1-32)"

if [ -f "$prefix/.kelmora-settings" ] && [ "$(cat "$prefix/.kelmora-settings")" = "$settings" ]; then
  echo "$prefix"
  exit 0
fi

source "$here/../ensure-packages.sh"
ensure_packages "${WINDOWS_PACKAGES[@]}"

src=$cache/src/qt6-base-$qt_version+dfsg
if [ ! -d "$src" ]; then
  # apt-get source needs a deb-src entry beside the deb one.
  # Debian 12's images keep their entries in debian.sources; its installer and
  # debootstrap write them to sources.list, one line each.
  if ! grep -rqs '^Types:.*deb-src\|^deb-src' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    sudo=(); [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
      "${sudo[@]}" sed -i 's/^Types: deb$/Types: deb deb-src/' /etc/apt/sources.list.d/debian.sources
    else
      sed -n 's/^deb /deb-src /p' /etc/apt/sources.list |
        "${sudo[@]}" tee /etc/apt/sources.list.d/kelmora-deb-src.list >/dev/null
    fi
    "${sudo[@]}" apt-get update -qq
  fi
  mkdir -p "$cache/src"
  (cd "$cache/src" && apt-get source -qq "qt6-base=$(dpkg-query -W -f='${Version}' qt6-base-dev)") >&2
fi
patch_source "$src"

build=$cache/qt-build
rm -rf "$build" "$prefix"
echo "Building Qt $qt_version for Windows in $build (about 25 minutes on two cores)" >&2
cmake -S "$src" -B "$build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$here/mingw-w64-x86_64.cmake" \
  -DCMAKE_INSTALL_PREFIX="$prefix" "${options[@]}" >"$cache/qt-configure.log" 2>&1 \
  || { tail -40 "$cache/qt-configure.log" >&2; exit 1; }
# Two cores are often shared with other builds: give way to them.
nice -n 10 cmake --build "$build" -j "$jobs" >&2
cmake --install "$build" >/dev/null
echo "$settings" >"$prefix/.kelmora-settings"
rm -rf "$build"
echo "$prefix"
