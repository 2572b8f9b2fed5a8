#!/usr/bin/env bash
# Configures (once) and builds everything, one build on the machine at a time.
#   QUILLANE_BUILD=test (default): build/, with the tests' instrumentation
#     (JUCE assertions logged in every build type, leak checks)
#   QUILLANE_BUILD=release: build-release/, the plug-in as shipped, without it
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
case "${QUILLANE_BUILD:-test}" in
  test)    build="$root/build";         instrumentation=ON ;;
  release) build="$root/build-release"; instrumentation=OFF ;;
  *) echo "build: QUILLANE_BUILD is test or release" >&2; exit 2 ;;
esac
source "$root/scripts/lib/locked-build.sh"
locked_build "$build" -DQUILLANE_TEST_INSTRUMENTATION=$instrumentation -- "$@"
