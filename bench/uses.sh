#!/usr/bin/env bash
# Times "where used" (kelmora-scan --uses NAME) beside ripgrep's whole-word,
# case-blind count (rg -c -w -i NAME) on the same corpus, for each NAME.
#
#   bench/uses.sh [BUILD [CORPUS [NAME...]]]   (defaults: build-release, bench-corpus,
#                                                and three names of the generated corpus)
#
# Builds nothing. RUNS (default 10) sets how many times each command runs; the
# rounds interleave the two, so that a change in the machine's load touches both.
set -euo pipefail

build=${1:-build-release}
corpus=${2:-bench-corpus}
shift $(( $# > 2 ? 2 : $# ))
names=("$@")
[ ${#names[@]} -gt 0 ] || names=(str:read-vertex c:ATTALL ssname)
scan="$build/kelmora-scan"
# shellcheck source=common.sh
source "$(dirname "$0")/common.sh"
runs=$(bench_runs)

[ -x "$scan" ] || die "no $scan: build the kelmora-scan target first"
ensure_packages ripgrep
ensure_corpus "$build/bench/make-corpus" "$corpus"
warm_page_cache "$corpus"

# The two commands timed, for the name of the round ($name). rg exits 1 when
# nothing matched, which is no failure here.
run_kelmora() { "$scan" --uses "$name" "$corpus" >/dev/null; }
run_rg() { rg -c -w -i -- "$name" "$corpus" >/dev/null || [ $? -eq 1 ]; }

files=$(find "$corpus" -maxdepth 1 -type f -iname '*.lsp' | wc -l)
bytes=$(find "$corpus" -maxdepth 1 -type f -iname '*.lsp' -printf '%s\n' | awk '{ n += $1 } END { print n + 0 }')
echo "corpus: $corpus: $files files, $(awk -v b="$bytes" 'BEGIN { printf "%.1f", b / 1e6 }') MB; median wall time of $runs runs, page cache warm"
printf '  %-20s %8s %8s %12s %12s %7s\n' NAME uses "rg lines" "kelmora ms" "rg ms" ratio
for name in "${names[@]}"; do
  uses=$("$scan" --uses "$name" "$corpus" | grep -c '"line"' || true)
  rg_lines=$({ rg -c -w -i -- "$name" "$corpus" || [ $? -eq 1 ]; } | awk -F: '{ n += $NF } END { print n + 0 }')
  unset times
  declare -A times
  time_rounds "$runs" kelmora rg
  k=$(median_ms "${times[kelmora]}")
  r=$(median_ms "${times[rg]}")
  printf '  %-20s %8s %8s %12s %12s %7s\n' "$name" "$uses" "$rg_lines" "$k" "$r" \
    "$(awk -v k="$k" -v r="$r" 'BEGIN { printf "%.2f", k / r }')"
done
