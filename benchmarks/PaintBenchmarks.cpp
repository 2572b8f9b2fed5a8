// The window's steady cost: one paint of the whole editor with ten lanes of
// waveforms in blind mode, into an image, at zoom 1 and 2. The editor's timer
// repaints every 33 ms. Run under an X server (xvfb-run), like the GUI tests:
// build/benchmarks/quillane_paint_benchmarks
#include "audiofile/WaveformPeaks.h"
#include "plugin/PluginProcessor.h"
#include "ui/editor/PluginEditor.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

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
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
