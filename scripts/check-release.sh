#!/usr/bin/env bash
# Builds the plug-in as shipped (build-release/, as scripts/run.sh installs it)
# and checks that it carries none of the tests' instrumentation: no assertion
# logging and no leak reports, which would cost time on the audio thread and
# write logs there. The test build's plug-in, when present, must carry them,
# so the check is seen to find what it looks for.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/setup.sh"
QUILLANE_BUILD=release bash "$root/scripts/build.sh" --target Quillane_VST3 Quillane_LV2 Quillane_Standalone

# grep reads everything (no -q): an early exit would fail strings with SIGPIPE under pipefail.
instrumentation='JUCE Assertion failure|Leaked objects detected'
binaries() { find "$1/Quillane_artefacts" -type f \( -name '*.so' -o -path '*/Standalone/Quillane' \); }

status=0
found=0
while IFS= read -r binary; do
  found=$((found + 1))
  if strings -a "$binary" | grep -E "$instrumentation" > /dev/null; then
    echo "check-release: FAIL: $binary carries test instrumentation" >&2
    status=1
  else
    echo "check-release: $binary: no test instrumentation"
  fi
done < <(binaries "$root/build-release")
[ "$found" -eq 3 ] || { echo "check-release: FAIL: expected 3 binaries, found $found" >&2; exit 1; }

test_vst3="$(find "$root/build/Quillane_artefacts" -path '*/VST3/*' -name Quillane.so 2>/dev/null | head -n 1)"
if [ -n "$test_vst3" ]; then
  if strings -a "$test_vst3" | grep -E "$instrumentation" > /dev/null; then
    echo "check-release: the test build's VST3 carries it, as it should"
  else
    echo "check-release: FAIL: the test build's VST3 has no instrumentation either: the check proves nothing" >&2
    status=1
  fi
fi
exit $status
