#!/usr/bin/env bash
# Checks the Debian package that tools/build-deb.sh makes: its name, version and
# dependencies (Debian's Qt and ICU packages), the files
# it installs, its menu entry, and that its kelmora-scan reads a folder.
#
#   tools/check-deb.sh DEB             checks DEB
#   tools/check-deb.sh --build DIR     packs the built tree DIR with cpack first,
#                                      into DIR/deb/
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
version=$(sed -n 's/^project(Kelmora VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if [ "${1:-}" = --build ]; then
  out=$(realpath "$2")/deb
  rm -rf "$out"
  (cd "$2" && cpack -G DEB -B "$out" >/dev/null)
  deb=$out/kelmora_${version}_amd64.deb
else
  deb=$1
fi

failed=0
fail() { echo "check-deb: $*" >&2; failed=1; }
[ -f "$deb" ] || { echo "check-deb: no package $deb" >&2; exit 1; }

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = kelmora ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', CMakeLists.txt says $version"
[ "$(field Architecture)" = amd64 ] || fail "Architecture is '$(field Architecture)'"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ -n "$(field Description)" ] || fail "no Description"

# Dependencies as dpkg-shlibdeps gives them: "libqt6core6 (>= 6.4.0), libc6 ...";
# libqt6gui6 brings the xcb platform plugin.
depends=" $(field Depends | tr -d ' ' | tr ',' ' ') "
for pattern in 'libqt6core6' 'libqt6gui6' 'libqt6widgets6' 'libicu[0-9]+' 'libstdc\+\+6' 'libc6'; do
  echo "$depends" | grep -Eq " ${pattern}(\(|\|| )" || fail "Depends lacks $pattern: $(field Depends)"
done
for package in qt6-translations-l10n fonts-dejavu-core; do
  echo " $(field Recommends) " | grep -q "$package" || fail "Recommends lacks $package"
done

# The files, all under /usr and owned by root.
dpkg-deb -c "$deb" > "$work/contents"
for file in /usr/bin/kelmora /usr/bin/kelmora-scan /usr/share/applications/kelmora.desktop \
            /usr/share/icons/hicolor/scalable/apps/kelmora.svg; do
  grep -q " \.$file\$" "$work/contents" || fail "$file is not in the package"
done
awk '($6 !~ /^\.\/(usr\/)?$/ && $6 !~ /^\.\/usr\//) || $6 ~ /^\.\/usr\/local\// {
       print "check-deb: outside /usr (or in /usr/local): " $6 > "/dev/stderr"; bad = 1 }
     END { exit bad }' "$work/contents" || failed=1
awk '$2 != "root/root" {bad=1} END {exit bad}' "$work/contents" || fail "files not owned by root/root"
for program in kelmora kelmora-scan; do
  grep -Eq "^-rwxr-xr-x .* \./usr/bin/$program\$" "$work/contents" || fail "/usr/bin/$program is not rwxr-xr-x"
done

# The menu entry starts kelmora from the PATH with the installed icon.
dpkg-deb -x "$deb" "$work/root"
desktop=$work/root/usr/share/applications/kelmora.desktop
if [ -f "$desktop" ]; then
  grep -q '^Type=Application$' "$desktop" || fail "the menu entry is no application"
  grep -Eq '^Exec=kelmora( |$)' "$desktop" || fail "the menu entry does not start kelmora"
  grep -q '^Icon=kelmora$' "$desktop" || fail "the menu entry's icon is not kelmora"
  grep -Eq '^Categories=(.*;)?Development;' "$desktop" || fail "the menu entry is not in Development"
fi

# The programs are stripped, and the packaged kelmora-scan reads a folder.
for program in kelmora kelmora-scan; do
  file -b "$work/root/usr/bin/$program" | grep -q ', stripped' || fail "/usr/bin/$program is not stripped"
done
mkdir "$work/lib"
printf '(defun c:hello ()\n  (princ "hi"))\n(defun lib-helper (/ x) x)\n' > "$work/lib/hello.lsp"
if output=$("$work/root/usr/bin/kelmora-scan" "$work/lib" 2>&1); then
  echo "$output" | grep -q '"names": \["c:hello", "lib-helper"\]' \
    || fail "the packaged kelmora-scan read: $output"
else
  fail "the packaged kelmora-scan failed: $output"
fi

[ "$failed" = 0 ] || exit 1
echo "check-deb: $(basename "$deb") is right"
