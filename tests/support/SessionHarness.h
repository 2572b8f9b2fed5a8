#pragma once

#include "AudioFixtures.h"
#include "Waiting.h"
#include "engine/Session.h"

/** A session prepared at a host rate, with helpers to load generated tracks
    from real files and render blocks as a host's audio callback would. */
struct SessionHarness
{
    explicit SessionHarness (double rate = 48000.0) { session.prepare (rate); }

    /** Writes buffer as a 32-bit float WAV at rate and loads it into slot. */
    juce::File loadTrack (int slot, const juce::AudioBuffer<float>& buffer, double rate,
                          const juce::String& name = {})
    {
        const auto file = temp.file (name.isEmpty() ? "track" + juce::String (slot) + ".wav" : name);
        fixtures::writeAudioFile (file, buffer, rate, "WAV", 32);
        session.loadFileIntoSlot (slot, file);
        return file;
    }

    juce::File loadConstant (int slot, float value, int length, int channels = 1)
    {
        return loadTrack (slot, fixtures::makeBuffer (channels, length, [=] (int, int) { return value; }),
                          session.hostSampleRate);
    }

    /** Plays and renders through the start's fade in, so that what is
        rendered next is at full level; returns the samples rendered. */
    int playPastTheStartFade()
    {
        session.play();
        render (session.fadeLength);
        return session.fadeLength;
    }

    juce::AudioBuffer<float> render (int numSamples, int channels = 2)
    {
        juce::AudioBuffer<float> out (channels, numSamples);
        // Garbage in the host's buffer must never leak into the output.
        for (int c = 0; c < channels; ++c)
            juce::FloatVectorOperations::fill (out.getWritePointer (c), 9.0f, numSamples);
        session.render (out);
        return out;
    }

    fixtures::TempFolder temp;
    Session session;
};

/** Waits for the session's analysis job to end, however it ends; false if it
    is still running at the deadline. */
inline bool waitForAnalysisToEnd (const Session& session, int deadlineMs = 60000)
{
    return fixtures::waitUntil ([&session] { return session.analysisStatus.load() != Session::Running; }, deadlineMs);
}

/** Threads of an analysis job (its own and the helpers it starts): there
    from just before the job's work begins until its threads have returned. */
inline int analysisThreads() { return fixtures::countThreadsNamed ("QEL Analysis"); }
