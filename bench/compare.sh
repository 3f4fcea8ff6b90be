#!/usr/bin/env bash
# Times kelmora-scan against ripgrep and universal-ctags on the same corpus.
#
#   bench/compare.sh [BUILD [CORPUS]]     (defaults: build-release, bench-corpus)
#
# Builds nothing: BUILD must already hold kelmora-scan and bench/make-corpus.
# The corpus is generated when CORPUS lacks one. RUNS (default 10) sets how
# many times each tool runs; the rounds interleave the tools, so that a change
# in the machine's load during the run touches all of them alike.
set -euo pipefail

build=${1:-build-release}
corpus=${2:-bench-corpus}
scan="$build/kelmora-scan"
# shellcheck source=common.sh
source "$(dirname "$0")/common.sh"
runs=$(bench_runs)

[ -x "$scan" ] || die "no $scan: build the kelmora-scan target first"
ensure_packages ripgrep universal-ctags time
ctags --version 2>/dev/null | grep -q 'Universal Ctags' || die "ctags is not universal-ctags"

ensure_corpus "$build/bench/make-corpus" "$corpus"

# The same commands in the timing loop and in the checks below. Lisp already
# maps ".lsp"; on a case-sensitive file system ctags needs ".LSP" as well, or
# it skips the upper-case files that the other two read.
# ctags takes its options before the folder: run_ctags PATH_OF_TAGS_FILE.
ctags_args=(--languages=Lisp --langmap=Lisp:+.lsp.LSP -R)
rg_cmd=(rg -c -i '\(defun ' "$corpus")

# SCAN_ARGS goes before the folder, e.g. SCAN_ARGS="--code-pages 1251,1252,936".
read -r -a scan_args <<<"${SCAN_ARGS:-}"
run_scan() { "$scan" "${scan_args[@]}" "$corpus" >/dev/null; }
# rg exits 1 when nothing matched, which is no failure here.
run_rg() { "${rg_cmd[@]}" >/dev/null || [ $? -eq 1 ]; }
run_ctags() { ctags "${ctags_args[@]}" -f "${1:-/dev/null}" "$corpus"; }

warm_page_cache "$corpus"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# One pass each that also proves each tool really reads the files.
"$scan" "${scan_args[@]}" "$corpus" >"$tmp/scan.json"
scan_defs=$(sed -n 's/.*"status": *"[^0-9]*\([0-9][0-9]*\).*/\1/p' "$tmp/scan.json" | head -n 1)
rg_lines=$("${rg_cmd[@]}" --no-filename | awk '{ n += $1 } END { print n + 0 }')
run_ctags "$tmp/tags"
ctags_tags=$(grep -vc '^!_TAG' "$tmp/tags" || true)
[ "${ctags_tags:-0}" -gt 0 ] || die "ctags wrote no tags: it did not parse the .lsp files"

declare -A times
time_rounds "$runs" scan rg ctags

peak_kb() {
  /usr/bin/time -f %M -o "$tmp/rss" "$@" >/dev/null 2>&1 || true
  tail -n 1 "$tmp/rss"
}

files=$(find "$corpus" -maxdepth 1 -type f -iname '*.lsp' | wc -l)
bytes=$(find "$corpus" -maxdepth 1 -type f -iname '*.lsp' -printf '%s\n' | awk '{ n += $1 } END { print n + 0 }')
read -r largest_bytes largest_name < <(find "$corpus" -maxdepth 1 -type f -iname '*.lsp' -printf '%s %f\n' | sort -n | tail -n 1)

echo "corpus:   $corpus: $files files, $(awk -v b="$bytes" 'BEGIN { printf "%.1f", b / 1e6 }') MB"
echo "largest:  $largest_name, $largest_bytes bytes ($(awk -v b="$largest_bytes" 'BEGIN { printf "%.2f", b / 1048576 }') MiB)"
echo "found:    kelmora-scan ${scan_defs:-?} definitions, rg $rg_lines matching lines, ctags $ctags_tags tags"
echo "median wall time of $runs runs, page cache warm:"
printf '  %-52s %10s ms\n' "kelmora-scan ${SCAN_ARGS:+$SCAN_ARGS }FOLDER" "$(median_ms "${times[scan]}")"
printf '  %-52s %10s ms\n' "rg -c -i '\\(defun ' FOLDER" "$(median_ms "${times[rg]}")"
printf '  %-52s %10s ms\n' "ctags --languages=Lisp --langmap=Lisp:+.lsp.LSP -R" "$(median_ms "${times[ctags]}")"
echo "peak resident memory:"
printf '  %-52s %10s KB\n' "kelmora-scan" "$(peak_kb "$scan" "${scan_args[@]}" "$corpus")"
printf '  %-52s %10s KB\n' "rg" "$(peak_kb "${rg_cmd[@]}")"
printf '  %-52s %10s KB\n' "ctags" "$(peak_kb ctags "${ctags_args[@]}" -f /dev/null "$corpus")"
