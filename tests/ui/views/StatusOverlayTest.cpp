/*
 * Checks the status box in two steps: the message chosen for a status and loudness, then the
 * pixels painted for it. The painting tests change the processor's session directly and paint
 * again, with no analysis run. They count pixels instead of comparing whole images, so they do not
 * depend on the exact shapes of the letters.
 */
#include "GuiDriver.h"
#include "plugin/PluginProcessor.h"
#include "ui/theme/ThemePalette.h"
#include "ui/views/StatusOverlay.h"

namespace
{
/** Pixels of image outside box that are not fully transparent. */
int paintedOutside (const juce::Image& image, juce::Rectangle<int> box)
{
    int count = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (! box.contains (x, y) && image.getPixelAt (x, y).getAlpha() != 0)
                ++count;
    return count;
}

int pixelsOfColour (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y).getARGB() == colour.getARGB())
                ++count;
    return count;
}
} // namespace

TEST (StatusOverlay, EachAnalysisStatusHasItsMessage)
{
    struct Case
    {
        int status;
        double lufs;
        const char* message;
    };
    // The loudness is rounded to two decimals (-14.236 gives -14.24) and appears only in the Done
    // message. At -120 the number is left out, and an unknown status such as 77 gives no message.
    const Case cases[] = {
        { Session::Idle, -14.0, "" },
        { Session::Running, -14.0, "Analyzing" },
        { Session::Done, -14.236, "Matched -14.24 LUFS" },
        { Session::Done, -7.0, "Matched -7.00 LUFS" },
        { Session::Done, 1.5, "Matched 1.50 LUFS" },
        { Session::Done, -120.0, "Matched" },
        { Session::NeedTwoFiles, -120.0, "Need 2 files" },
        { 77, -14.0, "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (StatusOverlay::messageFor (c.status, c.lufs), juce::String (c.message)) << c.status;
}

TEST (StatusOverlay, PaintsAnInvertedBoxOf180By48InTheMiddleAndNothingElse)
{
    QuillaneAudioProcessor processor;
    StatusOverlay overlay (processor);
    overlay.setBounds (0, 0, 739, 269);
    // Both halves are rounded down: 559 / 2 gives 279 and 221 / 2 gives 110, the corner the last
    // test writes out as numbers.
    const juce::Rectangle<int> box ((739 - 180) / 2, (269 - 48) / 2, 180, 48);

    for (const auto* palette : { &qelLight, &qelDark })
    {
        qelCurrentTheme = palette;
        processor.session.analysisStatus = Session::Done;
        processor.session.matchedLufs = -23.5;
        auto image = gui::paintOnce (overlay);
        EXPECT_EQ (paintedOutside (image, box), 0);
        EXPECT_EQ (gui::argbAt (image, box.getX(), box.getY()), (*palette)[1].getARGB());
        EXPECT_EQ (gui::argbAt (image, box.getRight() - 1, box.getBottom() - 1), (*palette)[1].getARGB());
        // The text, towards the background colour.
        EXPECT_GT (box.getWidth() * box.getHeight() - pixelsOfColour (image, box, (*palette)[1]), 100);

        processor.session.analysisStatus = Session::Idle;
        image = gui::paintOnce (overlay);
        // An empty rectangle contains no pixel, so this counts painted pixels over the whole
        // image.
        EXPECT_EQ (paintedOutside (image, {}), 0) << "nothing at all";
    }
    // The last test compares with qelLight, so the global theme must not stay dark.
    qelCurrentTheme = &qelLight;
}

TEST (StatusOverlay, AVeryLongMessageIsCutInsideTheBoxInsteadOfWideningIt)
{
    // Cleared to transparent, so that any pixel with alpha was painted by paintBox.
    juce::Image image (juce::Image::ARGB, 739, 269, true);
    {
        juce::Graphics g (image);
        StatusOverlay::paintBox (g, { 0, 0, 739, 269 },
                                 "Matched -123456789.00 LUFS and a great deal more than fits into the box");
    }
    const juce::Rectangle<int> box (279, 110, 180, 48);
    EXPECT_EQ (paintedOutside (image, box), 0);
    // The text reaches close to both ends of the box: cut, not shrunk away.
    const auto boxColour = qelLight[1];
    // Pixels that differ from the box colour count as text, including the blended edges of
    // letters.
    const auto textIn = [&] (juce::Rectangle<int> area) {
        return area.getWidth() * area.getHeight() - pixelsOfColour (image, area, boxColour);
    };
    // The first 30 columns of the box, then the last 30 (180 - 150), must each hold some text.
    EXPECT_GT (textIn (box.withWidth (30)), 0);
    EXPECT_GT (textIn (box.withTrimmedLeft (150)), 0);
}
