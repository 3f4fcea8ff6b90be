#!/usr/bin/env bash
# Times what a name needs (kelmora-scan --needs NAME) beside the plain scan
# (kelmora-scan) on the same corpus, for each NAME.
#
#   bench/needs.sh [BUILD [CORPUS [NAME...]]]   (defaults: build-release,
#       bench-corpus-10000, and a command, a name defined in half the files and
#       a name nothing defines)
#
# Builds nothing: BUILD must hold kelmora-scan and bench/make-corpus. A
# missing CORPUS is made with 10,000 files (130 MB, seed 11). RUNS (default
# 10) sets how many times each command runs; the rounds interleave the two.
set -euo pipefail

build=${1:-build-release}
corpus=${2:-bench-corpus-10000}
shift $(( $# > 2 ? 2 : $# ))
names=("$@")
[ ${#names[@]} -gt 0 ] || names=(c:dimi c:tx '*error*' no-such-function)
scan="$build/kelmora-scan"
# shellcheck source=common.sh
source "$(dirname "$0")/common.sh"
runs=$(bench_runs)

[ -x "$scan" ] || die "no $scan: build the kelmora-scan target first"
if [ ! -f "$corpus/.kelmora-corpus" ]; then
  [ -x "$build/bench/make-corpus" ] || die "no corpus in $corpus and no $build/bench/make-corpus to make one"
  mkdir -p "$corpus"
  "$build/bench/make-corpus" "$corpus" --files 10000 --megabytes 130 --seed 11
fi
warm_page_cache "$corpus"

run_scan() { "$scan" "$corpus" >/dev/null; }
run_needs() { "$scan" --needs "$name" "$corpus" >/dev/null; }

files=$(find "$corpus" -maxdepth 1 -type f -iname '*.lsp' | wc -l)
bytes=$(find "$corpus" -maxdepth 1 -type f -iname '*.lsp' -printf '%s\n' | awk '{ n += $1 } END { print n + 0 }')
echo "corpus: $corpus: $files files, $(awk -v b="$bytes" 'BEGIN { printf "%.1f", b / 1e6 }') MB; median wall time of $runs runs, page cache warm"
printf '  %-20s %8s %8s %10s %10s %7s\n' NAME needs files "needs ms" "scan ms" ratio
for name in "${names[@]}"; do
  out=$("$scan" --needs "$name" "$corpus")
  needed=$(grep -c '"line"' <<<"$out" || true)
  held=$(sed -n '/"files": \[/,/\]/p' <<<"$out" | grep -c '^  "' || true)
  unset times
  declare -A times
  time_rounds "$runs" needs scan
  n=$(median_ms "${times[needs]}")
  s=$(median_ms "${times[scan]}")
  printf '  %-20s %8s %8s %10s %10s %7s\n' "$name" "$needed" "$held" "$n" "$s" \
    "$(awk -v n="$n" -v s="$s" 'BEGIN { printf "%.2f", n / s }')"
done
