// The comparison through the host's state calls: saved by one processor,
// restored into a fresh one on the message thread after the host's call has
// returned, whatever thread the host called from.
#include "../support/AudioFixtures.h"
#include "../support/MessageLoop.h"
#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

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
