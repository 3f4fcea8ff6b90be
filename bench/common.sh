# What the bench scripts share. Sourced by them, never run on its own.

# shellcheck source=../tools/ensure-packages.sh
source "$(dirname "${BASH_SOURCE[0]}")/../tools/ensure-packages.sh"

die() {
  echo "$(basename "$0"): $*" >&2
  exit 1
}

# RUNS, checked: how many rounds each timed command runs (default 10).
bench_runs() {
  local runs=${RUNS:-10}
  [[ "$runs" =~ ^[1-9][0-9]*$ ]] || die "RUNS must be a positive number"
  echo "$runs"
}

# Writes a corpus into CORPUS with MAKE_CORPUS, unless it holds one already.
ensure_corpus() {
  local make_corpus=$1 corpus=$2
  [ -f "$corpus/.kelmora-corpus" ] && return 0
  [ -x "$make_corpus" ] || die "no corpus in $corpus and no $make_corpus to make one"
  "$make_corpus" "$corpus"
}

# Reads every file of the corpus once, so that the timed runs read from memory.
warm_page_cache() {
  find "$1" -maxdepth 1 -type f -exec cat {} + >/dev/null
}

# Runs run_TOOL for each TOOL named, RUNS rounds, the tools one after the
# other within a round, so that a change in the machine's load touches all of
# them alike. Adds each wall time, in microseconds, to times[TOOL]: an
# associative array the caller declares.
time_rounds() {
  local runs=$1 round tool start end
  shift
  for ((round = 0; round < runs; round++)); do
    for tool in "$@"; do
      start=$(date +%s%N)
      "run_$tool"
      end=$(date +%s%N)
      times[$tool]+="$(((end - start) / 1000)) "
    done
  done
}

# The median of figures in microseconds, in milliseconds to a tenth.
median_ms() {
  tr ' ' '\n' <<<"$1" | grep . | sort -n | awk '
    { v[NR] = $1 }
    END {
      m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
      printf "%.1f", m / 1000
    }'
}
