#!/usr/bin/env bash
# Builds everything with sanitizers, using clang, into a folder of its own and
# runs the tests there under a virtual X server. Any report fails its test.
#   scripts/sanitize.sh address   AddressSanitizer with UndefinedBehaviorSanitizer: every test
#                                 (the same build holds the libFuzzer targets, see fuzz.sh)
#   scripts/sanitize.sh thread    ThreadSanitizer: the tests where threads meet
#   scripts/sanitize.sh address|thread --build-only
# Further arguments go to ctest. The tests that drive Ardour are left out: the
# DAW itself is not built with the sanitizers.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
mode="${1:-}"
shift || true
# Some tests run a tool as an unprivileged user (an export into a folder it
# may not write to), and the sanitizer in that tool reads these files too:
# they are copied where anyone can read them, whatever the checkout's folder.
supp="$(mktemp -d)"
trap 'rm -rf "$supp"' EXIT
chmod 755 "$supp"
cp "$root"/tests/sanitizers/*.supp "$supp"/
chmod 644 "$supp"/*.supp

# Where threads meet: the audio thread against loading, clearing, seeking and
# matching; the analysis thread against the window; the window opened and
# closed while playing; the processor destroyed while its threads run;
# several files loaded at once and channels resampled side by side; loads in
# the background taken, cancelled and restored from a saved session. And the
# allocation guard those audio-thread checks rest on, which here counts
# through the sanitizer's allocator hooks rather than a malloc of its own.
# And the export's thread, cancelled mid-run by the user, by a change of the
# tracks and by the processor's end; results logs put in place at once; and
# the ABX runs, whose switches and common end the audio thread reads from
# the control thread's atomics; and rows chosen on the audio thread by notes
# and by the host's Row, against the timer that follows them.
# The VST3 host test is left out here: clang 14's ThreadSanitizer deadlocks
# in its own stack unwinding while it reports on JUCE's VST3 wrapper taking the
# message manager lock. The editor opened and closed while playing, and the
# processor destroyed while its threads run, are covered in-process instead.
threaded='AllocationGuard|HostRowSelection|RowParameter|MidiRows|ResultsWriter|AudioThreadStress|Playback\.Seeks|AnalysisWorker|Match|EditorLifecycle|UpdateCheck|TrackLoading|Resampler\.Pieces|TruePeak|ExportJob|ProcessorExport|BackgroundLoad|SessionRecall|ProcessorState|RestoredSession|Abx'

# ThreadSanitizer builds only the suites that hold those tests (their tools
# come as their dependencies); the AddressSanitizer build is everything.
case "$mode" in
  address) config=(-DQUILLANE_SANITIZE=address,undefined -DQUILLANE_FUZZ=ON); build="$root/build-asan"; select=(); targets=() ;;
  thread)  config=(-DQUILLANE_SANITIZE=thread);                             build="$root/build-tsan"; select=(-R "$threaded")
           targets=(--target quillane_engine_tests quillane_plugin_tests quillane_ui_tests quillane_cli_tests) ;;
  *) echo "usage: $0 address|thread [--build-only] [ctest arguments]" >&2; exit 2 ;;
esac
build_only=false
if [ "${1:-}" = "--build-only" ]; then build_only=true; shift; fi

# clang builds JUCE's large unity files with the sanitizers several times
# faster than gcc, and libFuzzer comes with it.
bash "$root/scripts/setup.sh" clang-14 libclang-rt-14-dev llvm-14

# Build-time helpers (JUCE's VST3 manifest helper) run sanitized too; their
# exit-time leaks are not ours to judge.
export ASAN_OPTIONS="detect_leaks=0"
source "$root/scripts/lib/locked-build.sh"
# -O1 and line tables: whole stacks in every report at about half the
# compile time of the optimised build with full debug information.
CC=clang-14 CXX=clang++-14 locked_build "$build" \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG" \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG" \
  -DQUILLANE_BENCHMARKS=OFF -DQUILLANE_TEST_INSTRUMENTATION=ON "${config[@]}" -- "${targets[@]}"
$build_only && exit 0

export ASAN_SYMBOLIZER_PATH=/usr/lib/llvm-14/bin/llvm-symbolizer
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$supp/tsan.supp:external_symbolizer_path=$ASAN_SYMBOLIZER_PATH"
# LeakSanitizer (clang 14) keeps the thread-local blocks of a module after
# the module is unloaded, as a host unloads the plug-in, and its exit-time
# scan then reads freed memory and crashes. Not tracking them costs nothing
# here: by then only the main thread is left, and its own TLS is still scanned.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1:intercept_tls_get_addr=0"
export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$supp/ubsan.supp"
cd "$build"
# Two at a time, as on the two cores: the tests that must not share the
# display or the machine say so themselves (RESOURCE_LOCK, RUN_SERIAL).
export CTEST_PARALLEL_LEVEL="${CTEST_PARALLEL_LEVEL:-2}"
xvfb-run -a -s "-screen 0 1920x1200x24" ctest --output-on-failure --timeout 1800 -LE daw "${select[@]}" "$@"
