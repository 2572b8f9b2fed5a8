#!/usr/bin/env bash
# Checks the LV2 bundle with lilv's tools, as a host would see it: the URI
# resolves to a stereo instrument with a MIDI input and no audio input, and
# lv2_validate finds nothing wrong.
#   usage: lv2_bundle_check.sh BUNDLE URI
set -euo pipefail
bundle="$1"
uri="$2"
fail() { echo "FAIL: $*" >&2; exit 1; }
command -v lv2info >/dev/null || fail "lv2info is not installed (scripts/setup.sh installs lilv-utils)"
command -v lv2_validate >/dev/null || fail "lv2_validate is not installed (scripts/setup.sh installs lv2-dev and sordi)"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp -R "$bundle" "$work/"

info="$(LV2_PATH="$work:/usr/lib/lv2" lv2info "$uri" 2>&1)" || fail "lv2info does not know $uri: $info"
echo "$info" | sed -n '1,12p'
grep -qE 'Name:[[:space:]]+Quillane$' <<<"$info" || fail "name is not Quillane"
grep -qE 'Class:[[:space:]]+Instrument Plugin$' <<<"$info" || fail "not an instrument"
# One line per port: its kinds and direction, from lv2info's port blocks.
ports="$(awk '/^[[:space:]]*Port [0-9]+:/ { if (p != "") print p; p = "" } /lv2core#|atom#|ext\/atom#/ && p != "-" { p = p " " $NF } END { if (p != "") print p }' <<<"$info")"
audio_out="$(grep -c 'AudioPort' <<<"$(grep 'OutputPort' <<<"$ports")" || true)"
audio_in="$(grep -c 'AudioPort' <<<"$(grep 'InputPort' <<<"$ports")" || true)"
[ "$audio_out" -eq 2 ] || fail "expected 2 audio outputs, found $audio_out"
[ "$audio_in" -eq 0 ] || fail "expected no audio input, found $audio_in"
grep -qE 'midi(:|#)MidiEvent' "$work/$(basename "$bundle")/dsp.ttl" || fail "no MIDI input"
# The one parameter a host automates: lv2info's description of the plug-in
# lists it as writable, and the bundle names it "Row", rows 1 to 10.
lv2info_ttl="$work/described.ttl"
LV2_PATH="$work:/usr/lib/lv2" lv2info -p "$lv2info_ttl" "$uri" >/dev/null 2>&1 || fail "lv2info cannot describe $uri"
grep -qF "<http://lv2plug.in/ns/ext/patch#writable> <$uri:row>" "$lv2info_ttl" || fail "lv2info lists no writable Row parameter"
row="$(sordi "$work/$(basename "$bundle")/dsp.ttl" | grep -F "<$uri:row> " || true)"
grep -qF '<http://www.w3.org/2000/01/rdf-schema#label> "Row"' <<<"$row" || fail "the row parameter is not labelled Row: $row"
grep -qE 'lv2core#minimum> "1"' <<<"$row" || fail "Row does not start at 1: $row"
grep -qE 'lv2core#maximum> "10"' <<<"$row" || fail "Row does not end at 10: $row"
echo "parameter: Row (1 to 10), writable"
# An empty or bare maintainer address resolves to the manifest file itself.
mbox="$(grep -ho 'foaf:mbox <[^>]*>' "$work/$(basename "$bundle")"/*.ttl | sort -u)"
[ -z "$mbox" ] || grep -qxE 'foaf:mbox <mailto:[^@ ]+@[^> ]+>' <<<"$mbox" || fail "maintainer address is not a mailto: $mbox"

# No error at all: the build corrects what JUCE's generator writes wrong
# (cmake/Lv2Turtle.cmake).
if ! report="$(lv2_validate "$work/$(basename "$bundle")"/*.ttl 2>&1)"; then
  echo "$report"
  fail "lv2_validate reports $(grep -c '^error: ' <<<"$report" || true) errors"
fi
echo "lv2_validate: $(tail -1 <<<"$report")"
echo "PASS: LV2 bundle $uri"
