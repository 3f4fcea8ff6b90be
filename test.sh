#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite twice:
# once in a normal build and once under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")"
source tools/ensure-packages.sh
# Everything up front, the fuzzers' and the Windows build's too, so that one
# install step covers the whole run.
ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${DEB_PACKAGES[@]}" "${FUZZ_PACKAGES[@]}" \
                "${WINDOWS_PACKAGES[@]}"
ensure_locale ru_RU.UTF-8

export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)

run_suite() {
  local dir=$1; shift
  echo "== build: $dir"
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  echo "== tests: $dir"
  (cd "$dir" && ctest --output-on-failure -j "$jobs" --timeout 300)
}

run_suite build -DCMAKE_BUILD_TYPE=RelWithDebInfo

export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0
run_suite build-asan -DCMAKE_BUILD_TYPE=Debug -DKELMORA_SANITIZE=ON

# The byte parsers under libFuzzer (clang), a fixed number of runs each; their
# regression inputs first. tools/fuzz.sh SECONDS fuzzes for longer.
./tools/fuzz.sh --runs 20000

# The threads once more under ThreadSanitizer: the change watcher, the count
# jobs and the calls they make to the main thread, the search for uses, the
# background check of a library, the reading of the files, and the soak test
# of the window.
echo "== build: build-tsan"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKELMORA_TSAN=ON >/dev/null
cmake --build build-tsan -j "$jobs" --target core_tests soak_tests
echo "== tests: build-tsan"
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tests/tsan.supp"
(cd build-tsan && ctest --output-on-failure -j "$jobs" --timeout 300 -R '^(Synchronizer|FuncCounter|ChangeThread|UseSearch|CheckThread|NeedsThread|SearchUses|ForEachPart|FillViewTree|FillFileList|ScanFiles)\.|^soak_tests$')

# The Windows build (cross-compiled with MinGW; Qt for Windows is built once
# into ~/.cache/kelmora) and its tests under Wine.
./tools/build-windows.sh --test
