#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>

/** Where one track lies in time against a reference, and with which polarity.

    Sign convention: offset is how many samples later the track's content
    starts than the reference's, so the track's sample (n + offset + fraction)
    holds what the reference holds at n. Shifting the track earlier by offset
    samples lines it up; the fraction is left for the reader, never applied.
*/
struct Alignment
{
    /** False when no offset could be trusted; reason then says why. */
    bool reliable = false;
    int offset = 0;
    /** The sub-sample remainder, -0.5 to 0.5. */
    double fraction = 0.0;
    bool inverted = false;
    /** Normalised correlation at the match, 0 to 1. */
    double score = 0.0;
    /** How far the offset moves from the start of the overlap to its end, in
        samples (the two clocks run at slightly different speeds): positive
        when the track falls further behind the reference as it plays. Where
        it drifts, offset and fraction are those halfway through the overlap. */
    double drift = 0.0;
    /** A phrase such as "silent", "too short", "no clear match (score 0.12)"
        or "the excerpts disagree"; empty when reliable. */
    juce::String reason;

    /** "drifts by N samples over the track" (N signed as drift) when the offsets at the start and
        the end of the overlap differ by more than one sample, else empty. */
    juce::String driftNote() const;
};

/** Finds a track's offset (within +-maxOffsetSeconds) and polarity against a
    reference at the same rate by cross-correlating a few loud excerpts of the
    reference with the track, folded to mono. Pure, headless, any thread.
*/
struct Aligner
{
    static constexpr double maxOffsetSeconds = 10.0;
    /** Below this normalised correlation an excerpt's peak is no match. */
    static constexpr double minScore = 0.4;

    /** Polled between excerpts with the fraction done (0..1); false abandons
        the search, which then is not reliable, for the reason "was cancelled". */
    using Poll = std::function<bool (double fractionDone)>;

    static Alignment align (const juce::AudioBuffer<float>& reference, const juce::AudioBuffer<float>& track,
                            double sampleRate, const Poll& poll = {});
};
