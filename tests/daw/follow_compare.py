#!/usr/bin/env python3
"""Compares what the plug-in played over a range of the host's timeline
with the file at those positions, sample by sample: the file's sample at the
host's time, silence past the file's end. Only the fade just after the
range's start may differ, and must: the roll begins there.
  follow_compare.py FILE.wav FADE START END LEFT.wav RIGHT.wav [OFFSET [JUMP]]
OFFSET: where in LEFT and RIGHT the range begins (a take's place in its
recording); 0 unless told. JUMP: the host time the roll began or jumped to,
when that was before START (a take that began after a locate); only what of
the fade lies in the range may differ then, and need not.
Prints the figures; exits 1 if any other sample differs by more than 1e-6."""
import array
import subprocess
import sys

TOLERANCE = 1e-6


def samples(path: str, channels: int) -> list:
    """Every channel of a sound file as floats, as sox reads it."""
    raw = subprocess.run(["sox", "-V1", path, "-t", "f32", "-"], check=True, capture_output=True).stdout
    interleaved = array.array("f", raw)
    return [interleaved[c::channels] for c in range(channels)]


def main(argv: list) -> int:
    if len(argv) not in (6, 7, 8):
        sys.exit(__doc__)
    reference, fade, start, end = argv[0], int(argv[1]), int(argv[2]), int(argv[3])
    offset = int(argv[6]) if len(argv) >= 7 else 0
    jump = int(argv[7]) if len(argv) == 8 else start
    if jump > start:
        sys.exit("JUMP lies after START")
    must_fade = jump == start
    fade = max(0, jump + fade - start)
    source = samples(reference, 2)
    wrong, worst, compared, heard, faded = 0, 0.0, 0, 0.0, 0
    for channel, path in enumerate(argv[4:6]):
        (played,) = samples(path, 1)
        if len(played) < offset + end - start:
            print(f"{path}: {len(played)} samples, fewer than {offset} + {end - start}")
            return 1
        played = played[offset:offset + end - start]
        faded += sum(1 for i in range(fade) if abs(played[i] - source[channel][start + i]) > TOLERANCE)
        for i in range(fade, len(played)):
            t = start + i
            expected = source[channel][t] if t < len(source[channel]) else 0.0
            error = abs(played[i] - expected)
            heard = max(heard, abs(played[i]))
            worst = max(worst, error)
            compared += 1
            if error > TOLERANCE:
                if wrong < 3:
                    print(f"channel {channel} at host time {t}: {played[i]!r}, the file has {expected!r}")
                wrong += 1
    print(f"range [{start}, {end}): {compared} samples compared, {wrong} differ, largest difference {worst:g}, "
          f"peak {heard:g}; {faded} differ in the fade")
    if must_fade and not faded:
        print("no fade in at the start: the plug-in did not start there")
    return 1 if wrong or (must_fade and not faded) else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
