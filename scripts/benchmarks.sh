#!/usr/bin/env bash
# Builds and runs the benchmarks and writes benchmarks/RESULTS.md: quillane-cli
# measure against the libebur128 anchor and loading against sox's resampler as
# whole processes, in alternating pairs within one run (the machines are shared
# and noisy, so ratios of pairs are what to compare), loading and exporting ten
# tracks with their peak memory, then the Google Benchmark suites.
# Usage: scripts/benchmarks.sh [--no-build] [pairs]   (default 7 pairs)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build"
build_first=1
if [ "${1:-}" = "--no-build" ]; then
  build_first=0
  shift
fi
pairs="${1:-7}"

if [ "$build_first" = 1 ]; then
  bash "$root/scripts/build.sh" --target quillane-cli ebur128_anchor quillane_benchmarks quillane_paint_benchmarks \
      quillane_load_tracks
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# Pink noise with a slow swell, so the gate has loud and quiet blocks to sort.
sox -n -r 48000 -c 2 -b 24 "$work/five-minutes-stereo-48k-24bit.wav" synth 300 pinknoise tremolo 0.2 60 gain -6
sox -n -r 48000 -c 1 -b 24 "$work/one-hour-mono-48k-24bit.wav" synth 3600 pinknoise tremolo 0.05 60 gain -9
# Three 10-minute 48 kHz stereo tracks, already at the slots' rate.
for i in 0 1 2; do
  sox -R -n -r 48000 -c 2 -b 16 "$work/same-rate$i-48k.wav" synth 600 pinknoise tremolo 0.$((i + 1)) 60 gain -$((4 + i))
done
# Ten different 5-minute 44.1 kHz stereo tracks for loading into 48 kHz slots.
for i in 0 1 2 3 4 5 6 7 8 9; do
  sox -R -n -r 44100 -c 2 -b 24 "$work/track$i-44k1-24bit.wav" synth 300 pinknoise tremolo 0.$((i + 1)) 60 gain -$((4 + i))
done

"$build/benchmarks/quillane_benchmarks" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
    --benchmark_format=json > "$work/engine.json"
xvfb-run -a -s "-screen 0 1920x1200x24" "$build/benchmarks/quillane_paint_benchmarks" \
    --benchmark_repetitions=5 --benchmark_report_aggregates_only=true --benchmark_format=json > "$work/paint.json"

python3 - "$build" "$work" "$pairs" > "$root/benchmarks/RESULTS.md" <<'PY'
import json, os, platform, statistics, subprocess, sys, time

build, work, pairs = sys.argv[1], sys.argv[2], int(sys.argv[3])
ours = [f"{build}/tools/cli/quillane-cli", "measure"]
anchor = [f"{build}/benchmarks/ebur128_anchor"]

def run(command):
    """Wall seconds, peak resident MB and output of one whole process. GNU time
    reports the peak: a child forked from this script would count the
    script's own pages in it."""
    report = f"{work}/peak.txt"
    start = time.perf_counter()
    result = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report] + command,
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    elapsed = time.perf_counter() - start
    if result.returncode != 0:
        sys.exit(f"benchmarks: {' '.join(command)} failed")
    peak_kb = int(open(report).read().split()[-1])
    return elapsed, peak_kb / 1024.0, result.stdout.decode().strip().split("\t")[1:]

def compare(file, pairs):
    rows = []
    for i in range(pairs):
        # Alternate who goes first, so neither always meets a warm cache.
        if i % 2 == 0:
            a, b = run(ours + [file]), run(anchor + [file])
        else:
            b, a = run(anchor + [file]), run(ours + [file])
        rows.append((a, b))
    ratio = statistics.median(a[0] / b[0] for a, b in rows)
    return {
        "ours": statistics.median(a[0] for a, _ in rows), "anchor": statistics.median(b[0] for _, b in rows),
        "ratio": ratio, "ours_mb": max(a[1] for a, _ in rows), "anchor_mb": max(b[1] for _, b in rows),
        "ours_values": rows[0][0][2], "anchor_values": rows[0][1][2],
    }

def machine():
    model = next((l.split(":", 1)[1].strip() for l in open("/proc/cpuinfo") if l.startswith("model name")), "?")
    flags = next((l.split(":", 1)[1].split() for l in open("/proc/cpuinfo") if l.startswith("flags")), [])
    vector = [f for f in ("sse2", "avx2", "fma", "avx512f") if f in flags]
    compiler = subprocess.run(["c++", "--version"], capture_output=True, text=True).stdout.splitlines()[0]
    return model, os.cpu_count(), " ".join(vector), platform.release(), compiler

def compare_with(ours_command, anchor_command, pairs):
    """Alternating pairs of two whole processes: medians and the median ratio."""
    rows = []
    for i in range(pairs):
        if i % 2 == 0:
            a, b = run(ours_command), run(anchor_command)
        else:
            b, a = run(anchor_command), run(ours_command)
        rows.append((a, b))
    return {
        "ours": statistics.median(a[0] for a, _ in rows), "anchor": statistics.median(b[0] for _, b in rows),
        "ratio": statistics.median(a[0] / b[0] for a, b in rows),
        "ours_mb": max(a[1] for a, _ in rows), "anchor_mb": max(b[1] for _, b in rows),
    }

tracks = [f"{work}/track{i}-44k1-24bit.wav" for i in range(10)]
loader = f"{build}/benchmarks/quillane_load_tracks"
load_before = os.getloadavg()
# One track through the loader's whole path (decode, resample, overview, both
# measurements) against sox resampling the same file and throwing it away.
one_load = compare_with([f"{build}/tools/cli/quillane-cli", "measure", "--rate", "48000", tracks[0]],
                        ["sox", tracks[0], "-n", "rate", "-v", "48k"], pairs)
# Ten tracks into the slots at once (a drop of ten files), against one.
ten_vs_one = compare_with([loader] + tracks, [loader, tracks[0]], max(3, pairs // 2))
ten_one_by_one = compare_with([loader, "--one-by-one"] + tracks, [loader] + tracks, max(3, pairs // 2))
held_mb = int(subprocess.run([loader] + tracks, stdout=subprocess.PIPE, check=True).stdout.split()[0]) / 1e6
# The window's path: ten tracks loaded in the background, the control thread
# only starting them and taking each one in, against the same ten waited for
# at once; then a saved session of the ten restored the same way.
background_rows = []
for i in range(max(3, pairs // 2)):
    if i % 2 == 0:
        a, b = run([loader, "--background"] + tracks), run([loader] + tracks)
    else:
        b, a = run([loader] + tracks), run([loader, "--background"] + tracks)
    background_rows.append((a, b))
restore_runs = [run([loader, "--restore"] + tracks) for _ in range(max(3, pairs // 2))]
# The window's export: the control thread makes the plan, starts the job and
# polls it until it collects the result, while the job's thread writes.
export_runs = []
for i in range(max(3, pairs // 2)):
    folder = f"{work}/export-window{i}"
    os.mkdir(folder)
    export_runs.append(run([loader, "--export", folder] + tracks))
export_dir = f"{work}/export"
os.mkdir(export_dir)
export_ten = run([f"{build}/tools/cli/quillane-cli", "export", "--seed", "1", "--out", export_dir] + tracks)
limit_mb = 1.15 * held_mb + 100.0
# Tracks at the slots' rate need no resampling: each is held once, the played
# buffer being the decoded one.
same_rate = [f"{work}/same-rate{i}-48k.wav" for i in range(3)]
same_rate_peak = run([loader] + same_rate)[1]
same_rate_held_mb = int(subprocess.run([loader] + same_rate, stdout=subprocess.PIPE, check=True).stdout.split()[0]) / 1e6
five = compare(f"{work}/five-minutes-stereo-48k-24bit.wav", pairs)
# The long file is there for the memory; three pairs say enough about its time.
hour = compare(f"{work}/one-hour-mono-48k-24bit.wav", min(pairs, 3))
load_after = os.getloadavg()

def aggregates(path):
    data = json.load(open(path))
    result = {}
    for b in data["benchmarks"]:
        if b.get("aggregate_name") == "median":
            result[b["run_name"]] = b
    return data["context"], result

_, engine = aggregates(f"{work}/engine.json")
_, paint = aggregates(f"{work}/paint.json")

model, cores, vector, kernel, compiler = machine()
print("# Benchmark results\n")
print(f"Regenerated by `scripts/benchmarks.sh` on {time.strftime('%Y-%m-%d %H:%M UTC', time.gmtime())}. "
      "Do not edit by hand.\n")
print("## Machine\n")
print(f"- {model}, {cores} cores ({vector}); Linux {kernel}; {compiler}")
print(f"- load average {load_before[0]:.2f} before the whole-process pairs and {load_after[0]:.2f} after "
      "(the machine is shared: other builds run beside these)\n")
print("## quillane-cli measure against libebur128 (whole processes)\n")
print(f"Medians of {pairs} alternating pairs (3 for the hour) in one run; the ratio is the median of the pairs' ratios. "
      "The anchor (`build/benchmarks/ebur128_anchor`) reads the file through the same JUCE readers and "
      "gives libebur128 the same two channels in pieces. Goal: ratio at most 0.25, peak memory at most 40 MB.\n")
print("| File | quillane-cli | libebur128 anchor | ratio | peak memory, ours | peak memory, anchor |")
print("|---|---|---|---|---|---|")
for name, r in (("5 min stereo 48 kHz 24-bit", five), ("1 h mono 48 kHz 24-bit", hour)):
    print(f"| {name} | {r['ours']:.3f} s | {r['anchor']:.3f} s | **{r['ratio']:.2f}** | "
          f"{r['ours_mb']:.1f} MB | {r['anchor_mb']:.1f} MB |")
print()
print("## Loading tracks (whole processes)\n")
print("Files: 5-minute 44.1 kHz 24-bit stereo WAV (pink noise, made by sox), loaded into 48 kHz slots. "
      f"Medians of alternating pairs ({pairs} for one track, {max(3, pairs // 2)} for ten); the ratio is the median "
      "of the pairs' ratios. `quillane-cli measure --rate 48000` runs the loader's whole path on one file (decode, "
      "resample, overview, both measurements); the anchor is `sox FILE -n rate -v 48k` (resampling alone, result "
      "discarded). `quillane_load_tracks` loads files into a processor's slots as a drop of several files does "
      "(`--one-by-one`: one `loadFileIntoSlot` after another). Goals: one load faster than sox (ratio below 1); ten "
      "at once well under ten times one; peak memory at most 1.15 × the audio held (both copies of every track as "
      "32-bit floats) + 100 MB.\n")
print("| What | ours | anchor | ratio | peak memory, ours | peak memory, anchor |")
print("|---|---|---|---|---|---|")
def mb(mib):
    return mib * 1.048576  # run() gives MiB; this section counts 10^6 bytes, as the audio held is counted

print(f"| one track: quillane-cli measure --rate 48000 vs sox rate -v 48k | {one_load['ours']:.3f} s | "
      f"{one_load['anchor']:.3f} s | **{one_load['ratio']:.2f}** | {mb(one_load['ours_mb']):.0f} MB | "
      f"{mb(one_load['anchor_mb']):.0f} MB |")
print(f"| ten tracks at once vs one track (quillane_load_tracks) | {ten_vs_one['ours']:.3f} s | "
      f"{ten_vs_one['anchor']:.3f} s | **{ten_vs_one['ratio']:.2f}** | {mb(ten_vs_one['ours_mb']):.0f} MB | "
      f"{mb(ten_vs_one['anchor_mb']):.0f} MB |")
print(f"| ten tracks one by one vs at once | {ten_one_by_one['ours']:.3f} s | {ten_one_by_one['anchor']:.3f} s | "
      f"{ten_one_by_one['ratio']:.2f} | {mb(ten_one_by_one['ours_mb']):.0f} MB | "
      f"{mb(ten_one_by_one['anchor_mb']):.0f} MB |")
print(f"| quillane-cli export of the ten tracks | {export_ten[0]:.3f} s | | | {mb(export_ten[1]):.0f} MB | |")
print()
peak_ten = max(mb(ten_vs_one['ours_mb']), mb(ten_one_by_one['ours_mb']), mb(export_ten[1]))
print(f"Audio held with ten tracks loaded: {held_mb:.0f} MB; limit 1.15 × that + 100 MB = {limit_mb:.0f} MB; "
      f"highest peak of the three ten-track processes **{peak_ten:.0f} MB** ({peak_ten / held_mb:.3f} × the audio). "
      "Memory in this section in MB of 10^6 bytes.\n")
print(f"Three 10-minute 48 kHz stereo tracks (16-bit) into 48 kHz slots, no resampling: audio held "
      f"{same_rate_held_mb:.0f} MB; peak **{mb(same_rate_peak):.0f} MB** ({mb(same_rate_peak) / same_rate_held_mb:.3f} × "
      "the audio).\n")
print("Values read (LUFS, dBTP): ours "
      f"{five['ours_values']} against libebur128 {five['anchor_values']} for the 5-minute file; "
      "they differ by a few hundredths because the plug-in's K-weighting high-pass keeps its "
      "numerator divided by a0 and its interpolator is the standard's 48-tap filter.\n")

print("## Loading in the background (the window's path)\n")
print(f"The same ten files into 48 kHz slots, {len(background_rows)} runs of each, medians. In the background the "
      "loads start and the control thread takes each finished track when a worker says one ended (the plug-in's "
      "posted call); the longest block is the longest of those calls, or of starting the loads. Restoring starts "
      "from the document a host keeps, naming the ten files, and ends with every track in. Exporting takes the ten "
      "loaded tracks, makes the plan, starts the job and polls it at the window's 30 Hz until the result is "
      "collected; its time is from the plan to the result. Goals: the longest "
      "block under 20 ms; the time to all ten in at most 1.10 × waiting for them at once.\n")
print("| What | longest block of the control thread | time to all ten in | whole process | waited for at once | ratio |")
print("|---|---|---|---|---|---|")
bg_block = statistics.median(float(a[2][0]) for a, _ in background_rows)
bg_total = statistics.median(float(a[2][1]) for a, _ in background_rows)
bg_process = statistics.median(a[0] for a, _ in background_rows)
at_once = statistics.median(b[0] for _, b in background_rows)
bg_ratio = statistics.median(a[0] / b[0] for a, b in background_rows)
print(f"| ten dropped files | **{bg_block:.2f} ms** | {bg_total:.3f} s | {bg_process:.3f} s | {at_once:.3f} s | "
      f"**{bg_ratio:.3f}** |")
print(f"| a saved session of ten restored | **{statistics.median(float(r[2][0]) for r in restore_runs):.2f} ms** | "
      f"{statistics.median(float(r[2][1]) for r in restore_runs):.3f} s | "
      f"{statistics.median(r[0] for r in restore_runs):.3f} s | | |")
print(f"| ten loaded tracks exported | **{statistics.median(float(r[2][0]) for r in export_runs):.2f} ms** | "
      f"{statistics.median(float(r[2][1]) for r in export_runs):.3f} s | "
      f"{statistics.median(r[0] for r in export_runs):.3f} s | | |")
print()

def row(benchmarks, name, unit_note=""):
    b = benchmarks.get(name)
    if b is None:
        return f"| {name} | (not run) | | |"
    extra = ""
    if "per_sample" in b:
        extra = f"{b['per_sample'] * 1e9:.2f} ns/sample"
    if "width" in b:
        extra = f"{int(b['width'])} x {int(b['height'])} px"
    if "bytes" in b:
        extra = f"{int(b['bytes'])} bytes"
    return f"| {name} | {b['real_time']:.4g} {b['time_unit']} | {b['cpu_time']:.4g} {b['time_unit']} | {extra} |"

print("## Google Benchmark (medians of 5 repetitions)\n")
print("Under load the wall time is the other builds' as much as ours; the CPU time is this thread's own "
      "(the measurements that use a second thread show its work only in the wall time).\n")
print("| Benchmark | wall time | CPU time (this thread) | per sample (CPU) / size |")
print("|---|---|---|---|")
for name in ("loadStageDecode/real_time", "loadStageResample/real_time", "loadStageOverview/real_time",
             "loadStageMeasure/real_time", "loadFiveMinutesWhole/real_time",
             "integratedLoudnessOfThreeMinutes", "truePeakOfThreeMinutes", "bothMeasurementsOfThreeMinutes/real_time",
             "meterInPiecesOfThreeMinutes/real_time", "resampleThreeMinutesTo44k1",
             "processBlockSteadyPlayback", "processBlockWhileCrossfading", "readLargestSavedState",
             "readStateOfManyAttributes/128", "readStateOfManyAttributes/256", "readStateOfManyAttributes/512",
             "readStateOfManyAttributes/1024"):
    print(row(engine, name))
for name in ("paintEditorInBlindMode/1", "paintEditorInBlindMode/2"):
    print(row(paint, name))
print()
idle = next((b for n, b in paint.items() if n.startswith("idleEditorWithTenLanes")), None)
empty = next((b for n, b in paint.items() if n.startswith("idleEmptyJuceWindow")), None)
if idle is not None and empty is not None:
    print(f"Idle window on screen (ten waveform lanes, blind, its timer running, nothing playing): "
          f"{idle['cpu_percent']:.2f} % of a core, the process's CPU time over 5 s of wall time. "
          f"An empty JUCE window of the same size in the same process costs {empty['cpu_percent']:.2f} %: "
          f"JUCE's X11 peer wakes the message thread at the display's refresh rate (100 Hz on Xvfb, which "
          f"reports none) whatever the window shows. The editor's own idle cost is the difference, "
          f"{idle['cpu_percent'] - empty['cpu_percent']:.2f} % of a core.\n")
stages = ["loadStageDecode/real_time", "loadStageResample/real_time", "loadStageOverview/real_time",
          "loadStageMeasure/real_time"]
if all(n in engine for n in stages):
    total = sum(engine[n]["real_time"] for n in stages)
    shares = ", ".join(f"{n.split('/')[0][len('loadStage'):].lower()} {100 * engine[n]['real_time'] / total:.0f} %"
                       for n in stages)
    print(f"Shares of one load (5-minute 44.1 kHz stereo file into a 48 kHz slot, wall time of the stages): {shares}.\n")
print("Goals: `processBlock` of 512 samples at 48 kHz under 107 µs (1 % of the block's 10.7 ms) while "
      "crossfading; one paint of ten waveform lanes in blind mode under 4 ms at zoom 2; the editor's own idle "
      "cost under 1 % of a core; reading a saved state (on the host's thread) in a few milliseconds for the "
      "largest the product writes, and in time that grows no faster than the size for any other.")
PY
echo "benchmarks: wrote $root/benchmarks/RESULTS.md"
