#!/usr/bin/env bash
# Following the host's transport in a headless Ardour session (dummy
# backend), as LV2 or VST3: the plug-in's saved state is replaced by one with a noise file in
# row A, selected, and followHost="1"; the session is opened again and the
# track bounced over ranges of the timeline that start at different places,
# one of them back before the one bounced last and one running past the
# file's end. Ardour rolls each range from its start, so each bounce must be
# the file at the host's time to the sample (silence past the end), but for
# the fade in just after the start. Then the plug-in is recorded on another
# track while Ardour loops: each pass must be the file over the loop, but for
# the crossfade just after the wrap (or the start). Last, it is recorded
# through a locate while rolling: before and after it, the file at the
# host's time.
#   usage: ardour_follow_check.sh lv2|vst3 BUNDLE
set -euo pipefail
kind="$1"
bundle="$2"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
rate=48000
fade=384 # 8 ms at 48 kHz

ardour_lib=/usr/lib/ardour7
source "$here/ardour_common.sh"
ardour_begin "$bundle"
case "$kind" in
  lv2)
    mkdir -p "$HOME/.lv2"
    cp -R "$bundle" "$HOME/.lv2/"
    plugin_type=LV2
    ;;
  vst3)
    mkdir -p "$HOME/.vst3"
    cp -R "$bundle" "$HOME/.vst3/"
    installed="$HOME/.vst3/$(basename "$bundle")"
    # A headless session reads only the scanner's cache, and it takes a cache
    # no older than the bundle's files as current; a fresh copy is newer.
    find "$installed" -exec touch -d "2020-01-01 00:00" {} +
    LD_LIBRARY_PATH="$ardour_lib" "$ardour_lib/ardour-vst3-scanner" -f "$installed" >/dev/null 2>&1 || true
    plugin_type=VST3
    ;;
  *) fail "unknown kind $kind" ;;
esac

{
  echo 'PHASE = "create"'
  echo "PLUGIN_TYPE = \"$plugin_type\""
  echo "SESSION_DIR = \"$work/session\""
  cat "$here/ardour_common.lua" "$here/ardour_follow_session.lua"
} > "$work/create.lua"
ardour_session create

# Noise, so that every sample differs from its neighbours and a position one
# off shows; float, so the plug-in's output can equal it exactly.
noise="$work/noise.wav"
sox -D -n -r $rate -c 2 -b 32 -e floating-point "$noise" synth 5 whitenoise gain -6
frames="$(soxi -V1 -s "$noise")"
doc="<QUILLANE_SESSION version=\"2\" rows=\"2\" blind=\"0\" selected=\"0\" match=\"0\" matchValid=\"0\" ceiling=\"1\" storedCeiling=\"1\" outputGain=\"1\" rate=\"$rate\" followHost=\"1\" slot0Path=\"$noise\" slot0Size=\"$(stat -c %s "$noise")\" slot0Modified=\"$(($(stat -c %Y "$noise") * 1000))\" slot0GainDb=\"0\" slot0Gain=\"1\"/>"
state_dir=""
case "$kind" in
  lv2)
    mapfile -t states < <(find "$work/session/plugins" -path '*/state1/state.ttl')
    [ "${#states[@]}" -eq 1 ] || fail "expected one saved plug-in state, found ${#states[@]}"
    state="${states[0]}"
    state_dir="$(dirname "$(dirname "$state")")"
    key='<urn:quillane-audio:quillane:StateString>'
    encoded="$(printf '%s' "$doc" | python3 "$here/juce_base64.py")"
    sed -i -E "s|($key) \"[^\"]*\"|\1 \"$encoded\"|" "$state"
    grep -qF "\"$encoded\"" "$state" || fail "the state could not be put in place"
    ;;
  vst3)
    printf '%s' "$doc" | python3 "$here/vst3_state.py" "$work/session/quillane.ardour" \
      || fail "the state could not be put in place"
    ;;
esac

# Ardour's Lua sets no loop: the session gets one in its file, in the
# superclock ticks Ardour keeps audio time in.
loop=(96000 120000)
ticks=$((282240000 / rate))
sed -i "s|<Locations/>|<Locations><Location id=\"1000000\" name=\"Loop\" start=\"a$((loop[0] * ticks))\" end=\"a$((loop[1] * ticks))\" flags=\"IsAutoLoop,IsHidden\" locked=\"0\" timestamp=\"0\" cue=\"0\"/></Locations>|" "$work/session/quillane.ardour"
grep -q IsAutoLoop "$work/session/quillane.ardour" || fail "the loop could not be put in the session"

# Off the block grid; the third goes back before the second's start, the
# last runs a quarter of a second past the file's end.
locate=(20000 150000)
ranges=(30011:54011 150007:174007 60000:84000 $((frames - 12000)):$((frames + 12000)))
{
  echo 'PHASE = "follow"'
  echo "PLUGIN_TYPE = \"$plugin_type\""
  echo "SESSION_DIR = \"$work/session\""
  echo "STATE_DIR = \"$state_dir\""
  printf 'RANGES = {'
  for r in "${ranges[@]}"; do printf ' { %s, %s },' "${r%%:*}" "${r##*:}"; done
  echo ' }'
  echo "LOOP = { ${loop[0]}, ${loop[1]} }"
  echo "LOCATE = { ${locate[0]}, ${locate[1]} }"
  cat "$here/ardour_common.lua" "$here/ardour_follow_session.lua"
} > "$work/follow.lua"
ardour_session follow
grep -q '^restored state: .*followHost="1"' "$work/follow.log" || fail "the plug-in did not take followHost from its state"

mapfile -t bounces < <(sed -n 's/^bounce //p' "$work/follow.log")
[ "${#bounces[@]}" -eq "${#ranges[@]}" ] || fail "expected ${#ranges[@]} bounces, got ${#bounces[@]}"
for b in "${bounces[@]}"; do
  read -r start end length left right <<<"$b"
  [ "$length" -eq $((end - start)) ] || fail "the bounce of [$start, $end) holds $length samples"
  python3 "$here/follow_compare.py" "$noise" "$fade" "$start" "$end" "$left" "$right" \
    || fail "the bounce of [$start, $end) is not the file at the host's time"
done
mapfile -t takes < <(sed -n 's/^take //p' "$work/follow.log")
[ "${#takes[@]}" -ge 3 ] || fail "expected a take for each of three passes over the loop, got ${#takes[@]}"
for t in "${takes[@]}"; do
  read -r position offset length left right <<<"$t"
  [ "$position" -eq "${loop[0]}" ] || fail "a take is at $position, not at the loop's start"
  python3 "$here/follow_compare.py" "$noise" "$fade" "$position" $((position + length)) "$left" "$right" "$offset" \
    || fail "the pass recorded from $offset is not the file over the loop"
done
mapfile -t located < <(sed -n 's/^located take //p' "$work/follow.log")
[ "${#located[@]}" -eq 2 ] || fail "expected a take before the locate and one after it, got ${#located[@]}"
for t in "${located[@]}"; do
  read -r position offset length left right <<<"$t"
  if [ "$position" -lt "${locate[1]}" ]; then
    [ "$position" -eq "${locate[0]}" ] || fail "the take before the locate is at $position, not at ${locate[0]}"
    jump="$position"
  else
    jump="${locate[1]}"
  fi
  python3 "$here/follow_compare.py" "$noise" "$fade" "$position" $((position + length)) "$left" "$right" "$offset" "$jump" \
    || fail "the take at $position is not the file at the host's time"
done
echo "PASS: Quillane ($kind) follows Ardour's transport to the sample"
