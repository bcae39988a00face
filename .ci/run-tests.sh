#!/usr/bin/env bash
# run-tests.sh BUILD_PREFIX PRESET...
# Configures, builds and tests each preset in BUILD_PREFIX<preset>, then runs
# the fuzz smoke run when the tree has one. A failure does not stop the
# other presets, nor the suites that did build; the script fails when
# anything failed. The output ends with each preset's CTest summary and the
# total.
set -uo pipefail

prefix=$1
shift
# VMZIM_JOBS limits the parallel jobs when several builds share the machine.
jobs=${VMZIM_JOBS:-$(nproc)}
failed=()
summaries=()
passed_total=0
failed_total=0

for preset in "$@"; do
  dir="$prefix$preset"
  echo "=== $preset: configure, build, test ($dir)"
  if ! cmake --preset "$preset" -B "$dir"; then
    failed+=("$preset (configure)")
    summaries+=("$preset: configure failed")
    continue
  fi
  # Builds what it can past a failing target, so that the suites that did
  # build still run.
  build_ok=yes
  if ! cmake --build "$dir" --parallel "$jobs" -- -k 0; then
    build_ok=no
    failed+=("$preset (build)")
  fi
  log="$dir/ctest-summary.log"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" 2>&1 | tee "$log"
  status=${PIPESTATUS[0]}
  summary=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1)
  if [ -n "$summary" ]; then
    total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$summary")
    bad=$(sed -E 's/.*passed, ([0-9]+) tests? failed.*/\1/' <<<"$summary")
    passed_total=$((passed_total + total - bad))
    failed_total=$((failed_total + bad))
  fi
  if [ "$build_ok" = no ]; then
    summaries+=("$preset: build failed; ${summary:-no test summary}")
  else
    summaries+=("$preset: ${summary:-no test summary}")
  fi
  if [ "$status" -ne 0 ] || [ -z "$summary" ]; then
    failed+=("$preset (tests)")
  fi
done

if [ -f fuzz/run-smoke.sh ]; then
  echo "=== fuzz smoke run"
  if bash fuzz/run-smoke.sh; then
    summaries+=("fuzz smoke run: passed")
  else
    failed+=("fuzz smoke run")
    summaries+=("fuzz smoke run: FAILED")
  fi
fi

echo
echo "=== Summary"
for line in "${summaries[@]}"; do
  echo "$line"
done
if [ ${#failed[@]} -ne 0 ]; then
  echo "FAILED: ${failed[*]}"
fi
echo "tests: $passed_total passed, $failed_total failed"
[ ${#failed[@]} -eq 0 ]
