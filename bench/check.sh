#!/usr/bin/env bash
# Times the library check (kelmora-scan --check) beside the plain scan
# (kelmora-scan) on the same corpus, in the C.UTF-8 and ru_RU.UTF-8 locales,
# and sets their peak memory side by side.
#
#   bench/check.sh [BUILD [CORPUS]]   (defaults: build-release, bench-corpus-10000)
#
# Builds nothing: BUILD must hold kelmora-scan and bench/make-corpus. A
# missing CORPUS is made with 10,000 files (130 MB, seed 11). RUNS (default
# 10) sets how many times each command runs; the rounds interleave the two.
set -euo pipefail

build=${1:-build-release}
corpus=${2:-bench-corpus-10000}
scan="$build/kelmora-scan"
# shellcheck source=common.sh
source "$(dirname "$0")/common.sh"
runs=$(bench_runs)

[ -x "$scan" ] || die "no $scan: build the kelmora-scan target first"
ensure_packages time
if [ ! -f "$corpus/.kelmora-corpus" ]; then
  [ -x "$build/bench/make-corpus" ] || die "no corpus in $corpus and no $build/bench/make-corpus to make one"
  mkdir -p "$corpus"
  "$build/bench/make-corpus" "$corpus" --files 10000 --megabytes 130 --seed 11
fi
warm_page_cache "$corpus"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# In the locale of the round ($loc).
run_scan() { LC_ALL=$loc LANG=$loc "$scan" "$corpus" >/dev/null; }
# --check ends with 2 when it has findings, which is no failure here.
run_check() { LC_ALL=$loc LANG=$loc "$scan" --check "$corpus" >/dev/null || [ $? -eq 2 ]; }

peak_kb() {
  /usr/bin/time -f %M -o "$tmp/rss" "$@" >/dev/null 2>&1 || true
  tail -n 1 "$tmp/rss"
}

files=$(find "$corpus" -maxdepth 1 -type f -iname '*.lsp' | wc -l)
bytes=$(find "$corpus" -maxdepth 1 -type f -iname '*.lsp' -printf '%s\n' | awk '{ n += $1 } END { print n + 0 }')
echo "corpus: $corpus: $files files, $(awk -v b="$bytes" 'BEGIN { printf "%.1f", b / 1e6 }') MB; median wall time of $runs runs, page cache warm"

# Names compare by the locale's collation (ICU needs no installed system locale).
for loc in C.UTF-8 ru_RU.UTF-8; do
  LC_ALL=$loc LANG=$loc "$scan" --check "$corpus" >"$tmp/findings.json" || [ $? -eq 2 ]
  findings=$(grep -c '"kind"' "$tmp/findings.json" || true)
  unset times
  declare -A times
  time_rounds "$runs" scan check
  s=$(median_ms "${times[scan]}")
  c=$(median_ms "${times[check]}")
  echo "$loc: $findings findings"
  printf '  %-36s %10s ms %10s KB\n' "kelmora-scan FOLDER" "$s" "$(peak_kb env LC_ALL="$loc" LANG="$loc" "$scan" "$corpus")"
  printf '  %-36s %10s ms %10s KB\n' "kelmora-scan --check FOLDER" "$c" "$(peak_kb env LC_ALL="$loc" LANG="$loc" "$scan" --check "$corpus")"
  printf '  %-36s %10s\n' "ratio" "$(awk -v c="$c" -v s="$s" 'BEGIN { printf "%.2f", c / s }')"
done
