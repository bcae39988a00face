# Sourced by the tests that need a Wine prefix of their own (they register,
# move and unregister modules, which the other Wine tests must not see).
# Expects script, loader, wineserver and prefix to be set; gives fail and
# die, counts failures, and boots the prefix, stopping its server and
# processes and removing it before (an interrupted earlier run may have left
# one) and at the end, however the test ends.
failures=0

fail() {  # printf, not echo: the texts hold backslashes
  printf 'FAILED: %s\n' "$*" >&2
  failures=$((failures + 1))
}

die() {  # a step the checks below rely on failed: stop here
  printf 'FAILED: %s\n' "$*" >&2
  exit 1
}

stop() {
  sh "$script" cleanup "$loader" "$wineserver" "$prefix" >/dev/null
  rm -rf "$prefix" "$prefix".*
}
stop
trap stop EXIT
trap 'exit 1' HUP INT TERM
sh "$script" setup "$loader" "$wineserver" "$prefix" >/dev/null || die "prefix setup failed"
