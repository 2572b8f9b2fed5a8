/*
 * Exports sessions loaded from audio files and reads the results back to pin down names, order,
 * gain, padding and sample values. A helper session writes generated tracks to disk and loads them
 * into chosen slots, and the writer turns the filled slots into lettered files in a temporary
 * folder. Those files are decoded by JUCE, by an integer reader or by command-line programs, then
 * compared with the slot buffers or the generated audio. Some tests change the session's order,
 * name or gains between exports, so the sequence of statements in them matters.
 */
#include "ExportTestSupport.h"

#include "AudioFixtures.h"
#include "SessionHarness.h"
#include "engine/Session.h"
#include "export/ExportWriter.h"
#include "export/StoredNameWav.h"

#include <gtest/gtest.h>

#include <numeric>

using namespace exporttest;

namespace
{
constexpr double rate = 44100.0;

/** A session at 44.1 kHz with tracks loaded from real files. */
struct LoadedSession
{
    struct Track
    {
        int slot;
        juce::String fileName;
        juce::AudioBuffer<float> audio;
    };

    explicit LoadedSession (const std::vector<Track>& tracks)
    {
        // The rate is set before any track is loaded and equals the rate of the files, so no rate
        // conversion is called for and samples can be compared one to one.
        session.prepare (rate);
        for (const auto& t : tracks)
        {
            const auto file = sources.file (t.fileName);
            // Sources have 32 bits, finer than the 24 bits of an export, so a comparison with the
            // generated audio is not limited by the rounding of the source.
            EXPECT_TRUE (fixtures::writeAudioFile (file, t.audio, rate, "WAV", 32));
            session.loadFileIntoSlot (t.slot, file);
            EXPECT_TRUE (session.slots[(size_t) t.slot].loaded) << t.fileName;
        }
    }

    fixtures::TempFolder sources;
    Session session;
};

/** A track that is told apart from the others by its level. */
juce::AudioBuffer<float> toneAt (float amplitude, int channels = 2, int length = 2000)
{
    // 441 Hz at 44100 Hz is 100 samples a cycle, so the default 2000 samples hold 20 whole cycles.
    return fixtures::makeSine (channels, length, rate, 441.0, (double) amplitude);
}

juce::StringArray fileNames (const std::vector<juce::File>& files)
{
    juce::StringArray names;
    for (const auto& f : files)
        names.add (f.getFileName());
    return names;
}

juce::StringArray wavFilesIn (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, "*.wav"))
        names.add (f.getFileName());
    // A folder scan promises no order, so the names are sorted before they are compared with a
    // list such as A, B, C.
    names.sort (false);
    return names;
}

bool waitForMatch (Session& session)
{
    // The end of the analysis is not enough: one that ends in a state other than Done also returns
    // false, and its gains must not be used.
    session.startAnalysis (AnalysisTask::Match);
    return waitForAnalysisToEnd (session) && session.analysisStatus.load() == Session::Done;
}

juce::AudioBuffer<float> scaled (const juce::AudioBuffer<float>& audio, float gain)
{
    // applyGain works in place, so it is given a copy and the slot's buffer stays as loaded for
    // later comparisons.
    juce::AudioBuffer<float> copy (audio);
    copy.applyGain (gain);
    return copy;
}
} // namespace

TEST (ExportWriter, NamesAndBlindOrderTable)
{
    const std::vector<LoadedSession::Track> tracks {
        { 0, "first.wav", toneAt (0.1f) }, { 1, "second.wav", toneAt (0.2f) }, { 2, "third.wav", toneAt (0.3f) }
    };
    std::vector<int> identity (10);
    std::iota (identity.begin(), identity.end(), 0);
    // Position in the order is the row, and so the letter; the value is the slot. After both swaps
    // row A plays slot 2, row B slot 0 and row C slot 1.
    auto blind = identity;
    std::swap (blind[0], blind[2]); // 2, 1, 0, ...
    std::swap (blind[1], blind[2]); // 2, 0, 1, ...

    struct Case
    {
        const char* label;
        std::vector<int> order;
        juce::String name;
        juce::StringArray files;
        std::vector<int> slots; // behind each file
    };
    // In the legal-name case "/", ":" and "?" are dropped, which turns "a/b:c?" into "abc". The
    // nine-entry order begins 2, 0, 1 yet gives slots 0, 1, 2: an order of the wrong length is
    // ignored as a whole, not used as far as it goes.
    const Case cases[] = {
        { "Demo in blind order", blind, "Demo", { "Demo_A.wav", "Demo_B.wav", "Demo_C.wav" }, { 2, 0, 1 } },
        { "no name", blind, "", { "A.wav", "B.wav", "C.wav" }, { 2, 0, 1 } },
        { "a name of spaces is no name", blind, "   ", { "A.wav", "B.wav", "C.wav" }, { 2, 0, 1 } },
        { "name trimmed", identity, "  My Mix ", { "My Mix_A.wav", "My Mix_B.wav", "My Mix_C.wav" }, { 0, 1, 2 } },
        { "name made legal", identity, "a/b:c?", { "abc_A.wav", "abc_B.wav", "abc_C.wav" }, { 0, 1, 2 } },
        { "no order yet", {}, "x", { "x_A.wav", "x_B.wav", "x_C.wav" }, { 0, 1, 2 } },
        { "an order of nine entries is no order", std::vector<int> (blind.begin(), blind.begin() + 9), "",
          { "A.wav", "B.wav", "C.wav" }, { 0, 1, 2 } },
    };

    LoadedSession loaded (tracks);
    for (const auto& c : cases)
    {
        // A fresh folder for each case, since several cases write A.wav and a second one in the
        // same folder would be numbered.
        fixtures::TempFolder out;
        const auto result = ExportWriter::writeFiles (loaded.session, c.order, c.name, out.folder);
        EXPECT_TRUE (result.failed.empty()) << c.label;
        // Fatal on a mismatch, because the loop below indexes the written files by the expected
        // count.
        ASSERT_EQ (fileNames (result.written), c.files) << c.label;
        EXPECT_EQ (wavFilesIn (out.folder), c.files) << c.label;

        for (size_t i = 0; i < c.slots.size(); ++i)
        {
            // The letter hides which track a file holds, while the stored name still leads back to
            // it. Name and audio are both checked against the same slot, so a file with the right
            // name over the wrong audio fails.
            const auto& slot = loaded.session.slots[(size_t) c.slots[i]];
            EXPECT_EQ (StoredNameWav::readStoredName (result.written[i], loaded.session.formatManager), slot.fileName) << c.label;
            const auto decoded = readWithJuce (result.written[i]);
            ASSERT_TRUE (decoded.has_value());
            EXPECT_LE (maxDifference (decoded->audio, slot.buffer), quantum24) << c.label << " " << c.files[(int) i];
        }
    }
}

TEST (ExportWriter, EmptyRowsKeepTheirLetters)
{
    // Slots 1 and 4 become B and E, not A and B: the letter comes from the row, and empty rows are
    // not closed up.
    LoadedSession loaded ({ { 1, "b.wav", toneAt (0.1f) }, { 4, "e.wav", toneAt (0.2f) } });
    fixtures::TempFolder out;
    const auto result = ExportWriter::writeFiles (loaded.session, {}, "", out.folder);
    EXPECT_EQ (fileNames (result.written), juce::StringArray ({ "B.wav", "E.wav" }));
    EXPECT_EQ (StoredNameWav::readStoredName (out.file ("E.wav"), loaded.session.formatManager), "e.wav");
}

TEST (ExportWriter, TheProcessorsOwnOrderAndNameAreUsed)
{
    LoadedSession loaded ({ { 0, "one.wav", toneAt (0.1f) }, { 1, "two.wav", toneAt (0.2f) } });
    loaded.session.blindOrder = { 1, 0, 2, 3, 4, 5, 6, 7, 8, 9 };
    loaded.session.exportName = "Session";
    fixtures::TempFolder out;
    // This overload takes only a folder and reads order and name from the session. With blindOrder
    // starting 1, 0, file A holds slot 1, which is two.wav.
    const auto result = ExportWriter::writeFiles (loaded.session, out.folder);
    ASSERT_EQ (fileNames (result.written), juce::StringArray ({ "Session_A.wav", "Session_B.wav" }));
    EXPECT_EQ (StoredNameWav::readStoredName (result.written[0], loaded.session.formatManager), "two.wav");
    EXPECT_EQ (StoredNameWav::readStoredName (result.written[1], loaded.session.formatManager), "one.wav");
}

TEST (ExportWriter, TwoExportsIntoOneFolderOverwriteNothing)
{
    LoadedSession loaded ({ { 0, "one.wav", toneAt (0.1f) }, { 1, "two.wav", toneAt (0.2f) } });
    fixtures::TempFolder out;
    const auto first = ExportWriter::writeFiles (loaded.session, {}, "Demo", out.folder);
    ASSERT_EQ (first.written.size(), 2u);
    // Kept before the later exports so that the first file can be compared byte for byte at the
    // end, which its name and size alone would not prove.
    const auto firstBytes = readBytes (first.written[0]);

    loaded.session.blindOrder = { 1, 0, 2, 3, 4, 5, 6, 7, 8, 9 };
    // Uses the session's reversed order and its unset name, so the files are plain A and B and do
    // not meet the Demo pair.
    const auto second = ExportWriter::writeFiles (loaded.session, out.folder);
    EXPECT_EQ (fileNames (second.written), juce::StringArray ({ "A.wav", "B.wav" })); // no name this time

    // Passes an empty order again and so ignores blindOrder. Both Demo names are taken by now, and
    // each gets "(2)" after its letter. Three exports of two files make the six counted below.
    const auto third = ExportWriter::writeFiles (loaded.session, {}, "Demo", out.folder);
    EXPECT_EQ (fileNames (third.written), juce::StringArray ({ "Demo_A(2).wav", "Demo_B(2).wav" }));
    EXPECT_EQ (wavFilesIn (out.folder).size(), 6);
    EXPECT_EQ (readBytes (first.written[0]), firstBytes);
    EXPECT_EQ (StoredNameWav::readStoredName (first.written[0], loaded.session.formatManager), "one.wav");
}

TEST (ExportWriter, MonoBesideStereoIsPaddedToTheLongestTrack)
{
    const auto mono = fixtures::makeBuffer (1, 1000, [] (int, int i) { return 0.5f * std::sin (0.05f * (float) i); });
    // The left channel is constant and the right one is a falling sawtooth, so swapped or doubled
    // channels would show.
    const auto stereo = fixtures::makeBuffer (2, 1500, [] (int c, int i) { return c == 0 ? 0.25f : -0.125f * (float) (i % 7) / 7.0f; });
    LoadedSession loaded ({ { 0, "mono.wav", mono }, { 1, "stereo.wav", stereo } });
    fixtures::TempFolder out;
    const auto result = ExportWriter::writeFiles (loaded.session, {}, "", out.folder);
    ASSERT_EQ (result.written.size(), 2u);

    // The mono track is expected in both channels at its full level, followed by 500 samples of
    // silence up to the stereo track's 1500. A new AudioBuffer is not zeroed by JUCE, so the clear
    // is what makes that tail silent.
    auto expectedMono = juce::AudioBuffer<float> (2, 1500);
    expectedMono.clear();
    for (int c = 0; c < 2; ++c)
        expectedMono.copyFrom (c, 0, mono, 0, 0, 1000);

    const auto a = readWithJuce (result.written[0]);
    const auto b = readWithJuce (result.written[1]);
    ASSERT_TRUE (a && b);
    EXPECT_EQ (a->channels, 2);
    EXPECT_EQ (a->length, 1500);
    EXPECT_LE (maxDifference (a->audio, expectedMono), quantum24);
    EXPECT_LE (maxDifference (b->audio, stereo), quantum24);
}

TEST (ExportWriter, IndependentReadersAgreeOnTheExportedFiles)
{
    // Both files must report 12345 frames and two channels: the mono track of 1001 frames is
    // padded and doubled, so one list of expected lines serves for both.
    LoadedSession loaded ({ { 0, "mono.wav", toneAt (0.5f, 1, 1001) }, { 1, "stereo.wav", toneAt (0.5f, 2, 12345) } });
    fixtures::TempFolder out;
    const auto result = ExportWriter::writeFiles (loaded.session, {}, "Check", out.folder);
    ASSERT_EQ (result.written.size(), 2u);

    struct Reader
    {
        const char* program;
        juce::StringArray arguments;
        juce::StringArray expectedLines; // whitespace collapsed
    };
    const Reader readers[] = {
        { "sox", { "--i" }, { "Channels : 2", "Sample Rate : 44100", "Precision : 24-bit", "= 12345 samples",
                              "Sample Encoding: 24-bit Signed Integer PCM" } },
        { "ffprobe", { "-v", "error", "-show_entries", "stream=codec_name,sample_rate,channels,bits_per_sample,duration_ts",
                       "-of", "default=noprint_wrappers=1" },
          { "codec_name=pcm_s24le", "sample_rate=44100", "channels=2", "bits_per_sample=24", "duration_ts=12345" } },
        { "sndfile-info", {}, { "Sample Rate : 44100", "Frames : 12345", "Channels : 2", "Bit Width : 24" } },
    };

    int readersRun = 0;
    for (const auto& reader : readers)
    {
        // A default File means the program was not found. That reader is passed over without a
        // failure, and the test is skipped only if none of the three could run.
        const auto program = findProgram (reader.program);
        if (program == juce::File())
            continue;
        ++readersRun;
        for (const auto& file : result.written)
        {
            juce::StringArray command { program.getFullPathName() };
            command.addArray (reader.arguments);
            command.add (file.getFullPathName());
            const auto run = runProgram (command);
            EXPECT_EQ (run.exitCode, 0) << reader.program << ": " << run.err;
            juce::StringArray lines;
            lines.addLines (run.out);
            // Tabs become spaces, and each replace halves a run of spaces: eight become four, then
            // two, then one. The programs pad their columns, which would otherwise defeat the
            // comparison.
            for (auto& line : lines)
                line = line.replaceCharacters ("\t", " ").trim().replace ("  ", " ").replace ("  ", " ").replace ("  ", " ");
            // An expected text may be a whole collapsed line or any part of the raw output. The
            // second form is needed for "= 12345 samples", which stands in the middle of a line.
            for (const auto& expected : reader.expectedLines)
                EXPECT_TRUE (lines.contains (expected) || run.out.contains (expected))
                    << reader.program << " on " << file.getFileName() << " lacks '" << expected << "':\n" << run.out;
        }
    }
    if (readersRun == 0)
        GTEST_SKIP() << "none of sox, ffprobe, sndfile-info is installed";
}

TEST (ExportWriter, MatchGainsAreAppliedAndTheLoudnessFieldLevelIsNot)
{
    // One second each, with levels a factor of eight apart, so that matching has a clear
    // difference to even out.
    LoadedSession loaded ({ { 0, "quiet.wav", toneAt (0.05f, 2, 44100) }, { 1, "loud.wav", toneAt (0.4f, 2, 44100) } });
    auto& session = loaded.session;
    // The analysis has to be done before any gain is read: it supplies the values the rest of the
    // test relies on.
    ASSERT_TRUE (waitForMatch (session));
    ASSERT_TRUE (session.matchActive.load());
    // What the loudness field does when the listener types a lower target.
    session.masterGain = session.gainCeiling.load() * 0.25f;

    // The gain a file should have is the track's gain times the ceiling. masterGain, set to a
    // quarter of the ceiling just above, is left out on purpose: an export that used it would miss
    // the expected level by far more than the tolerance.
    const auto gainOf = [&] (int slot) { return session.trackGains[(size_t) slot].load() * session.gainCeiling.load(); };
    ASSERT_GT (std::abs (gainOf (0) - gainOf (1)), 0.5f); // the match really changes the levels

    fixtures::TempFolder out;
    const auto matched = ExportWriter::writeFiles (session, {}, "", out.folder);
    ASSERT_EQ (matched.written.size(), 2u);
    for (int slot = 0; slot < 2; ++slot)
    {
        const auto decoded = readWithJuce (matched.written[(size_t) slot]);
        ASSERT_TRUE (decoded.has_value());
        EXPECT_LE (maxDifference (decoded->audio, scaled (session.slots[(size_t) slot].buffer, gainOf (slot))), 2 * quantum24);
    }

    // A ceiling below 1 scales every file too.
    session.gainCeiling = 0.5f;
    // The track gains are unchanged and only the ceiling moves, so slot 1 is expected at its own
    // gain times 0.5. Each export in this test has its own name and keeps clear of the earlier
    // files.
    const auto ceiling = ExportWriter::writeFiles (session, {}, "ceiling", out.folder);
    const auto decoded = readWithJuce (ceiling.written[1]);
    ASSERT_TRUE (decoded.has_value());
    EXPECT_LE (maxDifference (decoded->audio, scaled (session.slots[1].buffer, session.trackGains[1].load() * 0.5f)),
               2 * quantum24);

    // Switched off, the files are the tracks as loaded.
    session.matchActive = false;
    // The ceiling is still 0.5 here, so this also proves that with matching off the ceiling is
    // ignored along with the track gain.
    const auto unity = ExportWriter::writeFiles (session, {}, "off", out.folder);
    const auto plain = readWithJuce (unity.written[0]);
    ASSERT_TRUE (plain.has_value());
    EXPECT_LE (maxDifference (plain->audio, session.slots[0].buffer), quantum24);
}

TEST (ExportWriter, NothingLoadedWritesNothing)
{
    Session session;
    session.prepare (rate);
    fixtures::TempFolder out;
    // The target must stay absent: a session without tracks counts neither as a success nor as a
    // failure, and no folder is made for it.
    const auto target = out.file ("not created");
    const auto result = ExportWriter::writeFiles (session, {}, "Demo", target);
    EXPECT_TRUE (result.written.empty());
    EXPECT_TRUE (result.failed.empty());
    EXPECT_FALSE (target.exists());
}

TEST (ExportWriter, MissingFolderIsCreatedAndAnUnwritableOneFailsTheSet)
{
    LoadedSession loaded ({ { 0, "one.wav", toneAt (0.1f) }, { 3, "four.wav", toneAt (0.2f) } });
    fixtures::TempFolder out;

    const auto nested = out.file ("new").getChildFile ("folder");
    EXPECT_EQ (ExportWriter::writeFiles (loaded.session, {}, "", nested).written.size(), 2u);

    // A file stands where the folder should be, so the folder cannot be made. Slots 0 and 3 are
    // loaded, but only A.wav is reported as failed because D.wav is never tried. The blocking file
    // has to keep its text.
    const auto blocker = out.file ("a file");
    ASSERT_TRUE (blocker.replaceWithText ("not a folder"));
    // The first failure ends the export: the set would not be whole.
    const auto result = ExportWriter::writeFiles (loaded.session, {}, "", blocker);
    EXPECT_TRUE (result.written.empty());
    EXPECT_EQ (fileNames (result.failed), juce::StringArray ({ "A.wav" }));
    EXPECT_EQ (blocker.loadFileAsString(), "not a folder");
}

TEST (ExportWriter, GainTable)
{
    Session session;
    struct Case
    {
        bool matchActive;
        float trackGain, ceiling, master, expected;
    };
    // With matching on, the result is track gain times ceiling: 0.3 * 0.5 = 0.15. The third row
    // gives 2.0, so a gain above 1 is not clamped and a master of 0.5 has no say. A track gain of
    // 0 stays 0 and is not taken for unset. With matching off the result is 1 whatever the others
    // hold.
    const Case cases[] = {
        { false, 0.3f, 0.5f, 0.1f, 1.0f },
        { true, 0.3f, 0.5f, 0.1f, 0.15f },
        { true, 2.0f, 1.0f, 0.5f, 2.0f },
        { true, 0.0f, 1.0f, 1.0f, 0.0f },
    };
    for (const auto& c : cases)
    {
        // No track is loaded and prepare is not called: the gain depends on these four values
        // alone. The track gain is set for slot 3, the slot asked for below.
        session.matchActive = c.matchActive;
        session.trackGains[3] = c.trackGain;
        session.gainCeiling = c.ceiling;
        session.masterGain = c.master;
        EXPECT_FLOAT_EQ (ExportWriter::exportGain (session, 3), c.expected);
    }
}

TEST (ExportWriter, A24BitSourceAtTheHostRateExportsBitIdentical)
{
    // Random samples over the whole 24-bit range, with both ends and the
    // values around -6 dBFS where a 2^31 - 1 scaling used to lose a step.
    juce::Random random (24);
    std::vector<std::vector<int>> samples (2);
    for (auto& channel : samples)
    {
        // The ends are -2^23 and 2^23 - 1, and 4194304 is 2^22, exactly half of full scale. Its
        // neighbours on both sides are included because a slightly wrong scale factor shows first
        // as a step of one there.
        for (auto v : { -8388608, 8388607, 0, 1, -1, 4194303, 4194304, 4194305, -4194304, -4194305 })
            channel.push_back (v);
        // nextInt gives 0 to 16777215, and subtracting 8388608 moves that to the full signed
        // range. The fixed seed repeats the same samples on every run, so a failure can be
        // reproduced.
        while (channel.size() < 48000)
            channel.push_back (random.nextInt (16777216) - 8388608);
    }

    fixtures::TempFolder temp;
    const auto source = temp.file ("master 24.wav");
    ASSERT_TRUE (fixtures::writeInt24Wav (source, samples, 48000.0));
    ASSERT_EQ (fixtures::readInt24Wav (source), samples) << "the fixture itself must be exact";

    Session session;
    session.prepare (48000.0);
    session.loadFileIntoSlot (0, source);
    ASSERT_TRUE (session.slots[0].loaded);
    const auto result = ExportWriter::writeFiles (session, {}, "", temp.file ("out"));
    ASSERT_EQ (result.written.size(), 1u);
    // Read as integers rather than floats, so the comparison needs no tolerance and a change of a
    // single step is seen.
    const auto exported = fixtures::readInt24Wav (result.written[0]);
    ASSERT_EQ (exported.size(), 2u);
    for (size_t c = 0; c < 2; ++c)
    {
        ASSERT_EQ (exported[c].size(), samples[c].size());
        // Differences are counted and reported once for each channel, instead of printing up to
        // 48000 separate failures.
        size_t changed = 0;
        for (size_t i = 0; i < samples[c].size(); ++i)
            changed += exported[c][i] != samples[c][i] ? 1 : 0;
        EXPECT_EQ (changed, 0u) << "channel " << c;
    }
}
