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
runs=${RUNS:-10}
scan="$build/kelmora-scan"
make_corpus="$build/bench/make-corpus"

die() {
  echo "uses.sh: $*" >&2
  exit 1
}

[ -x "$scan" ] || die "no $scan: build the kelmora-scan target first"
[[ "$runs" =~ ^[1-9][0-9]*$ ]] || die "RUNS must be a positive number"
# shellcheck source=../tools/ensure-packages.sh
source "$(dirname "$0")/../tools/ensure-packages.sh"
ensure_packages ripgrep

if [ ! -f "$corpus/.kelmora-corpus" ]; then
  [ -x "$make_corpus" ] || die "no corpus in $corpus and no $make_corpus to make one"
  "$make_corpus" "$corpus"
fi

# Warm the page cache so that both read from memory.
find "$corpus" -type f -exec cat {} + >/dev/null

median_ms() {
  tr ' ' '\n' <<<"$1" | grep . | sort -n | awk '
    { v[NR] = $1 }
    END {
      m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
      printf "%.1f", m / 1000
    }'
}

files=$(find "$corpus" -maxdepth 1 -type f -iname '*.lsp' | wc -l)
bytes=$(find "$corpus" -maxdepth 1 -type f -iname '*.lsp' -printf '%s\n' | awk '{ n += $1 } END { print n + 0 }')
echo "corpus: $corpus: $files files, $(awk -v b="$bytes" 'BEGIN { printf "%.1f", b / 1e6 }') MB; median wall time of $runs runs, page cache warm"
printf '  %-20s %8s %8s %12s %12s %7s\n' NAME uses "rg lines" "kelmora ms" "rg ms" ratio
for name in "${names[@]}"; do
  uses=$("$scan" --uses "$name" "$corpus" | grep -c '"line"' || true)
  rg_lines=$(rg -c -w -i -- "$name" "$corpus" | awk -F: '{ n += $NF } END { print n + 0 }')
  kt="" rt=""
  for ((round = 0; round < runs; round++)); do
    start=$(date +%s%N)
    "$scan" --uses "$name" "$corpus" >/dev/null
    mid=$(date +%s%N)
    rg -c -w -i -- "$name" "$corpus" >/dev/null || [ $? -eq 1 ]
    end=$(date +%s%N)
    kt+="$(( (mid - start) / 1000 )) "
    rt+="$(( (end - mid) / 1000 )) "
  done
  k=$(median_ms "$kt")
  r=$(median_ms "$rt")
  printf '  %-20s %8s %8s %12s %12s %7s\n' "$name" "$uses" "$rg_lines" "$k" "$r" \
    "$(awk -v k="$k" -v r="$r" 'BEGIN { printf "%.2f", k / r }')"
done
