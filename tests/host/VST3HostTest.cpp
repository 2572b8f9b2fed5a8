#include "GuiDriver.h"
#include "HostTransport.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstunits.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace
{
juce::File bundle() { return juce::File (QUILLANE_VST3_BUNDLE); }

/** The plug-in's program names as a VST3 host reads them from the component's
    unit information (JUCE's own hosting only lists programs with a program
    change parameter, which a plug-in with one program does not have). */
juce::StringArray readProgramNames (juce::AudioPluginInstance& plugin)
{
    struct ComponentGrabber : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
        Steinberg::Vst::IComponent* component = nullptr;
    } grabber;
    plugin.getExtensions (grabber);

    juce::StringArray names;
    if (grabber.component == nullptr)
        return names;

    Steinberg::Vst::IUnitInfo* units = nullptr;
    if (grabber.component->queryInterface (Steinberg::Vst::IUnitInfo::iid, (void**) &units) != Steinberg::kResultOk
        || units == nullptr)
        return names;

    Steinberg::Vst::ProgramListInfo list {};
    if (units->getProgramListCount() > 0 && units->getProgramListInfo (0, list) == Steinberg::kResultOk)
    {
        for (Steinberg::int32 i = 0; i < list.programCount; ++i)
        {
            Steinberg::Vst::String128 name {};
            if (units->getProgramName (list.id, i, name) == Steinberg::kResultOk)
                names.add (juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (name))));
        }
    }
    units->release();
    return names;
}

class VST3Host : public testing::Test
{
protected:
    // The plug-in's JUCE shuts down with its last instance, on the host's
    // thread. Any TextEditor leaves a pending mouse update in its message
    // queue; a shutdown with it still queued trips JUCE's AsyncUpdater
    // assertion (harmless: the update is cancelled). One instance kept for
    // the whole run, released once that queue is empty, gives that shutdown
    // once, as a host closing a session does. Every instance hands the
    // plug-in's event sources to the host's run loop, so the host's own
    // dispatch empties the plug-in's queue too.
    static void SetUpTestSuite()
    {
        juce::VST3PluginFormat keeperFormat;
        juce::OwnedArray<juce::PluginDescription> found;
        keeperFormat.findAllTypesForFile (found, bundle().getFullPathName());
        juce::String error;
        if (! found.isEmpty())
            keeper() = keeperFormat.createInstanceFromDescription (*found[0], 48000.0, 512, error);
    }

    static void TearDownTestSuite()
    {
        gui::drainMessages();
        keeper().reset();
    }

    static std::unique_ptr<juce::AudioPluginInstance>& keeper()
    {
        static std::unique_ptr<juce::AudioPluginInstance> instance;
        return instance;
    }

    void SetUp() override
    {
        ASSERT_TRUE (bundle().isDirectory()) << bundle().getFullPathName();
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, bundle().getFullPathName());
        ASSERT_EQ (found.size(), 1);
        description = *found[0];
    }

    std::unique_ptr<juce::AudioPluginInstance> createInstance (double rate = 48000.0)
    {
        juce::String error;
        auto instance = format.createInstanceFromDescription (description, rate, 512, error);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }

    juce::VST3PluginFormat format;
    juce::PluginDescription description;
};
} // namespace

TEST_F (VST3Host, DescribesItselfAsAStereoInstrument)
{
    EXPECT_EQ (description.name, "Quillane");
    EXPECT_EQ (description.descriptiveName, "Quillane");
    EXPECT_EQ (description.category, "Instrument|Synth");
    EXPECT_EQ (description.version, QUILLANE_VERSION);
    EXPECT_TRUE (description.isInstrument);
    EXPECT_EQ (description.pluginFormatName, "VST3");
}

TEST_F (VST3Host, HasOneStereoOutputNoInputAndOneProgram)
{
    auto plugin = createInstance();
    ASSERT_NE (plugin, nullptr);
    EXPECT_EQ (plugin->getName(), "Quillane");
    EXPECT_EQ (plugin->getBusCount (true), 0);
    ASSERT_EQ (plugin->getBusCount (false), 1);
    EXPECT_EQ (plugin->getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (plugin->getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (plugin->getTotalNumInputChannels(), 0);
    EXPECT_EQ (plugin->getTotalNumOutputChannels(), 2);
    EXPECT_EQ (readProgramNames (*plugin), juce::StringArray { "Default" });
    const auto described = plugin->getPluginDescription();
    EXPECT_EQ (described.numInputChannels, 0);
    EXPECT_EQ (described.numOutputChannels, 2);
    EXPECT_TRUE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
    EXPECT_TRUE (plugin->hasEditor());
}

TEST_F (VST3Host, OffersHostsOneRowParameterToAutomateAndNoSecondDescription)
{
    auto plugin = createInstance();
    ASSERT_NE (plugin, nullptr);
    // "Row" is the plug-in's one parameter; a host may add its own bypass, nothing more.
    const auto& parameters = plugin->getParameters();
    EXPECT_LE (parameters.size(), 2);
    int rows = 0;
    for (auto* parameter : parameters)
    {
        EXPECT_FALSE (parameter->getName (64).startsWith ("MIDI CC")) << parameter->getName (64);
        if (parameter->getName (64) != "Row")
            continue;
        ++rows;
        EXPECT_TRUE (parameter->isAutomatable());
        EXPECT_EQ (parameter->getText (0.0f, 16), "1");
        EXPECT_EQ (parameter->getText (1.0f / 9.0f, 16), "2");
        EXPECT_EQ (parameter->getText (1.0f, 16), "10");
    }
    EXPECT_EQ (rows, 1);

    // The factory's compatibility class describes the plug-in; a moduleinfo.json
    // beside it would say the same twice.
    const juce::File bundle (QUILLANE_VST3_BUNDLE);
    EXPECT_FALSE (bundle.getChildFile ("Contents/Resources/moduleinfo.json").exists());
}

TEST_F (VST3Host, RendersSilenceWithNoTrackLoaded)
{
    for (auto rate : { 44100.0, 48000.0, 96000.0 })
    {
        auto plugin = createInstance (rate);
        ASSERT_NE (plugin, nullptr);
        plugin->prepareToPlay (rate, 512);
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 10);
        for (int block = 0; block < 20; ++block)
        {
            for (int c = 0; c < 2; ++c)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 0.5f, 512);
            plugin->processBlock (buffer, midi);
            ASSERT_EQ (buffer.getMagnitude (0, 512), 0.0f) << rate << " block " << block;
        }
        plugin->releaseResources();
    }
}

TEST_F (VST3Host, OpensAndClosesItsEditorInARealWindow)
{
    auto plugin = createInstance();
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 512);

    for (int round = 0; round < 2; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        juce::DocumentWindow window ("Quillane", juce::Colours::black, 0, true);
        window.setContentNonOwned (editor.get(), true);
        ASSERT_TRUE (gui::showAndWaitUntilMapped (window, [&window] { window.setVisible (true); }));
        EXPECT_TRUE (window.isOnDesktop());
        EXPECT_GT (editor->getWidth(), 0);
        EXPECT_GT (editor->getHeight(), 0);
        window.setContentNonOwned (nullptr, false);
        editor.reset();
        gui::drainMessages();
    }
    plugin->releaseResources();
}

namespace
{
/** Renders blocks of n samples filled with garbage first; returns the number
    of samples that were not silent or not finite. */
int renderAndCountNoise (juce::AudioPluginInstance& plugin, int n, int blocks)
{
    juce::AudioBuffer<float> buffer (2, n);
    juce::MidiBuffer midi;
    int noisy = 0;
    for (int block = 0; block < blocks; ++block)
    {
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 0.25f, n);
        midi.clear();
        midi.addEvent (juce::MidiMessage::noteOn (1, 60 + block % 12, 0.8f), 0);
        plugin.processBlock (buffer, midi);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                if (! std::isfinite (buffer.getSample (c, i)) || buffer.getSample (c, i) != 0.0f)
                    ++noisy;
    }
    return noisy;
}
} // namespace

// Every rate with blocks of every size up to the prepared one. A VST3 host
// may not send more than it prepared: JUCE's VST3 wrapper renders into a
// scratch buffer of the prepared size, so a larger block would overrun it in
// any JUCE plug-in. The processor itself takes larger blocks (engine tests).
TEST_F (VST3Host, RendersEveryBlockSizeAtEveryRate)
{
    for (auto rate : { 44100.0, 48000.0, 96000.0 })
        for (auto prepared : { 64, 512, 4096 })
        {
            auto plugin = createInstance (rate);
            ASSERT_NE (plugin, nullptr);
            plugin->prepareToPlay (rate, prepared);
            for (auto n : { 1, 64, 512, 4096 })
            {
                if (n > prepared)
                    continue;
                EXPECT_EQ (renderAndCountNoise (*plugin, n, 8), 0)
                    << rate << " Hz, prepared " << prepared << ", blocks of " << n;
            }
            plugin->releaseResources();
        }
}

TEST_F (VST3Host, ChangesTheSampleRateBetweenRunsWithoutAFault)
{
    auto plugin = createInstance (44100.0);
    ASSERT_NE (plugin, nullptr);
    for (auto rate : { 44100.0, 96000.0, 48000.0, 44100.0 })
    {
        plugin->releaseResources();
        plugin->setRateAndBufferSizeDetails (rate, 256);
        plugin->prepareToPlay (rate, 256);
        EXPECT_EQ (renderAndCountNoise (*plugin, 256, 16), 0) << rate;
    }
    plugin->releaseResources();
}

// The host's audio thread keeps calling while the user opens and closes the
// window on the message thread.
TEST_F (VST3Host, OpensAndClosesItsEditorRepeatedlyWhileTheAudioThreadRuns)
{
    auto plugin = createInstance();
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 512);

    constexpr int blocksPerRound = 20;
    std::atomic<bool> running { true };
    std::atomic<int> noisy { 0 }, blocks { 0 };
    std::thread audio ([&] {
        while (running.load())
        {
            noisy += renderAndCountNoise (*plugin, 512, 1);
            ++blocks;
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    });

    for (int round = 0; round < 6; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        juce::DocumentWindow window ("Quillane", juce::Colours::black, 0, true);
        window.setContentNonOwned (editor.get(), true);
        EXPECT_TRUE (gui::showAndWaitUntilMapped (window, [&window] { window.setVisible (true); })) << round;
        // The window lives on the message thread while the audio thread renders.
        const auto blocksBefore = blocks.load();
        EXPECT_TRUE (gui::pumpUntil ([&] { return blocks.load() >= blocksBefore + blocksPerRound; }, 10000)) << round;
        gui::drainMessages();
        window.setContentNonOwned (nullptr, false);
        editor.reset();
        gui::drainMessages();
    }
    running = false;
    audio.join();
    EXPECT_GE (blocks.load(), 6 * blocksPerRound);
    EXPECT_EQ (noisy.load(), 0);
    plugin->releaseResources();
}

namespace
{
/** A state as a VST3 host keeps it (JUCE's hosting wraps the component's
    state in its own document), around the plug-in's own document. */
juce::MemoryBlock hostStateAround (const juce::String& document)
{
    juce::XmlElement state ("VST3PluginState");
    state.createNewChildElement ("IComponent")
        ->addTextElement (juce::MemoryBlock (document.toRawUTF8(), document.getNumBytesAsUTF8()).toBase64Encoding());
    juce::MemoryBlock data;
    juce::AudioProcessor::copyXmlToBinary (state, data);
    return data;
}

/** The plug-in's own document inside a host's state (without the footer
    JUCE's wrapper appends). */
juce::String documentIn (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock data;
    plugin.getStateInformation (data);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (data.getData(), (int) data.getSize());
    if (xml == nullptr || xml->getChildByName ("IComponent") == nullptr)
        return {};
    juce::MemoryBlock component;
    component.fromBase64Encoding (xml->getChildByName ("IComponent")->getAllSubText());
    const auto text = component.toString();
    const auto start = text.indexOf ("<QUILLANE_SESSION");
    const auto end = text.indexOf (start, "/>");
    return start < 0 || end < 0 ? juce::String() : text.substring (start, end + 2);
}

/** A 16-bit stereo WAV written byte by byte (this host links no audio
    formats), both channels sample(i), which is in [-32767, 32767]. */
bool writeWav16 (const juce::File& file, int frames, int rate, const std::function<short (int)>& sample)
{
    juce::MemoryOutputStream wav;
    wav.write ("RIFF", 4);
    wav.writeInt (36 + frames * 4);
    wav.write ("WAVEfmt ", 8);
    wav.writeInt (16);
    wav.writeShort (1);
    wav.writeShort (2);
    wav.writeInt (rate);
    wav.writeInt (rate * 4);
    wav.writeShort (4);
    wav.writeShort (16);
    wav.write ("data", 4);
    wav.writeInt (frames * 4);
    for (int s = 0; s < frames; ++s)
    {
        wav.writeShort (sample (s));
        wav.writeShort (sample (s));
    }
    return file.replaceWithData (wav.getData(), wav.getDataSize());
}

/** The same document with its attributes in reverse order: what the plug-in
    writes back after a restore then shows that the restore ran. */
juce::String reordered (const juce::String& document)
{
    const auto xml = juce::parseXML (document);
    if (xml == nullptr)
        return {};
    juce::XmlElement reversed (xml->getTagName());
    for (int i = xml->getNumAttributes(); --i >= 0;)
        reversed.setAttribute (xml->getAttributeName (i), xml->getAttributeValue (i));
    return reversed.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
}

juce::StringPairArray attributesOf (const juce::String& document)
{
    juce::StringPairArray attributes;
    if (const auto xml = juce::parseXML (document))
        for (int i = 0; i < xml->getNumAttributes(); ++i)
            attributes.set (xml->getAttributeName (i), xml->getAttributeValue (i));
    return attributes;
}

/** Gives the plug-in document (reordered) and waits until it writes it back
    in its own order, the restore done. */
juce::String restoreAndWait (juce::AudioPluginInstance& plugin, const juce::String& document)
{
    const auto given = reordered (document);
    const auto data = hostStateAround (given);
    plugin.setStateInformation (data.getData(), (int) data.getSize());
    juce::String written;
    gui::pumpUntil ([&] {
        written = documentIn (plugin);
        return written.isNotEmpty() && written != given;
    }, 30000);
    return written;
}
} // namespace

TEST_F (VST3Host, SavedStateRestoresIntoAFreshInstanceAndNotesMissingAndChangedFiles)
{
    const auto folder = juce::File::createTempFile ("quillane-state");
    ASSERT_TRUE (folder.createDirectory());
    juce::StringArray slots;
    for (int i = 0; i < 3; ++i)
    {
        const auto file = folder.getChildFile ("take " + juce::String (i) + ".wav");
        ASSERT_TRUE (writeWav16 (file, 4410, 44100, [i] (int s) {
            return (short) (6000.0f * (float) (i + 1) * std::sin ((float) s * 0.06f));
        }));
        const auto n = juce::String (i);
        slots.add ("slot" + n + "Path=\"" + file.getFullPathName() + "\" slot" + n + "Size=\""
                   + juce::String (file.getSize()) + "\" slot" + n + "Modified=\""
                   + juce::String (file.getLastModificationTime().toMilliseconds()) + "\" slot" + n + "GainDb=\"-"
                   + n + ".5\" slot" + n + "Gain=\"0." + juce::String (7 - i) + "\"");
    }
    // Matched, blind, graded, a lowered level, the host's rate: every part of the comparison at once.
    const auto document = "<QUILLANE_SESSION version=\"2\" rows=\"4\" blind=\"1\" order=\"2,0,1,3,4,5,6,7,8,9\" "
                          "selected=\"1\" match=\"1\" matchValid=\"1\" matchedLufs=\"-18.5\" ceiling=\"1\" "
                          "storedCeiling=\"1\" outputGain=\"0.25\" rate=\"48000\" slot1Rating=\"64\" slot1Note=\"darker\" "
                          + slots.joinIntoString (" ") + "/>";

    juce::String saved;
    {
        auto first = createInstance();
        ASSERT_NE (first, nullptr);
        first->prepareToPlay (48000.0, 512);
        saved = restoreAndWait (*first, document);
        // Every file loaded as it was: blind order, match and level came back.
        EXPECT_EQ (attributesOf (saved), attributesOf (document)) << saved;
        first->releaseResources();
    }

    auto fresh = createInstance();
    ASSERT_NE (fresh, nullptr);
    fresh->prepareToPlay (48000.0, 512);
    EXPECT_EQ (restoreAndWait (*fresh, saved), saved);
    fresh->releaseResources();

    // One file moved away, another touched: both stay in the project, blind
    // mode and the match come back off.
    ASSERT_TRUE (folder.getChildFile ("take 1.wav").moveFileTo (folder.getChildFile ("moved.wav")));
    const auto touched = folder.getChildFile ("take 2.wav");
    ASSERT_TRUE (touched.setLastModificationTime (touched.getLastModificationTime() + juce::RelativeTime::seconds (10)));
    auto third = createInstance();
    ASSERT_NE (third, nullptr);
    third->prepareToPlay (48000.0, 512);
    const auto partly = attributesOf (restoreAndWait (*third, saved));
    EXPECT_EQ (partly["blind"], "0");
    EXPECT_EQ (partly["match"], "0");
    EXPECT_FALSE (partly.containsKey ("order"));
    for (const auto* key : { "slot0Path", "slot1Path", "slot2Path" })
        EXPECT_EQ (partly[key], attributesOf (saved)[key]) << key;
    third->releaseResources();
    folder.deleteRecursively();
}

TEST_F (VST3Host, FollowingTheHostsTransportPlaysTheFileAtTheHostsTimeThroughLocatesAndLoops)
{
    const auto folder = juce::File::createTempFile ("quillane-follow");
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile ("mix.wav");
    // Every sample its own value, so a position one off shows.
    constexpr int frames = 96000;
    const auto valueAt = [] (int s) { return (short) ((s * 7919) % 60000 - 30000); };
    ASSERT_TRUE (writeWav16 (file, frames, 48000, valueAt));
    const auto document = "<QUILLANE_SESSION version=\"2\" rows=\"2\" blind=\"0\" selected=\"0\" match=\"0\" "
                          "matchValid=\"0\" ceiling=\"1\" storedCeiling=\"1\" outputGain=\"1\" rate=\"48000\" "
                          "followHost=\"1\" slot0Path=\"" + file.getFullPathName() + "\" slot0Size=\""
                          + juce::String (file.getSize()) + "\" slot0Modified=\""
                          + juce::String (file.getLastModificationTime().toMilliseconds())
                          + "\" slot0GainDb=\"0\" slot0Gain=\"1\"/>";

    auto plugin = createInstance();
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 512);
    const auto restored = attributesOf (restoreAndWait (*plugin, document));
    ASSERT_EQ (restored["followHost"], "1");
    ASSERT_TRUE (restored.containsKey ("slot0Path"));

    HostTransport transport;
    plugin->setPlayHead (&transport);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    // The samples of the block that differ from the file at the host's time.
    const auto block = [&] (bool rolling, juce::int64 at) {
        transport.rolling = rolling;
        transport.time = at;
        buffer.clear();
        plugin->processBlock (buffer, midi);
        int wrong = 0;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
            {
                const auto t = at + i;
                const auto expected = t >= 0 && t < frames ? (float) valueAt ((int) t) / 32768.0f : 0.0f;
                wrong += buffer.getSample (c, i) != expected ? 1 : 0;
            }
        return wrong;
    };

    block (false, 0);
    EXPECT_EQ (buffer.getMagnitude (0, 512), 0.0f) << "the host is stopped";
    // The host rolls from 10000; past the first block's fade every sample is the file's at the host's time.
    EXPECT_GT (block (true, 10000), 0) << "a start fades in";
    for (juce::int64 at = 10512; at < 12000; at += 512)
        EXPECT_EQ (block (true, at), 0) << at;
    // A locate, then the host's loop from its end back to its start.
    EXPECT_GT (block (true, 50000), 0) << "a locate crossfades";
    EXPECT_EQ (block (true, 50512), 0);
    EXPECT_EQ (block (true, 51024), 0);
    EXPECT_GT (block (true, 20000), 0) << "the loop's wrap crossfades";
    EXPECT_EQ (block (true, 20512), 0);
    // Stopped: silence after the stop's fade.
    block (false, 21024);
    block (false, 21024);
    EXPECT_EQ (buffer.getMagnitude (0, 512), 0.0f);

    plugin->setPlayHead (nullptr);
    plugin->releaseResources();
    folder.deleteRecursively();
}

namespace
{
/** A sine at a level on both channels, at 48 kHz. */
void writeWav (const juce::File& file, int frames, float level)
{
    ASSERT_TRUE (writeWav16 (file, frames, 48000, [level] (int s) {
        return (short) (32767.0f * level * std::sin ((float) s * 0.06f));
    }));
}
} // namespace

TEST_F (VST3Host, TheRowParameterAndMidiNotesSelectLettersThroughTheRealPlugin)
{
    const auto folder = juce::File::createTempFile ("quillane-rows");
    ASSERT_TRUE (folder.createDirectory());
    juce::StringArray slots;
    for (int i = 0; i < 3; ++i)
    {
        const auto file = folder.getChildFile ("take " + juce::String (i) + ".wav");
        writeWav (file, 4800, 0.1f * (float) (i + 1));
        const auto n = juce::String (i);
        slots.add ("slot" + n + "Path=\"" + file.getFullPathName() + "\" slot" + n + "Size=\""
                   + juce::String (file.getSize()) + "\" slot" + n + "Modified=\""
                   + juce::String (file.getLastModificationTime().toMilliseconds()) + "\"");
    }
    // Blind, row A showing slot 2, B slot 0, C slot 1.
    const auto document = "<QUILLANE_SESSION version=\"2\" rows=\"3\" blind=\"1\" order=\"2,0,1,3,4,5,6,7,8,9\" "
                          "selected=\"2\" rate=\"48000\" " + slots.joinIntoString (" ") + "/>";

    auto plugin = createInstance();
    ASSERT_NE (plugin, nullptr);
    plugin->enableAllBuses();
    plugin->prepareToPlay (48000.0, 512);
    ASSERT_EQ (attributesOf (restoreAndWait (*plugin, document))["selected"], "2");

    juce::AudioProcessorParameter* row = nullptr;
    for (auto* parameter : plugin->getParameters())
        if (parameter->getName (16) == "Row")
            row = parameter;
    ASSERT_NE (row, nullptr);

    juce::AudioBuffer<float> block (2, 512);
    const auto selectedAfter = [&] (juce::MidiBuffer midi) {
        plugin->processBlock (block, midi);
        return attributesOf (documentIn (*plugin))["selected"];
    };
    // The host automates Row to 2: letter B, slot 0.
    row->setValue (1.0f / 9.0f);
    EXPECT_EQ (selectedAfter ({}), "0");
    // D3 is row C: slot 1.
    juce::MidiBuffer note;
    note.addEvent (juce::MidiMessage::noteOn (1, 62, (juce::uint8) 100), 200);
    EXPECT_EQ (selectedAfter (note), "1");
    // Row 1 is A again; row 9 shows no track and changes nothing.
    row->setValue (0.0f);
    EXPECT_EQ (selectedAfter ({}), "2");
    row->setValue (8.0f / 9.0f);
    EXPECT_EQ (selectedAfter ({}), "2");
    plugin->releaseResources();
    plugin.reset();
    gui::drainMessages();
    folder.deleteRecursively();
}
