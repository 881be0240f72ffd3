#!/usr/bin/env bash
# Builds the fuzz targets with clang into build-fuzz/ and runs each one for SECONDS (default 60)
# from a copy of its seed corpus in fuzz/corpus/. A finding ends the script with exit code 1
# after printing the reproducer's path; the execution count of every target is printed.
# Usage: scripts/fuzz.sh [SECONDS] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVEL_FUZZ=ON \
  -DTARVEL_BUILD_TESTS=OFF -DTARVEL_BUILD_GUI=OFF >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target fuzz_targets
artifacts=$PWD/build-fuzz/fuzz-artifacts
mkdir -p "$artifacts"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Libraries built without frame pointers cut the fast unwinder's stacks short, and a leak
# suppression must see the library's own function in the stack.
export ASAN_OPTIONS="fast_unwind_on_malloc=0"
export LSAN_OPTIONS="suppressions=$PWD/scripts/sanitizer-suppressions.txt"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for program in build-fuzz/fuzz/*_fuzz; do targets+=("$(basename "$program" _fuzz)"); done
fi
status=0
for name in "${targets[@]}"; do
  mkdir -p "$work/$name"
  cp -r "fuzz/corpus/$name/." "$work/$name/"
  started=$SECONDS
  if build-fuzz/fuzz/"${name}"_fuzz -max_total_time="$seconds" -print_final_stats=1 \
      -artifact_prefix="$artifacts/$name-" "$work/$name" >"$work/$name.log" 2>&1; then
    result=ok
  else
    result=FAILED
    status=1
  fi
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$work/$name.log" | grep -o '[0-9]*$' || echo "?")
  printf '%-20s %s: %s executions in %d s\n' "$name" "$result" "$runs" $((SECONDS - started))
  if [ "$result" = FAILED ]; then
    tail -n 60 "$work/$name.log"
    for reproducer in "$artifacts/$name"-*; do
      [ -e "$reproducer" ] && echo "reproducer: $reproducer"
    done
  fi
done
exit $status
