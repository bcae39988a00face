#!/usr/bin/env bash
# Builds the fuzz targets (ASan + UBSan, clang) and runs each for a bounded
# time on its corpus, seeded from the key-file fixtures.
#
#   fuzz/run.sh [-t SECONDS] [TARGET ...]
#
# SECONDS per target defaults to 300 (or $FUZZ_SECONDS); without TARGETs all
# targets run. The build goes to build/fuzz (or $FUZZ_BUILD_DIR); the corpus
# of each target grows in <build>/corpus/<target>, a crashing input is kept
# in <build>/artifacts/<target>/ and the run log in <build>/logs/<target>.log.
# Exits non-zero when a target finds a crash, a leak, a timeout or runs out
# of memory, or when the build fails; the last line is a summary.
set -u

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${FUZZ_BUILD_DIR:-$root/build/fuzz}
seconds=${FUZZ_SECONDS:-300}

while getopts "t:" option; do
  case $option in
    t) seconds=$OPTARG ;;
    *) echo "usage: $0 [-t SECONDS] [TARGET ...]" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))

mkdir -p "$build"
if ! cmake -S "$here" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
      > "$build/configure.log" 2>&1; then
  cat "$build/configure.log" >&2
  echo "fuzz: FAILED: the fuzz project does not configure"
  exit 1
fi
if ! ninja -C "$build" > "$build/build.log" 2>&1; then
  tail -50 "$build/build.log" >&2
  echo "fuzz: FAILED: the fuzz targets do not build"
  exit 1
fi

if [ $# -gt 0 ]; then
  targets=("$@")
else
  read -r -a targets <<< "$(tr ';' ' ' < "$build/fuzz_targets.txt")"
fi

rm -rf "$build/seeds"
"$build/fuzz_seeds" "$build/seeds" || { echo "fuzz: FAILED: no seeds"; exit 1; }

failed=()
for target in "${targets[@]}"; do
  binary="$build/fuzz_$target"
  if [ ! -x "$binary" ]; then
    echo "$target: no such target"
    failed+=("$target")
    continue
  fi
  mkdir -p "$build/corpus/$target" "$build/artifacts/$target" "$build/logs" "$build/seeds/$target"
  log="$build/logs/$target.log"
  # Inputs of earlier findings run first, with the seeds.
  inputs=("$build/seeds/$target")
  [ -d "$here/regressions/$target" ] && inputs+=("$here/regressions/$target")
  "$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
    -print_final_stats=1 \
    -artifact_prefix="$build/artifacts/$target/" \
    "$build/corpus/$target" "${inputs[@]}" > "$log" 2>&1
  status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  if [ $status -eq 0 ]; then
    echo "$target: ${runs:-?} runs in ${seconds} s, no finding"
  else
    echo "$target: FINDING (exit $status) after ${runs:-?} runs; see $log"
    grep -E "^==[0-9]+==ERROR|runtime error|^SUMMARY|Test unit written" "$log" | head -5
    failed+=("$target")
  fi
done

count="${#targets[@]} target"
[ ${#targets[@]} -eq 1 ] || count+="s"
if [ ${#failed[@]} -eq 0 ]; then
  echo "fuzz: $count, ${seconds} s each, no finding"
  exit 0
fi
echo "fuzz: FAILED: ${failed[*]} (of $count, ${seconds} s each)"
exit 1
