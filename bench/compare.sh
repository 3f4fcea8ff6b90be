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
runs=${RUNS:-10}
scan="$build/kelmora-scan"
make_corpus="$build/bench/make-corpus"

die() {
  echo "compare.sh: $*" >&2
  exit 1
}

[ -x "$scan" ] || die "no $scan: build the kelmora-scan target first"
[[ "$runs" =~ ^[1-9][0-9]*$ ]] || die "RUNS must be a positive number"

missing=()
command -v rg >/dev/null 2>&1 || missing+=(ripgrep)
command -v ctags >/dev/null 2>&1 || missing+=(universal-ctags)
[ -x /usr/bin/time ] || missing+=(time)
if [ ${#missing[@]} -gt 0 ]; then
  sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  echo "installing: ${missing[*]}"
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
fi
ctags --version 2>/dev/null | grep -q 'Universal Ctags' || die "ctags is not universal-ctags"

if [ ! -f "$corpus/.kelmora-corpus" ]; then
  [ -x "$make_corpus" ] || die "no corpus in $corpus and no $make_corpus to make one"
  "$make_corpus" "$corpus"
fi

# The same commands in the timing loop and in the checks below. Lisp already
# maps ".lsp"; on a case-sensitive file system ctags needs ".LSP" as well, or
# it skips the upper-case files that the other two read.
# ctags takes its options before the folder: run_ctags PATH_OF_TAGS_FILE.
ctags_args=(--languages=Lisp --langmap=Lisp:+.lsp.LSP -R)
rg_cmd=(rg -c -i '\(defun ' "$corpus")

run_scan() { "$scan" "$corpus" >/dev/null; }
# rg exits 1 when nothing matched, which is no failure here.
run_rg() { "${rg_cmd[@]}" >/dev/null || [ $? -eq 1 ]; }
run_ctags() { ctags "${ctags_args[@]}" -f "${1:-/dev/null}" "$corpus"; }

# Warm the page cache so that every tool reads from memory.
find "$corpus" -maxdepth 1 -type f -exec cat {} + >/dev/null

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# One pass each that also proves each tool really reads the files.
"$scan" "$corpus" >"$tmp/scan.json"
scan_defs=$(sed -n 's/.*"status": *"[^0-9]*\([0-9][0-9]*\).*/\1/p' "$tmp/scan.json" | head -n 1)
rg_lines=$("${rg_cmd[@]}" --no-filename | awk '{ n += $1 } END { print n + 0 }')
run_ctags "$tmp/tags"
ctags_tags=$(grep -vc '^!_TAG' "$tmp/tags" || true)
[ "${ctags_tags:-0}" -gt 0 ] || die "ctags wrote no tags: it did not parse the .lsp files"

declare -A times
tools=(kelmora-scan rg ctags)
for ((round = 0; round < runs; round++)); do
  for tool in "${tools[@]}"; do
    case $tool in
      kelmora-scan) fn=run_scan ;;
      rg) fn=run_rg ;;
      ctags) fn=run_ctags ;;
    esac
    start=$(date +%s%N)
    $fn
    end=$(date +%s%N)
    times[$tool]+="$(( (end - start) / 1000 )) "
  done
done

# Median of microsecond figures, printed in milliseconds.
median_ms() {
  tr ' ' '\n' <<<"$1" | grep . | sort -n | awk '
    { v[NR] = $1 }
    END {
      m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
      printf "%.1f", m / 1000
    }'
}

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
printf '  %-52s %10s ms\n' "kelmora-scan FOLDER" "$(median_ms "${times[kelmora-scan]}")"
printf '  %-52s %10s ms\n' "rg -c -i '\\(defun ' FOLDER" "$(median_ms "${times[rg]}")"
printf '  %-52s %10s ms\n' "ctags --languages=Lisp --langmap=Lisp:+.lsp.LSP -R" "$(median_ms "${times[ctags]}")"
echo "peak resident memory:"
printf '  %-52s %10s KB\n' "kelmora-scan" "$(peak_kb "$scan" "$corpus")"
printf '  %-52s %10s KB\n' "rg" "$(peak_kb "${rg_cmd[@]}")"
printf '  %-52s %10s KB\n' "ctags" "$(peak_kb ctags "${ctags_args[@]}" -f /dev/null "$corpus")"
