#!/usr/bin/env bash
# Remakes the user's guide's pictures (docs/images/) from tracks made here, with
# the snapshot tool of the current build, so the pictures follow the window.
# Usage: scripts/guide-images.sh [--no-build]
#   (builds the snapshot tool and quillane-cli first, unless --no-build)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
if [ "${1:-}" != "--no-build" ]; then
  bash "$root/scripts/build.sh" --target quillane-snapshot quillane-cli >/dev/null
fi
snapshot="$root/build/tools/snapshot/quillane-snapshot"
cli="$root/build/tools/cli/quillane-cli"
out="$root/docs/images"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"

# Three mixes of one idea at different levels, named as a user's would be;
# -R makes the noise the same on every run, so the pictures change only when
# the window does (the finished ABX run and the revealed table show their
# results file, named by the time).
make_track() { sox -R -n -r 44100 -b 24 -c 2 "$work/$1" synth 20 "$2" 220 "$2" 330 vol "$3" fade 0.05 20 0.5; }
make_track "Song mix v1.wav" pinknoise 0.30
make_track "Song mix v2 brighter.wav" pinknoise 0.55
make_track "Song master.wav" brownnoise 0.80
tracks=("$work/Song mix v1.wav" "$work/Song mix v2 brighter.wav" "$work/Song master.wav")
printf 'not audio\n' > "$work/notes.txt"

# One picture: a name, then the snapshot tool's options; on a large screen so
# every zoom fits, as on a desktop monitor.
shot() {
  local name="$1"; shift
  xvfb-run -a -s "-screen 0 1920x1200x24" "$snapshot" --out "$out/$name.png" "$@" >/dev/null
  echo "guide-images: $name.png"
}

shot window-matched --match --select B "${tracks[@]}"
shot window-matched-dark --dark --match --select B "${tracks[@]}"
# The pieces numbered as the guide lists them; unmatched, so the rows show
# their loudness (the read-out's place is marked where a match shows it).
shot window-annotated --annotate --loop 5 12 --playhead 8 --select B "${tracks[@]}"
shot window-empty
shot window-blind --blind --match "${tracks[@]}"
shot menu --menu "${tracks[@]}"
shot monitoring --monitor-menu --monitor mid "${tracks[@]}"
shot loop --loop 5 12 --playhead 8 --show-waveforms "${tracks[@]}"
shot loading --loading "${tracks[2]}" "${tracks[0]}" "${tracks[1]}"
shot refused --refused "$work/notes.txt" "${tracks[@]}"
shot hover --hover A "${tracks[@]}"
shot status --match --status "${tracks[@]}"
shot export --panel export "${tracks[@]}"
shot abx-trial --panel abx --abx-trial 5 "${tracks[@]}"
shot abx-done --panel abx --abx-trial done "${tracks[@]}"
shot abx-done-dark --dark --panel abx --abx-trial done "${tracks[@]}"
shot ratings --panel ratings "${tracks[@]}"
shot reveal --panel reveal "${tracks[@]}"

# An exported file, read back in the decoding panel.
"$cli" export --match --name Song --seed 7 --out "$work/blind" "${tracks[@]}" >/dev/null
shot decode --panel decode --decode-file "$work/blind/Song_A.wav"

# A project saved, one file moved away, the project opened again.
xvfb-run -a -s "-screen 0 1920x1200x24" "$snapshot" --out "$work/saved.png" --save-state "$work/state.xml" \
  "${tracks[@]}" >/dev/null
mv "$work/Song mix v1.wav" "$work/moved.wav"
shot restored-missing --restore-state "$work/state.xml"
