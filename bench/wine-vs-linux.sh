#!/usr/bin/env bash
# Times kelmora-scan.exe under Wine beside the Linux kelmora-scan on the same
# corpus, in one run, and checks that both read the same files, names and
# status line.
#
#   bench/wine-vs-linux.sh [LINUX_BUILD [WINDOWS_BUILD [CORPUS]]]
#       (defaults: build-release, build-windows, bench-corpus)
#
# Builds nothing: LINUX_BUILD must hold kelmora-scan and bench/make-corpus,
# WINDOWS_BUILD kelmora-scan.exe with its DLLs (./tools/build-windows.sh).
# RUNS (default 10) sets the rounds; each round runs both, so that a change in
# the machine's load touches both alike. The Wine figure includes the start of
# a Windows process under Wine; the start alone (an empty folder) is printed too,
# and so is wine-floor.exe, which only lists the files and opens and closes
# each (open) or also reads it (read): no design of the scan goes below it.
set -euo pipefail

linux_build=${1:-build-release}
windows_build=${2:-build-windows}
corpus=${3:-bench-corpus}
# shellcheck source=common.sh
source "$(dirname "$0")/common.sh"
runs=$(bench_runs)

[ -x "$linux_build/kelmora-scan" ] || die "no $linux_build/kelmora-scan"
[ -f "$windows_build/kelmora-scan.exe" ] || die "no $windows_build/kelmora-scan.exe: run ./tools/build-windows.sh"
ensure_corpus "$linux_build/bench/make-corpus" "$corpus"
corpus=$(cd "$corpus" && pwd)
win_corpus="Z:${corpus//\//\\}"

export WINEPREFIX=${WINEPREFIX:-${KELMORA_CACHE:-$HOME/.cache/kelmora}/wine}
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wineserver --persistent=60 || true  # fails when one already runs
exe="$windows_build/kelmora-scan.exe"
floor="$windows_build/wine-floor.exe"
[ -f "$floor" ] || die "no $floor: run ./tools/build-windows.sh"

tmp=$(mktemp -d)
mkdir "$tmp/empty"
trap 'rm -rf "$tmp"' EXIT

warm_page_cache "$corpus"

# One pass each, compared: the same files in the same order with the same
# names, sizes, times and definitions, and the same status line.
"$linux_build/kelmora-scan" "$corpus" >"$tmp/linux.json"
wine "$exe" "$win_corpus" >"$tmp/wine.json"
python3 - "$tmp/linux.json" "$tmp/wine.json" <<'PY'
import json, sys
linux, wine = (json.load(open(p, encoding="utf-8")) for p in sys.argv[1:3])
def strip(result):
    return [{k: v for k, v in f.items() if k != "path"} for f in result["files"]], result["status"]
if strip(linux) != strip(wine):
    sys.exit("wine-vs-linux.sh: the two scans differ")
print(f"same result: {len(linux['files'])} files, status {linux['status']!r}")
PY

run_linux() { "$linux_build/kelmora-scan" "$corpus" >/dev/null; }
run_wine() { wine "$exe" "$win_corpus" >/dev/null; }
run_wine_empty() { wine "$exe" "Z:${tmp//\//\\}\\empty" >/dev/null; }
run_floor_open() { wine "$floor" open "$win_corpus" >/dev/null; }
run_floor_read() { wine "$floor" read "$win_corpus" >/dev/null; }

declare -A times
time_rounds "$runs" linux wine wine_empty floor_open floor_read

linux=$(median_ms "${times[linux]}")
wine=$(median_ms "${times[wine]}")
empty=$(median_ms "${times[wine_empty]}")
open=$(median_ms "${times[floor_open]}")
read=$(median_ms "${times[floor_read]}")
files=$(find "$corpus" -maxdepth 1 -type f -iname '*.lsp' | wc -l)
echo "corpus: $corpus, $files files; median wall time of $runs runs, page cache warm:"
awk -v l="$linux" -v w="$wine" -v e="$empty" -v o="$open" -v r="$read" 'BEGIN {
  printf "  %-44s %9.1f ms\n", "kelmora-scan FOLDER (Linux)", l
  printf "  %-44s %9.1f ms\n", "wine kelmora-scan.exe FOLDER", w
  printf "  %-44s %9.1f ms\n", "wine kelmora-scan.exe EMPTY-FOLDER (start)", e
  printf "  %-44s %9.1f ms (%.2f x Linux)\n", "wine wine-floor.exe open FOLDER", o, o / l
  printf "  %-44s %9.1f ms (%.2f x Linux)\n", "wine wine-floor.exe read FOLDER", r, r / l
  printf "  Wine / Linux: %.2f (bar: at most 3)\n", w / l
}'
