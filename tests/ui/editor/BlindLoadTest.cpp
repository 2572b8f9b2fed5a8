#include "EditorHarness.h"
#include "blind/RowMapping.h"

#include <map>
#include <set>

namespace
{
std::set<int> loadedSlots (const Session& session)
{
    std::set<int> slots;
    for (int s = 0; s < Session::numSlots; ++s)
        if (session.slots[(size_t) s].loaded)
            slots.insert (s);
    return slots;
}

/** The rows of the window that show a track. */
std::vector<int> rowsShowingTracks (const EditorHarness& h)
{
    std::vector<int> rows;
    for (int r = 0; r < (int) h.editor->lanes.size(); ++r)
    {
        const auto slot = RowMapping::slotForRow (h.processor.session.blindOrder, r);
        if (h.processor.session.slots[(size_t) slot].loaded)
            rows.push_back (r);
    }
    return rows;
}
} // namespace

// While blind, a loaded file must not stay behind the row it went into, or the
// listener would know which letter is new: every load deals the loaded tracks
// to the rows that show them again. Draws are unseeded: over 60 loads a new
// track that keeps its row is caught for certain, and one dealt at random
// misses one of three rows with probability 3 (2/3)^60 < 1e-10 (of four rows,
// two new tracks at a time, 4 / 2^60).
TEST (BlindLoad, EveryLoadWhileBlindDealsTheTracksToTheirRowsAgain)
{
    enum class How
    {
        dropOne,
        dropTwo,
        dialogTwo
    };
    struct Case
    {
        const char* name;
        How how;
        int newTracks;
    };
    const Case cases[] = { { "one file dropped on the empty row", How::dropOne, 1 },
                           { "two files dropped at once", How::dropTwo, 2 },
                           { "two files chosen in the dialog", How::dialogTwo, 2 } };
    constexpr int loads = 60;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EditorHarness h;
        h.loadTrack (0, 0.2);
        h.loadTrack (1, 0.3);
        auto& e = h.openEditor();
        h.tick();
        for (int i = 0; i < c.newTracks; ++i)
            gui::clickCentre (e.addTrackButton);
        ASSERT_EQ ((int) e.lanes.size(), 2 + c.newTracks);
        gui::clickCentre (e.blindButton);
        ASSERT_TRUE (h.processor.session.blindMode);

        const auto allRows = 2 + c.newTracks;
        std::vector<juce::File> files;
        for (int i = 0; i < c.newTracks; ++i)
            files.push_back (h.writeTrack ("new" + juce::String (i) + ".wav", 0.1 + 0.05 * i));

        std::map<int, int> newTrackRows;
        int flashes = 0;
        for (int load = 0; load < loads; ++load)
        {
            // The empty rows, and the slots behind them that the files go into.
            std::vector<int> emptyRows;
            for (int r = 0; r < allRows; ++r)
                if (! h.processor.session.slots[(size_t) e.slotFor (r)].loaded)
                    emptyRows.push_back (r);
            ASSERT_EQ ((int) emptyRows.size(), c.newTracks);
            std::vector<int> newSlots;
            for (const auto r : emptyRows)
                newSlots.push_back (e.slotFor (r));

            h.processor.session.selectSlot (*loadedSlots (h.processor.session).begin());
            const auto selectedRow = RowMapping::rowOfSlot (h.processor.session.blindOrder,
                                                            h.processor.session.selectedSlot.load());
            e.shuffleButton.flashTicks = 0;

            auto& target = *e.lanes[(size_t) emptyRows.front()];
            if (c.how == How::dialogTwo)
            {
                target.handleDialogResults ({ files[0], files[1] });
                h.waitForLoads();
            }
            else
            {
                juce::StringArray paths;
                for (const auto& f : files)
                    paths.add (f.getFullPathName());
                h.dropFiles (target, target.getLocalBounds().getCentre(), paths);
            }

            const auto loaded = loadedSlots (h.processor.session);
            ASSERT_EQ ((int) loaded.size(), allRows) << "load " << load;
            for (const auto s : newSlots)
                ASSERT_TRUE (loaded.count (s)) << "load " << load;

            // Still a permutation of the ten slots; the rows that showed a
            // track or took a file show exactly the loaded ones.
            const auto& order = h.processor.session.blindOrder;
            ASSERT_EQ (order.size(), 10u);
            EXPECT_EQ (std::set<int> (order.begin(), order.end()).size(), 10u) << "load " << load;
            const auto rows = rowsShowingTracks (h);
            ASSERT_EQ ((int) rows.size(), allRows) << "load " << load;
            std::set<int> shown;
            for (const auto r : rows)
                shown.insert (e.slotFor (r));
            EXPECT_EQ (shown, loaded) << "load " << load;

            // Painting counts the flash down; the drop's delivery may have painted.
            if (e.shuffleButton.flashTicks > 0)
                ++flashes;
            EXPECT_EQ (RowMapping::rowOfSlot (order, h.processor.session.selectedSlot.load()), selectedRow)
                << "the selection stays on its row, load " << load;

            for (const auto s : newSlots)
                ++newTrackRows[RowMapping::rowOfSlot (order, s)];

            // Out again for the next load; the clear mark is hidden while blind.
            for (const auto s : newSlots)
                h.processor.session.clearSlot (s);
        }

        EXPECT_EQ ((int) newTrackRows.size(), allRows) << "rows a new track was dealt to over " << loads << " loads";
        EXPECT_EQ (flashes, loads) << "loads the shuffle flashed for";
    }
}

TEST (BlindLoad, ALoadWithBlindOffKeepsTheOrder)
{
    EditorHarness h;
    h.loadTrack (0, 0.2);
    h.loadTrack (1, 0.3);
    auto& e = h.openEditor();
    h.tick();
    gui::clickCentre (e.addTrackButton);
    gui::clickCentre (e.blindButton);
    gui::clickCentre (e.blindButton);
    ASSERT_FALSE (h.processor.session.blindMode);
    const auto order = h.processor.session.blindOrder;
    e.shuffleButton.flashTicks = 0;

    auto& lane = *e.lanes[2];
    h.dropFiles (lane, lane.getLocalBounds().getCentre(), { h.writeTrack ("new.wav", 0.1).getFullPathName() });
    EXPECT_TRUE (h.processor.session.slots[(size_t) e.slotFor (2)].loaded);
    EXPECT_EQ (h.processor.session.blindOrder, order);
    EXPECT_EQ (e.shuffleButton.flashTicks, 0);
}
