#!/usr/bin/env bash
# Runs the Windows installer under Wine as a user would, silently: installs for
# the current user into a new folder, checks the files, the Start menu entry
# and the registry (the uninstall entry, "Открыть в Kelmora" in the context
# menu of folders), starts the installed kelmora-scan.exe on a folder, then
# runs the uninstaller silently and checks that nothing of it is left.
#
#   tools/windows/test-installer.sh [SETUP_EXE [STAGE]]
#
# Defaults: build-windows/dist/Kelmora-setup-win64.exe and the folder it was
# made from, build-windows/stage/Kelmora-win64 (tools/build-windows.sh makes
# both). Uses the Wine prefix of tools/build-windows.sh.
set -euo pipefail
cd "$(dirname "$0")/../.."
setup=$(realpath "${1:-build-windows/dist/Kelmora-setup-win64.exe}")
stage=$(realpath "${2:-build-windows/stage/Kelmora-win64}")

export WINEPREFIX=${WINEPREFIX:-${KELMORA_CACHE:-$HOME/.cache/kelmora}/wine}
export WINEDEBUG=-all WINEARCH=win64
# No Mono or Gecko; and no menu entries on this machine for the Start menu's.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
# A Russian Windows, as the other tests under Wine (Wine takes the locale's name
# even where the system lacks the locale).
wine() { env LC_ALL=C.UTF-8 wine "$@"; }

# One Wine server for all the steps, as tools/build-windows.sh keeps one; it
# goes by itself a few seconds after the last.
env LC_ALL=ru_RU.UTF-8 wineserver --persistent=5 2>/dev/null || true

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "test-installer: $*" >&2; failed=1; }

uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Kelmora'
program_key='HKCU\Software\Kelmora'
folder_menu_key='HKCU\Software\Classes\Directory\shell\Kelmora'
background_menu_key='HKCU\Software\Classes\Directory\Background\shell\Kelmora'
keys=("$uninstall_key" "$program_key" "$folder_menu_key" "$background_menu_key")

has_key() { wine reg query "$1" >/dev/null 2>&1; }
# A key's values as reg export writes them (UTF-16), in UTF-8.
key_text() {
  rm -f "$work/key.reg"
  wine reg export "$1" 'Z:'"$(echo "$work/key.reg" | tr / '\\')" /y >/dev/null 2>&1 || return 1
  iconv -f UTF-16 -t UTF-8 "$work/key.reg" | tr -d '\r'
}
start_menu=$(wine cmd /c 'echo %APPDATA%' 2>/dev/null | tr -d '\r')
start_menu=$(winepath -u "$start_menu" 2>/dev/null)/Microsoft/Windows/Start\ Menu/Programs
shortcut=$start_menu/Kelmora.lnk

# What an earlier run that stopped half-way may have left.
for key in "${keys[@]}"; do
  has_key "$key" && wine reg delete "$key" /f >/dev/null 2>&1
done
rm -f "$shortcut"

# A folder name in Cyrillic letters. (Not with a space: /D= takes the rest of
# the command line unquoted, and Wine quotes an argument with a space.)
target=$work/Программы/Kelmora
mkdir -p "$work/Программы"
target_win='Z:'$(echo "$target" | tr / '\\')
echo "== installing $(basename "$setup") into $target_win"
wine "$setup" /S /CurrentUser "/D=$target_win" || fail "the installer ended with status $?"

# Every file of the stage, and the uninstaller.
(cd "$stage" && find . -type f | sort) > "$work/staged"
if [ -d "$target" ]; then
  (cd "$target" && find . -type f ! -name Uninstall.exe | sort) > "$work/installed"
  diff -u "$work/staged" "$work/installed" >&2 || fail "the installed files differ from the stage"
  [ -f "$target/Uninstall.exe" ] || fail "no Uninstall.exe"
else
  fail "nothing installed in $target"
fi

# The installed kelmora-scan.exe reads a folder.
mkdir "$work/lib"
printf '(defun c:hello ()\r\n  (princ))\r\n(defun lib-helper (/ x) x)\r\n' > "$work/lib/hello.lsp"
output=$(wine "$target/kelmora-scan.exe" 'Z:'"$(echo "$work/lib" | tr / '\\')" 2>&1 | tr -d '\r') ||
  fail "the installed kelmora-scan.exe failed: $output"
echo "$output" | grep -q '"names": \["c:hello", "lib-helper"\]' ||
  fail "the installed kelmora-scan.exe read: $output"

# The Start menu entry starts kelmora.exe in the folder: the shortcut names the
# file in its item list and the folder as its working folder, both in UTF-16.
if [ -f "$shortcut" ]; then
  python3 - "$shortcut" "$target_win" <<'PYTHON' || fail "the Start menu entry does not start $target_win\\kelmora.exe"
import sys
data = open(sys.argv[1], "rb").read()
folder = sys.argv[2]
sys.exit(0 if all(text.encode("utf-16-le") in data
                  for text in ("kelmora.exe", folder)) else 1)
PYTHON
else
  fail "no Start menu entry $shortcut"
fi

# The registry: the uninstall entry and the context menu of folders.
expect_values() {
  local key=$1 text; shift
  text=$(key_text "$key") || { fail "no key $key"; return; }
  for line in "$@"; do
    grep -qxF "$line" <<<"$text" || fail "$key lacks $line, it holds: $text"
  done
}
esc() { sed 's/\\/\\\\/g; s/"/\\"/g' <<<"$1"; }  # as a value in a .reg file
expect_values "$uninstall_key" '"DisplayName"="Kelmora"' \
  "\"InstallLocation\"=\"$(esc "$target_win")\"" \
  "\"UninstallString\"=\"$(esc "\"$target_win\\Uninstall.exe\" /CurrentUser")\""
expect_values "$program_key" "\"InstallDir\"=\"$(esc "$target_win")\""
expect_values "$folder_menu_key" '@="Открыть в Kelmora"'
expect_values "$folder_menu_key\\command" "@=\"$(esc "\"$target_win\\kelmora.exe\" \"%1\"")\""
expect_values "$background_menu_key" '@="Открыть в Kelmora"'
expect_values "$background_menu_key\\command" "@=\"$(esc "\"$target_win\\kelmora.exe\" \"%V\"")\""

echo "== uninstalling"
# The uninstaller copies itself to a folder ~nsuN.tmp of the temporary folder
# and returns at once; the copy removes the uninstall entry last. Windows
# removes the copy at the next start; here the test does.
temp=$(winepath -u "$(wine cmd /c 'echo %TEMP%' 2>/dev/null | tr -d '\r')" 2>/dev/null)
ls -d "$temp"/~nsu*.tmp 2>/dev/null | sort > "$work/temp-before" || true
wine "$target/Uninstall.exe" /S /CurrentUser || fail "the uninstaller ended with status $?"
for _ in $(seq 60); do
  has_key "$uninstall_key" || break
  sleep 1
done
ls -d "$temp"/~nsu*.tmp 2>/dev/null | sort | comm -13 "$work/temp-before" - | while read -r copy; do
  rm -rf "$copy"
done
[ ! -e "$target" ] || fail "left after the uninstall: $(cd "$target" && find . | sort | tr '\n' ' ')"
[ ! -e "$shortcut" ] || fail "the Start menu entry is left after the uninstall"
for key in "${keys[@]}"; do
  has_key "$key" && fail "$key is left after the uninstall"
done

[ "$failed" = 0 ] || exit 1
echo "test-installer: installs, works and uninstalls silently under Wine"
