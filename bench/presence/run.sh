#!/bin/sh
# Runs the presence check's benchmark natively and, where the Windows builds
# exist, under Wine for x64 and x86, in a private prefix of each build tree.
#   bench/presence/run.sh [BUILD_PREFIX]   (build/ by default)
set -u
prefix=${1:-build/}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
status=0
if [ -x "${prefix}native/bench/presence/presence_bench" ]; then
  echo "== native"
  "${prefix}native/bench/presence/presence_bench" || status=1
fi
for preset in win64 win32; do
  exe=${prefix}$preset/bench/presence/presence_bench.exe
  [ -f "$exe" ] || continue
  echo "== $preset under Wine"
  wineprefix=$(cd "${prefix}$preset" && pwd)/wineprefix
  sh "$root/cmake/wine-test.sh" setup wine wineserver "$wineprefix" >/dev/null || { status=1; continue; }
  sh "$root/cmake/wine-test.sh" run wine wineserver "$wineprefix" "$exe" || status=1
  sh "$root/cmake/wine-test.sh" cleanup wine wineserver "$wineprefix" >/dev/null
done
exit $status
