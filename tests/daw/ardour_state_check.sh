#!/usr/bin/env bash
# The plug-in's state in a headless Ardour session (LV2, dummy backend): a
# session is saved with Quillane in it, its saved plug-in state is replaced by
# a comparison of three rows (two files and one that has gone), the session
# is opened again, and what the plug-in gives Ardour to save then must be the
# comparison it restored: the files in their rows, the gone one kept in the
# project, the row count and selection, and the rate it now runs at. Then
# the plug-in's "Row", automated in the session from row D to row A, must
# leave row A selected.
#   usage: ardour_state_check.sh BUNDLE
set -euo pipefail
bundle="$1"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

source "$here/ardour_common.sh"
ardour_begin "$bundle"
mkdir -p "$HOME/.lv2"
cp -R "$bundle" "$HOME/.lv2/"

session() {
  local phase="$1" states="${2:-}"
  {
    echo "PHASE = \"$phase\""
    echo "SESSION_DIR = \"$work/session\""
    echo "STATE_DIR = \"$states\""
    cat "$here/ardour_common.lua" "$here/ardour_state_session.lua"
  } > "$work/$phase.lua"
  ardour_session "$phase"
}

session create
mapfile -t states < <(find "$work/session/plugins" -path '*/state1/state.ttl')
[ "${#states[@]}" -eq 1 ] || fail "expected one saved plug-in state, found ${#states[@]}"
state="${states[0]}"
key='<urn:quillane-audio:quillane:StateString>'
grep -q "$key" "$state" || fail "the saved state has no $key"

# Two files with known sizes and times, and one that is gone by the reopening.
sox -n -r 48000 -c 2 -b 24 "$work/first.wav" synth 1 sine 440 gain -12
sox -n -r 44100 -c 2 -b 16 "$work/second.wav" synth 2 sine 220 gain -12
sox -n -r 48000 -c 2 -b 24 "$work/gone.wav" synth 1 sine 330 gain -12
touch -d @1700000000 "$work/first.wav" "$work/second.wav" "$work/gone.wav"
slot() { echo "slot$1Path=\"$2\" slot$1Size=\"$(stat -c %s "$2")\" slot$1Modified=\"1700000000000\" slot$1GainDb=\"0\" slot$1Gain=\"1\""; }
doc="<QUILLANE_SESSION version=\"1\" rows=\"4\" blind=\"0\" selected=\"3\" match=\"0\" matchValid=\"0\" ceiling=\"1\" storedCeiling=\"1\" outputGain=\"0.5\" $(slot 0 "$work/first.wav") $(slot 2 "$work/gone.wav") $(slot 3 "$work/second.wav")/>"
rm "$work/gone.wav"
encoded="$(printf '%s' "$doc" | python3 "$here/juce_base64.py")"
sed -i -E "s|($key) \"[^\"]*\"|\1 \"$encoded\"|" "$state"
grep -qF "\"$encoded\"" "$state" || fail "the state could not be put in place"

session reopen "$(dirname "$(dirname "$state")")"
restored="$(sed -n 's/^restored state: //p' "$work/reopen.log")"

expect() { grep -qF -- "$1" <<<"$restored" || fail "the restored state lacks $1"; }
expect "slot0Path=\"$work/first.wav\""
expect "slot3Path=\"$work/second.wav\""
# A file that did not come back stays in the project until another takes its row.
expect "slot2Path=\"$work/gone.wav\""
expect 'selected="3"'
expect 'rows="4"'
# Only a state the plug-in made itself carries the rate it runs at.
expect 'rate="48000"'

automated="$(sed -n 's/^automated state: //p' "$work/reopen.log")"
grep -qF 'selected="0"' <<<"$automated" || fail "automating Row to row A did not select it: $automated"
grep -qF "slot0Path=\"$work/first.wav\"" <<<"$automated" || fail "the automated state lost its files: $automated"
echo "PASS: Quillane's state through an Ardour session"
