/*
 * Shows the results of a blind test as a table, one row per track. setResults turns tracks and
 * ratings into finished strings in cells, and paintContent only places and shortens them.
 * heightNeeded counts the cells, so the owner has to ask for it again after each setResults.
 */
#include "ui/panels/RevealPanel.h"

#include "base/Constants.h"
#include "base/DisplayText.h"
#include "ui/editor/MiddleCut.h"
#include "ui/theme/ThemeFont.h"
#include "ui/theme/ThemePalette.h"

#include <array>

namespace
{
constexpr int top = 56;
/** Each column's share of the width; the name and the note take the rest. */
constexpr std::array<float, 6> columnShares { 0.06f, 0.34f, 0.09f, 0.25f, 0.12f, 0.14f };
} // namespace

const juce::StringArray RevealPanel::headings { "", "Name", "Rating", "Note", "LUFS", "Gain dB" };

RevealPanel::RevealPanel() : Panel ("Reveal") {}

RevealPanel::~RevealPanel() = default;

void RevealPanel::setResults (const ResultsLog::Context& context, const std::vector<ResultsLog::Rating>& ratings)
{
    cells.clear();
    for (const auto& track : context.tracks)
    {
        // The order of the add calls must match headings and columnShares, which are paired with
        // the texts by index.
        juce::StringArray line;
        line.add (juce::String::charToString ((juce::juce_wchar) track.letter));
        line.add (DisplayText::escape (track.name));
        // Ratings are matched by letter, not position; a track without one gets a dash as its
        // score and an empty note.
        const auto rating = std::find_if (ratings.begin(), ratings.end(),
                                          [&] (const auto& r) { return r.letter == track.letter; });
        line.add (rating != ratings.end() ? juce::String (rating->score) : juce::String ("-"));
        line.add (rating != ratings.end() ? DisplayText::escape (rating->note) : juce::String());
        // Values at or below the limit show a dash; others get two decimals, so -14.5 reads
        // "-14.50".
        line.add (track.lufs > quillane::noValue ? juce::String (track.lufs, 2) : juce::String ("-"));
        line.add (track.matchGainDb > -200.0 ? juce::String (track.matchGainDb, 2) : juce::String ("-"));
        cells.push_back (line);
    }
    repaint();
}

// The 1 is the heading row. The last 56 hold the footnote: a gap of 8, its 40 and 8 below.
int RevealPanel::heightNeeded() const { return top + (1 + (int) cells.size()) * lineHeight + 56; }

void RevealPanel::paintContent (juce::Graphics& g)
{
    const auto& p = *qelCurrentTheme;
    const auto width = (float) std::max (0, getWidth() - 40);
    // Seven edges bound six columns. In a panel 640 wide, width is 600, so the name column runs
    // from 56 to 260 and its cell, inset by 4 on both sides, is 196 wide.
    std::array<int, 7> x {};
    x[0] = 20;
    for (size_t c = 0; c < columnShares.size(); ++c)
        x[c + 1] = x[c] + (int) (width * columnShares[c]);

    const auto drawLine = [&] (const juce::StringArray& texts, int y) {
        for (int c = 0; c < texts.size() && c < (int) columnShares.size(); ++c)
        {
            const juce::Rectangle<int> cell (x[(size_t) c] + 4, y, x[(size_t) c + 1] - x[(size_t) c] - 8, lineHeight);
            const auto numeric = c == 2 || c >= 4;
            // Names and notes are fitted using the font currently set on g, so setFont must come
            // before drawLine.
            const auto font = g.getCurrentFont();
            const auto text = (c == 1 || c == 3) ? MiddleCut::fit (texts[c], font, (float) cell.getWidth()) : texts[c];
            g.drawText (text, cell, numeric ? juce::Justification::centredRight : juce::Justification::centredLeft, true);
        }
    };

    g.setFont (juce::Font (qelThemeFont (16.0f)));
    g.setColour (p[1].withAlpha ((juce::uint8) 0x99));
    drawLine (headings, top);
    g.drawHorizontalLine (top + lineHeight - 1, (float) x.front(), (float) x.back());

    g.setFont (juce::Font (qelThemeFont (17.0f)));
    g.setColour (p[1]);
    int y = top + lineHeight;
    for (const auto& line : cells)
    {
        drawLine (line, y);
        y += lineHeight;
    }

    g.setFont (juce::Font (qelThemeFont (15.0f)));
    g.setColour (p[1].withAlpha ((juce::uint8) 0xB0));
    g.drawFittedText (footnote, juce::Rectangle<int> (20, y + 8, (int) width, 40), juce::Justification::centredTop, 2);
}
