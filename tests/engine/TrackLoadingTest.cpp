/*
 * Loads audio files into session slots and checks what each slot then holds: samples at the host's
 * rate, peaks, loudness, true peak and gain. Most tests write a fixture file to a temporary
 * folder, load it through a harness prepared at a chosen rate and read the slot back. A successful
 * load drops the match and sets unity gain, while a refused one must leave the slot and its gain
 * as they were. Later tests change the host rate, or load several files at once and compare the
 * result with the same files loaded singly.
 */
#include "SessionHarness.h"
#include "audiofile/TrackDecoder.h"
#include "analysis/LoudnessAnalyzer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// Each channel climbs from 0 towards (c + 1) * 0.4, so samples differ along the track and between
// channels, and a shifted, swapped or mixed channel changes the value. Channel 1 of a 4800-sample
// ramp ends at 0.8 * 4799 / 4800, about 0.79983.
juce::AudioBuffer<float> ramp (int channels, int length)
{
    return fixtures::makeBuffer (channels, length, [=] (int c, int i) {
        return (float) (c + 1) * 0.4f * (float) i / (float) length;
    });
}

/** Overwrites bytes at offset of file (little-endian 32-bit value). */
void patchUint32 (const juce::File& file, juce::int64 offset, juce::uint32 value)
{
    // JUCE opens an existing file without truncating it and stands at its end, so the seek below
    // is what makes the write replace four bytes instead of appending them. A failed ASSERT
    // returns from this function only; the calling test goes on.
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    out.setPosition (offset);
    out.writeInt ((int) value);
}

// Scans byte by byte instead of walking the chunk list, and returns the offset of the id itself,
// or -1 if it is absent. Callers add to that offset: +4 is the chunk's size field and +8 its first
// content byte.
juce::int64 findChunk (const juce::File& file, const char* id)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    const auto* bytes = static_cast<const char*> (data.getData());
    // Starting at 12 skips RIFF, the file size and WAVE. Adding 4 to i, rather than subtracting it
    // from the unsigned size, keeps the bound right for files shorter than four bytes.
    for (size_t i = 12; i + 4 <= data.getSize(); ++i)
        if (std::memcmp (bytes + i, id, 4) == 0)
            return (juce::int64) i;
    return -1;
}
} // namespace

TEST (TrackLoading, EachFormatDecodesIntoASlot)
{
    // The tolerance is the largest sample error allowed: 1e-4 is about three 16-bit steps of
    // 1/32768, and Ogg gets 0.05 because it is lossy. The 0.0 for 32 bits is raised to 1e-7 where
    // it is used.
    struct Case { const char* format; const char* extension; int bits; double tolerance; };
    for (auto c : { Case { "WAV", "wav", 16, 1e-4 }, Case { "WAV", "wav", 24, 1e-6 }, Case { "WAV", "wav", 32, 0.0 },
                    Case { "AIFF", "aiff", 24, 1e-6 }, Case { "FLAC", "flac", 24, 1e-6 }, Case { "Ogg", "ogg", 16, 0.05 } })
    {
        SessionHarness h (44100.0);
        const auto source = fixtures::makeSine (2, 44100, 44100.0, 441.0, 0.5);
        const auto file = h.temp.file (juce::String ("tone.") + c.extension);
        ASSERT_TRUE (fixtures::writeAudioFile (file, source, 44100.0, c.format, c.bits)) << c.format;
        h.session.loadFileIntoSlot (2, file);

        const auto& slot = h.session.slots[2];
        ASSERT_TRUE (slot.loaded) << c.format << c.bits;
        EXPECT_EQ (slot.fileName, file.getFileName());
        EXPECT_EQ (slot.sourceSampleRate, 44100.0);
        EXPECT_EQ (slot.buffer.getNumChannels(), 2);
        EXPECT_NEAR (slot.buffer.getNumSamples(), 44100, c.bits == 16 && juce::String (c.format) == "Ogg" ? 2048 : 0);
        EXPECT_EQ (slot.peaks.size(), 512u);
        EXPECT_NEAR (slot.truePeakDb.load(), 20.0 * std::log10 (0.5), 0.2);
        // Two channels of mean square 0.5 * 0.5 / 2 = 0.125 sum to 0.25, or -6.02 dB, and the
        // loudness formula's offset of -0.691 gives -6.71. The rest is the weighting filter at 441
        // Hz.
        EXPECT_NEAR (slot.lufs.load(), -6.74, 0.08) << "a 441 Hz sine at -6 dBFS on both channels";
        EXPECT_NEAR (slot.buffer.getSample (1, 1234), source.getSample (1, 1234), std::max (c.tolerance, 1e-7));
        EXPECT_EQ (h.session.trackGains[2].load(), 1.0f);
    }
}

TEST (TrackLoading, Mp3IsDecodedAndResampled)
{
    SessionHarness h (48000.0);
    h.session.loadFileIntoSlot (0, juce::File (QUILLANE_TEST_FIXTURES).getChildFile ("sine440_44k1_stereo.mp3"));
    const auto& slot = h.session.slots[0];
    ASSERT_TRUE (slot.loaded);
    EXPECT_EQ (slot.sourceSampleRate, 44100.0);
    EXPECT_EQ (slot.buffer.getNumChannels(), 2);
    // MP3 encoding can add delay and padding, so the length is checked in seconds: 0.06 s allows
    // 2880 samples either way at 48 kHz.
    EXPECT_NEAR ((double) slot.buffer.getNumSamples() / 48000.0, 1.0, 0.06);
    EXPECT_NEAR (slot.truePeakDb.load(), -6.0, 0.5);
}

TEST (TrackLoading, ResampledLengthIsTheCeilingOfLengthOverRatio)
{
    struct Case { double fileRate, hostRate; int sourceLength, expected; };
    // The ratio is file rate over host rate. 1001 samples at ratio 2 give 500.5 and so 501; 3
    // samples at 22050 / 96000 = 0.2297 give 13.06 and so 14. Truncating or rounding to nearest
    // would fail the last case.
    for (auto c : { Case { 44100.0, 48000.0, 44100, 48000 }, Case { 48000.0, 44100.0, 48000, 44100 },
                    Case { 96000.0, 48000.0, 1001, 501 }, Case { 48000.5, 48000.0, 777, 777 },
                    Case { 22050.0, 96000.0, 3, 14 } })
    {
        SessionHarness h (c.hostRate);
        h.loadTrack (0, ramp (1, c.sourceLength), c.fileRate);
        ASSERT_TRUE (h.session.slots[0].loaded) << c.fileRate;
        EXPECT_EQ (h.session.slots[0].buffer.getNumSamples(), c.expected) << c.fileRate << " -> " << c.hostRate;
    }
}

TEST (TrackLoading, NearlyEqualRatesCopySampleForSample)
{
    SessionHarness h (48000.0);
    const auto source = ramp (2, 999);
    h.loadTrack (0, source, 48000.4);
    const auto& b = h.session.slots[0].buffer;
    ASSERT_EQ (b.getNumSamples(), 999);
    for (int i = 0; i < 999; i += 97)
        EXPECT_EQ (b.getSample (1, i), source.getSample (1, i));
}

TEST (TrackLoading, MonoStaysOneChannelAndSurroundKeepsItsFirstTwo)
{
    SessionHarness h (48000.0);
    h.loadTrack (0, ramp (1, 4800), 48000.0);
    EXPECT_EQ (h.session.slots[0].buffer.getNumChannels(), 1);
    // The file-rate audio is checked as well as the playing buffer, so the four extra channels may
    // not linger there either. Sample 4799 then shows that channel 1 is the file's second channel
    // and no downmix.
    h.loadTrack (1, ramp (6, 4800), 48000.0);
    EXPECT_EQ (h.session.slots[1].fileRateAudio().getNumChannels(), 2);
    EXPECT_NEAR (h.session.slots[1].buffer.getSample (1, 4799), 0.8f * 4799.0f / 4800.0f, 1e-6);
}

TEST (TrackLoading, PeaksCoverEqualRangesAndShortTracksLeaveZeros)
{
    SessionHarness h (48000.0);
    // Track of 1024 samples: each peak covers two samples.
    h.loadTrack (0, fixtures::makeBuffer (2, 1024, [] (int c, int i) { return c == 1 && i == 901 ? -0.75f : 0.1f; }),
                 48000.0);
    // Sample 901 belongs to peak 901 / 2 = 450, which covers 900 and 901. Peaks hold magnitudes,
    // so -0.75 appears as 0.75, and the neighbour must not pick it up.
    const auto& peaks = h.session.slots[0].peaks;
    ASSERT_EQ (peaks.size(), 512u);
    EXPECT_FLOAT_EQ (peaks[450], 0.75f);
    EXPECT_FLOAT_EQ (peaks[451], 0.1f);

    h.loadTrack (1, fixtures::makeBuffer (1, 100, [] (int, int) { return 0.5f; }), 48000.0);
    const auto& shortPeaks = h.session.slots[1].peaks;
    ASSERT_EQ (shortPeaks.size(), 512u);
    EXPECT_EQ (std::count (shortPeaks.begin(), shortPeaks.end(), 0.0f), 512 - 100);
}

TEST (TrackLoading, NonFiniteSamplesAreRefusedAndLeaveTheSlotAsItWas)
{
    SessionHarness h (48000.0);
    h.loadConstant (0, 0.5f, 4800);
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();
    const auto file = h.temp.file ("damaged.wav");
    // An integer format cannot carry NaN or infinity, hence the 32-bit float file. Every hundredth
    // frame is bad: 480 of 48000 frames, times two channels, gives the 960 in the message.
    ASSERT_TRUE (fixtures::writeAudioFile (file, fixtures::makeBuffer (2, 48000, [=] (int c, int i) {
                                               return i % 100 == 0 ? (c == 0 ? nan : -inf) : 0.25f;
                                           }),
                                           48000.0, "WAV", 32));
    const auto reasons = h.session.loadFilesIntoSlots ({ 0 }, { file });
    ASSERT_EQ (reasons.size(), 1u);
    EXPECT_EQ (reasons[0], "is damaged: 960 samples are NaN, infinite or beyond the range of 32-bit float");
    ASSERT_TRUE (h.session.slots[0].loaded);
    EXPECT_EQ (h.session.slots[0].buffer.getSample (0, 100), 0.5f) << "the track before it stays";
}

TEST (TrackLoading, ALoadElsewhereKeepsPlayingAndTheDroppedMatchGlidesToUnity)
{
    SessionHarness h (48000.0);
    h.loadConstant (0, 0.5f, 48000);
    h.loadConstant (1, 0.25f, 48000);
    // A finished match is set up by hand, with no analysis run. Slot 0 then plays at 0.5 * 0.3 *
    // 0.7 = 0.105.
    h.session.matchValid = true;
    h.session.matchActive = true;
    h.session.trackGains[0] = 0.3f;
    h.session.masterGain = 0.7f;
    h.session.gainCeiling = 1.2f;
    h.session.analysisStatus = Session::Done;
    h.playPastTheStartFade();
    h.render (1000);
    h.session.seek (500);
    const auto before = h.render (64);
    EXPECT_FLOAT_EQ (before.getSample (0, 63), 0.5f * 0.3f * 0.7f);

    h.loadConstant (5, 0.1f, 1000);
    EXPECT_TRUE (h.session.playing.load()) << "a row not heard changes nothing that is heard";
    EXPECT_EQ (h.session.playPosition.load(), 564) << "the playhead goes on";
    EXPECT_FALSE (h.session.matchValid.load());
    EXPECT_FALSE (h.session.matchActive.load());
    EXPECT_EQ (h.session.analysisStatus.load(), Session::Idle);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ (h.session.trackGains[(size_t) i].load(), (i == 0 || i == 1 || i == 5) ? 1.0f : 0.0f) << i;
    EXPECT_EQ (h.session.masterGain.load(), 1.0f);
    EXPECT_EQ (h.session.gainCeiling.load(), 1.0f);

    // The match's level glides to unity over a fade: no step at all.
    const auto fade = h.session.fadeLength;
    const auto after = h.render (fade + 16);
    auto previous = before.getSample (0, 63);
    for (int s = 0; s < fade + 16; ++s)
    {
        const auto x = after.getSample (0, s);
        ASSERT_GE (x, previous) << s;
        // The level rises by 0.5 - 0.105 = 0.395 in all. Each sample may rise by at most twice the
        // average step, so a fade of 480 samples would allow about 0.0016, and a jump to unity
        // fails. The check above it forbids any dip.
        ASSERT_LE (x - previous, (0.5f - 0.5f * 0.3f * 0.7f) * 2.0f / (float) fade) << s;
        previous = x;
    }
    EXPECT_EQ (after.getSample (0, fade + 15), 0.5f);
}

TEST (TrackLoading, ClearingEmptiesTheSlotAndUnityGainsAreHeard)
{
    SessionHarness h (48000.0);
    h.loadConstant (0, 0.5f, 48000);
    h.loadConstant (1, 0.25f, 48000);
    h.session.matchActive = true;
    h.session.matchValid = true;
    h.session.trackGains[0] = 0.3f;
    h.session.masterGain = 0.7f;

    // Clearing slot 1 drops the match for slot 0 too. Without that reset, slot 0 would be heard at
    // 0.105 below instead of 0.5.
    h.session.clearSlot (1);
    const auto& slot = h.session.slots[1];
    EXPECT_FALSE (slot.loaded);
    EXPECT_EQ (slot.buffer.getNumSamples(), 0);
    EXPECT_EQ (slot.sourceBuffer.getNumChannels(), 0);
    EXPECT_TRUE (slot.fileName.isEmpty());
    EXPECT_TRUE (slot.peaks.empty());
    EXPECT_EQ (slot.lufs.load(), -120.0);
    EXPECT_EQ (h.session.trackGains[1].load(), 0.0f);
    EXPECT_FALSE (h.session.matchActive.load());
    // With the match off the listener hears unity gain again.
    h.playPastTheStartFade();
    EXPECT_FLOAT_EQ (h.render (16).getSample (0, 5), 0.5f);

    h.session.clearSlot (-1);
    h.session.clearSlot (10);
    EXPECT_TRUE (h.session.slots[0].loaded);
}

TEST (TrackLoading, BeforeTheHostPreparesTracksLoadAtTheSessionsRateAndTheHostsRateRemakesThem)
{
    // A Standalone with no audio device never prepares: refusing every file
    // then would leave the user nothing to do.
    fixtures::TempFolder temp;
    const auto file = temp.file ("a.wav");
    ASSERT_TRUE (fixtures::writeAudioFile (file, ramp (2, 4410), 44100.0));
    Session early;
    juce::String whyNot;
    ASSERT_TRUE (early.loadFileIntoSlot (0, file, whyNot)) << whyNot;
    EXPECT_EQ (early.hostSampleRate, Session::rateWithoutHost);
    // 4410 samples at 44.1 kHz last 0.1 s, which is 4800 samples at 48 kHz, the rate used until a
    // host gives one.
    EXPECT_EQ (early.slots[0].buffer.getNumSamples(), 4800);

    // The host's rate, when it comes, makes the track from the file's own
    // samples again, exactly as a load after it would.
    early.prepare (44100.0);
    SessionHarness prepared (44100.0);
    prepared.session.loadFileIntoSlot (0, file);
    ASSERT_TRUE (prepared.session.slots[0].loaded);
    // The host's rate now equals the file's, so the samples must be the file's own. Converting the
    // 48 kHz buffer back would pass them through interpolation twice and fail this exact
    // comparison.
    EXPECT_TRUE (fixtures::sameSamples (early.slots[0].buffer, prepared.session.slots[0].buffer));
    EXPECT_EQ (early.slots[0].lufs.load(), prepared.session.slots[0].lufs.load());
}

TEST (TrackLoading, BadFilesLeaveTheSlotAsItWas)
{
    SessionHarness h (48000.0);
    const auto good = h.loadConstant (4, 0.5f, 4800);
    ASSERT_TRUE (h.session.slots[4].loaded);
    // A gain other than the 1.0 a successful load sets, so that a reset by a refused file is
    // visible.
    h.session.trackGains[4] = 0.5f;

    const auto wavBytes = [&] {
        juce::MemoryBlock m;
        good.loadFileAsData (m);
        return m;
    }();

    struct Case { const char* name; std::function<void (const juce::File&)> make; };
    // Each case makes its file from nothing, from text, or from the good WAV's bytes cut short or
    // with one field changed. A changed field leaves the rest of the file valid, so the loader has
    // to notice the field itself. Counted from the fmt id, the channel count is at +10 and the
    // sample rate at +12.
    const std::vector<Case> cases {
        { "missing.wav", [] (const juce::File&) {} },
        { "folder.wav", [] (const juce::File& f) { f.createDirectory(); } },
        { "empty.wav", [] (const juce::File& f) { f.create(); } },
        { "garbage.wav", [] (const juce::File& f) { f.replaceWithText (juce::String::repeatedString ("nonsense", 500)); } },
        { "text.mp3", [] (const juce::File& f) { f.replaceWithText ("ID3 not really an mp3"); } },
        { "truncated-header.wav", [&] (const juce::File& f) { f.replaceWithData (wavBytes.getData(), 30); } },
        { "no-samples.wav", [&] (const juce::File& f) {
              fixtures::writeAudioFile (f, juce::AudioBuffer<float> (2, 0), 48000.0);
          } },
        { "claims-more-data.wav", [&] (const juce::File& f) {
              f.replaceWithData (wavBytes.getData(), wavBytes.getSize());
              // The size field now claims 2147483632 bytes, far more than the file holds, so a
              // loader going by it alone would allocate for or read past the real data.
              patchUint32 (f, findChunk (f, "data") + 4, 0x7ffffff0u);
          } },
        { "absurd-rate.wav", [&] (const juce::File& f) {
              f.replaceWithData (wavBytes.getData(), wavBytes.getSize());
              patchUint32 (f, findChunk (f, "fmt ") + 12, 4000000000u);
          } },
        { "tiny-rate.wav", [&] (const juce::File& f) {
              f.replaceWithData (wavBytes.getData(), wavBytes.getSize());
              // At 3 Hz the host's rate would be 16000 times higher, blowing 4800 samples up to
              // 76.8 million.
              patchUint32 (f, findChunk (f, "fmt ") + 12, 3u);
          } },
        { "zero-channels.wav", [&] (const juce::File& f) {
              f.replaceWithData (wavBytes.getData(), wavBytes.getSize());
              juce::FileOutputStream out (f);
              // The channel count is two bytes wide, so patchUint32 would also overwrite half of
              // the sample rate behind it.
              out.setPosition (findChunk (f, "fmt ") + 10);
              out.writeShort (0);
          } },
    };

    // The slot is not reloaded between cases, so a file wrongly accepted can show in its own case
    // and in those after it.
    for (const auto& c : cases)
    {
        const auto file = h.temp.file (c.name);
        c.make (file);
        h.session.loadFileIntoSlot (4, file);
        const auto& slot = h.session.slots[4];
        EXPECT_TRUE (slot.loaded) << c.name;
        EXPECT_EQ (slot.fileName, good.getFileName()) << c.name;
        EXPECT_EQ (slot.buffer.getNumSamples(), 4800) << c.name;
        EXPECT_EQ (h.session.trackGains[4].load(), 0.5f) << c.name << ": a refused file changes nothing";
    }

    for (auto index : { -1, 10 })
        h.session.loadFileIntoSlot (index, good);
}

TEST (TrackLoading, ResamplingNeverReadsPastTheSource)
{
    // Ratios whose rounding makes the last output want input N: the interpolator
    // must be told the source length (checked under valgrind/ASan too).
    for (auto fileRate : { 44100.0, 22050.0, 88200.0, 32000.0, 11025.0 })
    {
        SessionHarness h (48000.0);
        h.loadTrack (0, fixtures::makeBuffer (1, 7, [] (int, int) { return 1.0f; }), fileRate);
        const auto& b = h.session.slots[0].buffer;
        ASSERT_TRUE (h.session.slots[0].loaded);
        for (int i = 0; i < b.getNumSamples(); ++i)
            EXPECT_TRUE (std::isfinite (b.getSample (0, i)) && std::abs (b.getSample (0, i)) < 2.0f) << fileRate;
    }
}

TEST (TrackLoading, TracksTooLongForA32BitCountAreRefused)
{
    EXPECT_EQ (TrackDecoder::resampledLength (44100, 44100.0, 48000.0), 48000);
    // 2147483647 * 48 is about 1.03e11, so the length has to be computed and returned in 64 bits.
    EXPECT_GT (TrackDecoder::resampledLength (std::numeric_limits<int>::max(), 1000.0, 48000.0),
               (juce::int64) std::numeric_limits<int>::max());

    // 50 million samples at 1 kHz would become 2.4 billion at 48 kHz.
    juce::AudioBuffer<float> source (1, 50'000'000);
    source.clear();
    juce::AudioBuffer<float> dest (1, 10);
    EXPECT_FALSE (TrackDecoder::resample (source, 1000.0, 48000.0, dest));
    EXPECT_EQ (dest.getNumSamples(), 10) << "a refusal leaves the destination alone";
}

TEST (TrackLoading, ARateChangeResamplesEveryTrackAndStopsTheTransport)
{
    SessionHarness h (48000.0);
    h.loadTrack (0, ramp (2, 48000), 48000.0);
    // One second of mono at 24 kHz: 48000 samples after loading and 96000 after the second
    // prepare.
    h.loadTrack (1, ramp (1, 24000), 24000.0);
    const auto lufsBefore = h.session.slots[0].lufs.load();
    h.session.play();
    h.session.matchActive = true;

    h.session.prepare (48000.9);
    EXPECT_TRUE (h.session.playing.load()) << "a change of 1 Hz or less keeps everything";
    EXPECT_EQ (h.session.slots[0].buffer.getNumSamples(), 48000);

    h.session.prepare (96000.0);
    EXPECT_FALSE (h.session.playing.load());
    EXPECT_FALSE (h.session.matchActive.load());
    EXPECT_EQ (h.session.slots[0].buffer.getNumSamples(), 96000);
    EXPECT_EQ (h.session.slots[1].buffer.getNumSamples(), 96000);
    EXPECT_EQ (h.session.slots[0].lufs.load(), lufsBefore) << "measurements are kept";
}

namespace
{
// Compares without tolerance and covers empty slots and gains too. The file-rate audio is compared
// as well as the playing buffer, because a later rate change is made from it. EXPECT rather than
// ASSERT lets one run report each slot that differs.
void expectSameSlots (const Session& a, const Session& b)
{
    for (size_t i = 0; i < a.slots.size(); ++i)
    {
        const auto &x = a.slots[i], &y = b.slots[i];
        EXPECT_EQ (x.loaded, y.loaded) << "slot " << i;
        EXPECT_EQ (x.fileName, y.fileName) << "slot " << i;
        EXPECT_EQ (x.sourceSampleRate, y.sourceSampleRate) << "slot " << i;
        EXPECT_TRUE (fixtures::sameSamples (x.fileRateAudio(), y.fileRateAudio())) << "slot " << i;
        EXPECT_TRUE (fixtures::sameSamples (x.buffer, y.buffer)) << "slot " << i;
        EXPECT_EQ (x.peaks, y.peaks) << "slot " << i;
        EXPECT_EQ (x.lufs.load(), y.lufs.load()) << "slot " << i;
        EXPECT_EQ (x.truePeakDb.load(), y.truePeakDb.load()) << "slot " << i;
        EXPECT_EQ (a.trackGains[i].load(), b.trackGains[i].load()) << "slot " << i;
    }
}
} // namespace

TEST (TrackLoading, SeveralFilesAtOnceLoadExactlyAsOneAfterAnother)
{
    fixtures::TempFolder temp;
    struct Case { int slot; const char* name; const char* format; int bits, channels; double rate; double seconds; };
    // Rates above, below and at the host's (a copy), mono and stereo, several
    // formats, a file that is no audio, a slot out of range, and one slot
    // loaded twice: the later file wins, as it would one load after another.
    const Case cases[] = { { 0, "a.wav", "WAV", 24, 2, 44100.0, 3.1 },  { 1, "b.flac", "FLAC", 24, 1, 96000.0, 2.0 },
                           { 2, "c.aiff", "AIFF", 16, 2, 22050.0, 4.0 }, { 3, "d.wav", "WAV", 32, 2, 48000.0, 2.5 },
                           { 4, "e.txt", nullptr, 0, 0, 0.0, 0.0 },      { 10, "f.wav", "WAV", 24, 2, 44100.0, 1.0 },
                           { 5, "g.wav", "WAV", 24, 2, 8000.0, 0.3 },    { 0, "h.wav", "WAV", 16, 1, 32000.0, 1.5 },
                           { 6, "i.wav", "WAV", 24, 2, 192000.0, 1.2 } };
    // The two vectors run in parallel: files[i] goes to slotIndices[i], and the loader answers
    // with reasons[i].
    std::vector<int> slotIndices;
    std::vector<juce::File> files;
    for (const auto& c : cases)
    {
        const auto file = temp.file (c.name);
        if (c.format == nullptr)
            ASSERT_TRUE (file.replaceWithText ("not audio"));
        else
        {
            // The seed comes from slot and bits, so reruns give the same audio, while a.wav (24)
            // and h.wav (16), both for slot 0, still differ. The level stays within 0.4 + 0.15 =
            // 0.55, so integer formats do not clip.
            juce::Random random (c.slot * 31 + c.bits);
            const auto audio = fixtures::makeBuffer (c.channels, (int) (c.seconds * c.rate), [&] (int ch, int i) {
                return 0.4f * std::sin ((float) i * 0.003f * (float) (ch + 1)) + random.nextFloat() * 0.3f - 0.15f;
            });
            ASSERT_TRUE (fixtures::writeAudioFile (file, audio, c.rate, c.format, c.bits)) << c.name;
        }
        slotIndices.push_back (c.slot);
        files.push_back (file);
    }

    // Both start with a track in slot 3 and slot 9, which the load replaces or keeps.
    SessionHarness atOnce, oneByOne;
    for (auto* h : { &atOnce, &oneByOne })
    {
        h->loadConstant (3, 0.25f, 5000, 2);
        h->loadConstant (9, 0.5f, 7000, 1);
    }

    const auto reasons = atOnce.session.loadFilesIntoSlots (slotIndices, files);
    ASSERT_EQ (reasons.size(), files.size());
    for (size_t i = 0; i < files.size(); ++i)
    {
        juce::String whyNot;
        const auto loaded = oneByOne.session.loadFileIntoSlot (slotIndices[i], files[i], whyNot);
        EXPECT_EQ (reasons[i], whyNot) << files[i].getFileName();
        EXPECT_EQ (reasons[i].isEmpty(), loaded) << files[i].getFileName();
    }
    EXPECT_FALSE (reasons[4].isEmpty()) << "no audio";
    EXPECT_FALSE (reasons[5].isEmpty()) << "no slot 10";
    EXPECT_EQ (atOnce.session.slots[0].fileName, "h.wav");
    // Slots 0, 1, 2, 3, 5 and 6 from the files plus slot 9 from before make 7; the text file and
    // slot 10 add none.
    EXPECT_EQ (atOnce.session.countLoadedSlots(), 7);
    expectSameSlots (atOnce.session, oneByOne.session);
}

TEST (TrackLoading, MeasurementsAreThoseOfTheSeparateMeasurements)
{
    // Both measured at once while loading, each exactly as measured alone.
    SessionHarness h (48000.0);
    juce::Random random (7);
    h.loadTrack (0, fixtures::makeBuffer (2, 3 * 44100, [&] (int, int) { return random.nextFloat() - 0.5f; }), 44100.0);
    const auto& slot = h.session.slots[0];
    ASSERT_TRUE (slot.loaded);
    EXPECT_EQ (slot.lufs.load(), LoudnessAnalyzer::measureIntegratedLUFS (slot.buffer, 48000.0));
    EXPECT_EQ (slot.truePeakDb.load(), LoudnessAnalyzer::measureTruePeakDBTP (slot.buffer, 48000.0));
    // Rules out that both sides agree only because neither measured anything.
    EXPECT_GT (slot.lufs.load(), -20.0);
}
