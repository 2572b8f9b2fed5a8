#pragma once

#include "listening/ResultsLog.h"
#include "ui/panels/Panel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** The end of a graded blind test: a table of each letter, the track's
    original name, its grade and note, its measured loudness and the gain it
    was heard with. Message thread only. */
class RevealPanel : public Panel
{
public:
    RevealPanel();
    ~RevealPanel() override;

    /** The table of the tracks of a finished test and their grades. */
    void setResults (const ResultsLog::Context& context, const std::vector<ResultsLog::Rating>& ratings);

    static const juce::StringArray headings;
    /** One line of cells a track, in the order of headings, as painted. */
    std::vector<juce::StringArray> cells;
    /** Where the log goes, or went: the line under the table. */
    juce::String footnote;

    static constexpr int lineHeight = 26;
    int heightNeeded() const;

private:
    void paintContent (juce::Graphics&) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RevealPanel)
};
