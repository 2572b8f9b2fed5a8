// Speed of the work a user waits for (loading, measuring and matching a track)
// and of the audio callback. Run: build/benchmarks/quillane_benchmarks, or
// scripts/benchmarks.sh for everything with the comparisons.
#include "engine/Session.h"
#include "engine/SessionState.h"
#include "audiofile/TrackDecoder.h"
#include "audiofile/TrackLoader.h"
#include "audiofile/WaveformPeaks.h"
#include "analysis/LoudnessAnalyzer.h"
#include "analysis/LoudnessMeter.h"
#include "analysis/Aligner.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>

namespace
{
constexpr double rate = 48000.0;

juce::AudioBuffer<float> noise (int channels, int length)
{
    juce::Random random (42);
    juce::AudioBuffer<float> b (channels, length);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            b.setSample (c, i, random.nextFloat() * 0.5f - 0.25f);
    return b;
}

const juce::AudioBuffer<float>& threeMinutesStereo()
{
    static const auto b = noise (2, (int) (180 * rate));
    return b;
}

void integratedLoudnessOfThreeMinutes (benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize (LoudnessAnalyzer::measureIntegratedLUFS (threeMinutesStereo(), rate));
    state.SetItemsProcessed (state.iterations() * threeMinutesStereo().getNumSamples());
}
BENCHMARK (integratedLoudnessOfThreeMinutes)->Unit (benchmark::kMillisecond);

void truePeakOfThreeMinutes (benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize (LoudnessAnalyzer::measureTruePeakDBTP (threeMinutesStereo(), rate));
    state.SetItemsProcessed (state.iterations() * threeMinutesStereo().getNumSamples());
}
BENCHMARK (truePeakOfThreeMinutes)->Unit (benchmark::kMillisecond);

void resampleThreeMinutesTo44k1 (benchmark::State& state)
{
    juce::AudioBuffer<float> out;
    for (auto _ : state)
    {
        TrackDecoder::resample (threeMinutesStereo(), rate, 44100.0, out);
        benchmark::DoNotOptimize (out.getReadPointer (0));
    }
}
BENCHMARK (resampleThreeMinutesTo44k1)->Unit (benchmark::kMillisecond);

void bothMeasurementsOfThreeMinutes (benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize (LoudnessAnalyzer::measure (threeMinutesStereo(), rate));
    state.SetItemsProcessed (state.iterations() * threeMinutesStereo().getNumSamples());
}
BENCHMARK (bothMeasurementsOfThreeMinutes)->Unit (benchmark::kMillisecond)->UseRealTime();

/** Fed as quillane-cli measure feeds a file it reads. */
void meterInPiecesOfThreeMinutes (benchmark::State& state)
{
    const auto& b = threeMinutesStereo();
    constexpr int piece = 1 << 16;
    for (auto _ : state)
    {
        LoudnessMeter meter (2, rate);
        for (int start = 0; start < b.getNumSamples(); start += piece)
        {
            const float* channels[] { b.getReadPointer (0, start), b.getReadPointer (1, start) };
            meter.addPiece (channels, std::min (piece, b.getNumSamples() - start));
        }
        benchmark::DoNotOptimize (meter.getTruePeakDBTP());
    }
    state.SetItemsProcessed (state.iterations() * b.getNumSamples());
}
BENCHMARK (meterInPiecesOfThreeMinutes)->Unit (benchmark::kMillisecond)->UseRealTime();

// One track aligned to a reference: the excerpts' cross-correlations over +-10 s.
void alignThreeMinutes (benchmark::State& state)
{
    const auto& reference = threeMinutesStereo();
    juce::AudioBuffer<float> late (2, reference.getNumSamples());
    late.clear();
    constexpr int shift = 12345;
    for (int c = 0; c < 2; ++c)
        late.copyFrom (c, shift, reference, c, 0, reference.getNumSamples() - shift);
    for (auto _ : state)
        benchmark::DoNotOptimize (Aligner::align (reference, late, rate));
}
BENCHMARK (alignThreeMinutes)->Unit (benchmark::kMillisecond)->UseRealTime();

//==============================================================================
// Loading a 5-minute 44.1 kHz 24-bit stereo WAV file into a 48 kHz slot, stage
// by stage (the stages' shares of one load) and whole.
constexpr double fileRate = 44100.0;

/** The file, written once per run into the temp folder (pink-ish noise). */
const juce::File& fiveMinuteFile()
{
    static const auto file = [] {
        auto f = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getNonexistentChildFile ("quillane-bench-five-minutes", ".wav");
        const auto audio = noise (2, (int) (300 * fileRate));
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::OutputStream> stream (f.createOutputStream().release());
        if (auto writer = std::unique_ptr<juce::AudioFormatWriter> (
                wav.createWriterFor (stream.get(), fileRate, 2, 24, {}, 0)))
        {
            stream.release(); // the writer owns it now
            writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
        }
        std::atexit ([] { fiveMinuteFile().deleteFile(); });
        return f;
    }();
    return file;
}

/** A format manager per use: a static one would outlive JUCE's leak counters
    of the formats it holds. */
struct Formats
{
    Formats() { manager.registerBasicFormats(); }
    juce::AudioFormatManager manager;
};

const DecodedAudio& decodedFiveMinutes()
{
    static const auto decoded = [] {
        Formats formats;
        return *TrackDecoder::decodeFile (formats.manager, fiveMinuteFile());
    }();
    return decoded;
}

const juce::AudioBuffer<float>& resampledFiveMinutes()
{
    static const auto resampled = [] {
        juce::AudioBuffer<float> out;
        TrackDecoder::resample (decodedFiveMinutes().buffer, fileRate, rate, out);
        return out;
    }();
    return resampled;
}

void loadStageDecode (benchmark::State& state)
{
    Formats formats;
    fiveMinuteFile();
    for (auto _ : state)
        benchmark::DoNotOptimize (TrackDecoder::decodeFile (formats.manager, fiveMinuteFile()));
}
BENCHMARK (loadStageDecode)->Unit (benchmark::kMillisecond)->UseRealTime();

void loadStageResample (benchmark::State& state)
{
    const auto& source = decodedFiveMinutes().buffer;
    for (auto _ : state)
    {
        juce::AudioBuffer<float> out;
        TrackDecoder::resample (source, fileRate, rate, out);
        benchmark::DoNotOptimize (out.getReadPointer (0));
    }
}
BENCHMARK (loadStageResample)->Unit (benchmark::kMillisecond)->UseRealTime();

void loadStageOverview (benchmark::State& state)
{
    const auto& buffer = resampledFiveMinutes();
    for (auto _ : state)
        benchmark::DoNotOptimize (WaveformPeaks::compute (buffer));
}
BENCHMARK (loadStageOverview)->Unit (benchmark::kMillisecond)->UseRealTime();

void loadStageMeasure (benchmark::State& state)
{
    const auto& buffer = resampledFiveMinutes();
    for (auto _ : state)
        benchmark::DoNotOptimize (LoudnessAnalyzer::measure (buffer, rate));
}
BENCHMARK (loadStageMeasure)->Unit (benchmark::kMillisecond)->UseRealTime();

/** All of it, as loadFileIntoSlot does before it takes the lock. */
void loadFiveMinutesWhole (benchmark::State& state)
{
    Formats formats;
    fiveMinuteFile();
    for (auto _ : state)
    {
        juce::String whyNot;
        benchmark::DoNotOptimize (TrackLoader::prepare (formats.manager, fiveMinuteFile(), rate, whyNot));
    }
}
BENCHMARK (loadFiveMinutesWhole)->Unit (benchmark::kMillisecond)->UseRealTime();

//==============================================================================
constexpr int blockSize = 512;

/** A session playing two one-minute tracks at 48 kHz, at unity gain. */
struct PlayingSession
{
    PlayingSession()
    {
        session.prepare (rate);
        for (int s = 0; s < 2; ++s)
        {
            auto& slot = session.slots[(size_t) s];
            slot.buffer = noise (2, (int) (60 * rate));
            slot.loaded = true;
            session.trackGains[(size_t) s] = 1.0f;
        }
        session.play();
    }

    void renderBlock()
    {
        if (! session.playing.load())
            session.play(); // the tracks ended: start over, as a listener would
        const juce::ScopedNoDenormals noDenormals; // as the processor renders
        session.render (block);
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }

    Session session;
    juce::AudioBuffer<float> block { 2, blockSize };
};

/** Nanoseconds per output sample (per channel frame), beside the time per block. */
void reportPerSample (benchmark::State& state)
{
    state.SetItemsProcessed (state.iterations() * blockSize);
    // Seconds per sample: shown with an SI prefix ("12.3n" is 12.3 ns).
    state.counters["per_sample"] = benchmark::Counter ((double) state.iterations() * blockSize,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

/** One 512-sample block of one track. */
void processBlockSteadyPlayback (benchmark::State& state)
{
    PlayingSession p;
    for (auto _ : state)
        p.renderBlock();
    reportPerSample (state);
}
BENCHMARK (processBlockSteadyPlayback);

/** One 512-sample block, 384 of them (8 ms) inside a crossfade between two tracks. */
void processBlockWhileCrossfading (benchmark::State& state)
{
    PlayingSession p;
    int next = 0;
    for (auto _ : state)
    {
        p.session.selectSlot (next);
        next = 1 - next;
        p.renderBlock();
    }
    reportPerSample (state);
}
BENCHMARK (processBlockWhileCrossfading);
/** Reading a saved state on the host's thread: the largest document this
    version writes (ten rows with 1,000-character paths, grades and notes). */
void readLargestSavedState (benchmark::State& state)
{
    SessionState saved;
    saved.rows = 10;
    for (int i = 0; i < 10; ++i)
    {
        saved.slots[(size_t) i] = SessionState::SlotFile { "/" + juce::String::repeatedString ("music/", 166) + juce::String (i),
                                                           123456789, 1700000000000, -3.25, 0.6839116f };
        saved.ratings[(size_t) i] = SessionState::SlotRating { 50 + i, juce::String::repeatedString ("warm, ", 40) };
    }
    const auto text = saved.toXmlText();
    for (auto _ : state)
        benchmark::DoNotOptimize (SessionState::fromBytes (text.toRawUTF8(), text.getNumBytesAsUTF8()));
    state.counters["bytes"] = (double) text.getNumBytesAsUTF8();
}
BENCHMARK (readLargestSavedState)->Unit (benchmark::kMicrosecond);

/** A hostile state of as many attributes as fit the size given in KiB
    (refused): the time must grow with the size, no faster. */
void readStateOfManyAttributes (benchmark::State& state)
{
    const auto bytes = (int) state.range (0) * 1024;
    juce::String text ("<QUILLANE_SESSION version=\"2\"");
    for (int i = 0; (int) text.getNumBytesAsUTF8() < bytes - 32; ++i)
        text << " a" << i << "=\"1\"";
    text << "/>";
    for (auto _ : state)
        benchmark::DoNotOptimize (SessionState::fromBytes (text.toRawUTF8(), text.getNumBytesAsUTF8()));
}
BENCHMARK (readStateOfManyAttributes)->Arg (128)->Arg (256)->Arg (512)->Arg (1024)->Unit (benchmark::kMillisecond);
} // namespace
