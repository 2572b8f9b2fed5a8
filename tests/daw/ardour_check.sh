#!/usr/bin/env bash
# Loads the built plug-in into Ardour, headless on its dummy audio backend:
# the plug-in scanner (VST3 only), then a 48 kHz session with Quillane as a
# MIDI track's instrument, rolled and bounced. With nothing loaded into the
# plug-in, the bounce must be stereo, exactly as long as asked and silent.
#   usage: ardour_check.sh vst3|lv2 BUNDLE VERSION
set -euo pipefail
kind="$1"
bundle="$2"
version="$3"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
seconds=3
rate=48000

ardour_lib=/usr/lib/ardour7
source "$here/ardour_common.sh"
ardour_begin "$bundle"

case "$kind" in
  vst3)
    mkdir -p "$HOME/.vst3"
    cp -R "$bundle" "$HOME/.vst3/"
    installed="$HOME/.vst3/$(basename "$bundle")"
    # A headless session reads only the scanner's cache, and it takes a cache
    # no older than the bundle's files as current; a fresh copy is newer.
    find "$installed" -exec touch -d "2020-01-01 00:00" {} +
    scan="$(LD_LIBRARY_PATH="$ardour_lib" "$ardour_lib/ardour-vst3-scanner" -f -v "$installed" 2>&1)" || true
    echo "$scan" | grep -E 'VST3Info' || true
    # The scanner exits 0 even when it fails: its cache line is the verdict.
    for expected in 'name="Quillane"' 'category="Instrument|Synth"' 'n_inputs="0"' 'n_outputs="2"' \
                    'n_midi_inputs="1"' 'n_midi_outputs="0"' "version=\"$version\""; do
      grep -q "<VST3Info .*$expected" <<<"$scan" || fail "scanner output lacks $expected"
    done
    plugin_type=VST3
    ;;
  lv2)
    mkdir -p "$HOME/.lv2"
    cp -R "$bundle" "$HOME/.lv2/"
    plugin_type=LV2
    ;;
  *) fail "unknown kind $kind" ;;
esac

{
  echo "PLUGIN_TYPE = \"$plugin_type\""
  echo "SESSION_DIR = \"$work/session\""
  echo "SECONDS = $seconds"
  cat "$here/ardour_common.lua" "$here/ardour_session.lua"
} > "$work/session.lua"
ardour_session session
log="$work/session.log"
grep -qE "^instrument[[:space:]]+Quillane$" "$log" || fail "Quillane is not the track's instrument"
# An LV2 property keeps its own range; a VST3 parameter is normalised.
case "$kind" in
  lv2) range='1(\.0)?[[:space:]]+10(\.0)?' ;;
  vst3) range='0(\.0)?[[:space:]]+1(\.0)?' ;;
esac
grep -qE "^automatable[[:space:]]+Row[[:space:]]+$range$" "$log" || fail "Ardour offers no Row to automate"

mapfile -t files < <(sed -nE 's/^bounced file[[:space:]]+//p' "$log")
[ "${#files[@]}" -eq 2 ] || fail "expected 2 bounced channels, got ${#files[@]}"
for f in "${files[@]}"; do
  [ -f "$f" ] || fail "bounced file $f is missing"
  samples="$(soxi -V1 -s "$f")"
  file_rate="$(soxi -V1 -r "$f")"
  [ "$samples" -eq $((seconds * rate)) ] || fail "$f holds $samples samples, not $((seconds * rate))"
  [ "$file_rate" -eq "$rate" ] || fail "$f is at $file_rate Hz"
  peak="$(sox -V1 "$f" -n stat 2>&1 | sed -n 's/^Maximum amplitude: *//p')"
  awk -v p="$peak" 'BEGIN { exit !(p == 0) }' || fail "$f is not silent (peak $peak)"
  echo "checked $f: $samples samples at $file_rate Hz, peak $peak"
done
echo "PASS: Quillane $kind in Ardour"
