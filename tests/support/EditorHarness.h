#pragma once

#include "AudioFixtures.h"
#include "GuiDriver.h"
#include "plugin/PluginProcessor.h"
#include "VersionServer.h"
#include "ui/editor/PluginEditor.h"
#include "ui/theme/ThemePalette.h"

#include <functional>
#include <memory>

/** A real processor prepared at 48 kHz, real audio files, and its real editor
    in a window. */
struct EditorHarness
{
    static constexpr double rate = 48000.0;
    /** none: the host never prepares, as in a Standalone with no audio device. */
    enum class Device { open, none };

    explicit EditorHarness (float zoom = 1.0f, bool light = true, Device device = Device::open)
    {
        processor.zoom = zoom;
        processor.lightMode = light;
        processor.hideInfo = false;
        processor.hideWaveforms = true;
        // Windows ask the site for a new version; tests never leave the machine.
        processor.updateSiteAddress = VersionServer::refusedAddress();
        if (device == Device::none)
            return;
        processor.setPlayConfigDetails (0, 2, rate, 512);
        processor.prepareToPlay (rate, 512);
    }

    ~EditorHarness() { closeEditor(); }

    /** A sine track of the given length in seconds, written as a WAV file. */
    juce::File writeTrack (const juce::String& name, double seconds, double amplitude = 0.5, double fileRate = rate)
    {
        const auto file = temp.file (name);
        fixtures::writeAudioFile (file, fixtures::makeSine (2, (int) (seconds * fileRate), fileRate, 440.0, amplitude),
                                  fileRate);
        return file;
    }

    void loadTrack (int slot, double seconds = 1.0, double amplitude = 0.5)
    {
        processor.session.loadFileIntoSlot (slot, writeTrack ("slot" + juce::String (slot) + ".wav", seconds, amplitude));
    }

    /** Tracks of the same length in slots 0 to count - 1, then the editor
        open and ticked once to show them. */
    QuillaneAudioProcessorEditor& openWithTracks (int count, double seconds = 1.0)
    {
        for (int slot = 0; slot < count; ++slot)
            loadTrack (slot, seconds);
        auto& opened = openEditor();
        tick();
        return opened;
    }

    /** beforeShowing runs on the editor before its window shows and the
        message loop turns: nothing posted (an update reply) can come first. */
    QuillaneAudioProcessorEditor& openEditor (juce::Point<int> topLeft = { 20, 20 },
                                              const std::function<void (QuillaneAudioProcessorEditor&)>& beforeShowing = {})
    {
        editor.reset (dynamic_cast<QuillaneAudioProcessorEditor*> (processor.createEditorIfNeeded()));
        if (beforeShowing)
            beforeShowing (*editor);
        gui::showWindow (*editor, topLeft);
        return *editor;
    }

    void closeEditor()
    {
        if (editor == nullptr)
            return;
        processor.editorBeingDeleted (editor.get());
        editor.reset();
    }

    /** Files dropped as the system drops them; then waits until they are in
        their slots (or refused) and a tick of the window has shown it. */
    void dropFiles (juce::Component& target, juce::Point<int> local, const juce::StringArray& paths)
    {
        gui::dropFiles (target, local, paths);
        waitForLoads();
    }

    /** Lets the posted calls put every background load into its slot, then
        ticks the window once. */
    void waitForLoads()
    {
        EXPECT_TRUE (gui::pumpUntil ([this] { return ! processor.session.isLoadingAny(); }, 60000))
            << "loads never finished";
        if (editor != nullptr)
            tick();
    }

    void tick (int count = 1)
    {
        for (int i = 0; i < count; ++i)
            editor->timerCallback();
    }

    /** The processor's output for a number of samples, rendered in host-sized blocks. */
    juce::AudioBuffer<float> render (int numSamples)
    {
        juce::AudioBuffer<float> out (2, numSamples);
        juce::MidiBuffer midi;
        for (int start = 0; start < numSamples; start += 512)
        {
            juce::AudioBuffer<float> block (out.getArrayOfWritePointers(), 2, start, juce::jmin (512, numSamples - start));
            processor.processBlock (block, midi);
        }
        return out;
    }

    /** Presses the match button and waits for the job without letting the
        editor's timer run, so the status box's hold is still whole. */
    bool runMatchFromButton()
    {
        gui::clickCentre (editor->matchButton);
        return processor.session.analysisWorker != nullptr && processor.session.analysisWorker->waitForThreadToExit (30000)
               && processor.session.analysisStatus.load() == Session::Done;
    }

    LaneComponent& lane (int row) { return *editor->lanes[(size_t) row]; }

    /** Clicks the add-row button until the window has that many rows. */
    void addRowsUntil (size_t rows)
    {
        while (editor->lanes.size() < rows && editor->addTrackButton.isVisible())
            gui::clickCentre (editor->addTrackButton);
    }

    /** The slot's file name as the lane of a row shows it after a tick. */
    juce::String nameInRow (int row)
    {
        tick();
        return lane (row).fileName;
    }

    fixtures::TempFolder temp;
    QuillaneAudioProcessor processor;
    std::unique_ptr<QuillaneAudioProcessorEditor> editor;
};

/** The editor inside a window of its own, as the Standalone shows it: the
    window takes the editor's size and follows it. */
struct WindowAroundEditor
{
    WindowAroundEditor (juce::Component& editor, juce::Point<int> topLeft)
    {
        window.setUsingNativeTitleBar (true);
        window.setContentNonOwned (&editor, true);
        window.setTopLeftPosition (topLeft);
        EXPECT_TRUE (gui::showAndWaitUntilMapped (window, [this] {
            window.addToDesktop();
            window.setVisible (true);
        })) << "the window was never mapped";
    }
    ~WindowAroundEditor() { window.clearContentComponent(); }

    juce::DocumentWindow window { "Quillane", juce::Colours::black, 0, false };
};
