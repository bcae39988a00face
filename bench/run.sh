#!/bin/bash
# make bench: the crypto benchmarks, then the benchmark through the
# interface with the Linux library and, where their build trees have it, with
# the x64 and x86 DLLs under Wine, and the DLLs' SignMessageDigest as a ratio
# to the Linux library's, all measured in this one run.
#   bench/run.sh BUILD_PREFIX [--quick | --interface]
# --quick: a short run of the interface benchmark alone; --interface: the
# interface benchmark alone, in full.
# The Linux library and a DLL run in different processes, one after the
# other, and on a shared machine the speed it gives a process changes from
# one minute to the next by more than the targets allow. So the ratios come
# from rounds: in each, SignMessageDigest alone natively and then under Wine
# with each DLL, back to back; the ratio is the median of the rounds'.
set -u
prefix=$(cd "$1" && pwd)/
shift
quick=${1:-}
skip_crypto=$quick
[ "$quick" = --interface ] && quick=
source_dir=$(cd "$(dirname "$0")/.." && pwd)

if [ -z "$skip_crypto" ]; then
  "$prefix"native/bench/vmzim_bench || exit 1
  echo
fi
# The median of a run's SignMessageDigest, from its last line.
sign_median() { awk '$1 == "sign-median-us" { print $2 }' <<<"$1" | tr -d '\r'; }

output=$("$prefix"native/bench/interface/vmzim_interface_bench $quick)
echo "$output"
native=$(sign_median "$output")
[ -n "$native" ] || { echo "the benchmark through the interface failed" >&2; exit 1; }

declare -A figures wineprefixes
presets=()
for preset in win64 win32; do
  exe="$prefix$preset/bench/interface/vmzim_interface_bench.exe"
  [ -f "$exe" ] || continue
  presets+=("$preset")
  wineprefixes[$preset]="$prefix$preset/bench-wineprefix"
  sh "$source_dir/cmake/wine-test.sh" setup "$(command -v wine)" "$(command -v wineserver)" \
      "${wineprefixes[$preset]}" >/dev/null
done
# The interface benchmark of one preset under Wine, with its arguments.
run_wine() {
  local preset=$1
  shift
  sh "$source_dir/cmake/wine-test.sh" run "$(command -v wine)" "$(command -v wineserver)" \
      "${wineprefixes[$preset]}" "$prefix$preset/bench/interface/vmzim_interface_bench.exe" "$@"
}
for preset in "${presets[@]}"; do
  echo
  echo "== $preset under Wine"
  output=$(run_wine "$preset" $quick)
  echo "$output"
  figures[$preset]=$(sign_median "$output")
done

# SignMessageDigest alone, in the format of --only.
alone() { awk '$1 == "SignMessageDigest" { print $2 }' | tr -d '\r'; }
rounds=7
[ -n "$quick" ] && rounds=3
declare -A round_ratios
for ((r = 1; r <= rounds; ++r)); do
  linux=$("$prefix"native/bench/interface/vmzim_interface_bench $quick --only SignMessageDigest | alone)
  for preset in "${presets[@]}"; do
    figure=$(run_wine "$preset" $quick --only SignMessageDigest | alone)
    [ -n "$linux" ] && [ -n "$figure" ] || continue
    round_ratios[$preset]+=" $(awk -v a="$figure" -v b="$linux" 'BEGIN { printf "%.3f", a / b }')"
  done
done
for preset in "${presets[@]}"; do
  sh "$source_dir/cmake/wine-test.sh" cleanup "$(command -v wine)" "$(command -v wineserver)" \
      "${wineprefixes[$preset]}" >/dev/null
done

median() { tr ' ' '\n' | sed '/^$/d' | sort -g | awk '{ v[NR] = $1 } END {
  if (NR == 0) exit; print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
echo
echo "SignMessageDigest, Linux library: $native us"
for preset in "${presets[@]}"; do
  [ -n "${figures[$preset]:-}" ] && echo "SignMessageDigest, $preset DLL under Wine: ${figures[$preset]} us" \
      "($(awk -v a="${figures[$preset]}" -v b="$native" 'BEGIN { printf "%.2f", a / b }') x the Linux figure above)"
done
for preset in "${presets[@]}"; do
  [ -n "${round_ratios[$preset]:-}" ] || continue
  echo "SignMessageDigest, $preset DLL under Wine / Linux library: $(median <<<"${round_ratios[$preset]}")" \
      "(median of $rounds rounds:${round_ratios[$preset]})"
done
exit 0
