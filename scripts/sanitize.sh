#!/usr/bin/env bash
# Builds everything with sanitizers into a folder of its own and runs the
# tests there, under a virtual X server. Any report fails its test.
#   scripts/sanitize.sh address   AddressSanitizer with UndefinedBehaviorSanitizer: every test
#   scripts/sanitize.sh thread    ThreadSanitizer: the tests where threads meet
# Extra arguments go to ctest. The tests that drive Ardour are left out: the
# DAW itself is not built with the sanitizers.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
mode="${1:-}"
shift || true
supp="$root/tests/sanitizers"

# Where threads meet: the audio thread against loading, clearing, seeking and
# matching; the analysis thread against the window; the window opened and
# closed while playing; the processor destroyed while its threads run;
# several files loaded at once and channels resampled side by side.
threaded='AudioThreadStress|Playback\.Seeks|AnalysisWorker|Match|EditorLifecycle|UpdateCheck|vst3_host|TrackLoading\.SeveralFiles|Resampler\.Pieces'

case "$mode" in
  address) flags="address,undefined"; build="$root/build-asan"; select=() ;;
  thread)  flags="thread";            build="$root/build-tsan"; select=(-R "$threaded") ;;
  *) echo "usage: $0 address|thread [ctest arguments]" >&2; exit 2 ;;
esac

bash "$root/scripts/setup.sh"

# Build-time helpers (JUCE's VST3 manifest helper) run sanitized too; their
# exit-time leaks are not ours to judge.
export ASAN_OPTIONS="detect_leaks=0"
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
(
  exec 9>"${TMPDIR:-/tmp}/quillane-build.lock"
  flock 9
  if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLANE_SANITIZE="$flags"
  fi
  cmake --build "$build" --parallel 2
)

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1"
export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$supp/ubsan.supp"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$supp/tsan.supp"
mkdir -p "$build/test-home"
cd "$build"
xvfb-run -a -s "-screen 0 1920x1200x24" ctest --output-on-failure --timeout 1800 -LE daw "${select[@]}" "$@"
