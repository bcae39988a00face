#!/bin/sh
# Runs the Windows test programs of a cross build under Wine, in a private
# prefix that the test run creates and stops again.
#
#   wine-test.sh setup   WINE WINESERVER PREFIX    create or update the prefix, start its server
#   wine-test.sh run     WINE WINESERVER PREFIX EXE [ARGS...]
#   wine-test.sh cleanup WINE WINESERVER PREFIX    stop that prefix's server and its processes, remove it
#
# Wine's background processes (wineserver, services) inherit the handles of
# the process that started them, so no Wine process gets the caller's pipes:
# stdin is /dev/null and the output goes through a file, printed at the end.
set -u

mode=$1
wine=$2
wineserver=$3
prefix=$4
shift 4

WINEPREFIX=$prefix
WINEDEBUG=-all
# No Mono or Gecko installers, no menu entries written outside the prefix.
WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
# Gives the ANSI code page 1252 of a Western European Windows; a test sets
# VMZIM_WINE_LOCALE=de_DE.UTF-8 to run a program on a German system (locale
# 0x0407, still code page 1252).
LC_ALL=${VMZIM_WINE_LOCALE:-C.UTF-8}
export WINEPREFIX WINEDEBUG WINEDLLOVERRIDES LC_ALL
unset DISPLAY WAYLAND_DISPLAY

log="$prefix.log"

case "$mode" in
  setup)
    mkdir -p "$prefix" || exit 1
    # A server left over from an interrupted run of this same prefix.
    "$wineserver" -k </dev/null >/dev/null 2>&1
    "$wineserver" -w </dev/null >/dev/null 2>&1
    # Stays up between the test programs until cleanup stops it, and goes
    # by itself five minutes after the last Wine process of an interrupted run.
    "$wineserver" -p300 </dev/null >"$log" 2>&1 || { cat "$log"; exit 1; }
    "$wine" wineboot -i </dev/null >>"$log" 2>&1
    rc=$?
    if [ "$rc" -ne 0 ]; then
      cat "$log"
      echo "wineboot failed with exit code $rc" >&2
      # No server left waiting five minutes on a prefix nobody uses.
      "$wineserver" -k </dev/null >/dev/null 2>&1
      "$wineserver" -w </dev/null >/dev/null 2>&1
      exit "$rc"
    fi
    echo "Wine prefix ready: $prefix"
    ;;
  run)
    out=$(mktemp "$prefix.out.XXXXXX") || exit 1
    "$wine" "$@" </dev/null >"$out" 2>&1
    rc=$?
    cat "$out"
    rm -f "$out"
    exit "$rc"
    ;;
  cleanup)
    "$wineserver" -k </dev/null >/dev/null 2>&1
    "$wineserver" -w </dev/null >/dev/null 2>&1
    # The prefix is a few hundred megabytes that the next run makes again.
    [ -n "$prefix" ] && rm -rf -- "$prefix" "$log"
    echo "Wine server of $prefix stopped, prefix removed"
    ;;
  *)
    echo "usage: wine-test.sh setup|run|cleanup WINE WINESERVER PREFIX [EXE ARGS...]" >&2
    exit 2
    ;;
esac
