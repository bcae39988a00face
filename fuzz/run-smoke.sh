#!/usr/bin/env bash
# A short fuzz run for the test suite: every target for about 20 seconds
# ($FUZZ_SMOKE_SECONDS), building the fuzz project first. Exits non-zero on
# any finding; the last line is a summary.
here=$(cd "$(dirname "$0")" && pwd)
exec "$here/run.sh" -t "${FUZZ_SMOKE_SECONDS:-20}" "$@"
