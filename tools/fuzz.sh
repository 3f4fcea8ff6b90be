#!/usr/bin/env bash
# Builds the fuzzers of tests/fuzz with clang and runs each in turn.
#   tools/fuzz.sh SECONDS   each fuzzer for SECONDS, growing its corpus in build-fuzz/corpus/
#   tools/fuzz.sh --runs N  each fuzzer for N runs from its regression inputs alone,
#                           with a fixed seed (what test.sh does)
# An input that breaks a property is left as build-fuzz/crash-*; once mended,
# it belongs in tests/fuzz/regressions/NAME/.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/ensure-packages.sh
ensure_packages "${BUILD_PACKAGES[@]}" "${FUZZ_PACKAGES[@]}"

if [ "${1:-}" = "--runs" ] && [ -n "${2:-}" ]; then
  limit=(-runs="$2" -seed=1)
  grow=false
elif [ -n "${1:-}" ] && [ "${1#-}" = "$1" ]; then
  limit=(-max_total_time="$1")
  grow=true
else
  echo "usage: tools/fuzz.sh SECONDS | --runs N" >&2
  exit 2
fi

cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
      -DKELMORA_FUZZ=ON >/dev/null
cmake --build build-fuzz -j "$(nproc)" --target fuzz_scanner fuzz_profile fuzz_json fuzz_names

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for name in scanner profile json names; do
  if $grow; then
    corpus=build-fuzz/corpus/$name
  else
    corpus=$scratch/$name
  fi
  mkdir -p "$corpus"
  dirs=("$corpus")
  [ -d "tests/fuzz/regressions/$name" ] && dirs+=("tests/fuzz/regressions/$name")
  dict=()
  [ -f "tests/fuzz/$name.dict" ] && dict=(-dict="tests/fuzz/$name.dict")
  echo "== fuzz: $name"
  "build-fuzz/tests/fuzz/fuzz_$name" "${limit[@]}" "${dict[@]}" -artifact_prefix=build-fuzz/ -print_final_stats=1 "${dirs[@]}"
done
