/*
 * Reads a typed number by checking its digits itself and handing the text to the converter only
 * once its form is known to be plain.
 */
#include "ui/editor/PlainNumber.h"

std::optional<double> PlainNumber::read (const juce::String& text, const juce::String& unit)
{
    auto trimmed = text.trim();
    // The unit as the window shows it may come with a pasted value.
    if (unit.isNotEmpty() && trimmed.endsWithIgnoreCase (unit))
        trimmed = trimmed.dropLastCharacters (unit.length()).trimEnd();
    const auto negative = trimmed.startsWithChar ('-');
    auto body = negative || trimmed.startsWithChar ('+') ? trimmed.substring (1) : trimmed;
    body = body.replaceCharacter (',', '.');
    // Only the first point splits the text. In "1.2.3" the fraction becomes "2.3", whose point
    // then fails the digit test.
    const auto point = body.indexOfChar ('.');
    const auto whole = point < 0 ? body : body.substring (0, point);
    const auto fraction = point < 0 ? juce::String() : body.substring (point + 1);
    const auto digitsOnly = [] (const juce::String& t) { return t.containsOnly ("0123456789"); };
    if ((whole.isEmpty() && fraction.isEmpty()) || ! digitsOnly (whole) || ! digitsOnly (fraction)
        || whole.length() + fraction.length() > 12)
        return std::nullopt;
    // An empty side becomes a zero: "-,5" is converted as "0.5" and takes its sign afterwards.
    const auto magnitude = (whole.isEmpty() ? juce::String ("0") : whole) + "." + (fraction.isEmpty() ? "0" : fraction);
    return magnitude.getDoubleValue() * (negative ? -1.0 : 1.0);
}
