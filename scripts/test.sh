#!/usr/bin/env bash
# Sets up a fresh machine if needed, builds everything and runs the whole test
# suite. Windows need a display: the tests run under a virtual X server.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh"
cd "$root/build"
# Two at a time, as on the two cores: the tests that must not share the
# display or the machine say so themselves (RESOURCE_LOCK, RUN_SERIAL).
export CTEST_PARALLEL_LEVEL="${CTEST_PARALLEL_LEVEL:-2}"
xvfb-run -a -s "-screen 0 1920x1200x24" ctest --output-on-failure --timeout 900 "$@"
