#!/usr/bin/env bash
# Sets up a fresh machine if needed, builds the plug-in as shipped (no test
# instrumentation, in build-release/), installs the VST3 and the LV2
# where Linux hosts look for them (~/.vst3, ~/.lv2) and starts the Standalone
# app.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/setup.sh"
QUILLANE_BUILD=release bash "$root/scripts/build.sh" --target Quillane_VST3 Quillane_LV2 Quillane_Standalone
artefacts="$root/build-release/Quillane_artefacts/RelWithDebInfo"
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/Quillane.vst3"
cp -R "$artefacts/VST3/Quillane.vst3" "$HOME/.vst3/"
echo "run: installed $HOME/.vst3/Quillane.vst3"
mkdir -p "$HOME/.lv2"
rm -rf "$HOME/.lv2/Quillane.lv2"
cp -R "$artefacts/LV2/Quillane.lv2" "$HOME/.lv2/"
echo "run: installed $HOME/.lv2/Quillane.lv2"
exec "$artefacts/Standalone/Quillane" "$@"
