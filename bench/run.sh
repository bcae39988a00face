#!/bin/bash
# make bench: the crypto benchmarks, then the benchmark through the
# interface with the Linux library and, where their build trees have it, with
# the x64 and x86 DLLs under Wine, and the DLLs' SignMessageDigest as a ratio
# to the Linux library's, all measured in this one run.
#   bench/run.sh BUILD_PREFIX [--quick | --interface]
# --quick: a short run of the interface benchmark alone; --interface: the
# interface benchmark alone, in full.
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

declare -A ratios
for preset in win64 win32; do
  exe="$prefix$preset/bench/interface/vmzim_interface_bench.exe"
  [ -f "$exe" ] || continue
  loader=$(command -v wine)
  wineprefix="$prefix$preset/bench-wineprefix"
  sh "$source_dir/cmake/wine-test.sh" setup "$loader" "$(command -v wineserver)" "$wineprefix" >/dev/null
  echo
  echo "== $preset under Wine"
  output=$(sh "$source_dir/cmake/wine-test.sh" run "$loader" "$(command -v wineserver)" "$wineprefix" \
      "$exe" $quick)
  echo "$output"
  figure=$(sign_median "$output")
  sh "$source_dir/cmake/wine-test.sh" cleanup "$loader" "$(command -v wineserver)" "$wineprefix" >/dev/null
  [ -n "$figure" ] && ratios[$preset]=$(awk -v a="$figure" -v b="$native" 'BEGIN { printf "%.2f", a / b }')
done
echo
echo "SignMessageDigest, Linux library: $native us"
for preset in win64 win32; do
  [ -n "${ratios[$preset]:-}" ] && echo "SignMessageDigest, $preset DLL under Wine / Linux library: ${ratios[$preset]}"
done
exit 0
