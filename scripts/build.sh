#!/usr/bin/env bash
# Configures (once) and builds everything. Builds are serialised with a lock:
# the machines have two cores, and two builds at once starve both.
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
# Paths relative to the checkout and no compile folder in the hash, so that
# ccache (when installed) shares its objects between checkouts.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
exec 9>"${TMPDIR:-/tmp}/quillane-build.lock"
flock 9
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQUILLANE_TEST_INSTRUMENTATION=$instrumentation
fi
cmake --build "$build" --parallel 2 "$@"
