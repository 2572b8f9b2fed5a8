#include "SessionHarness.h"

#include <gtest/gtest.h>

namespace
{
constexpr double rate = 48000.0;

juce::AudioBuffer<float> sine (double seconds, double amplitude = 0.5)
{
    return fixtures::makeSine (2, (int) (seconds * rate), rate, 997.0, amplitude);
}

std::size_t audioBytes (const FileSlot& slot)
{
    std::size_t bytes = 0;
    for (const auto* b : { &slot.sourceBuffer, &slot.buffer })
        bytes += (std::size_t) b->getNumChannels() * (std::size_t) b->getNumSamples() * sizeof (float);
    return bytes;
}
} // namespace

// What undo keeps is the audio the action removed, moved: never a copy, and
// never more than the slots held, since it is dropped before a load reads.
TEST (SessionUndo, KeepsExactlyTheRemovedAudioUntilALoadOrARateChangeDropsIt)
{
    SessionHarness h (rate);
    auto& s = h.session;
    h.loadTrack (0, sine (0.5), rate);
    h.loadTrack (1, sine (0.7), rate);
    h.loadTrack (2, fixtures::makeSine (2, 44100, 44100.0, 997.0, 0.5), 44100.0); // kept at two rates
    EXPECT_FALSE (s.canUndo());
    EXPECT_FALSE (s.undo().has_value());

    const auto bytes = audioBytes (s.slots[1]) + audioBytes (s.slots[2]);
    EXPECT_GT (audioBytes (s.slots[2]), audioBytes (s.slots[1])) << "a track at the file's rate and at the host's";
    s.clearSlotsUndoably ({ 1, 2 }, 4);
    EXPECT_TRUE (s.canUndo());
    EXPECT_EQ (s.undoAudioBytes(), bytes);

    // A second action replaces the first: the record holds its tracks alone.
    const auto slot0Bytes = audioBytes (s.slots[0]);
    s.clearSlotsUndoably ({ 0 }, 3);
    EXPECT_EQ (s.undoAudioBytes(), slot0Bytes);
    ASSERT_EQ (s.undo(), std::optional<int> (3));
    EXPECT_TRUE (s.slots[0].loaded);
    EXPECT_FALSE (s.slots[1].loaded) << "the first action is gone";
    EXPECT_FALSE (s.canUndo());
    EXPECT_EQ (s.undoAudioBytes(), 0u);

    // Undone, the very buffers come back.
    h.loadTrack (1, sine (0.7), rate);
    h.loadTrack (2, fixtures::makeSine (2, 44100, 44100.0, 997.0, 0.5), 44100.0);
    const auto* audio = s.slots[2].buffer.getReadPointer (0);
    s.resetUndoably (5);
    EXPECT_EQ (s.countLoadedSlots(), 0);
    ASSERT_EQ (s.undo(), std::optional<int> (5));
    EXPECT_EQ (s.countLoadedSlots(), 3);
    EXPECT_EQ (s.slots[2].buffer.getReadPointer (0), audio);
    EXPECT_EQ (s.slots[2].sourceSampleRate, 44100.0);

    // A load, even one refused, drops it before it reads.
    s.clearSlotsUndoably ({ 1 }, 4);
    const auto bad = h.temp.file ("empty.wav");
    fixtures::writeAudioFile (bad, juce::AudioBuffer<float> (2, 0), rate);
    juce::String whyNot;
    EXPECT_FALSE (s.loadFileIntoSlot (1, bad, whyNot));
    EXPECT_FALSE (s.canUndo());

    // Kept tracks are at the host's rate: a new rate drops them.
    s.clearSlotsUndoably ({ 1 }, 4);
    s.prepare (rate);
    EXPECT_TRUE (s.canUndo()) << "the same rate changes nothing";
    s.prepare (44100.0);
    EXPECT_FALSE (s.canUndo());
}

// Undo brings a blind session back with its letters only while the names
// stayed hidden: once blind mode was switched off, the letters would tell.
TEST (SessionUndo, ABlindSessionComesBackBlindOnlyIfItsNamesWereNeverShownSince)
{
    SessionHarness h (rate);
    auto& s = h.session;
    for (int i = 0; i < 4; ++i)
        h.loadTrack (i, sine (0.5 + 0.1 * i), rate);
    s.setBlindMode (true);
    s.drawBlindOrder (11);
    const auto order = s.blindOrder;

    s.clearSlotsUndoably ({ 1 }, 4);
    ASSERT_TRUE (s.undo().has_value());
    EXPECT_TRUE (s.blindMode);
    EXPECT_EQ (s.blindOrder, order);
    EXPECT_FALSE (s.lastUndoLeftBlindOff);

    // A reset while blind turns blind mode off, but shows no name.
    s.resetUndoably (4);
    ASSERT_TRUE (s.undo().has_value());
    EXPECT_TRUE (s.blindMode);
    EXPECT_EQ (s.blindOrder, order);

    s.clearSlotsUndoably ({ 1 }, 4);
    s.setBlindMode (false);
    ASSERT_TRUE (s.undo().has_value());
    EXPECT_EQ (s.countLoadedSlots(), 4);
    EXPECT_FALSE (s.blindMode);
    EXPECT_TRUE (s.lastUndoLeftBlindOff);

    // Put away while not blind: undo says nothing of blind mode.
    s.clearSlotsUndoably ({ 2 }, 4);
    ASSERT_TRUE (s.undo().has_value());
    EXPECT_FALSE (s.blindMode);
    EXPECT_FALSE (s.lastUndoLeftBlindOff);
}
