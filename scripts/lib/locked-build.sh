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
      # QUILLANE_DEBUG_INFO=lines (CI): line tables only, enough for whole
      # stacks in a failure's backtrace, at a fraction of full debug
      # information's compile and link time. A caller's own flags come later
      # and win.
      local light=()
      if [ "${QUILLANE_DEBUG_INFO:-full}" = lines ]; then
        light=(-DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG")
      fi
      cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${light[@]}" "${configure[@]}"
    fi
    # GCC 12 now and then crashes writing a precompiled header ("internal
    # compiler error: in gt_pch_save"; seen once on a CI machine, never twice
    # running). A crash is the compiler's, not a fault in our code: build
    # again, and if it crashes again, build without precompiled headers.
    # Errors of our own fail at once.
    local log="$build/last-build.log"
    build_logged() {
      cmake --build "$build" --parallel 2 "$@" 2>&1 | tee "$log"
      return "${PIPESTATUS[0]}"
    }
    crashed() { grep -q 'internal compiler error' "$log"; }
    build_logged "$@" && exit 0
    crashed || exit 1
    echo "locked-build: the compiler crashed (its bug, above); building again" >&2
    build_logged "$@" && exit 0
    crashed || exit 1
    echo "locked-build: it crashed again; building without precompiled headers" >&2
    cmake -B "$build" -DQUILLANE_PRECOMPILED_HEADERS=OFF > /dev/null || exit 1
    build_logged "$@"
  )
}
