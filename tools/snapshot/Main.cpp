#include "SnapshotOptions.h"
#include "WindowAnnotations.h"

#include "plugin/PluginProcessor.h"
#include "ui/editor/PluginEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

namespace
{
/** Enough 33 ms timer ticks for the window to copy the processor's state. */
constexpr int settleMs = 8 * QuillaneAudioProcessorEditor::timerPeriodMs;
/** Well inside the status box's hold. */
constexpr int pollMs = 5;
constexpr int matchTimeoutMs = 120000;
/** Where --loading holds its lane's progress. */
constexpr float loadingHold = 0.4f;

class SnapshotApplication : public juce::JUCEApplicationBase
{
public:
    const juce::String getApplicationName() override { return "quillane-snapshot"; }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}
    void suspended() override {}
    void resumed() override {}
    void systemRequestedQuit() override { quit(); }
    void unhandledException (const std::exception*, const juce::String&, int) override {}

    void initialise (const juce::String&) override
    {
        if (getCommandLineParameterArray().contains ("--help"))
        {
            std::cout << SnapshotOptions::usage();
            finish (0);
            return;
        }

        juce::String error;
        const auto parsed = SnapshotOptions::parse (getCommandLineParameterArray(), error);
        if (! parsed)
        {
            std::cerr << "quillane-snapshot: " << error << "\n" << SnapshotOptions::usage();
            finish (2);
            return;
        }
        options = *parsed;

        if (! prepareProcessor())
        {
            finish (1);
            return;
        }
        editor.reset (dynamic_cast<QuillaneAudioProcessorEditor*> (processor.createEditorIfNeeded()));
        editor->setVisible (true);
        if (! applyLoadOptions())
        {
            finish (1);
            return;
        }
        applyEditorOptions();
        juce::Timer::callAfterDelay (settleMs, [this] {
            if (options.match)
                editor->matchButton.onClick();
            snapshotWhenReady (juce::Time::getMillisecondCounter() + (juce::uint32) matchTimeoutMs);
        });
    }

    void shutdown() override
    {
        // As a host does: the processor lets go of its editor before it goes.
        if (editor != nullptr)
            processor.editorBeingDeleted (editor.get());
        editor.reset();
    }

private:
    bool prepareProcessor()
    {
        processor.lightMode = ! options.dark;
        processor.zoom = options.zoom;
        processor.hideWaveforms = ! options.showWaveforms;
        // Pictures show what is asked for: no request to the site, no notice of its own.
        processor.updateCheckStarted = true;
        processor.setPlayConfigDetails (0, 2, options.rate, 512);
        processor.prepareToPlay (options.rate, 512);

        std::vector<int> slotIndices;
        std::vector<juce::File> files;
        for (int i = 0; i < options.audioFiles.size(); ++i)
        {
            slotIndices.push_back (i);
            files.push_back (options.audioFiles.getReference (i));
        }
        const auto reasons = processor.session.loadFilesIntoSlots (slotIndices, files);
        if (options.restoreState != juce::File())
        {
            juce::MemoryBlock state;
            if (! options.restoreState.loadFileAsData (state))
            {
                std::cerr << "quillane-snapshot: cannot read " << options.restoreState.getFullPathName() << "\n";
                return false;
            }
            processor.setStateInformation (state.getData(), (int) state.getSize());
        }
        bool allLoaded = true;
        for (size_t i = 0; i < files.size(); ++i)
        {
            if (reasons[i].isNotEmpty())
            {
                std::cerr << "quillane-snapshot: cannot load " << files[i].getFullPathName() << "\n";
                allLoaded = false;
            }
        }
        return allLoaded;
    }

    /** Clearing and the refused load, through the lanes' own callbacks. */
    bool applyLoadOptions()
    {
        if (options.clearRow >= 0)
        {
            if (options.clearRow >= (int) editor->lanes.size())
            {
                std::cerr << "quillane-snapshot: no row " << options.clearRow << " to clear\n";
                return false;
            }
            editor->lanes[(size_t) options.clearRow]->onClear (options.clearRow);
        }
        if (options.refusedFile != juce::File())
        {
            const auto loadedBefore = processor.session.countLoadedSlots();
            editor->lanes.front()->onFilesChosen ({ options.refusedFile });
            // The window's loads run in the background: the picture waits for the refusal.
            processor.session.finishLoads();
            if (processor.session.countLoadedSlots() != loadedBefore)
            {
                std::cerr << "quillane-snapshot: " << options.refusedFile.getFullPathName()
                          << " loaded: nothing was refused\n";
                return false;
            }
        }
        if (options.loadingFile != juce::File())
        {
            processor.session.holdLoadsAt (loadingHold);
            editor->lanes.front()->onFilesChosen ({ options.loadingFile });
        }
        return true;
    }

    void applyEditorOptions()
    {
        if (options.blind && ! processor.session.blindMode)
            editor->blindButton.onClick();
        if (options.selectRow >= 0)
            processor.session.selectSlot (editor->slotFor (options.selectRow));
        if (options.playheadSeconds >= 0.0)
            processor.session.seek ((juce::int64) (options.playheadSeconds * options.rate));
        if (options.loopEndSeconds > options.loopStartSeconds)
            processor.session.setLoop ((juce::int64) (options.loopStartSeconds * options.rate),
                                       (juce::int64) (options.loopEndSeconds * options.rate));
        if (options.countField)
            editor->openCountEditor();
        openPanel();
        if (options.hoverRow >= 0)
        {
            // Hover help reads the real pointer over the window on the screen.
            editor->setTopLeftPosition (0, 0);
            editor->addToDesktop (0);
            editor->toFront (false);
            auto& lane = *editor->lanes[(size_t) options.hoverRow];
            juce::Desktop::setMousePosition (lane.localPointToGlobal (lane.layout().name.getCentre()));
        }
        if (options.monitor)
            processor.session.setMonitorMode (*options.monitor);
        if (options.followHost)
            processor.session.setFollowHost (true);
        if (options.menu || options.monitorMenu)
        {
            // The menu opens at its button's place on the screen.
            editor->setTopLeftPosition (0, 0);
            editor->addToDesktop (0);
            // A menu closes itself when no window of the application has the focus.
            editor->toFront (true);
            editor->grabKeyboardFocus();
            if (options.menu)
                editor->showMainMenu();
            else
                editor->showMonitorMenu();
        }
    }

    void openPanel()
    {
        if (options.panel == "export")
        {
            // The menu offers the export only in blind mode.
            if (! processor.session.blindMode)
                processor.session.blindMode = true;
            editor->handleMainMenuResult (QuillaneAudioProcessorEditor::exportItemId);
        }
        else if (options.panel == "decode")
        {
            editor->handleMainMenuResult (QuillaneAudioProcessorEditor::revealItemId);
            if (options.decodeFile != juce::File())
                editor->decodePanel.decodeFile (options.decodeFile);
        }
        else if (options.panel == "update")
        {
            processor.latestVersion = "1.0.7";
            editor->showUpdatePanel();
        }
        else if (options.panel == "abx")
            openAbxPanel();
        else if (options.panel == "ratings" || options.panel == "reveal")
        {
            // The grading needs a blind test; a few letters graded, one with no grade.
            if (! processor.session.blindMode)
                editor->blindButton.onClick();
            const std::pair<int, const char*> grades[] = { { 72, "airy top, a little thin" }, { 45, "" },
                                                           { 88, "punchier low end" } };
            for (int row = 0; row < (int) std::size (grades); ++row)
                if (const auto slot = editor->slotFor (row); processor.session.slots[(size_t) slot].loaded)
                {
                    processor.session.ratings.setScore (slot, grades[row].first);
                    processor.session.ratings.setNote (slot, grades[row].second);
                }
            editor->handleMainMenuResult (QuillaneAudioProcessorEditor::rateItemId);
            if (options.panel == "reveal")
            {
                // The results file goes to a folder of its own, removed with the tool.
                processor.resultsFolder = results.folder.getFullPathName();
                editor->revealRatings();
            }
        }
    }

    void openAbxPanel()
    {
        editor->handleMainMenuResult (QuillaneAudioProcessorEditor::abxItemId);
        auto& abx = processor.abx;
        abx.test.setup.hideScore = ! options.abxShowScore;
        if (options.abxTrial == 0)
            return;
        abx.test.setup = { editor->slotFor (0), editor->slotFor (1), AbxRun::defaultTrials, ! options.abxShowScore };
        abx.resultsFolder = results.folder.getFullPathName();
        abx.start (1);
        // Every fourth answer wrong: a score that shows a verdict.
        for (int trial = 1; trial < options.abxTrial && abx.test.isRunning(); ++trial)
        {
            const auto x = abx.test.currentRun()->currentX();
            const auto other = x == AbxRun::Choice::a ? AbxRun::Choice::b : AbxRun::Choice::a;
            abx.answer (trial % 4 == 0 ? other : x);
        }
        if (abx.test.isRunning())
            abx.listen (AbxSession::Listen::x);
        editor->timerCallback();
    }

    /** The window, with any open menu windows drawn where they are on the screen. */
    juce::Image renderWindow()
    {
        const auto editorArea = editor->getScreenBounds();
        auto area = editorArea;
        juce::Array<juce::Component*> menus;
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* c = desktop.getComponent (i); c != editor.get() && c->isVisible() && c->getName() == "menu")
            {
                menus.add (c);
                area = area.getUnion (c->getScreenBounds());
            }

        juce::Image image (juce::Image::ARGB, area.getWidth(), area.getHeight(), true);
        juce::Graphics g (image);
        const auto place = [&] (juce::Component& c) {
            const auto at = c.getScreenPosition() - area.getPosition();
            g.drawImageAt (c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f), at.x, at.y);
        };
        place (*editor);
        for (auto* menu : menus)
            place (*menu);
        if (options.annotate)
            WindowAnnotations::draw (g, WindowAnnotations::of (*editor), options.zoom);
        return image;
    }

    /** Without a match the window is ready at once. With one, it is ready
        when the job is done and the status box is shown (--status) or, after
        its hold, gone again (the read-out alone). */
    bool isReady() const
    {
        // A restored window: the restore ran and a tick of the window followed it.
        if (options.restoreState != juce::File()
            && (processor.restoresApplied == 0
                || editor->restoresShown != processor.restoresStarted + processor.restoresApplied))
            return false;
        if (options.hoverRow >= 0 && editor->infoOverlay.text.isEmpty())
            return false;
        // The finished run's picture shows where its file went.
        if (options.abxTrial == SnapshotOptions::abxDone && processor.abx.lastResultsFile == juce::File())
            return false;
        // Held, and a tick of the window has drawn it so.
        if (options.loadingFile != juce::File() && ! isLoadingLaneShown())
            return false;
        // The revealed table says where its results file went.
        if (options.panel == "reveal" && ! processor.resultsWriters.empty())
            return false;
        if (! options.match)
            return true;
        if (processor.session.analysisStatus.load() != Session::Done)
            return false;
        if (! options.status)
            return ! editor->statusOverlay.isVisible();
        // Two ticks into the hold: the window has copied the result everywhere.
        return editor->statusOverlay.isVisible()
               && editor->statusHoldTicks <= QuillaneAudioProcessorEditor::statusHoldTicksAfterJob - 2;
    }

    bool isLoadingLaneShown() const
    {
        for (const auto& lane : editor->lanes)
            if (lane->loading && lane->loadProgress == loadingHold)
                return true;
        return false;
    }

    void snapshotWhenReady (juce::uint32 deadline)
    {
        if (isReady())
        {
            const auto result = writeSnapshot() ? 0 : 1;
            // An open menu goes first, and is gone before the window and its look.
            juce::PopupMenu::dismissAllActiveMenus();
            juce::Timer::callAfterDelay (settleMs, [this, result] { finish (result); });
            return;
        }
        if (juce::Time::getMillisecondCounter() > deadline)
        {
            std::cerr << "quillane-snapshot: the window never became ready (match, hover or loading)\n";
            finish (1);
            return;
        }
        juce::Timer::callAfterDelay (pollMs, [this, deadline] { snapshotWhenReady (deadline); });
    }

    bool writeSnapshot()
    {
        const auto image = renderWindow();
        options.out.deleteFile();
        juce::FileOutputStream stream (options.out);
        juce::PNGImageFormat png;
        if (! stream.openedOk() || ! png.writeImageToStream (image, stream))
        {
            std::cerr << "quillane-snapshot: cannot write " << options.out.getFullPathName() << "\n";
            return false;
        }
        std::cout << options.out.getFullPathName() << " " << image.getWidth() << "x" << image.getHeight() << "\n";
        if (options.saveState != juce::File())
        {
            juce::MemoryBlock state;
            processor.getStateInformation (state);
            if (! options.saveState.replaceWithData (state.getData(), state.getSize()))
            {
                std::cerr << "quillane-snapshot: cannot write " << options.saveState.getFullPathName() << "\n";
                return false;
            }
        }
        return true;
    }

    void finish (int result)
    {
        setApplicationReturnValue (result);
        quit();
    }

    SnapshotOptions options;
    /** Where a finished test's results file goes (only named until one is
        written); removed at exit, after the processor has joined its writers. */
    struct TemporaryFolder
    {
        // A constructor of its own: clang will not default-construct a const
        // member whose class has none.
        TemporaryFolder() : folder (juce::File::createTempFile ("quillane-results")) {}
        ~TemporaryFolder() { folder.deleteRecursively(); }
        const juce::File folder;
    };
    const TemporaryFolder results;
    QuillaneAudioProcessor processor;
    std::unique_ptr<QuillaneAudioProcessorEditor> editor;
};

juce::JUCEApplicationBase* createSnapshotApplication() { return new SnapshotApplication(); }
} // namespace

int main (int argc, char** argv)
{
    juce::JUCEApplicationBase::createInstance = &createSnapshotApplication;
    return juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
}
