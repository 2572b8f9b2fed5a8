#pragma once

#include "plugin/PluginProcessor.h"
#include "ui/panels/LeaveReportingField.h"
#include "ui/panels/Panel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

/** The grading sheet of a blind test: a line for each letter that shows a
    track, with a button that selects its row (so the listener keeps
    switching while grading), a 0-100 slider, a field to type the grade and
    one for a note; a play button and Reveal below. The grades live in the
    session's RatingSheet, by slot; the panel only shows them by letter and
    writes what the listener sets. Message thread only. */
class RatingsPanel : public Panel
{
public:
    struct Line
    {
        SimpleButton letter { "" };
        juce::Slider slider { juce::Slider::LinearHorizontal, juce::Slider::NoTextBox };
        LeaveReportingField value;
        LeaveReportingField note;
        bool shown = false;
    };

    explicit RatingsPanel (QuillaneAudioProcessor& processor);
    ~RatingsPanel() override;

    /** Brings the lines up to the session: the letters that show a track,
        the grades of the slots now behind them, the selected row and the
        transport. A field being typed in keeps what it holds. */
    void refresh();
    void refreshColours() override;

    /** The panel's height for the letters shown now. */
    int heightNeeded() const;
    int lineCount() const;

    static constexpr int lineHeight = 30;

    QuillaneAudioProcessor& audioProcessor;
    std::array<std::unique_ptr<Line>, quillane::numRows> lines;
    SimpleButton playButton { "Play" };
    SimpleButton revealButton { "Reveal" };

    /** Set by the owner. */
    std::function<void (int row)> onSelectRow;
    std::function<void()> onPlayStop;
    std::function<void()> onReveal;

private:
    void paintContent (juce::Graphics&) override;
    void layoutContent() override;
    int slotOfRow (int row) const;
    void commitValue (int row);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RatingsPanel)
};
