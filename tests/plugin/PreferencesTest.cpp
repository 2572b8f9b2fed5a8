/*
 * Checks how the processor loads and saves its global preferences. Tests put bytes on disk or let
 * one processor save, then construct a new processor and look at the fields it starts with.
 * Loading happens during construction, so a file has to be in place before the processor that
 * should see it. The preferences file is the state these tests share, and the fixture deletes its
 * folder before and after each one.
 */
#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
/** Each test starts with no preferences file and removes what it wrote. */
class Preferences : public testing::Test
{
protected:
    void SetUp() override { removeFolder(); }
    void TearDown() override { removeFolder(); }

    // The path comes from a temporary processor, whose constructor also reads whatever preferences
    // file exists at that moment.
    static juce::File prefsFile() { return QuillaneAudioProcessor().globalPrefsFile(); }
    // Two levels up from the file is "Audio Music Apps", and all of it is deleted, not just the
    // "Quillane" folder. HOME must therefore already point at a test folder when the first SetUp
    // runs.
    static void removeFolder() { prefsFile().getParentDirectory().getParentDirectory().deleteRecursively(); }

    // strlen stops at the first zero byte, so data containing one needs the overload that takes a
    // size.
    static void writePrefs (const char* bytes) { writePrefs (bytes, std::strlen (bytes)); }
    static void writePrefs (const juce::String& text) { writePrefs (text.toRawUTF8(), text.getNumBytesAsUTF8()); }
    static void writePrefs (const char* bytes, size_t size)
    {
        prefsFile().getParentDirectory().createDirectory();
        // A failed ASSERT returns from this helper only; the calling test carries on with whatever
        // is on disk.
        ASSERT_TRUE (prefsFile().replaceWithData (bytes, size));
    }
};
} // namespace

TEST_F (Preferences, LiveInTheMusicFolderAndStayOutOfTheRealHome)
{
    const auto file = prefsFile();
    EXPECT_EQ (file.getFileName(), "Preferences.xml");
    EXPECT_EQ (file.getParentDirectory().getFileName(), "Quillane");
    EXPECT_EQ (file.getParentDirectory().getParentDirectory().getFileName(), "Audio Music Apps");
    EXPECT_TRUE (file.getFullPathName().contains ("test-home")) << "each test process makes its own HOME";
}

TEST_F (Preferences, DefaultsWithoutAFile)
{
    QuillaneAudioProcessor p;
    EXPECT_TRUE (p.lightMode);
    EXPECT_FALSE (p.hideInfo);
    EXPECT_TRUE (p.hideWaveforms);
    EXPECT_EQ (p.zoom, 1.0f);
    EXPECT_FALSE (p.savedNullMode);
    EXPECT_TRUE (p.updateSeen.isEmpty());
}

TEST_F (Preferences, SavingCreatesTheFoldersAndWritesEveryAttributeInOrder)
{
    {
        // The inner scope destroys this processor before the file is parsed, so the checks below
        // see only what reached the disk.
        QuillaneAudioProcessor p;
        p.lightMode = false;
        p.hideInfo = true;
        p.hideWaveforms = false;
        p.zoom = 1.25f;
        p.updateSeen = "1.0.7";
        p.lastExportFolder = "/home/x/Mixes <final> & \"more\"";
        p.resultsFolder = "/home/x/ABX & logs";
        p.saveGlobalPreferences();
    }
    const auto xml = juce::parseXML (prefsFile());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "PREFERENCES");
    // Names and values are compared by index, so a new attribute needs an entry at the same
    // position in both lists.
    const juce::StringArray expectedNames { "uiLightMode", "uiHideInfo", "uiShowWaveforms", "uiZoom", "uiNullMode", "updateSeen",
                                          "exportFolder", "resultsFolder", "midiBaseNote" };
    // uiShowWaveforms stores the opposite of hideWaveforms: false above becomes "1" here. The last
    // value, "60", is the default base note, written although the test never sets it.
    const juce::StringArray expectedValues { "0", "1", "1", "1.25", "0", "1.0.7", "/home/x/Mixes <final> & \"more\"",
                                             "/home/x/ABX & logs", "60" };
    ASSERT_EQ (xml->getNumAttributes(), expectedNames.size());
    for (int i = 0; i < expectedNames.size(); ++i)
    {
        EXPECT_EQ (xml->getAttributeName (i), expectedNames[i]);
        EXPECT_EQ (xml->getAttributeValue (i), expectedValues[i]) << expectedNames[i];
    }

    QuillaneAudioProcessor reread;
    EXPECT_FALSE (reread.lightMode);
    EXPECT_TRUE (reread.hideInfo);
    EXPECT_FALSE (reread.hideWaveforms);
    EXPECT_EQ (reread.zoom, 1.25f);
    EXPECT_EQ (reread.updateSeen, "1.0.7");
    EXPECT_EQ (reread.lastExportFolder, "/home/x/Mixes <final> & \"more\"");
    EXPECT_EQ (reread.resultsFolder, "/home/x/ABX & logs");
    // The loaded folder must also reach the ABX part, which keeps its own copy of the path.
    EXPECT_EQ (reread.abx.resultsFolder, "/home/x/ABX & logs");
}

TEST_F (Preferences, EmptyUpdateSeenIsWrittenAsAnEmptyAttribute)
{
    QuillaneAudioProcessor().saveGlobalPreferences();
    const auto xml = juce::parseXML (prefsFile());
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasAttribute ("updateSeen"));
    // The fallback "missing" tells an absent attribute from an empty one.
    EXPECT_EQ (xml->getStringAttribute ("updateSeen", "missing"), "");
    EXPECT_EQ (xml->getStringAttribute ("uiZoom"), "1.0");
}

TEST_F (Preferences, ValuesAreReadByTheFrameworksRules)
{
    struct Case { const char* xml; bool hideWaveforms; bool lightMode; float zoom; };
    // An attribute that is absent or refused leaves its default: waveforms hidden, light mode on,
    // zoom 1. The tag name matches in any case, but attribute names do not. An excessive zoom is
    // not clamped: 2 is accepted, while 2.5 gives 1 rather than 2. Broken XML contributes nothing,
    // even where valid attributes come before the damage.
    const Case cases[] = {
        { R"(<preferences uiShowWaveforms="1"/>)", false, true, 1.0f },
        { R"(<PREFERENCES uiShowWaveforms="true" uiLightMode="no"/>)", false, false, 1.0f },
        { R"(<PREFERENCES uiShowWaveforms="yes" uiLightMode="0" uiZoom="0.75"/>)", false, false, 0.75f },
        { R"(<PREFERENCES uiShowWaveforms="0" uiZoom="2"/>)", true, true, 2.0f },
        { R"(<PREFERENCES UISHOWWAVEFORMS="1"/>)", true, true, 1.0f },
        // A zoom the menu cannot set would make the window unusable.
        { R"(<PREFERENCES uiZoom="nan"/>)", true, true, 1.0f },
        { R"(<PREFERENCES uiZoom="inf"/>)", true, true, 1.0f },
        { R"(<PREFERENCES uiZoom="0"/>)", true, true, 1.0f },
        { R"(<PREFERENCES uiZoom="abc"/>)", true, true, 1.0f },
        { R"(<PREFERENCES uiZoom="-1.5"/>)", true, true, 1.0f },
        { R"(<PREFERENCES uiZoom="1e300"/>)", true, true, 1.0f },
        { R"(<PREFERENCES uiZoom="2.5"/>)", true, true, 1.0f },
        { R"(<OTHER uiShowWaveforms="1" uiLightMode="0"/>)", true, true, 1.0f },
        { R"(<PREFERENCES uiShowWaveforms="1" uiLightMode="0"><open></PREFERENCES>)", true, true, 1.0f },
        { R"(<PREFERENCES uiShowWaveforms="1 uiLightMode="0"/>)", true, true, 1.0f },
        { "\xff\xfe garbage \x01", true, true, 1.0f },
        { "", true, true, 1.0f },
    };
    for (const auto& c : cases)
    {
        writePrefs (c.xml);
        QuillaneAudioProcessor p;
        EXPECT_EQ (p.hideWaveforms, c.hideWaveforms) << c.xml;
        EXPECT_EQ (p.lightMode, c.lightMode) << c.xml;
        EXPECT_EQ (p.zoom, c.zoom) << c.xml;
    }
}

TEST_F (Preferences, NullModeIsReadButNeverKept)
{
    // uiHideInfo is there to prove the file was read; otherwise a false savedNullMode could just
    // mean the file was ignored.
    writePrefs (R"(<PREFERENCES uiNullMode="1" uiHideInfo="1"/>)");
    QuillaneAudioProcessor p;
    EXPECT_FALSE (p.savedNullMode);
    EXPECT_TRUE (p.hideInfo);
    p.saveGlobalPreferences();
    // The "1" on disk has become "0", although this instance never touched null mode.
    EXPECT_EQ (juce::parseXML (prefsFile())->getStringAttribute ("uiNullMode"), "0");
}

TEST_F (Preferences, AFolderOrAHugeFileInPlaceOfTheFileGivesDefaults)
{
    // Creates a folder at the very path where the file belongs.
    prefsFile().createDirectory();
    ASSERT_TRUE (prefsFile().getChildFile ("keep.txt").replaceWithText ("mine"));
    {
        QuillaneAudioProcessor p;
        EXPECT_TRUE (p.lightMode);
        p.saveGlobalPreferences(); // must neither crash nor replace the folder
    }
    EXPECT_EQ (prefsFile().getChildFile ("keep.txt").loadFileAsString(), "mine") << "nothing of the user's is lost";
    // The folder has to go before writePrefs can put a file at the same path.
    prefsFile().deleteRecursively();

    juce::String huge ("<PREFERENCES uiLightMode=\"0\" pad=\"");
    // 3 << 20 is 3,145,728 characters of padding in otherwise valid XML. If it were parsed,
    // uiLightMode="0" would turn light mode off, so a true value shows the file was refused.
    huge << juce::String::repeatedString ("x", 3 << 20) << "\"/>";
    writePrefs (huge);
    QuillaneAudioProcessor p;
    EXPECT_TRUE (p.lightMode);
}

// The file the fuzzer found: a tag name running into bytes that are not
// UTF-8. It is ignored like any unreadable file, and nothing reads past it.
TEST_F (Preferences, AFileThatIsNotUtf8GivesDefaults)
{
    const char damaged[] = "<P\xae\xbePRE<PREFER\x10\xff\xff\xff\xff\xff";
    // sizeof counts the terminating zero, which does not belong in the file.
    writePrefs (damaged, sizeof (damaged) - 1);
    QuillaneAudioProcessor p;
    EXPECT_TRUE (p.lightMode);
    EXPECT_EQ (p.zoom, 1.0f);

    // \xc3 opens a two-byte UTF-8 sequence, but a quote follows instead of a continuation byte.
    // The valid zoom of 1.5 before it is dropped too.
    writePrefs ("<PREFERENCES uiZoom=\"1.5\" updateSeen=\"1.0.\xc3\"/>");
    QuillaneAudioProcessor q;
    EXPECT_EQ (q.zoom, 1.0f) << "one malformed byte anywhere makes the whole file unreadable";
}

TEST_F (Preferences, MalformedXmlThatWouldHangTheParserGivesDefaults)
{
    // Found by fuzzing: JUCE's XML parser never returns on this file.
    writePrefs ("<gh>Mod(<1.o=\"0\" uiS\xc4\xafVN<?1V<N?>Mod(<1.0\"<P\n> e\nRE%%\nRE%%%%%%%FERoENCE");
    QuillaneAudioProcessor p;
    EXPECT_TRUE (p.lightMode);
    EXPECT_EQ (p.zoom, 1.0f);

    // What the plug-in writes still reads back.
    p.lightMode = false;
    p.zoom = 1.5f;
    // The malformed file is still on disk, so this save must replace it without merging anything
    // from it.
    p.saveGlobalPreferences();
    QuillaneAudioProcessor q;
    EXPECT_FALSE (q.lightMode);
    EXPECT_EQ (q.zoom, 1.5f);
}


// Instances in one host, or in several, share the file: a save writes what
// that instance changed, not its stale copy of what another changed.
TEST_F (Preferences, InstancesSharingTheFileKeepEachOthersChanges)
{
    QuillaneAudioProcessor a;
    // Both instances are constructed before either saves, so both start from defaults.
    QuillaneAudioProcessor b;
    a.lightMode = false;
    a.saveGlobalPreferences();
    b.zoom = 1.5f;
    // b still holds lightMode as true; writing that stale value would undo a's change.
    b.saveGlobalPreferences();
    a.resultsFolder = "/home/x/Results";
    // Likewise, a still has zoom 1.0 while the file says 1.5.
    a.saveGlobalPreferences();
    b.hideInfo = true;
    b.saveGlobalPreferences();

    const QuillaneAudioProcessor reread;
    EXPECT_FALSE (reread.lightMode);
    EXPECT_EQ (reread.zoom, 1.5f);
    EXPECT_EQ (reread.resultsFolder, "/home/x/Results");
    EXPECT_TRUE (reread.hideInfo);
    // The instances keep what they showed: the file changes, not their windows.
    EXPECT_TRUE (b.lightMode);
    EXPECT_EQ (a.zoom, 1.0f);
}

TEST_F (Preferences, ASaveKeepsWhatALaterVersionWrote)
{
    // uiAccent matches no preference the processor knows, so it survives only if a save starts
    // from the existing document.
    writePrefs (R"(<PREFERENCES uiZoom="1.25" uiAccent="teal"/>)");
    QuillaneAudioProcessor p;
    p.hideInfo = true;
    p.saveGlobalPreferences();
    const auto xml = juce::parseXML (prefsFile());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("uiAccent"), "teal");
    EXPECT_EQ (xml->getStringAttribute ("uiHideInfo"), "1");
    EXPECT_EQ (xml->getDoubleAttribute ("uiZoom"), 1.25);
}
