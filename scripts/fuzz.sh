#!/usr/bin/env bash
# Builds the libFuzzer targets (in build-asan/, with clang) and runs each for a
# bounded time from its committed seed corpus (tests/fuzz/corpus/<name>), new
# inputs going to build-asan/corpus/<name>. A crash, leak, timeout or
# over-allocation fails the run and leaves its input in build-asan/artifacts/:
# once mended, add that input to the seed corpus.
#   scripts/fuzz.sh [SECONDS_PER_TARGET] [TARGET...]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-60}"
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(stored_name audio_file preferences update_reply export session_state results_log)
# The fuzz targets live in the AddressSanitizer build, beside the sanitized
# test suite: one clang build of JUCE serves both.
build="$root/build-asan"
bash "$root/scripts/sanitize.sh" address --build-only

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$root/tests/sanitizers/ubsan.supp"
mkdir -p "$build/artifacts"
# QUILLANE_FUZZ_SEED fixes where the search starts (CI sets it), so that a
# run's findings come back when it is repeated on the same code and corpus.
seed=()
[ -z "${QUILLANE_FUZZ_SEED:-}" ] || seed=(-seed="$QUILLANE_FUZZ_SEED")
# One fuzzer is one process on one core: two run at once on the two cores,
# each for its full time.
parallel="${QUILLANE_FUZZ_PARALLEL:-2}"
fuzz_one() {
  local t="$1"
  mkdir -p "$build/corpus/$t"
  # Time-outs and allocations are bounded: no input may take seconds or
  # allocate far beyond what its size justifies.
  if "$build/tests/fuzz/fuzz_$t" "${seed[@]}" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2560 \
       -malloc_limit_mb=1024 -print_final_stats=1 -artifact_prefix="$build/artifacts/$t-" \
       "$build/corpus/$t" "$root/tests/fuzz/corpus/$t" >"$build/fuzz_$t.log" 2>&1; then
    echo passed >"$build/fuzz_$t.result"
  else
    echo FAILED >"$build/fuzz_$t.result"
  fi
}
running=0
for t in "${targets[@]}"; do
  rm -f "$build/fuzz_$t.result"
  fuzz_one "$t" &
  running=$((running + 1))
  if [ "$running" -ge "$parallel" ]; then wait -n; running=$((running - 1)); fi
done
wait

status=0
summary=""
for t in "${targets[@]}"; do
  log="$build/fuzz_$t.log"
  result="$(cat "$build/fuzz_$t.result" 2>/dev/null || echo FAILED)"
  if [ "$result" != passed ]; then
    status=1
    tail -n 40 "$log"
  fi
  runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)"
  corpus="$(ls "$build/corpus/$t" | wc -l)"
  summary+="$(printf '%-13s %-7s %10s runs  corpus %s (+%s seeds)' "$t" "$result" "${runs:-0}" "$corpus" "$(ls "$root/tests/fuzz/corpus/$t" | wc -l)")"$'\n'
done
echo "fuzz summary (${seconds}s per target):"
printf '%s' "$summary"
exit $status
