/*
 * Plays four constant-level tracks through a Session and tells from the output level which row a
 * MIDI note or a host row request has chosen. Notes travel inside the rendered block and act from
 * their own sample offset, while selectRowFromHost only leaves a request that a later render picks
 * up. Checks on levels first play past the start's fade, since a track stands at its full level
 * only after it. Slots 4 and up stay empty, which the tests of ignored notes depend on.
 */
#include "AllocationGuard.h"
#include "SessionHarness.h"
#include "blind/RowMapping.h"

#include <gtest/gtest.h>

namespace
{
constexpr double rate = 48000.0;
// Row A's note by default; row r answers to c3 + r, so row D is note 63.
constexpr int c3 = 60;
// Indexed by slot, and rising, so a switch to a later slot must raise the output.
constexpr float levels[] = { 0.1f, 0.2f, 0.3f, 0.4f };

/** Four tracks of distinct constant levels in slots 0 to 3, playing past
    the start's fade: each sample tells which track is heard. */
struct FourTracks : SessionHarness
{
    FourTracks() : SessionHarness (rate)
    {
        for (int slot = 0; slot < 4; ++slot)
            loadConstant (slot, levels[slot], 96000);
    }

    juce::AudioBuffer<float> renderWith (const juce::MidiBuffer& midi, int numSamples = 512, int baseNote = c3)
    {
        juce::AudioBuffer<float> out (2, numSamples);
        // Prefilled with a level no track has, so a sample the render leaves unwritten fails the
        // comparisons.
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (out.getWritePointer (c), 9.0f, numSamples);
        session.renderWithNotes (out, midi, baseNote);
        return out;
    }
};

// Each pair is a note number, then its sample offset. Notes sharing an offset stay in the order
// listed, which decides which of them wins.
juce::MidiBuffer notes (std::initializer_list<std::pair<int, int>> noteAndOffset)
{
    juce::MidiBuffer midi;
    for (const auto& [note, offset] : noteAndOffset)
        midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), offset);
    return midi;
}
} // namespace

TEST (HostRowSelection, NotesSwitchRowsFromTheirSampleInTheBlockTheyArriveIn)
{
    FourTracks h;
    h.playPastTheStartFade();
    ASSERT_EQ (h.session.activeSlot.load(), 0);
    const auto fade = h.session.fadeLength;
    // The crossfade must end inside the block for the samples after it to be readable: 8 ms at 48
    // kHz is 384 samples, so one begun at 100 ends at 484.
    ASSERT_LT (100 + fade, 512);

    // C#3 (row B) at sample 100: A until there, then the 8 ms crossfade to B.
    auto out = h.renderWith (notes ({ { c3 + 1, 100 } }));
    EXPECT_FLOAT_EQ (out.getSample (0, 0), levels[0]);
    EXPECT_FLOAT_EQ (out.getSample (1, 99), levels[0]);
    // Halfway through a linear crossfade both tracks count half: 0.5 * (0.1 + 0.2) = 0.15. The
    // level moves about 0.00026 a sample, so the tolerance spans some four samples.
    EXPECT_NEAR (out.getSample (0, 100 + fade / 2), 0.5f * (levels[0] + levels[1]), 1e-3);
    EXPECT_FLOAT_EQ (out.getSample (0, 100 + fade), levels[1]);
    EXPECT_FLOAT_EQ (out.getSample (1, 511), levels[1]);
    EXPECT_EQ (h.session.selectedSlot.load(), 1);
    EXPECT_EQ (h.session.activeSlot.load(), 1);

    // A block without notes changes nothing.
    out = h.renderWith ({});
    EXPECT_FLOAT_EQ (out.getMagnitude (0, 0, 512), levels[1]);
    EXPECT_FLOAT_EQ (out.getSample (0, 0), levels[1]);

    // Two rows at one sample: the later note wins. Then D at the block's start
    // of the next, and the switch begins at its first sample.
    out = h.renderWith (notes ({ { c3 + 3, 40 }, { c3 + 2, 40 } }));
    EXPECT_FLOAT_EQ (out.getSample (0, 39), levels[1]);
    EXPECT_FLOAT_EQ (out.getSample (0, 40 + fade), levels[2]);
    EXPECT_EQ (h.session.activeSlot.load(), 2);
    out = h.renderWith (notes ({ { c3 + 3, 0 } }));
    // One sample into the fade the louder row D already lifts the level above row C's 0.3.
    EXPECT_GT (out.getSample (0, 1), levels[2]);
    EXPECT_FLOAT_EQ (out.getSample (0, fade), levels[3]);
    EXPECT_EQ (h.session.activeSlot.load(), 3);
}

TEST (HostRowSelection, EmptyRowsOtherNotesAndMessagesChangeNothing)
{
    FourTracks h;
    h.playPastTheStartFade();
    juce::MidiBuffer midi = notes ({ { c3 + 4, 10 },   // row E: empty
                                     { c3 + 10, 20 },  // past row J
                                     { c3 - 1, 30 } }); // below row A
    midi.addEvent (juce::MidiMessage::noteOff (1, c3 + 1), 40);
    midi.addEvent (juce::MidiMessage::noteOn (1, c3 + 2, (juce::uint8) 0), 50); // a note-off by velocity
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 10), 60);
    const auto out = h.renderWith (midi);
    EXPECT_FLOAT_EQ (out.getMagnitude (0, 0, 512), levels[0]);
    // The magnitude gives only the peak; with the minimum equal to it, the whole channel is shown
    // to be constant, without a dip.
    EXPECT_FLOAT_EQ (juce::FloatVectorOperations::findMinimum (out.getReadPointer (0), 512), levels[0]);
    EXPECT_EQ (h.session.selectedSlot.load(), 0);
}

TEST (HostRowSelection, TheBaseNoteGivenIsRowA)
{
    FourTracks h;
    h.playPastTheStartFade();
    h.renderWith (notes ({ { 36 + 2, 0 } }), 512, 36);
    EXPECT_EQ (h.session.activeSlot.load(), 2);
    // 61 - 36 = 25, beyond the last row, so row C from the note before stays active.
    h.renderWith (notes ({ { c3 + 1, 0 } }), 512, 36); // row 25 from C1: none
    EXPECT_EQ (h.session.activeSlot.load(), 2);
}

TEST (HostRowSelection, InBlindModeANoteAddressesTheLetterNotTheSlot)
{
    FourTracks h;
    h.session.setBlindMode (true);
    // A draw that moves row A off slot 0, so rows and slots differ.
    for (std::uint64_t seed = 1; RowMapping::slotForRow (h.session.blindOrder, 0) == 0; ++seed)
        h.session.drawBlindOrder (seed);
    h.playPastTheStartFade();
    for (int row = 0; row < 4; ++row)
    {
        const auto slot = RowMapping::slotForRow (h.session.blindOrder, row);
        ASSERT_GE (slot, 0);
        // Also keeps levels[slot] within its four entries.
        ASSERT_LT (slot, 4) << "the rows that showed a track still do";
        // Only the block's last sample is compared, long after the switch begun at sample 0 has
        // finished.
        const auto out = h.renderWith (notes ({ { c3 + row, 0 } }), 1024);
        EXPECT_EQ (h.session.selectedSlot.load(), slot) << row;
        EXPECT_FLOAT_EQ (out.getSample (0, 1023), levels[slot]) << row;
    }

    // Undo and restore put orders back too: after a reset the rows are the slots again.
    h.session.reset();
    for (int row = 0; row < Session::numSlots; ++row)
        EXPECT_EQ (h.session.rowSlots[(size_t) row].load(), row);
}

TEST (HostRowSelection, AnAbxRunIgnoresNotesAndTheHostsRow)
{
    FourTracks h;
    h.session.setRunPair (0, 1);
    h.session.selectSlot (1);
    h.playPastTheStartFade();
    ASSERT_EQ (h.session.activeSlot.load(), 1);
    // Read after the test's own selectSlot, so a later difference could come only from the notes
    // or the host's row.
    const auto requests = h.session.switchRequests.load();
    // One note addresses a row inside the pair, the other a row outside it; neither may switch.
    const auto out = h.renderWith (notes ({ { c3, 0 }, { c3 + 2, 100 } }));
    h.session.selectRowFromHost (3);
    // The host's row waits for a block, so it takes this further render to show that it is
    // ignored.
    const auto next = h.renderWith ({});
    EXPECT_EQ (h.session.selectedSlot.load(), 1);
    EXPECT_EQ (h.session.activeSlot.load(), 1);
    EXPECT_FLOAT_EQ (juce::FloatVectorOperations::findMinimum (out.getReadPointer (0), 512), levels[1]);
    EXPECT_FLOAT_EQ (out.getMagnitude (0, 0, 512), levels[1]);
    EXPECT_FLOAT_EQ (next.getMagnitude (0, 0, 512), levels[1]);
    EXPECT_EQ (h.session.switchRequests.load(), requests) << "no dip through silence either";
    EXPECT_EQ (h.session.dipPosition, -1);

    // The run over, the host selects again.
    h.session.setRunPair (-1, -1);
    h.renderWith (notes ({ { c3 + 2, 0 } }));
    EXPECT_EQ (h.session.activeSlot.load(), 2);
}

TEST (HostRowSelection, WhileStoppedANoteChoosesTheRowPlayStartsOn)
{
    FourTracks h;
    // The note is handled although the stopped session renders silence.
    const auto out = h.renderWith (notes ({ { c3 + 3, 200 } }));
    EXPECT_EQ (out.getMagnitude (0, 0, 512), 0.0f);
    EXPECT_EQ (h.session.selectedSlot.load(), 3);
    EXPECT_FALSE (h.session.playing.load());
    h.playPastTheStartFade();
    EXPECT_FLOAT_EQ (h.render (64).getSample (0, 10), levels[3]);
}

TEST (HostRowSelection, TheHostsRowIsTakenByTheNextBlockAndTheLastCallWins)
{
    FourTracks h;
    h.playPastTheStartFade();
    h.session.selectRowFromHost (2);
    h.session.selectRowFromHost (1);
    // The two rows out of range are dropped without cancelling the pending request for row 1.
    h.session.selectRowFromHost (-1);
    h.session.selectRowFromHost (Session::numSlots);
    EXPECT_EQ (h.session.selectedSlot.load(), 0) << "not before a block";
    const auto out = h.render (512);
    EXPECT_EQ (h.session.selectedSlot.load(), 1);
    EXPECT_FLOAT_EQ (out.getSample (0, 511), levels[1]);

    // A block that cannot take the lock keeps the request for the next one.
    h.session.selectRowFromHost (3);
    {
        const juce::ScopedLock held (h.session.audioLock);
        // Rendered on another thread because a JUCE lock is re-entrant: this thread, already
        // holding it, would get it again. The join happens with the lock still held, so a render
        // that waited for it would never return.
        std::thread audio ([&] { h.render (512); });
        audio.join();
    }
    EXPECT_EQ (h.session.selectedSlot.load(), 1);
    h.render (512);
    EXPECT_EQ (h.session.selectedSlot.load(), 3);
}

TEST (HostRowSelection, RenderingWithNotesNeitherAllocatesNorWaits)
{
    FourTracks h;
    // Nothing is rendered before the guard, so the start's fade is counted too.
    h.session.play();
    juce::AudioBuffer<float> out (2, 512);
    // Covers two notes at one sample, an empty row, and a switch on the block's last sample.
    auto midi = notes ({ { c3 + 1, 17 }, { c3 + 2, 17 }, { c3 + 4, 300 }, { c3 + 3, 511 } });
    // A SysEx longer than a MidiMessage holds inline.
    std::vector<juce::uint8> sysex (200, 0x11);
    midi.addEvent (juce::MidiMessage::createSysExMessage (sysex.data(), (int) sysex.size()), 100);
    // Built before the guard, like the other buffers, so that only the session's own work is
    // counted.
    const auto quiet = juce::MidiBuffer();
    AllocationGuard guard;
    for (int i = 0; i < 100; ++i)
    {
        h.session.renderWithNotes (out, i % 2 == 0 ? midi : quiet, c3);
        // Taken by the next block. Requests left by odd passes, rows 1 and 3, therefore meet a
        // block that also carries notes, while those of even passes meet a quiet one.
        h.session.selectRowFromHost (i % 4);
    }
    EXPECT_EQ (guard.allocations(), 0u);
    EXPECT_EQ (guard.deallocations(), 0u);
    EXPECT_EQ (guard.blockingLocks(), 0u);
}
