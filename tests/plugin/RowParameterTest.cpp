// The host's ways of choosing a row through the processor: the "Row"
// parameter, MIDI notes from the base note in the preferences, and the
// window's selection going back into the parameter for the host to record.
#include "AudioFixtures.h"
#include "MessageLoop.h"
#include "blind/RowMapping.h"
#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
constexpr double rate = 48000.0;
constexpr float levels[] = { 0.1f, 0.2f, 0.3f };

/** A processor with three tracks of distinct constant levels, playing past
    the start's fade. */
struct Playing
{
    Playing()
    {
        p.prepareToPlay (rate, 512);
        for (int slot = 0; slot < 3; ++slot)
        {
            const auto file = temp.file ("level" + juce::String (slot) + ".wav");
            fixtures::writeAudioFile (file, fixtures::makeBuffer (1, 96000, [slot] (int, int) { return levels[slot]; }),
                                      rate, "WAV", 32);
            p.session.loadFileIntoSlot (slot, file);
        }
        p.session.play();
        block();
    }

    /** One block of 512 through processBlock; the level of its last sample. */
    float block (const juce::MidiBuffer& given = {})
    {
        juce::AudioBuffer<float> out (2, 512);
        auto midi = given;
        p.processBlock (out, midi);
        return out.getSample (0, 511);
    }

    void setRowAsAHostWould (int row)
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (p.getParameters()[0]);
        parameter->setValue (parameter->convertTo0to1 ((float) row));
    }

    fixtures::TempFolder temp;
    QuillaneAudioProcessor p;
};

/** The preferences file, removed however the test ends. */
struct PrefsFile
{
    explicit PrefsFile (const juce::String& text)
    {
        file.getParentDirectory().createDirectory();
        EXPECT_TRUE (file.replaceWithText (text));
    }
    ~PrefsFile() { file.deleteFile(); }
    const juce::File file = QuillaneAudioProcessor().globalPrefsFile();
};

juce::MidiBuffer noteOn (int note, int offset = 0)
{
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 90), offset);
    return midi;
}
} // namespace

TEST (RowParameter, IsTheOneParameterHostsSee)
{
    QuillaneAudioProcessor p;
    ASSERT_EQ (p.getParameters().size(), 1);
    auto* parameter = dynamic_cast<juce::AudioParameterInt*> (p.getParameters()[0]);
    ASSERT_NE (parameter, nullptr);
    EXPECT_EQ (parameter, p.rowParameter);
    EXPECT_EQ (parameter->getParameterID(), "row");
    EXPECT_EQ (parameter->getName (16), "Row");
    EXPECT_EQ (parameter->getRange().getStart(), 1);
    EXPECT_EQ (parameter->getRange().getEnd(), 10);
    EXPECT_TRUE (parameter->isAutomatable());
}

TEST (RowParameter, AutomationSelectsTheRowFromTheNextBlockAndLeavesItAloneOtherwise)
{
    Playing h;
    EXPECT_FLOAT_EQ (h.block(), levels[0]) << "a parameter nobody moved changes nothing";
    h.setRowAsAHostWould (3);
    EXPECT_FLOAT_EQ (h.block(), levels[2]);
    EXPECT_EQ (h.p.session.selectedSlot.load(), 2);

    // The user picks another row; the parameter, not moved again, keeps out of it.
    h.p.session.selectSlot (1);
    EXPECT_FLOAT_EQ (h.block(), levels[1]);
    h.setRowAsAHostWould (10); // an empty row
    EXPECT_FLOAT_EQ (h.block(), levels[1]);
    h.setRowAsAHostWould (1);
    EXPECT_FLOAT_EQ (h.block(), levels[0]);
}

TEST (RowParameter, InBlindModeTheParameterAndNotesAddressLetters)
{
    Playing h;
    h.p.session.setBlindMode (true);
    for (std::uint64_t seed = 1; RowMapping::slotForRow (h.p.session.blindOrder, 1) == 1; ++seed)
        h.p.session.drawBlindOrder (seed);
    const auto slotOfB = RowMapping::slotForRow (h.p.session.blindOrder, 1);
    const auto slotOfC = RowMapping::slotForRow (h.p.session.blindOrder, 2);
    ASSERT_LT (slotOfB, 3);
    ASSERT_LT (slotOfC, 3);

    h.setRowAsAHostWould (2);
    EXPECT_FLOAT_EQ (h.block(), levels[slotOfB]);
    EXPECT_EQ (h.p.session.selectedSlot.load(), slotOfB);
    EXPECT_FLOAT_EQ (h.block (noteOn (62, 30)), levels[slotOfC]);
    EXPECT_EQ (h.p.session.selectedSlot.load(), slotOfC);

    // The window's selection goes back to the host as its letter too.
    h.p.followSelectionIntoRowParameter();
    EXPECT_EQ (h.p.rowParameter->get(), 3);
}

TEST (RowParameter, DuringAnAbxRunNeitherTheParameterNorNotesNorTheWindowsFollowingDoAnything)
{
    Playing h;
    h.p.session.setRunPair (0, 1);
    h.p.session.selectSlot (1);
    h.block();
    h.setRowAsAHostWould (3);
    EXPECT_FLOAT_EQ (h.block (noteOn (60)), levels[1]);
    EXPECT_EQ (h.p.session.selectedSlot.load(), 1);
    // The parameter would tell the host which row X is.
    h.setRowAsAHostWould (1);
    h.p.followSelectionIntoRowParameter();
    EXPECT_EQ (h.p.rowParameter->get(), 1);
}

TEST (RowParameter, TheWindowsSelectionIsRecordedWithoutComingBack)
{
    Playing h;
    h.p.session.selectSlot (1);
    h.p.followSelectionIntoRowParameter();
    EXPECT_EQ (h.p.rowParameter->get(), 2);
    // Chosen again before the next block: the value the window just gave the
    // host must not take the listener back to B.
    h.p.session.selectSlot (2);
    EXPECT_FLOAT_EQ (h.block(), levels[2]);
    EXPECT_FLOAT_EQ (h.block(), levels[2]);
    h.p.followSelectionIntoRowParameter();
    EXPECT_EQ (h.p.rowParameter->get(), 3);
    // And the host's own move after it still selects.
    h.setRowAsAHostWould (1);
    EXPECT_FLOAT_EQ (h.block(), levels[0]);
}

TEST (RowParameter, WithNoWindowTheHostsChoiceReachesTheParameterAndTheSavedState)
{
    Playing h;
    h.block (noteOn (62));
    ASSERT_EQ (h.p.session.selectedSlot.load(), 2);
    // A host saving from its own thread gets the document the message thread
    // made last: the processor's own timer remakes it for the new selection.
    juce::MemoryBlock saved;
    EXPECT_TRUE (gui::pumpUntil ([&] {
        std::thread host ([&] { h.p.getStateInformation (saved); });
        host.join();
        return saved.toString().contains ("selected=\"2\"") && h.p.rowParameter->get() == 3;
    })) << saved.toString() << " Row " << h.p.rowParameter->get();
    EXPECT_FLOAT_EQ (h.block(), levels[2]) << "the value recorded does not select again";
}

TEST (MidiRows, NotesFromC3SelectRowsInTheBlockTheyArriveIn)
{
    Playing h;
    EXPECT_EQ (h.p.midiBaseNote.load(), 60);
    EXPECT_FLOAT_EQ (h.block (noteOn (62, 100)), levels[2]);
    EXPECT_FLOAT_EQ (h.block (noteOn (61, 0)), levels[1]);
    EXPECT_FLOAT_EQ (h.block (noteOn (59, 0)), levels[1]) << "below the base note";
    EXPECT_FLOAT_EQ (h.block (noteOn (65, 0)), levels[1]) << "row F is empty";
}

TEST (MidiRows, TheBaseNoteComesFromThePreferencesWhenTheProductCouldHaveWrittenIt)
{
    PrefsFile prefs ("");
    const auto& file = prefs.file;
    struct Case { const char* value; int expected; };
    for (const auto& c : { Case { "36", 36 }, Case { "0", 0 }, Case { "118", 118 }, Case { "119", 60 },
                           Case { "128", 60 }, Case { "-1", 60 }, Case { "48.5", 60 }, Case { "abc", 60 },
                           Case { "", 60 }, Case { " 36", 60 }, Case { "99999999999", 60 }, Case { "0x24", 60 } })
    {
        ASSERT_TRUE (file.replaceWithText (juce::String ("<PREFERENCES midiBaseNote=\"") + c.value + "\"/>"));
        QuillaneAudioProcessor p;
        EXPECT_EQ (p.midiBaseNote.load(), c.expected) << c.value;
    }

    ASSERT_TRUE (file.replaceWithText ("<PREFERENCES midiBaseNote=\"48\"/>"));
    {
        QuillaneAudioProcessor p;
        p.saveGlobalPreferences();
    }
    EXPECT_EQ (juce::parseXML (file)->getStringAttribute ("midiBaseNote"), "48");
}

TEST (MidiRows, ABaseNoteFromThePreferencesMovesRowA)
{
    PrefsFile prefs ("<PREFERENCES midiBaseNote=\"36\"/>");
    Playing h;
    EXPECT_FLOAT_EQ (h.block (noteOn (38)), levels[2]);
    EXPECT_FLOAT_EQ (h.block (noteOn (61)), levels[2]) << "C#3 is far above row J now";
    EXPECT_FLOAT_EQ (h.block (noteOn (37)), levels[1]);
}
