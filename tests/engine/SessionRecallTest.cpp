// A session saved as a host's project keeps it, and brought back into a fresh
// session: the files reloaded from where they were, the blind order, the
// match and the level; and what happens when files moved or changed, or the
// document is damaged.
#include "../support/SessionHarness.h"
#include "engine/SessionRecall.h"
#include "listening/RatingSheet.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// The session rate, by which the frame numbers below become times: 4800 frames are 0.1 s and 12000
// are 0.25 s. The document keeps the loop and the host offsets in seconds, so the fresh sessions
// must run at this same rate for the same frame numbers to come back.
constexpr double rate = 48000.0;

/** Four real files of different loudness in slots 0 to 3, matched, in a
    blind order drawn from a seed, slot 2 selected, the level lowered. */
struct SavedComparison
{
    // The order matters: the tracks are loaded before the match that measures them, and the level
    // is set from the ceiling as it stands once the match has ended. The checks here are EXPECT
    // and not ASSERT because a constructor cannot hold gtest's fatal assertions, which return from
    // the function; a failure is reported and the set-up goes on.
    SavedComparison()
    {
        // Peaks of about -6, -12, -20 and -26 dBFS, far enough apart that the match has a
        // different gain to find for each track. Equal tracks would hide gains brought back into
        // the wrong slot.
        const double amplitudes[] = { 0.5, 0.25, 0.1, 0.05 };
        // The files are written at 44100 Hz while the session runs at 48000, so both the first
        // load and the restore have to bring them to the session's rate. The 48000 frames last
        // about 1.09 s, which leaves room for the loop set below.
        for (int i = 0; i < 4; ++i)
            files.push_back (h.loadTrack (i, fixtures::makeSine (2, 48000, rate, 300.0 + 100.0 * i, amplitudes[i]),
                                          44100.0, "take " + juce::String (i) + ".wav"));
        h.session.startAnalysis (AnalysisTask::Match);
        EXPECT_TRUE (waitForAnalysisToEnd (h.session));
        EXPECT_TRUE (h.session.matchActive.load());
        // Half the ceiling is about 6 dB under it, so a restore that merely put the level at the
        // ceiling would be caught.
        h.session.masterGain = h.session.gainCeiling.load() * 0.5f;
        h.session.blindMode = true;
        h.session.drawBlindOrder (42);
        h.session.selectSlot (2);
        // One row more than the loaded tracks, so the number of rows has to be saved in its own
        // right and cannot be worked out from the files.
        h.session.shownRows = 5;
        // The end is an odd frame on purpose of the check: 36001 / 48000 is 0.7500208333... s, and
        // a time cut short or rounded down on the way would come back as 36000.
        h.session.setLoop (12000, 36001);
        h.session.setMonitorMode (MonitorMode::Mode::mid);
        EXPECT_TRUE (h.session.setMonitorSplits (180.0f, 3600.0f));
        h.session.setFollowHost (true);
        // 4800 frames are kept as 0.1 s. Slot 1 alone gets an offset, so one applied to the wrong
        // slot shows.
        EXPECT_TRUE (h.session.setHostOffset (1, 4800));
    }

    /** Through the document, as a host would keep it. */
    SessionState saved() const
    {
        // The state is written to text and parsed again instead of being handed over as captured,
        // so the tests that use it also go through the reader's range checks and the rounding of
        // numbers as text.
        const auto text = SessionRecall::capture (h.session).toXmlText();
        auto state = SessionState::fromBytes (text.toRawUTF8(), text.getNumBytesAsUTF8());
        // A function that returns a value cannot use ASSERT. If the document does not read, the
        // text is printed and an empty state is returned, so the caller's comparisons fail without
        // reading an empty optional.
        EXPECT_TRUE (state.has_value()) << text;
        return state.value_or (SessionState {});
    }

    // Declared before the list of files, so it is built first and destroyed last. The
    // constructor's body uses both. A restore reads the tracks from disk again, so they must still
    // be in place when a test calls it.
    SessionHarness h { rate };
    std::vector<juce::File> files;
};
} // namespace

// Levels, gains and samples are compared for exact equality, without a tolerance. That holds
// because the numbers survive the text unchanged and the same file loaded at the same rate gives
// the same samples.
TEST (SessionRecall, ASavedComparisonComesBackWholeInAFreshSession)
{
    SavedComparison saved;
    const auto state = saved.saved();

    SessionHarness fresh { rate };
    // What restore returns is a notice for the user; it is empty when each saved file came back.
    EXPECT_TRUE (SessionRecall::restore (fresh.session, state).isEmpty());

    auto& a = saved.h.session;
    auto& b = fresh.session;
    // The empty slots are walked too: they must come back empty and without a note, not just the
    // four that were filled.
    for (size_t i = 0; i < Session::numSlots; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (b.slots[i].loaded, a.slots[i].loaded);
        EXPECT_EQ (b.slots[i].fileName, a.slots[i].fileName);
        EXPECT_EQ (b.slots[i].sourceFile, a.slots[i].sourceFile);
        EXPECT_EQ (b.slots[i].lufs.load(), a.slots[i].lufs.load());
        EXPECT_EQ (b.slots[i].truePeakDb.load(), a.slots[i].truePeakDb.load());
        EXPECT_EQ (b.slots[i].matchGainDb.load(), a.slots[i].matchGainDb.load());
        EXPECT_EQ (b.trackGains[i].load(), a.trackGains[i].load());
        // A difference of exactly zero means that the reload, conversion from 44100 Hz included,
        // repeats the first load sample for sample.
        EXPECT_EQ (fixtures::maxDifference (b.slots[i].buffer, a.slots[i].buffer), 0.0f);
        EXPECT_TRUE (b.slotNotes[i].isEmpty());
    }
    EXPECT_TRUE (b.blindMode);
    EXPECT_EQ (b.blindOrder, a.blindOrder);
    EXPECT_EQ (b.selectedSlot.load(), 2);
    EXPECT_TRUE (b.matchActive.load());
    EXPECT_TRUE (b.matchValid.load());
    EXPECT_EQ (b.matchedLufs.load(), a.matchedLufs.load());
    EXPECT_EQ (b.gainCeiling.load(), a.gainCeiling.load());
    EXPECT_EQ (b.storedGainCeiling.load(), a.storedGainCeiling.load());
    EXPECT_EQ (b.masterGain.load(), a.masterGain.load());
    EXPECT_EQ (b.shownRows, 5);
    // 0.25 s and 0.75002... s turned back into frames at 48000 Hz.
    EXPECT_EQ (b.getLoop().start, 12000);
    EXPECT_EQ (b.getLoop().end, 36001);
    EXPECT_EQ (b.getMonitorMode(), MonitorMode::Mode::mid);
    EXPECT_TRUE (b.isFollowingHost());
    EXPECT_EQ (b.hostOffsets[1].load(), 4800);
    // A slot whose offset was not set stays at zero beside the one that was.
    EXPECT_EQ (b.hostOffsets[0].load(), 0);
    EXPECT_EQ (b.monitorSplits.load().lowHz, 180.0f);
    EXPECT_EQ (b.monitorSplits.load().highHz, 3600.0f);

    // What comes back saves as the same document.
    EXPECT_EQ (SessionRecall::capture (b).toXmlText(), SessionRecall::capture (a).toXmlText());
}

TEST (SessionRecall, MissingAndChangedFilesLeaveNotedEmptyRowsAndBlindModeOff)
{
    SavedComparison saved;
    const auto state = saved.saved();
    // The new name is in the same folder, so the file is gone from its saved path but can still be
    // loaded by hand at the end of the test.
    const auto moved = saved.files[1].getSiblingFile ("moved away.wav");
    ASSERT_TRUE (saved.files[1].moveFileTo (moved));
    // Touched: the same bytes, a later time.
    ASSERT_TRUE (saved.files[3].setLastModificationTime (saved.files[3].getLastModificationTime() + juce::RelativeTime::seconds (5)));

    SessionHarness fresh { rate };
    const auto notice = SessionRecall::restore (fresh.session, state);
    // The opening words depend on the saved state: blind mode was on here and had to be given up.
    // With it off, as in the next test, the notice begins "Not every file came back".
    EXPECT_EQ (notice, "Blind mode off: 1 missing, 1 changed since the session was saved.");

    auto& b = fresh.session;
    EXPECT_TRUE (b.slots[0].loaded);
    EXPECT_TRUE (b.slots[2].loaded);
    EXPECT_FALSE (b.slots[1].loaded);
    EXPECT_FALSE (b.slots[3].loaded);
    // The note keeps the file's name, which the empty slot no longer shows, so the user can tell
    // what to look for.
    EXPECT_EQ (b.slotNotes[1], "missing: take 1.wav");
    EXPECT_EQ (b.slotNotes[3], "changed: take 3.wav");
    // Both the mode and the order go. An order drawn over four tracks does not fit the two that
    // are left.
    EXPECT_FALSE (b.blindMode);
    EXPECT_TRUE (b.blindOrder.empty());
    // The stored match belonged to four files: two are not back.
    EXPECT_FALSE (b.matchActive.load());
    EXPECT_FALSE (b.matchValid.load());
    // The saved level was half the ceiling and slot 0 had a gain of its own; both fall back to 1
    // together with the match, even though slot 0 itself came back.
    EXPECT_EQ (b.masterGain.load(), 1.0f);
    EXPECT_EQ (b.trackGains[0].load(), 1.0f);
    EXPECT_EQ (b.selectedSlot.load(), 2);
    // Four rows are the fewest that reach slot 3, whose note must stay in view.
    EXPECT_GE (b.shownRows, 4);

    // Relinking: a file loaded into the noted slot clears its note.
    b.loadFileIntoSlot (1, moved);
    EXPECT_TRUE (b.slots[1].loaded);
    EXPECT_TRUE (b.slotNotes[1].isEmpty());
    // Clearing a slot that holds nothing but a note removes the note as well.
    b.clearSlot (3);
    EXPECT_TRUE (b.slotNotes[3].isEmpty());
}

TEST (SessionRecall, AFileThatNoLongerDecodesIsNotedAndTheRestLoads)
{
    SessionHarness h { rate };
    const auto good = h.loadTrack (0, fixtures::makeSine (2, 4800, rate, 440.0, 0.5), rate, "good.wav");
    const auto bad = h.loadTrack (1, fixtures::makeSine (2, 4800, rate, 440.0, 0.5), rate, "bad.wav");
    // Captured while both files are still good; the state is then edited by hand to fit the
    // damaged one.
    auto state = SessionRecall::capture (h.session);
    // Other bytes of the same size, saved as they are now: no audio any more.
    juce::MemoryBlock junk ((size_t) bad.getSize(), true);
    // A block of zeros as long as the file was, so the size still agrees with the saved one.
    ASSERT_TRUE (bad.replaceWithData (junk.getData(), junk.getSize()));
    // The new time goes into the state, so neither size nor time gives the file away and the
    // failure comes from decoding. Without this line the slot would be noted as changed, not as
    // unreadable.
    state.slots[1]->modifiedMs = bad.getLastModificationTime().toMilliseconds();

    SessionHarness fresh { rate };
    EXPECT_EQ (SessionRecall::restore (fresh.session, state), "Not every file came back: 1 unreadable since the session was saved.");
    EXPECT_TRUE (fresh.session.slots[0].loaded);
    EXPECT_EQ (fresh.session.slotNotes[1], "unreadable: bad.wav");
    EXPECT_EQ (good, fresh.session.slots[0].sourceFile);
}

// An empty state is a state like any other: restoring it clears slot 5 and the blind order instead
// of leaving them, and gives no notice, as no file was expected.
TEST (SessionRecall, RestoringReplacesWhatTheSessionHeld)
{
    SessionHarness h { rate };
    h.loadConstant (5, 0.5f, 4800);
    h.session.blindMode = true;
    h.session.drawBlindOrder (1);
    SessionState empty;
    EXPECT_TRUE (SessionRecall::restore (h.session, empty).isEmpty());
    EXPECT_EQ (h.session.countLoadedSlots(), 0);
    EXPECT_FALSE (h.session.blindMode);
    EXPECT_TRUE (h.session.blindOrder.empty());
}

//==============================================================================
TEST (SessionStateDocument, EveryFieldReadsBackExactly)
{
    // Each value is picked to be spoilt by a careless writer or reader: characters that XML must
    // escape, numbers at the edge of their precision, and the ends of the allowed ranges.
    SessionState state;
    SessionState::SlotFile file;
    // Quotes, angle brackets and the ampersand need escaping in an attribute. So does the line
    // break, which an XML parser may otherwise turn into a space.
    file.path = "/music/mix \"final\" <v2> & more\nline.wav";
    // Too large for 32 bits.
    file.size = 123456789012LL;
    // A time before 1970 is a valid time, so a negative one must not be taken for a missing value.
    file.modifiedMs = -5;
    // The next double below -3. It takes 17 significant digits to write; with 15 it would read
    // back as -3.
    file.matchGainDb = -3.0000000000000004;
    file.trackGain = 0.70794576f;
    // A third has no finite decimal form, so this too needs the full number of digits.
    file.hostOffsetSeconds = -1.0 / 3.0;
    state.slots[0] = file;
    // Two-byte and three-byte UTF-8 characters, the second of them the right-to-left override. The
    // literal is split after \xae because a hex escape takes in all hex digits that follow, and
    // the "e" of "evil" would be one.
    file.path = juce::String::fromUTF8 ("/m\xc3\xbcsic/\xe2\x80\xae" "evil.wav");
    state.slots[9] = file;
    state.rows = 10;
    state.blindMode = true;
    // All ten slots, each once, as the reader demands of an order. Reversed, it differs from the
    // plain order in each place.
    state.blindOrder = { 9, 8, 7, 6, 5, 4, 3, 2, 1, 0 };
    state.selectedSlot = 9;
    state.matchActive = true;
    state.matchValid = true;
    state.matchedLufs = -23.123456789;
    // Just above 1, as a float can hold it: inside the 0.999 to 1.001 that a ceiling may have, and
    // lost if written with six digits.
    state.gainCeiling = 1.0000001f;
    state.storedGainCeiling = 1.0000001f;
    state.outputGain = 0.1f;
    state.loopStartSeconds = 0.25;
    state.loopEndSeconds = 1.0 / 3.0;
    state.sampleRate = 44100.0;
    // The pair is kept as given, A above B, and not sorted.
    state.abxSlotA = 9;
    state.abxSlotB = 0;
    // 64 trials read where 65 are refused further down.
    state.abxTrials = 64;
    state.abxHideScore = false;
    // One short of the 64 trials. An answered count equal to the trials is refused, as the case of
    // 16 below shows.
    state.abxAnswered = 63;
    // Both ends of the scale: a grade of 0 must stay apart from no grade at all, and the 100 in
    // slot 9 has no note, which is allowed where a note without a grade is not.
    state.ratings[0] = SessionState::SlotRating { 0, "wide \"air\" <& more>" };
    state.ratings[9] = SessionState::SlotRating { 100, {} };
    state.monitorMode = MonitorMode::Mode::high;
    // The lowest and the highest split allowed, both inclusive.
    state.monitorSplits = { 40.0f, 16000.0f };

    const auto text = state.toXmlText();
    const auto back = SessionState::fromBytes (text.toRawUTF8(), text.getNumBytesAsUTF8());
    ASSERT_TRUE (back.has_value()) << text;
    EXPECT_TRUE (*back == state) << text;

    // Stereo at the default splits writes the document as before monitoring existed.
    EXPECT_FALSE (SessionState {}.toXmlText().contains ("monitor"));
}

TEST (SessionStateDocument, AVersionOneDocumentStillReadsWithoutAnAbxTest)
{
    const auto text = juce::String (R"(<QUILLANE_SESSION version="1" rows="2" blind="0" selected="0" match="0" )"
                                    R"(matchValid="0" ceiling="1" storedCeiling="1" outputGain="1" )"
                                    R"(slot0Path="/a.wav" slot0Size="10" slot0Modified="1" slot0GainDb="0" slot0Gain="1"/>)");
    // The attributes of the ABX test are absent, so its fields take their defaults: -1 for no pair
    // and for no run, 16 trials, the score hidden.
    const auto state = SessionState::fromBytes (text.toRawUTF8(), text.getNumBytesAsUTF8());
    ASSERT_TRUE (state.has_value());
    EXPECT_EQ (state->rows, 2);
    EXPECT_EQ (state->abxSlotA, -1);
    EXPECT_EQ (state->abxSlotB, -1);
    EXPECT_EQ (state->abxTrials, 16);
    EXPECT_TRUE (state->abxHideScore);
    EXPECT_EQ (state->abxAnswered, -1);
}

TEST (SessionStateDocument, DamagedUnknownAndOldStateGiveNothing)
{
    // The sound document that the check below reads first, so that a reader refusing everything
    // could not pass this test.
    const auto valid = juce::String (R"(<QUILLANE_SESSION version="1" rows="2" blind="0" selected="0" match="0" )"
                                     R"(matchValid="0" ceiling="1" storedCeiling="1" outputGain="1" )"
                                     R"(slot0Path="/a.wav" slot0Size="10" slot0Modified="1" slot0GainDb="0" slot0Gain="1"/>)");
    const auto parses = [] (const juce::String& text) {
        return SessionState::fromBytes (text.toRawUTF8(), text.getNumBytesAsUTF8()).has_value();
    };
    ASSERT_TRUE (parses (valid));

    // A document is refused whole: one bad attribute gives no state, not a state with that value
    // left out or clamped.
    const char* const damaged[] = {
        "",                                                         // saved before sessions were kept
        "\x01\x02\x03",                                             // bytes of no document
        "<PREFERENCES uiZoom=\"1\"/>",                              // another document
        "<QUILLANE_SESSION rows=\"2\"/>",                           // no version
        "<QUILLANE_SESSION version=\"3\"/>",                        // a later version
        "<QUILLANE_SESSION version=\"0\"/>",
        "<QUILLANE_SESSION version=\"2\" slot0Rating=\"101\"/>",    // beyond the scale
        "<QUILLANE_SESSION version=\"2\" slot0Rating=\"-1\"/>",
        "<QUILLANE_SESSION version=\"2\" slot0Rating=\"7.5\"/>",
        "<QUILLANE_SESSION version=\"2\" slot0Note=\"warm\"/>",     // a note without its grade
        "<QUILLANE_SESSION version=\"one\"/>",
        "<QUILLANE_SESSION version=\"1\" rows=\"11\"/>",            // more rows than exist
        "<QUILLANE_SESSION version=\"1\" rows=\"-1\"/>",
        "<QUILLANE_SESSION version=\"1\" rows=\"2x\"/>",
        "<QUILLANE_SESSION version=\"1\" blind=\"yes\"/>",
        "<QUILLANE_SESSION version=\"1\" blind=\"1\"/>",            // blind without an order
        "<QUILLANE_SESSION version=\"1\" order=\"0,1,2\"/>",        // too short
        "<QUILLANE_SESSION version=\"1\" order=\"0,1,2,3,4,5,6,7,8,8\"/>", // no permutation
        "<QUILLANE_SESSION version=\"1\" order=\"0,1,2,3,4,5,6,7,8,10\"/>",
        "<QUILLANE_SESSION version=\"1\" selected=\"10\"/>",
        "<QUILLANE_SESSION version=\"1\" loopStart=\"-1\" loopEnd=\"2\"/>",
        "<QUILLANE_SESSION version=\"1\" loopStart=\"1\" loopEnd=\"1e300\"/>",
        "<QUILLANE_SESSION version=\"1\" outputGain=\"nan\"/>",
        "<QUILLANE_SESSION version=\"1\" outputGain=\"inf\"/>",
        "<QUILLANE_SESSION version=\"1\" outputGain=\"-1\"/>",
        "<QUILLANE_SESSION version=\"1\" ceiling=\"1e300\"/>",
        "<QUILLANE_SESSION version=\"1\" matchedLufs=\"0,5\"/>",    // a decimal comma
        "<QUILLANE_SESSION version=\"1\" rate=\"0\"/>",               // no rate audio runs at
        "<QUILLANE_SESSION version=\"1\" rate=\"1e9\"/>",
        "<QUILLANE_SESSION version=\"1\" slot0Path=\"a.wav\" slot0Size=\"1\"/>",  // not absolute
        "<QUILLANE_SESSION version=\"1\" slot0Path=\"\" slot0Size=\"1\"/>",
        "<QUILLANE_SESSION version=\"1\" slot0Path=\"/a.wav\"/>",   // no size
        "<QUILLANE_SESSION version=\"1\" slot0Path=\"/a.wav\" slot0Size=\"-1\"/>",
        "<QUILLANE_SESSION version=\"1\" slot0Path=\"/a.wav\" slot0Size=\"99999999999999999999\"/>",
        "<QUILLANE_SESSION version=\"1\" slot0Path=\"/a.wav\" slot0Size=\"1\" slot0Gain=\"1e9\"/>",
        "<QUILLANE_SESSION version=\"1\"><row/></QUILLANE_SESSION>", // children
        "<QUILLANE_SESSION version=\"1\"",                          // cut short
        "<QUILLANE_SESSION version=\"1\"/><QUILLANE_SESSION version=\"1\"/>",
        "<QUILLANE_SESSION version=\"1\" slot0Path=\"/\xff.wav\" slot0Size=\"1\"/>", // not UTF-8
        "<QUILLANE_SESSION version=\"2\" abxA=\"0\"/>",                       // half a pair
        "<QUILLANE_SESSION version=\"2\" abxA=\"1\" abxB=\"1\"/>",            // one slot twice
        "<QUILLANE_SESSION version=\"2\" abxA=\"0\" abxB=\"10\"/>",
        "<QUILLANE_SESSION version=\"2\" abxA=\"0\" abxB=\"1\" abxTrials=\"7\"/>",
        "<QUILLANE_SESSION version=\"2\" abxA=\"0\" abxB=\"1\" abxTrials=\"65\"/>",
        "<QUILLANE_SESSION version=\"2\" abxA=\"0\" abxB=\"1\" abxHideScore=\"2\"/>",
        "<QUILLANE_SESSION version=\"2\" abxA=\"0\" abxB=\"1\" abxAnswered=\"16\"/>", // past the run's end
        "<QUILLANE_SESSION version=\"2\" abxAnswered=\"3\"/>",               // a run without a pair
    };
    // Passed as raw bytes, not through juce::String, so that the byte that is not UTF-8 reaches
    // the reader as it stands.
    for (const auto* text : damaged)
        EXPECT_FALSE (SessionState::fromBytes (text, std::strlen (text)).has_value()) << text;

    // A note longer than any the sheet keeps.
    const auto longNote = "<QUILLANE_SESSION version=\"2\" slot0Rating=\"5\" slot0Note=\""
                          + std::string (RatingSheet::maxNoteLength + 1, 'x') + "\"/>";
    // One character over the sheet's limit, with a valid grade beside it, so the length is the one
    // thing out of order.
    EXPECT_FALSE (SessionState::fromBytes (longNote.data(), longNote.size()).has_value());

    // No data at all, as a null pointer with length zero, gives no state and must not be read
    // from.
    EXPECT_FALSE (SessionState::fromBytes (nullptr, 0).has_value());
    // One byte over the largest document accepted.
    const std::string huge (SessionState::maxDocumentBytes + 1, ' ');
    EXPECT_FALSE (SessionState::fromBytes (huge.data(), huge.size()).has_value());
}

TEST (SessionStateDocument, ValuesNoControlOrMatchCanSetAreRefusedByName)
{
    // A state that played at +234 dBFS while the window showed a level of
    // -120 LUFS: every gain a million.
    const auto head = juce::String (R"(<QUILLANE_SESSION version="2" rows="2" blind="0" selected="0" match="1" )"
                                    R"(matchValid="1" matchedLufs="-14" )");
    const auto slot = juce::String (R"(slot0Path="/a.wav" slot0Size="10" slot0Modified="1" )");
    // The gains in the first two cases belong to their decibels: -3.5 dB is a factor of 0.668, and
    // 99 dB is 10^(99/20), about 89125, still under both limits. Where monitorLow is 1300 alone,
    // the high split keeps its default, which is less than twice that, so the pair is refused
    // though 1300 itself is in range.
    const struct
    {
        juce::String attributes;
        juce::String reason; // empty: reads
    } cases[] = {
        { R"(ceiling="1" storedCeiling="1" outputGain="1" slot0GainDb="-3.5" slot0Gain="0.668")", {} },
        { R"(ceiling="1" storedCeiling="1" outputGain="0.25" slot0GainDb="99" slot0Gain="89125")", {} },
        { R"(ceiling="1000000" storedCeiling="1" outputGain="1" slot0GainDb="0" slot0Gain="1")",
          "damaged: ceiling is 1000000, outside what Quillane sets (0.999 to 1.001)" },
        { R"(ceiling="1" storedCeiling="1000000" outputGain="1" slot0GainDb="0" slot0Gain="1")",
          "damaged: storedCeiling is 1000000, outside what Quillane sets (0.999 to 1.001)" },
        { R"(ceiling="1" storedCeiling="1" outputGain="1000000" slot0GainDb="0" slot0Gain="1")",
          "damaged: outputGain is 1000000, outside what Quillane sets (0 to 1)" },
        { R"(ceiling="1" storedCeiling="1" outputGain="1" slot0GainDb="0" slot0Gain="1000000")",
          "damaged: slot0Gain is 1000000, outside what Quillane sets (0 to 100000)" },
        { R"(ceiling="1" storedCeiling="1" outputGain="1" slot0GainDb="120" slot0Gain="1")",
          "damaged: slot0GainDb is 120, outside what Quillane sets (-1000 to 100)" },
        { R"(ceiling="1" storedCeiling="1" outputGain="x" slot0GainDb="0" slot0Gain="1")",
          "damaged: outputGain is x, not a number" },
        { R"(monitor="side" monitorLow="100" monitorHigh="200")", {} },
        { R"(monitor="Side")", "damaged: monitor is Side, not a way of listening Quillane has" },
        { R"(monitor="")", "damaged: monitor is , not a way of listening Quillane has" },
        { R"(monitorLow="39")", "damaged: monitorLow is 39, outside what Quillane sets (40 to 16000)" },
        { R"(monitorHigh="16000.5")", "damaged: monitorHigh is 16000.5, outside what Quillane sets (40 to 16000)" },
        { R"(monitorLow="1300")",
          "damaged: its crossover splits are not whole Hz with the high one at least twice the low one" },
        { R"(monitorLow="100.5" monitorHigh="2000")",
          "damaged: its crossover splits are not whole Hz with the high one at least twice the low one" },
        { R"(monitorHigh="nan")", "damaged: monitorHigh is nan, not a number" },
        { R"(slot0Offset="-3600")", {} },
        { R"(slot0Offset="-3600.5")", "damaged: slot0Offset is -3600.5, outside what Quillane sets (-3600 to 3600)" },
    };
    for (const auto& c : cases)
    {
        // The monitoring cases alone keep the level's attributes at their defaults.
        const auto levels = c.attributes.startsWith ("monitor") ? juce::String (R"(ceiling="1" storedCeiling="1" outputGain="1" )") : juce::String();
        const auto text = head + levels + c.attributes + " " + slot + "/>";
        const auto state = SessionState::fromBytes (text.toRawUTF8(), text.getNumBytesAsUTF8());
        // One check for both kinds of case: a document must read exactly when no reason is given
        // for refusing it.
        EXPECT_EQ (state.has_value(), c.reason.isEmpty()) << text;
        if (c.reason.isNotEmpty())
        {
            // The wording is compared in full, so a change to a limit or to a message has to be
            // made here as well.
            EXPECT_EQ (SessionState::whyUnreadable (text.toRawUTF8(), text.getNumBytesAsUTF8()), c.reason) << text;
        }
    }

    // Thousands of attributes no version writes are refused unlooked-at
    // (each lookup walks them all: a megabyte took seconds).
    juce::String many = "<QUILLANE_SESSION version=\"2\"";
    // The names a0 to a19999 are all different, since XML forbids the same attribute twice and the
    // document would then fail as malformed. With the version they make the 20001 of the message.
    for (int i = 0; i < 20000; ++i)
        many << " a" << i << "=\"1\"";
    many << "/>";
    EXPECT_FALSE (SessionState::fromBytes (many.toRawUTF8(), many.getNumBytesAsUTF8()).has_value());
    EXPECT_EQ (SessionState::whyUnreadable (many.toRawUTF8(), many.getNumBytesAsUTF8()),
               "damaged: it has 20001 attributes, more than Quillane writes");
}

TEST (SessionStateDocument, AVersionOneDocumentStillOpensWithoutGrades)
{
    // As saved before grades were kept, grade-like attributes included.
    const juce::String text (R"(<QUILLANE_SESSION version="1" rows="2" blind="0" selected="0" match="0" )"
                             R"(slot0Path="/a.wav" slot0Size="10" slot0Modified="1" slot0Rating="5"/>)");
    const auto state = SessionState::fromBytes (text.toRawUTF8(), text.getNumBytesAsUTF8());
    // The grade in a version 1 document is passed over, not taken for damage: the file in slot 0
    // is read and its rating stays empty. Attributes left out, such as the ceiling, do not stop
    // the document from reading either.
    ASSERT_TRUE (state.has_value());
    EXPECT_TRUE (state->slots[0].has_value());
    EXPECT_FALSE (state->ratings[0].has_value());
}

TEST (SessionRecall, GradesComeBackWithTheirTracksAndNotForMissingOnes)
{
    SavedComparison c;
    // Grades go by slot, not by the row or letter that the blind order gives a track. They are set
    // before the capture below, or they would not be in the document.
    c.h.session.ratings.setScore (1, 64);
    c.h.session.ratings.setNote (1, "darker");
    c.h.session.ratings.setScore (3, 12);
    const auto saved = c.saved();

    SessionHarness fresh { rate };
    SessionRecall::restore (fresh.session, saved);
    EXPECT_EQ (fresh.session.ratings.entry (1), (RatingSheet::Entry { 64, "darker" }));
    EXPECT_EQ (fresh.session.ratings.entry (3).score, 12);
    // Slot 0 came back but was not graded, so it must have no score, not a score of 0.
    EXPECT_FALSE (fresh.session.ratings.entry (0).score.has_value());

    // A track that did not come back leaves no grade behind.
    c.files[3].deleteFile();
    // The same saved state is restored a second time, now with the file of slot 3 gone, so the
    // difference in grades comes from the file alone.
    SessionHarness other { rate };
    SessionRecall::restore (other.session, saved);
    EXPECT_EQ (other.session.ratings.entry (1).score, 64);
    EXPECT_FALSE (other.session.ratings.entry (3).score.has_value());
}
