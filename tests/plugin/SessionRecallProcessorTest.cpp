// The comparison through the host's state calls: saved by one processor,
// restored into a fresh one on the message thread after the host's call has
// returned, whatever thread the host called from.
#include "../support/AudioFixtures.h"
#include "../support/MessageLoop.h"
#include "export/ExportWriter.h"
#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>

namespace
{
juce::MemoryBlock stateOf (QuillaneAudioProcessor& p)
{
    juce::MemoryBlock data;
    p.getStateInformation (data);
    return data;
}

/** Sets the state from another thread, as some hosts do, and waits until
    the processor has applied it. */
void restoreFromHostThread (QuillaneAudioProcessor& p, const juce::MemoryBlock& data)
{
    const auto before = p.restoresApplied;
    std::thread host ([&] { p.setStateInformation (data.getData(), (int) data.getSize()); });
    host.join();
    ASSERT_TRUE (gui::pumpUntil ([&] { return p.restoresApplied != before; }));
}
/** "take 0.wav", "take 1.wav"...: 0.2 s tones of different pitches at
    48 kHz; fewer files when one could not be written. */
std::vector<juce::File> writeTakes (fixtures::TempFolder& temp, int count)
{
    std::vector<juce::File> files;
    for (int i = 0; i < count; ++i)
    {
        const auto file = temp.file ("take " + juce::String (i) + ".wav");
        if (fixtures::writeAudioFile (file, fixtures::makeSine (2, 9600, 48000.0, 300.0 + 150 * i, 0.2), 48000.0))
            files.push_back (file);
    }
    return files;
}
} // namespace

TEST (ProcessorState, SavedByOneInstanceAndRestoredIntoAFreshOne)
{
    fixtures::TempFolder temp;
    juce::MemoryBlock saved;
    std::vector<juce::String> names;
    std::vector<double> loudness;
    std::vector<int> order;
    {
        QuillaneAudioProcessor p;
        p.prepareToPlay (48000.0, 512);
        for (int i = 0; i < 3; ++i)
        {
            const auto file = temp.file ("mix " + juce::String (i) + ".wav");
            ASSERT_TRUE (fixtures::writeAudioFile (file, fixtures::makeSine (2, 9600, 44100.0, 500.0, 0.1 * (i + 1)), 44100.0));
            p.session.loadFileIntoSlot (i, file);
        }
        p.session.blindMode = true;
        p.session.drawBlindOrder (7);
        p.session.selectSlot (1);
        saved = stateOf (p);
        for (const auto& slot : p.session.slots)
        {
            names.push_back (slot.fileName);
            loudness.push_back (slot.lufs.load());
        }
        order = p.session.blindOrder;
    }

    QuillaneAudioProcessor fresh;
    fresh.prepareToPlay (48000.0, 512);
    restoreFromHostThread (fresh, saved);
    for (size_t i = 0; i < Session::numSlots; ++i)
    {
        EXPECT_EQ (fresh.session.slots[i].fileName, names[i]) << i;
        EXPECT_EQ (fresh.session.slots[i].lufs.load(), loudness[i]) << i;
    }
    EXPECT_EQ (fresh.session.countLoadedSlots(), 3);
    EXPECT_TRUE (fresh.session.blindMode);
    EXPECT_EQ (fresh.session.blindOrder, order);
    EXPECT_EQ (fresh.session.selectedSlot.load(), 1);
    EXPECT_TRUE (fresh.recallNotice.isEmpty());
    // A host saving again, from any thread, gets the same document.
    EXPECT_EQ (stateOf (fresh), saved);
    juce::MemoryBlock fromOtherThread;
    std::thread ([&] { fresh.getStateInformation (fromOtherThread); }).join();
    EXPECT_EQ (fromOtherThread, saved);
}

TEST (ProcessorState, ARestoreWithNoHostRateLoadsAtTheSavedRate)
{
    // A Standalone with no audio device never gets a rate: the files load at
    // the rate the state was saved at (48 kHz for a state older than that),
    // and a rate that comes later resamples them.
    fixtures::TempFolder temp;
    std::vector<juce::File> files;
    for (int i = 0; i < 3; ++i)
    {
        files.push_back (temp.file ("early " + juce::String (i) + ".wav"));
        ASSERT_TRUE (fixtures::writeAudioFile (files.back(), fixtures::makeSine (2, 4410, 44100.0, 500.0, 0.3), 44100.0));
    }
    juce::MemoryBlock saved;
    {
        QuillaneAudioProcessor p;
        p.prepareToPlay (44100.0, 512);
        for (int i = 0; i < 3; ++i)
            p.session.loadFileIntoSlot (i * 2, files[(size_t) i]);
        saved = stateOf (p);
    }
    auto withoutRate = SessionState::fromBytes (saved.getData(), saved.getSize()).value();
    EXPECT_EQ (withoutRate.sampleRate, 44100.0);
    withoutRate.sampleRate = 0.0;
    const auto olderText = withoutRate.toXmlText();
    ASSERT_FALSE (olderText.contains ("rate="));

    struct Case
    {
        const char* what;
        juce::MemoryBlock state;
        double rate;
        int length;
    };
    const Case cases[] = {
        { "saved with its rate", saved, 44100.0, 4410 },
        { "saved before the rate was kept", juce::MemoryBlock (olderText.toRawUTF8(), olderText.getNumBytesAsUTF8()),
          48000.0, 4800 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        QuillaneAudioProcessor fresh;
        fresh.setStateInformation (c.state.getData(), (int) c.state.getSize());
        ASSERT_TRUE (gui::pumpUntil ([&] { return fresh.restoresApplied == 1; }));
        EXPECT_EQ (fresh.session.countLoadedSlots(), 3);
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ (fresh.session.slots[(size_t) i * 2].fileName, files[(size_t) i].getFileName());
            EXPECT_EQ (fresh.session.slots[(size_t) i * 2].buffer.getNumSamples(), c.length);
        }
        EXPECT_EQ (fresh.session.hostSampleRate, c.rate);

        // The device starts: the usual rate change.
        fresh.prepareToPlay (96000.0, 512);
        EXPECT_EQ (fresh.session.countLoadedSlots(), 3);
        EXPECT_EQ (fresh.session.slots[0].buffer.getNumSamples(), 9600);
        const auto again = SessionState::fromBytes (stateOf (fresh).getData(), stateOf (fresh).getSize());
        ASSERT_TRUE (again.has_value());
        EXPECT_EQ (again->sampleRate, 96000.0);
    }
}

TEST (ProcessorState, OldEmptyOrDamagedStateOpensAnEmptyPlugIn)
{
    fixtures::TempFolder temp;
    const auto file = temp.file ("kept.wav");
    ASSERT_TRUE (fixtures::writeAudioFile (file, fixtures::makeSine (2, 4800, 48000.0, 500.0, 0.3), 48000.0));

    const juce::String damaged[] = { "", "garbage", "<QUILLANE_SESSION version=\"9\"/>",
                                     "<QUILLANE_SESSION version=\"1\" rows=\"99\"/>" };
    for (const auto& text : damaged)
    {
        QuillaneAudioProcessor p;
        p.prepareToPlay (48000.0, 512);
        p.session.loadFileIntoSlot (0, file);
        restoreFromHostThread (p, juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()));
        EXPECT_EQ (p.session.countLoadedSlots(), 0) << text;
        EXPECT_FALSE (p.session.blindMode);
    }
}

TEST (ProcessorState, AMissingFileStaysInTheProjectUntilAnotherTakesItsSlot)
{
    fixtures::TempFolder temp;
    const auto kept = temp.file ("kept.wav");
    const auto gone = temp.file ("gone.wav");
    for (const auto& f : { kept, gone })
        ASSERT_TRUE (fixtures::writeAudioFile (f, fixtures::makeSine (2, 4800, 48000.0, 500.0, 0.3), 48000.0));
    juce::MemoryBlock saved;
    {
        QuillaneAudioProcessor p;
        p.prepareToPlay (48000.0, 512);
        p.session.loadFileIntoSlot (0, kept);
        p.session.loadFileIntoSlot (1, gone);
        saved = stateOf (p);
    }
    ASSERT_TRUE (gone.deleteFile());

    QuillaneAudioProcessor fresh;
    fresh.prepareToPlay (48000.0, 512);
    restoreFromHostThread (fresh, saved);
    EXPECT_EQ (fresh.session.slotNotes[1], "missing: gone.wav");
    const auto slotsSaved = [&fresh] {
        const auto data = stateOf (fresh);
        return SessionState::fromBytes (data.getData(), data.getSize()).value_or (SessionState {}).slots;
    };
    EXPECT_EQ (slotsSaved(), SessionState::fromBytes (saved.getData(), saved.getSize())->slots);

    fresh.session.loadFileIntoSlot (1, kept);
    const auto again = slotsSaved();
    ASSERT_TRUE (again[1].has_value());
    EXPECT_EQ (again[1]->path, kept.getFullPathName());
}

TEST (ProcessorState, AStateItCannotReadIsHandedBackByteForByteUntilAFileIsLoaded)
{
    fixtures::TempFolder temp;
    const auto file = temp.file ("new mix.wav");
    ASSERT_TRUE (fixtures::writeAudioFile (file, fixtures::makeSine (2, 4800, 48000.0, 500.0, 0.3), 48000.0));

    const struct
    {
        juce::String document;
        juce::String reason;
    } cases[] = {
        // What a later version might write: attributes and elements this one refuses.
        { "<QUILLANE_SESSION version=\"3\" rows=\"4\" newThing=\"on\"/>", "saved by a newer Quillane" },
        { "<QUILLANE_SESSION version=\"12\" rows=\"2\"><TAKE id=\"1\"/></QUILLANE_SESSION>", "saved by a newer Quillane" },
        { "<QUILLANE_SESSION version=\"2\" rows=\"99\"/>", "damaged: rows is 99, outside 0 to 10" },
        // Gains that played at +234 dBFS.
        { "<QUILLANE_SESSION version=\"2\" rows=\"2\" ceiling=\"1000000\" outputGain=\"1000000\"/>",
          "damaged: ceiling is 1000000, outside what Quillane sets (0.999 to 1.001)" },
        { "<QUILLANE_SESSION version=\"-3\"/>", "damaged" },
        { "<OTHER_PLUGIN version=\"7\"/>", "damaged" },
        { juce::String ("garbage") + juce::String::charToString (0x7f), "damaged" },
    };
    for (const auto& c : cases)
    {
        const juce::MemoryBlock given (c.document.toRawUTF8(), c.document.getNumBytesAsUTF8());
        QuillaneAudioProcessor p;
        p.prepareToPlay (48000.0, 512);
        restoreFromHostThread (p, given);
        EXPECT_EQ (p.session.countLoadedSlots(), 0) << c.document;
        EXPECT_TRUE (p.recallNotice.contains (c.reason)) << c.document << ": " << p.recallNotice;
        EXPECT_TRUE (p.recallNotice.startsWith ("Session not restored")) << p.recallNotice;

        // Every save, from either thread, hands the host's bytes back.
        EXPECT_EQ (stateOf (p), given) << c.document;
        juce::MemoryBlock fromOtherThread;
        std::thread ([&] { p.getStateInformation (fromOtherThread); }).join();
        EXPECT_EQ (fromOtherThread, given) << c.document;
        p.session.shownRows = 5;
        EXPECT_EQ (stateOf (p), given) << c.document;

        // A loaded file makes the session in the window the one to keep.
        p.session.loadFileIntoSlot (0, file);
        const auto saved = stateOf (p);
        const auto reread = SessionState::fromBytes (saved.getData(), saved.getSize());
        ASSERT_TRUE (reread.has_value()) << c.document;
        ASSERT_TRUE (reread->slots[0].has_value());
        EXPECT_EQ (reread->slots[0]->path, file.getFullPathName());
    }
}

TEST (ProcessorState, OldProjectsWithNoStateRestoreSilently)
{
    QuillaneAudioProcessor p;
    p.prepareToPlay (48000.0, 512);
    restoreFromHostThread (p, {});
    EXPECT_TRUE (p.recallNotice.isEmpty());
    const auto saved = stateOf (p);
    EXPECT_TRUE (SessionState::fromBytes (saved.getData(), saved.getSize()).has_value());
}

TEST (ProcessorState, ASaveFromAnotherThreadHoldsTracksLoadedWithNoWindowOpen)
{
    fixtures::TempFolder temp;
    const auto files = writeTakes (temp, 3);
    ASSERT_EQ (files.size(), 3u);
    QuillaneAudioProcessor p;
    p.prepareToPlay (48000.0, 512);
    // As the window starts them; the window is closed before they finish.
    p.session.startLoading ({ 0, 1, 2 }, files);
    ASSERT_TRUE (gui::pumpUntil ([&] { return p.session.countLoadedSlots() == 3; }));

    juce::MemoryBlock saved;
    std::thread ([&] { p.getStateInformation (saved); }).join();
    const auto state = SessionState::fromBytes (saved.getData(), saved.getSize());
    ASSERT_TRUE (state.has_value());
    for (size_t i = 0; i < files.size(); ++i)
    {
        ASSERT_TRUE (state->slots[i].has_value()) << i;
        EXPECT_EQ (state->slots[i]->path, files[i].getFullPathName()) << i;
    }
}

// The project is readable by anyone, the listener included: a run in
// progress is saved as its choices and how far it went, never X's draws, so
// the saved bytes are the same whatever X was.
TEST (ProcessorState, ARunningAbxTestSavesTheSameBytesWhateverXWas)
{
    fixtures::TempFolder temp;
    const auto files = writeTakes (temp, 2);
    ASSERT_EQ (files.size(), 2u);
    std::set<std::string> xSequences;
    std::set<std::string> states;
    for (std::uint64_t seed = 1; seed <= 6; ++seed)
    {
        QuillaneAudioProcessor p;
        p.prepareToPlay (48000.0, 512);
        p.session.loadFileIntoSlot (0, files[0]);
        p.session.loadFileIntoSlot (1, files[1]);
        p.abx.resultsFolder = temp.file ("results").getFullPathName();
        p.abx.test.setup = { 0, 1, 8, true };
        ASSERT_TRUE (p.abx.start (seed));
        std::string xs;
        for (int trial = 0; trial < 5; ++trial)
        {
            xs += AbxRun::letterOf (p.abx.test.currentRun()->currentX());
            p.abx.answer (AbxRun::Choice::a);
        }
        xSequences.insert (xs);
        p.session.exportName = "same";
        const auto saved = stateOf (p);
        states.insert (saved.toString().toStdString());
    }
    ASSERT_GT (xSequences.size(), 1u) << "the seeds drew different X";
    EXPECT_EQ (states.size(), 1u) << "the saved state depends on X";
}

// A host loading a project calls setStateInformation and prepareToPlay from
// a thread of its own (JUCE's Linux VST3 wrapper does), then renders, while
// the message thread is exporting and loading files. Both reach the session
// on the message thread, in order: the restore replaces the tracks (the
// export of the old ones is cancelled), and the new rate then makes its
// loads again at that rate, so every saved track comes back, at the new rate.
// Blocks rendered before are silent, never the old rate's audio at the new
// speed. ThreadSanitizer runs this one.
TEST (ProcessorState, APrepareFromAHostThreadWhileLoadsARestoreAndAnExportRun)
{
    fixtures::TempFolder temp;
    const auto takes = writeTakes (temp, 2);
    ASSERT_EQ (takes.size(), 2u);
    QuillaneAudioProcessor source;
    source.prepareToPlay (48000.0, 512);
    source.session.loadFileIntoSlot (0, takes[0]);
    source.session.loadFileIntoSlot (1, takes[1]);
    const auto saved = stateOf (source);

    // Long enough that the export and the loads are still running when the host comes.
    std::vector<juce::File> longFiles;
    for (int i = 0; i < 4; ++i)
    {
        longFiles.push_back (temp.file ("long " + juce::String (i) + ".wav"));
        ASSERT_TRUE (fixtures::writeAudioFile (longFiles.back(), fixtures::makeSine (2, 48000 * 20, 48000.0, 200.0 + 50 * i, 0.3), 48000.0));
    }
    QuillaneAudioProcessor p;
    p.prepareToPlay (48000.0, 512);
    p.session.loadFileIntoSlot (2, longFiles[0]);
    p.session.loadFileIntoSlot (3, longFiles[1]);
    ASSERT_TRUE (p.exportJob.start (ExportWriter::makePlan (p.session, {}, "Run"), temp.file ("out")));
    p.session.startLoading ({ 4, 5 }, { longFiles[2], longFiles[3] });

    p.session.selectSlot (2);
    ASSERT_TRUE (p.session.play());
    ASSERT_TRUE (p.session.isLoading (4) && p.session.isLoading (5) && p.exportJob.isActive())
        << "the loads and the export are under way when the host comes";

    std::atomic<bool> silentUntilApplied { true }, hostDone { false };
    std::thread host ([&] {
        p.setStateInformation (saved.getData(), (int) saved.getSize());
        p.prepareToPlay (44100.0, 512);
        juce::AudioBuffer<float> block (2, 512);
        juce::MidiBuffer midi;
        for (int i = 0; i < 200; ++i)
        {
            p.processBlock (block, midi);
            // Not applied after the block: not during it either.
            if (! p.session.isAtPreparedRate() && block.getMagnitude (0, 512) != 0.0f)
                silentUntilApplied = false;
        }
        hostDone = true;
    });
    // The message thread works meanwhile: the restore and the rate reach it
    // while the host renders.
    const auto hostFinished = gui::pumpUntil ([&] { return hostDone.load(); }, 60000);
    host.join();
    ASSERT_TRUE (hostFinished);
    ASSERT_TRUE (gui::pumpUntil ([&] {
        return p.restoresApplied > 0 && p.session.isAtPreparedRate() && ! p.session.isLoadingAny()
               && ! p.exportJob.isActive();
    }, 60000));
    EXPECT_TRUE (silentUntilApplied.load());
    EXPECT_EQ (p.session.hostSampleRate, 44100.0);
    EXPECT_EQ (p.session.countLoadedSlots(), 2);
    for (size_t slot : { 0u, 1u })
    {
        ASSERT_TRUE (p.session.slots[slot].loaded) << slot;
        EXPECT_EQ (p.session.slots[slot].fileName, takes[slot].getFileName());
        EXPECT_EQ (p.session.slots[slot].buffer.getNumSamples(), 8820) << "9600 samples at 48 kHz, at 44.1 kHz";
    }
    EXPECT_FALSE (temp.file ("out").exists()) << "the cancelled export leaves nothing";

    p.session.selectSlot (0);
    ASSERT_TRUE (p.session.play());
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    p.processBlock (block, midi);
    EXPECT_GT (block.getMagnitude (0, 512), 0.05f);
}
