#pragma once

#include "plugin/PluginProcessor.h"
#include "ui/panels/Panel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

/** The ABX test over the editor, in three stages: the choices (two letters,
    the trial count, whether the score stays hidden), the trials (A, B and X
    to listen, "X is A" and "X is B" to answer) and the result (score, exact
    p-value, verdict and the pair's names). It shows letters only until the
    end. Keys: A, B, X listen, 1 and 2 answer, Return starts. The run lives in
    the processor's AbxController; the panel shows it. Message thread only. */
class AbxPanel : public Panel
{
public:
    explicit AbxPanel (QuillaneAudioProcessor& processor);
    ~AbxPanel() override;

    void refreshColours() override;
    bool keyPressed (const juce::KeyPress&) override;

    /** The letters to choose from, as the rows show them now, with the
        choice kept from the last test where it still holds. */
    void prepareChoices();
    /** Brings the controls and lines up to date with the run; repaints only
        what changed. The editor's timer calls it while the panel shows. */
    void refresh();

    /** The lines the panel paints, top to bottom (what the listener reads). */
    juce::StringArray shownLines() const { return lines; }

    /** Space: play or stop, as the transport would. */
    std::function<void()> onPlayToggle;
    /** After the last answer: the editor keeps the results folder. */
    std::function<void()> onFinished;

    QuillaneAudioProcessor& audioProcessor;
    /** One button a loaded row's letter, for each of the pair. */
    std::vector<std::unique_ptr<SimpleButton>> firstLetters, secondLetters;
    SimpleButton fewerTrials { "-" }, moreTrials { "+" };
    juce::ToggleButton hideScore { "Hide the score until the end" };
    SimpleButton startButton { "Start" };
    SimpleButton playA { "A" }, playB { "B" }, playX { "X" };
    SimpleButton answerA { "X is A" }, answerB { "X is B" };
    SimpleButton newTestButton { "New Test" };

    enum class Stage
    {
        choosing,
        trials,
        result
    };
    Stage shownStage() const { return stage; }

private:
    void paintContent (juce::Graphics&) override;
    void layoutContent() override;
    void chooseLetter (bool first, int row);
    void changeTrials (int delta);
    void start();
    void listen (AbxSession::Listen);
    void answer (AbxRun::Choice);
    /** The lines of a stage and the y each is painted at. */
    std::vector<std::pair<juce::String, int>> linesFor (Stage) const;
    /** The row showing a slot now, for its letter. */
    int rowOf (int slot) const;

    Stage stage = Stage::choosing;
    juce::StringArray lines;
    std::vector<int> lineYs;
    /** The rows whose letters the buttons show. */
    std::vector<int> letterRows;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AbxPanel)
};
