# Sourced by the build scripts. One configure-and-build for every build folder,
# behind one machine-wide lock: the machines have two cores, and two builds at
# once starve both.
#   locked_build BUILD_DIR [configure args...] -- [build args...]
# The compiler comes from CC/CXX in the caller's environment, as cmake reads it.
locked_build() {
  local build="$1"; shift
  local configure=()
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do configure+=("$1"); shift; done
  [ $# -gt 0 ] && shift
  local root
  root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
  # Paths relative to the checkout and no compile folder in the hash, so that
  # ccache (when installed) shares its objects between checkouts.
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}"
  export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
  (
    exec 9>"${TMPDIR:-/tmp}/quillane-build.lock"
    flock 9
    if [ ! -f "$build/build.ninja" ]; then
      cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${configure[@]}"
    fi
    cmake --build "$build" --parallel 2 "$@"
  )
}
