// The Standalone app keeps its session through JUCE's standalone holder: the
// state saved in its settings file when the window closes comes back when it
// starts again, also with no audio device (then no host rate ever comes).
#include "AudioFixtures.h"
#include "ExternalPrograms.h"
#include "Waiting.h"
#include "engine/SessionState.h"
#include "plugin/PluginProcessor.h"
#include "ui/editor/EditorLayout.h"

#include <gtest/gtest.h>

namespace
{
/** Where the app's holder keeps its settings, under the test's own HOME. */
juce::File settingsFile()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Quillane";
    options.filenameSuffix = ".settings";
    options.folderName = "~/.config";
    return options.getDefaultFile();
}

std::optional<SessionState> savedSession()
{
    juce::PropertiesFile::Options options;
    juce::PropertiesFile settings (settingsFile(), options);
    juce::MemoryBlock data;
    if (! data.fromBase64Encoding (settings.getValue ("filterState")) || data.getSize() == 0)
        return std::nullopt;
    return SessionState::fromBytes (data.getData(), data.getSize());
}

void saveSession (const juce::MemoryBlock& state)
{
    juce::PropertiesFile::Options options;
    juce::PropertiesFile settings (settingsFile(), options);
    settings.setValue ("filterState", state.toBase64Encoding());
    ASSERT_TRUE (settings.save());
}

juce::String xdotool (const juce::StringArray& args)
{
    juce::StringArray command { "xdotool" };
    command.addArray (args);
    const auto run = fixtures::runProgram (command);
    EXPECT_EQ (run.exitCode, 0) << command.joinIntoString (" ") << ": " << run.err;
    return run.out.trim();
}

/** The Standalone app, with no audio device it could open: ALSA finds no
    configuration and no JACK server runs. */
class StandaloneApp
{
public:
    StandaloneApp()
    {
        const auto noAlsa = juce::File::createTempFile ("asound.conf");
        noAlsa.create();
        EXPECT_TRUE (app.start (juce::StringArray { "/bin/sh", "-c", "ALSA_CONFIG_PATH=\"$1\" exec \"$2\"", "sh",
                                                     noAlsa.getFullPathName(), QUILLANE_STANDALONE_APP },
                                0));
        // Bounded by runProgram's own time limit.
        window = xdotool ({ "search", "--sync", "--onlyvisible", "--name", "^Quillane$" }).upToFirstOccurrenceOf ("\n", false, false);
    }

    ~StandaloneApp()
    {
        if (app.isRunning())
            app.kill();
    }

    int height()
    {
        const auto lines = juce::StringArray::fromLines (xdotool ({ "getwindowgeometry", "--shell", window }));
        for (const auto& line : lines)
            if (line.startsWith ("HEIGHT="))
                return line.fromFirstOccurrenceOf ("=", false, false).getIntValue();
        return -1;
    }

    /** Closes the window from the keyboard, as a user would; the holder saves
        the session and the app quits. On a loaded machine (tests two at a
        time beside a build) a press was now and then not acted on, so one
        the app has not acted on within ten seconds is repeated, as a user
        would; a hung app still fails. */
    bool close()
    {
        for (int press = 0; press < 6; ++press)
        {
            xdotool ({ "windowfocus", "--sync", window, "key", "--clearmodifiers", "alt+F4" });
            if (app.waitForProcessToFinish (10000))
                return true;
        }
        return false;
    }

    juce::ChildProcess app;
    juce::String window;
};
} // namespace

TEST (StandaloneSession, ComesBackWithNoAudioDevice)
{
    if (fixtures::builtWithShadowMemorySanitizer)
        GTEST_SKIP() << "the app reserves terabytes of address space under the sanitizers";
    ASSERT_NE (fixtures::findProgram ("xdotool"), juce::File()) << "scripts/setup.sh installs xdotool";
    settingsFile().deleteFile();

    // An empty app: the height of two rows, and an empty session saved.
    int twoRows = 0;
    {
        StandaloneApp app;
        ASSERT_TRUE (app.window.isNotEmpty());
        twoRows = app.height();
        ASSERT_TRUE (app.close());
    }
    ASSERT_TRUE (savedSession().has_value());
    EXPECT_EQ (savedSession()->slots, SessionState().slots);

    // Three tracks, blind, saved by a processor at 44.1 kHz.
    fixtures::TempFolder temp;
    std::vector<juce::String> paths;
    {
        QuillaneAudioProcessor p;
        p.prepareToPlay (44100.0, 512);
        for (int i = 0; i < 3; ++i)
        {
            const auto file = temp.file ("take " + juce::String (i) + ".wav");
            ASSERT_TRUE (fixtures::writeAudioFile (file, fixtures::makeSine (2, 22050, 44100.0, 300.0 * (i + 1), 0.3), 44100.0));
            p.session.loadFileIntoSlot (i, file);
            paths.push_back (file.getFullPathName());
        }
        p.session.blindMode = true;
        p.session.drawBlindOrder (5);
        juce::MemoryBlock state;
        p.getStateInformation (state);
        saveSession (state);
    }
    const auto threeRows = twoRows + EditorLayout::heightFor (3, 1.0f) - EditorLayout::heightFor (2, 1.0f);
    const auto before = savedSession();
    ASSERT_TRUE (before.has_value());

    // Restored with no device: the window grows to three rows, and closing it saves them again.
    {
        StandaloneApp app;
        ASSERT_TRUE (fixtures::waitUntil ([&app, threeRows] { return app.height() == threeRows; }, 20000))
            << "the window shows " << app.height() << " pixels, " << threeRows << " for three rows";
        ASSERT_TRUE (app.close());
    }
    const auto after = savedSession();
    ASSERT_TRUE (after.has_value());
    for (int i = 0; i < 3; ++i)
    {
        ASSERT_TRUE (after->slots[(size_t) i].has_value()) << i;
        EXPECT_EQ (after->slots[(size_t) i]->path, paths[(size_t) i]);
    }
    EXPECT_TRUE (after->blindMode);
    EXPECT_EQ (after->blindOrder, before->blindOrder);
    EXPECT_EQ (after->sampleRate, 44100.0);

    // A file changed since: the session really was restored, so blind mode comes back off.
    ASSERT_TRUE (fixtures::writeAudioFile (juce::File (paths[1]), fixtures::makeSine (2, 30000, 44100.0, 300.0, 0.3), 44100.0));
    {
        StandaloneApp app;
        ASSERT_TRUE (fixtures::waitUntil ([&app, threeRows] { return app.height() == threeRows; }, 20000));
        ASSERT_TRUE (app.close());
    }
    const auto changed = savedSession();
    ASSERT_TRUE (changed.has_value());
    EXPECT_FALSE (changed->blindMode);
    EXPECT_TRUE (changed->slots[1].has_value()) << "kept in the session until another file takes its row";
}
