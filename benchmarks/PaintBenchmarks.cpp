// The window's steady cost: one paint of the whole editor with ten lanes of
// waveforms in blind mode, into an image, at zoom 1 and 2; and the idle
// window on screen, its timer running, as the share of a core the process
// uses over a few seconds of wall time. Run under an X server (xvfb-run),
// like the GUI tests: build/benchmarks/quillane_paint_benchmarks
#include "../tests/support/WindowedApplication.h"
#include "audiofile/WaveformPeaks.h"
#include "plugin/PluginProcessor.h"
#include "ui/editor/PluginEditor.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <sys/resource.h>

namespace juce::detail
{
// JUCE's own message dispatch on Linux, what its dispatch loops run.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce::detail

namespace
{
constexpr double rate = 48000.0;

/** A processor with ten one-minute tracks of differing levels and lengths. */
void loadTenTracks (QuillaneAudioProcessor& processor)
{
    processor.prepareToPlay (rate, 512);
    juce::Random random (7);
    for (size_t s = 0; s < processor.session.slots.size(); ++s)
    {
        auto& slot = processor.session.slots[s];
        const auto length = (int) ((40 + 3 * (int) s) * rate);
        slot.buffer.setSize (2, length);
        for (int c = 0; c < 2; ++c)
        {
            auto* x = slot.buffer.getWritePointer (c);
            for (int i = 0; i < length; ++i)
                x[i] = (random.nextFloat() - 0.5f) * (0.2f + 0.05f * (float) s) * (1.0f + std::sin ((float) i * 1.0e-4f));
        }
        slot.fileName = "Track " + juce::String ((int) s + 1) + ".wav";
        slot.loaded = true;
        slot.peaks = WaveformPeaks::compute (slot.buffer);
    }
}

void paintEditorInBlindMode (benchmark::State& state)
{
    QuillaneAudioProcessor processor;
    processor.zoom = (float) state.range (0);
    processor.hideWaveforms = false;
    loadTenTracks (processor);

    std::unique_ptr<QuillaneAudioProcessorEditor> editor (
        dynamic_cast<QuillaneAudioProcessorEditor*> (processor.createEditorIfNeeded()));
    editor->blindButton.onClick();
    for (int tick = 0; tick < 3; ++tick)
        editor->timerCallback(); // copies the slots into the lanes, as the running window does

    juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        editor->paintEntireComponent (g, true);
    }
    state.counters["width"] = editor->getWidth();
    state.counters["height"] = editor->getHeight();
    processor.editorBeingDeleted (editor.get());
}
BENCHMARK (paintEditorInBlindMode)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);

double processCpuSeconds()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    const auto seconds = [] (const timeval& t) { return (double) t.tv_sec + (double) t.tv_usec * 1.0e-6; };
    return seconds (usage.ru_utime) + seconds (usage.ru_stime);
}

/** Runs the message loop, as an application does, for a wall-clock time:
    it sleeps until a message comes. */
void runMessageLoopFor (std::chrono::milliseconds wall)
{
    const auto end = std::chrono::steady_clock::now() + wall;
    while (std::chrono::steady_clock::now() < end)
        juce::detail::dispatchNextMessageOnSystemQueue (false);
}

/** The process's share of a core while the message loop runs for a few
    seconds with nothing to do, as the counter "cpu_percent". */
void measureIdleShare (benchmark::State& state)
{
    constexpr auto idleWindow = std::chrono::milliseconds (5000);
    double share = 0.0;
    for (auto _ : state)
    {
        const auto cpuBefore = processCpuSeconds();
        const auto wallBefore = std::chrono::steady_clock::now();
        runMessageLoopFor (idleWindow);
        const auto wall = std::chrono::duration<double> (std::chrono::steady_clock::now() - wallBefore).count();
        share = (processCpuSeconds() - cpuBefore) / wall;
        state.SetIterationTime (wall);
    }
    state.counters["cpu_percent"] = 100.0 * share;
}

// Ten lanes of waveforms in blind mode, shown, nothing playing, nothing moving.
void idleEditorWithTenLanes (benchmark::State& state)
{
    QuillaneAudioProcessor processor;
    processor.hideWaveforms = false;
    loadTenTracks (processor);

    std::unique_ptr<QuillaneAudioProcessorEditor> editor (
        dynamic_cast<QuillaneAudioProcessorEditor*> (processor.createEditorIfNeeded()));
    editor->blindButton.onClick();
    editor->setTopLeftPosition (20, 20);
    editor->addToDesktop (0);
    editor->setVisible (true);
    runMessageLoopFor (std::chrono::milliseconds (500)); // mapped, first paints done

    measureIdleShare (state);
    state.counters["lanes"] = (double) editor->lanes.size();
    processor.editorBeingDeleted (editor.get());
}
BENCHMARK (idleEditorWithTenLanes)->Iterations (1)->UseManualTime()->Unit (benchmark::kMillisecond);

/** The floor under the figure above: an empty JUCE window of the same size.
    JUCE's X11 peer wakes the message thread at the display's refresh rate
    (100 Hz where the display reports none, as Xvfb does) whatever the window
    shows, so the editor's own idle cost is the difference of the two. */
void idleEmptyJuceWindow (benchmark::State& state)
{
    struct Empty : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::darkgrey); }
    } window;
    window.setOpaque (true);
    window.setBounds (20, 20, 740, 550); // the ten-lane editor at zoom 1
    window.addToDesktop (0);
    window.setVisible (true);
    runMessageLoopFor (std::chrono::milliseconds (500));

    measureIdleShare (state);
}
BENCHMARK (idleEmptyJuceWindow)->Iterations (1)->UseManualTime()->Unit (benchmark::kMillisecond);
} // namespace

namespace
{
// A window on screen needs JUCE running as an application, as in the GUI tests.
juce::JUCEApplicationBase* createBenchmarkApplication() { return new WindowedApplication ("Quillane benchmarks"); }
} // namespace

int main (int argc, char** argv)
{
    juce::JUCEApplicationBase::createInstance = &createBenchmarkApplication;
    const juce::ScopedJuceInitialiser_GUI juce;
    const std::unique_ptr<juce::JUCEApplicationBase> application (juce::JUCEApplicationBase::createInstance());
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
