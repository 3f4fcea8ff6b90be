#!/usr/bin/env bash
# Installs what is missing, builds Kelmora (Release) and starts it.
set -euo pipefail
cd "$(dirname "$0")"
source tools/ensure-packages.sh
# A font with Chinese characters, for an interface or files in Chinese.
ensure_packages "${BUILD_PACKAGES[@]}" libqt6gui6 qt6-qpa-plugins fonts-wqy-microhei
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-release --target kelmora
exec ./build-release/kelmora
