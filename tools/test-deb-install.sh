#!/usr/bin/env bash
# Installs a Debian package of Kelmora with apt-get in a throwaway Debian 12
# root, as on a fresh machine, and checks it there: its dependencies come from
# Debian's archive, every library the programs and Qt's xcb platform plugin
# need is found, kelmora-scan run by a user scans a folder with that user's
# ~/.config/kelmora/config.ini, and apt-get remove takes every file away.
#
#   tools/test-deb-install.sh DEB
#
# The root is made by debootstrap (minbase, with bookworm-updates and security)
# once and kept in ~/.cache/kelmora/debian12-root.tar.gz; the packages apt
# fetches are kept in ~/.cache/kelmora/debian12-apt/, so that later runs need no
# network. Needs root for chroot: exit status 77 (skipped) otherwise.
set -euo pipefail
[ "$(id -u)" = 0 ] || { echo "test-deb-install: chroot needs root; skipped"; exit 77; }
deb=$(realpath "$1")
cache=${KELMORA_CACHE:-$HOME/.cache/kelmora}
base=$cache/debian12-root.tar.gz
debs=$cache/debian12-apt
mirror=http://deb.debian.org/debian
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/root
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive "$@"; }

if [ ! -f "$base" ]; then
  echo "== making a Debian 12 root for $base"
  debootstrap --variant=minbase bookworm "$root" "$mirror" >/dev/null
  cat > "$root/etc/apt/sources.list" <<SOURCES
deb $mirror bookworm main
deb $mirror bookworm-updates main
deb http://deb.debian.org/debian-security bookworm-security main
SOURCES
  cp /etc/resolv.conf "$root/etc/resolv.conf"
  in_root apt-get update -qq
  in_root apt-get clean
  mkdir -p "$cache"
  tar -C "$root" -czf "$base.part" . && mv "$base.part" "$base"
else
  mkdir "$root"
  tar -C "$root" -xzf "$base"
fi

# The packages fetched before, so that apt downloads only what is new.
mkdir -p "$debs"
find "$debs" -name '*.deb' -exec cp -l -t "$root/var/cache/apt/archives/" {} + 2>/dev/null ||
  find "$debs" -name '*.deb' -exec cp -t "$root/var/cache/apt/archives/" {} +
cp "$deb" "$root/tmp/kelmora.deb"
# Without the packages Debian only recommends: what the package depends on must
# be enough. The root's package lists are as old as the root: when a package
# they name is gone from the archive, they are read again once.
install_package() {
  in_root apt-get install -y -qq --no-install-recommends /tmp/kelmora.deb >"$work/apt.log" 2>&1
}
install_package || { in_root apt-get update -qq && install_package; } || { cat "$work/apt.log"; exit 1; }
find "$root/var/cache/apt/archives" -maxdepth 1 -name '*.deb' -exec cp -n -t "$debs/" {} +

failed=0
fail() { echo "test-deb-install: $*" >&2; failed=1; }
in_root dpkg-query -W -f='${Status}' kelmora | grep -q 'install ok installed' || fail "kelmora is not installed"
for file in /usr/bin/kelmora /usr/bin/kelmora-scan /usr/share/applications/kelmora.desktop \
            /usr/share/icons/hicolor/scalable/apps/kelmora.svg; do
  [ -f "$root$file" ] || fail "$file is missing after the install"
done
xcb=/usr/lib/x86_64-linux-gnu/qt6/plugins/platforms/libqxcb.so
[ -f "$root$xcb" ] || fail "the xcb platform plugin is not installed"
for binary in /usr/bin/kelmora /usr/bin/kelmora-scan "$xcb"; do
  missing=$(in_root ldd "$binary" 2>&1 | grep 'not found' || true)
  [ -z "$missing" ] || fail "$binary misses libraries: $missing"
done

# A user runs kelmora-scan: /usr/bin is not the user's to write, so its
# settings are the user's ~/.config/kelmora/config.ini, here naming Windows-1252,
# in which the file's 0xE9 reads as a word's letter.
mkdir -p "$root/tmp/home/.config/kelmora" "$root/tmp/lib"
printf '[Config]\r\nCodePages=1252\r\n' > "$root/tmp/home/.config/kelmora/config.ini"
printf '(defun caf\xe9 ()\r\n  (princ))\r\n' > "$root/tmp/lib/menu.lsp"
chown -R nobody:nogroup "$root/tmp/home"
output=$(chroot --userspec=nobody:nogroup "$root" env -i HOME=/tmp/home LANG=C.UTF-8 /usr/bin/kelmora-scan /tmp/lib 2>&1) ||
  fail "kelmora-scan failed: $output"
echo "$output" | grep -q '"encoding": "windows-1252", "names": \["caf\\u00e9"\]' ||
  fail "kelmora-scan did not read the folder with the user's settings: $output"

in_root apt-get remove -y -qq kelmora >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; exit 1; }
for file in /usr/bin/kelmora /usr/bin/kelmora-scan /usr/share/applications/kelmora.desktop \
            /usr/share/icons/hicolor/scalable/apps/kelmora.svg; do
  [ ! -e "$root$file" ] || fail "$file is left after apt-get remove"
done

[ "$failed" = 0 ] || exit 1
echo "test-deb-install: $(basename "$deb") installs, works and goes in a Debian 12 root"
