/*
 * Turns a SessionState into one line of XML text and back, refusing a whole document rather than
 * returning a partly read one. Writing leaves out several values that stand at their defaults, and
 * reading fills those in again. Reading first checks the raw bytes, then parses them, then takes
 * each attribute through one StrictReader, which carries on after a refusal and remembers the
 * first problem. The result counts only once that reader's flag has been checked at the end. A
 * separate path explains a refusal in words and recognises documents from a newer version without
 * parsing them. Number texts keep every bit, so exact comparison of states remains meaningful.
 */
#include "engine/SessionState.h"

#include "base/DisplayText.h"
#include "base/SingleElementXml.h"
#include "base/Utf8.h"
#include "listening/RatingSheet.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>

namespace
{
// fromBytes compares the parsed element with this name and whyUnreadable compares the raw opening
// bytes, so changing it makes every document saved so far unreadable.
const char* const tagName = "QUILLANE_SESSION";
// What a match can give a track: its loudness raised until its true peak
// reaches the ceiling (a track quiet enough to need more has no loudness
// above the gate), or lowered as far as a float file's peaks may need.
constexpr double highestMatchGainDb = 100.0, lowestMatchGainDb = -1000.0;
constexpr float highestTrackGain = 1.0e5f; // +100 dB
// A match's ceiling gain: 1 apart from rounding (the loudest true peak sits
// at the ceiling itself), and 1 without a match.
constexpr float lowestCeiling = 0.999f, highestCeiling = 1.001f;

// Slots count from 0, so slot 3's path is "slot3Path". Writer and reader both build their names
// here, which keeps them in step.
juce::String slotKey (int slot, const char* what) { return "slot" + juce::String (slot) + what; }

/** The shortest text that reads back as exactly this number, without the
    locale (JUCE's own conversion keeps about 16 digits, and a stored gain
    must come back to the bit). Floats are written as floats. */
template <typename Number>
juce::String exactText (Number value)
{
    // The shortest form of a double takes far fewer than 64 characters, so the result's error code
    // is not looked at. Number must stay the field's own type: 0.1f is written "0.1", but widened
    // to double first it would become "0.10000000149011612".
    char text[64] {};
    const auto end = std::to_chars (text, text + sizeof (text) - 1, value).ptr;
    return juce::String (text, (size_t) (end - text));
}

/** A number as a person writes it: never in exponent form. */
template <typename Number>
juce::String plainText (Number value)
{
    // Fixed notation needs the room: the largest double has 309 digits before the point. The limit
    // 1.0e5f comes out as "100000" here, where exactText would give "1e+05".
    char text[400] {};
    const auto end = std::to_chars (text, text + sizeof (text) - 1, value, std::chars_format::fixed).ptr;
    return juce::String (text, (size_t) (end - text));
}

/** Attribute values are read strictly: JUCE's own getters take any text and
    give 0, which would turn damage into a plausible session. */
struct StrictReader
{
    const juce::XmlElement& xml;
    // Goes false at the first refusal and is never set back, so one check after many reads covers
    // them all.
    bool ok = true;
    /** The first value refused, in the window's words. */
    juce::String problem;

    void refuse (const juce::String& name, const juce::String& value, const juce::String& allowed)
    {
        // Only the first refusal is worded; later ones leave the text alone. The value is cut to
        // 40 bytes because a damaged attribute can be very long.
        if (ok)
            problem = name + " is " + DisplayText::limitToUtf8Bytes (value, 40) + ", " + allowed;
        ok = false;
    }

    std::optional<juce::String> text (const juce::String& name) const
    {
        // Absent and present but empty are different answers: an absent attribute takes its
        // default, while an empty number is refused.
        if (! xml.hasAttribute (name))
            return std::nullopt;
        return xml.getStringAttribute (name);
    }

    // The absent value is returned without a range check, so callers can pass one outside the
    // range, such as -1, to tell a missing attribute from any accepted one.
    juce::int64 integer (const juce::String& name, juce::int64 lowest, juce::int64 highest, juce::int64 absent)
    {
        const auto value = text (name);
        if (! value)
            return absent;
        // Eighteen digits always fit in 64 bits, so the conversion below cannot overflow. A lone
        // "-" leaves no digits and is refused, as are "+5" and " 5".
        const auto digits = value->startsWithChar ('-') ? value->substring (1) : *value;
        if (digits.isEmpty() || digits.length() > 18 || ! digits.containsOnly ("0123456789"))
        {
            refuse (name, *value, "not a whole number");
            return absent;
        }
        const auto n = value->getLargeIntValue();
        if (n < lowest || n > highest)
            refuse (name, *value, "outside " + juce::String (lowest) + " to " + juce::String (highest));
        // An out-of-range number is still handed back, unlike in number(), so the result must not
        // be relied on until ok has been checked.
        return n;
    }

    bool flag (const juce::String& name)
    {
        const auto value = text (name);
        if (! value)
            return false;
        // Anything else, such as "true" or "2", is refused and reads as false.
        if (*value != "0" && *value != "1")
            refuse (name, *value, "neither 0 nor 1");
        return *value == "1";
    }

    /** Read exactly and without the locale, so a host running with a
        decimal comma reads what it wrote. */
    template <typename Number = double>
    Number number (const juce::String& name, Number lowest, Number highest, Number absent)
    {
        const auto value = text (name);
        if (! value)
            return absent;
        // A named copy, since from_chars returns a pointer into it that is compared below.
        const auto utf8 = value->toStdString();
        Number n = 0;
        const auto [end, error] = std::from_chars (utf8.data(), utf8.data() + utf8.size(), n);
        // Comparing the end refuses trailing text: "1.5dB" parses as 1.5 but stops before the "d".
        // The finite test is needed because from_chars accepts "inf" and "nan".
        if (utf8.empty() || error != std::errc() || end != utf8.data() + utf8.size() || ! std::isfinite (n))
        {
            refuse (name, *value, "not a number");
            return absent;
        }
        if (n < lowest || n > highest)
        {
            refuse (name, *value, "outside what Quillane sets (" + plainText (lowest) + " to " + plainText (highest) + ")");
            return absent;
        }
        return n;
    }
};

// Gives the order only if each slot appears exactly once. The count is right and no slot repeats,
// so none can be missing: with ten slots, "0,1,2,3,4,5,6,7,8,8" is refused at the second 8.
std::optional<std::vector<int>> readOrder (const juce::String& text)
{
    juce::StringArray parts;
    parts.addTokens (text, ",", {});
    if (parts.size() != SessionState::numSlots)
        return std::nullopt;
    std::vector<int> order;
    std::array<bool, SessionState::numSlots> seen {};
    for (const auto& part : parts)
    {
        // One digit per part also serves as the bounds check for seen, which holds with ten slots;
        // another numSlots would need a different test. Empty parts and parts with spaces fail
        // here too.
        if (part.length() != 1 || ! part.containsOnly ("0123456789"))
            return std::nullopt;
        const auto slot = part.getIntValue();
        if (seen[(size_t) slot])
            return std::nullopt;
        seen[(size_t) slot] = true;
        order.push_back (slot);
    }
    return order;
}
} // namespace

bool SessionState::SlotFile::operator== (const SlotFile& other) const
{
    // Gains and offsets are compared without tolerance, which works across a save because
    // exactText brings them back to the bit.
    return path == other.path && size == other.size && modifiedMs == other.modifiedMs
           && matchGainDb == other.matchGainDb && trackGain == other.trackGain
           && hostOffsetSeconds == other.hostOffsetSeconds;
}

bool SessionState::operator== (const SessionState& other) const
{
    // The fields are listed by hand: one left out here would let two different states compare
    // equal.
    return slots == other.slots && rows == other.rows && blindMode == other.blindMode
           && blindOrder == other.blindOrder && selectedSlot == other.selectedSlot
           && matchActive == other.matchActive && matchValid == other.matchValid
           && matchedLufs == other.matchedLufs && gainCeiling == other.gainCeiling
           && storedGainCeiling == other.storedGainCeiling && outputGain == other.outputGain
           && loopStartSeconds == other.loopStartSeconds && loopEndSeconds == other.loopEndSeconds
           && sampleRate == other.sampleRate
           && abxSlotA == other.abxSlotA && abxSlotB == other.abxSlotB && abxTrials == other.abxTrials
           && abxHideScore == other.abxHideScore && abxAnswered == other.abxAnswered
           && ratings == other.ratings && monitorMode == other.monitorMode && monitorSplits == other.monitorSplits
           && followHost == other.followHost;
}

juce::String SessionState::toXmlText() const
{
    juce::XmlElement xml (tagName);
    xml.setAttribute ("version", version);
    xml.setAttribute ("rows", rows);
    xml.setAttribute ("blind", blindMode ? "1" : "0");
    if (! blindOrder.empty())
    {
        juce::StringArray order;
        for (const auto slot : blindOrder)
            order.add (juce::String (slot));
        xml.setAttribute ("order", order.joinIntoString (","));
    }
    xml.setAttribute ("selected", selectedSlot);
    xml.setAttribute ("match", matchActive ? "1" : "0");
    xml.setAttribute ("matchValid", matchValid ? "1" : "0");
    // Without a measured loudness the attribute is left out, and the reader then supplies noValue
    // again.
    if (std::isfinite (matchedLufs) && matchedLufs > quillane::noValue)
        xml.setAttribute ("matchedLufs", exactText (matchedLufs));
    xml.setAttribute ("ceiling", exactText (gainCeiling));
    xml.setAttribute ("storedCeiling", exactText (storedGainCeiling));
    xml.setAttribute ("outputGain", exactText (outputGain));
    // An empty or reversed loop is not written. Both ends then read back as 0, which finishRestore
    // takes as no loop.
    if (loopEndSeconds > loopStartSeconds)
    {
        xml.setAttribute ("loopStart", exactText (loopStartSeconds));
        xml.setAttribute ("loopEnd", exactText (loopEndSeconds));
    }
    // The reader refuses a rate outside these limits, so one such as 0 is left out and reads back
    // as 0.
    if (sampleRate >= lowestRate && sampleRate <= highestRate)
        xml.setAttribute ("rate", exactText (sampleRate));
    if (abxSlotA >= 0 && abxSlotB >= 0)
    {
        xml.setAttribute ("abxA", abxSlotA);
        xml.setAttribute ("abxB", abxSlotB);
        xml.setAttribute ("abxTrials", abxTrials);
        xml.setAttribute ("abxHideScore", abxHideScore ? "1" : "0");
        // Zero is written, since it differs from -1: a run that has begun without an answer yet.
        if (abxAnswered >= 0)
            xml.setAttribute ("abxAnswered", abxAnswered);
    }
    if (followHost)
        xml.setAttribute ("followHost", "1");
    if (monitorMode != MonitorMode::Mode::stereo)
        xml.setAttribute ("monitor", MonitorMode::keyOf (monitorMode));
    // Both splits are written when either differs, so the pair the reader checks is the pair that
    // was set.
    if (! (monitorSplits == MonitorMode::Splits {}))
    {
        xml.setAttribute ("monitorLow", exactText (monitorSplits.lowHz));
        xml.setAttribute ("monitorHigh", exactText (monitorSplits.highHz));
    }
    for (int i = 0; i < numSlots; ++i)
    {
        const auto& slot = slots[(size_t) i];
        if (! slot)
            continue;
        xml.setAttribute (slotKey (i, "Path"), slot->path);
        // Size and time go in as text because setAttribute's numeric forms are int and double, and
        // neither holds every 64-bit value.
        xml.setAttribute (slotKey (i, "Size"), juce::String (slot->size));
        xml.setAttribute (slotKey (i, "Modified"), juce::String (slot->modifiedMs));
        xml.setAttribute (slotKey (i, "GainDb"), exactText (slot->matchGainDb));
        xml.setAttribute (slotKey (i, "Gain"), exactText (slot->trackGain));
        if (slot->hostOffsetSeconds != 0.0)
            xml.setAttribute (slotKey (i, "Offset"), exactText (slot->hostOffsetSeconds));
    }
    for (int i = 0; i < numSlots; ++i)
    {
        const auto& rating = ratings[(size_t) i];
        if (! rating)
            continue;
        // A score of 0 is a real grade and is written. The note goes only with a score, as the
        // reader refuses a note on its own.
        xml.setAttribute (slotKey (i, "Rating"), rating->score);
        if (rating->note.isNotEmpty())
            xml.setAttribute (slotKey (i, "Note"), rating->note);
    }
    // The header must stay off: whyUnreadable expects the element's opening tag at the very first
    // byte.
    return xml.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
}

// Meant for data that fromBytes has refused: a document that reads well would also come out as
// "damaged". Empty data gives an empty text.
juce::String SessionState::whyUnreadable (const void* data, size_t size)
{
    if (data == nullptr || size == 0)
        return {};
    // A later version may add what this one's strict reader refuses (other
    // attributes, child elements), so only the opening tag is looked at: our
    // element with a version number above ours. Read by hand: a document this
    // version cannot read is never given to JUCE's parser.
    const auto head = std::string_view (static_cast<const char*> (data), std::min (size, (size_t) 4096));
    // The trailing space keeps a longer tag name from matching; the leading space in the version
    // pattern does the same for attributes that merely end in "version".
    const auto opening = "<" + std::string (tagName) + " ";
    const auto tagEnd = std::min (head.find ('>'), head.size());
    const std::string_view versionAttribute (" version=\"");
    const auto at = head.substr (0, tagEnd).find (versionAttribute);
    if (head.substr (0, opening.size()) == opening && at != std::string_view::npos)
    {
        long long documentVersion = 0;
        auto i = at + versionAttribute.size();
        const auto first = i;
        // Builds the number digit by digit: "137" goes 1, 13, 137. It stops after nine digits, so
        // a longer number fails the closing quote test below and is reported as damaged.
        for (; i < tagEnd && i - first < 9 && head[i] >= '0' && head[i] <= '9'; ++i)
            documentVersion = documentVersion * 10 + (head[i] - '0');
        if (i > first && i < tagEnd && head[i] == '"' && documentVersion > version)
            return "saved by a newer Quillane";
    }
    juce::String why;
    fromBytes (data, size, why);
    return why.isEmpty() ? juce::String ("damaged") : "damaged: " + why;
}

std::optional<SessionState> SessionState::fromBytes (const void* data, size_t size)
{
    juce::String ignored;
    return fromBytes (data, size, ignored);
}

std::optional<SessionState> SessionState::fromBytes (const void* data, size_t size, juce::String& why)
{
    why.clear();
    // Projects saved before sessions were kept hold no state at all.
    if (data == nullptr || size == 0)
        return std::nullopt;
    if (size > maxDocumentBytes)
    {
        why = "it is " + juce::String ((juce::int64) size) + " bytes long, far beyond what Quillane writes";
        return std::nullopt;
    }
    // JUCE's XML parser reads past the end of malformed UTF-8 and can loop
    // forever on malformed XML (both found by fuzzing the preferences): the
    // document is checked to be one element of attributes before it parses.
    if (! Utf8::isWellFormed (data, size))
    {
        why = "it is not UTF-8 text";
        return std::nullopt;
    }
    // The cast to int relies on the size limit checked above.
    const auto text = juce::String::fromUTF8 (static_cast<const char*> (data), (int) size);
    const auto attributes = SingleElementXml::countAttributesOfSingleElement (text);
    if (attributes < 0)
    {
        why = "it is not one XML element of attributes";
        return std::nullopt;
    }
    // Each attribute is looked up by name in a list: a document of thousands
    // would take seconds on the host's thread.
    if (attributes > maxAttributes)
    {
        why = "it has " + juce::String (attributes) + " attributes, more than Quillane writes";
        return std::nullopt;
    }
    const auto xml = juce::parseXML (text);
    if (xml == nullptr || xml->getTagName() != tagName)
    {
        why = "it is not a Quillane session";
        return std::nullopt;
    }

    StrictReader read { *xml, true, {} };
    // The reader's first problem wins over the reason given: after rows="x", a bad blind order is
    // still reported as "rows is x, not a whole number".
    const auto refused = [&read, &why] (const juce::String& reason) {
        why = read.problem.isNotEmpty() ? read.problem : reason;
        return std::nullopt;
    };
    // A missing version reads as -1 and is refused like an unknown one.
    const auto documentVersion = read.integer ("version", 0, 1 << 30, -1);
    if ((documentVersion != 1 && documentVersion != version) || ! read.ok)
        return refused ("its version is unknown");

    SessionState state;
    state.rows = (int) read.integer ("rows", 0, numSlots, 0);
    state.blindMode = read.flag ("blind");
    // An order is read and kept even when blind mode is off.
    if (const auto order = read.text ("order"))
    {
        const auto parsed = readOrder (*order);
        if (! parsed)
            return refused ("its blind order is not an order of the ten rows");
        state.blindOrder = *parsed;
    }
    if (state.blindMode && state.blindOrder.empty())
        return refused ("it is blind without a blind order");
    state.selectedSlot = (int) read.integer ("selected", -1, numSlots - 1, -1);
    state.matchActive = read.flag ("match");
    state.matchValid = read.flag ("matchValid");
    state.matchedLufs = read.number ("matchedLufs", quillane::noValue, 100.0, quillane::noValue);
    // Must be read before outputGain, whose upper limit it is: with a ceiling of 0.9995, an output
    // gain of 1 is refused.
    state.gainCeiling = read.number<float> ("ceiling", lowestCeiling, highestCeiling, 1.0f);
    state.storedGainCeiling = read.number<float> ("storedCeiling", lowestCeiling, highestCeiling, 1.0f);
    // The loudness read-out never sets the output above the ceiling.
    state.outputGain = read.number<float> ("outputGain", 0.0f, state.gainCeiling, 1.0f);
    // A day: far past any track that fits in memory.
    state.loopStartSeconds = read.number ("loopStart", 0.0, 86400.0, 0.0);
    state.loopEndSeconds = read.number ("loopEnd", 0.0, 86400.0, 0.0);
    state.sampleRate = read.number ("rate", lowestRate, highestRate, 0.0);
    state.abxSlotA = (int) read.integer ("abxA", 0, numSlots - 1, -1);
    state.abxSlotB = (int) read.integer ("abxB", 0, numSlots - 1, -1);
    state.abxTrials = (int) read.integer ("abxTrials", 8, 64, 16);
    // flag() reads a missing attribute as false, but a missing one here means hidden, hence the
    // separate test.
    state.abxHideScore = ! xml->hasAttribute ("abxHideScore") || read.flag ("abxHideScore");
    // Counts answers given so far, so it must stay below the trials: with 16 trials, 15 is
    // accepted and 16 refused.
    state.abxAnswered = (int) read.integer ("abxAnswered", 0, 63, -1);
    // A pair is two different slots, and a run in progress has one.
    if ((state.abxSlotA < 0) != (state.abxSlotB < 0) || (state.abxSlotA >= 0 && state.abxSlotA == state.abxSlotB)
        || (state.abxAnswered >= 0 && (state.abxSlotA < 0 || state.abxAnswered >= state.abxTrials)))
        return refused ("its ABX test is not a pair of two rows");
    // Choices without a pair are nothing to keep.
    if (state.abxSlotA < 0)
    {
        state.abxTrials = 16;
        state.abxHideScore = true;
    }

    state.followHost = read.flag ("followHost");
    if (const auto monitor = read.text ("monitor"))
    {
        const auto mode = MonitorMode::modeForKey (*monitor);
        if (! mode)
            return refused ("monitor is " + DisplayText::limitToUtf8Bytes (*monitor, 40)
                            + ", not a way of listening Quillane has");
        state.monitorMode = *mode;
    }
    state.monitorSplits.lowHz = read.number<float> ("monitorLow", MonitorMode::lowestSplitHz,
                                                    MonitorMode::highestSplitHz, MonitorMode::defaultLowSplitHz);
    state.monitorSplits.highHz = read.number<float> ("monitorHigh", MonitorMode::lowestSplitHz,
                                                     MonitorMode::highestSplitHz, MonitorMode::defaultHighSplitHz);
    // A refused split has been replaced by its default, so the pair is judged only while nothing
    // was refused; the check at the end reports the rest.
    if (read.ok && ! MonitorMode::areValidSplits (state.monitorSplits.lowHz, state.monitorSplits.highHz))
        return refused ("its crossover splits are not whole Hz with the high one at least twice the low one");

    for (int i = 0; i < numSlots; ++i)
    {
        const auto path = read.text (slotKey (i, "Path"));
        if (! path)
            continue;
        // startRestore builds a juce::File from this text, which needs an absolute path.
        if (! juce::File::isAbsolutePath (*path))
            return refused ("a row's file has no absolute path");
        SlotFile slot;
        slot.path = *path;
        // The limits here are wider than integer() can reach with its 18 digits, so that cap
        // decides. A missing size gives -1 and is refused below; a missing time gives 0, which
        // startRestore then compares with the file's own.
        slot.size = read.integer (slotKey (i, "Size"), 0, std::numeric_limits<juce::int64>::max(), -1);
        slot.modifiedMs = read.integer (slotKey (i, "Modified"), std::numeric_limits<juce::int64>::min(),
                                        std::numeric_limits<juce::int64>::max(), 0);
        slot.matchGainDb = read.number (slotKey (i, "GainDb"), lowestMatchGainDb, highestMatchGainDb, 0.0);
        slot.trackGain = read.number<float> (slotKey (i, "Gain"), 0.0f, highestTrackGain, 0.0f);
        slot.hostOffsetSeconds = read.number (slotKey (i, "Offset"), -3600.0, 3600.0, 0.0);
        if (slot.size < 0)
            return refused ("a row's file has no size");
        state.slots[(size_t) i] = slot;
    }
    // Ratings came with version 2.
    for (int i = 0; i < numSlots && documentVersion >= 2; ++i)
    {
        const auto score = read.integer (slotKey (i, "Rating"), 0, 100, -1);
        const auto note = read.text (slotKey (i, "Note")).value_or (juce::String());
        // A refused score can land here as well; refused() then names the score's problem instead
        // of the missing grade.
        if (score < 0)
        {
            if (note.isNotEmpty())
                return refused ("a note has no grade");
            continue;
        }
        if (note.length() > RatingSheet::maxNoteLength)
            return refused ("a note is longer than the window takes");
        state.ratings[(size_t) i] = SlotRating { (int) score, note };
    }
    // Makes every earlier refusal count, so any new read has to come before it. The reason can be
    // empty because the reader always has a problem to report here.
    if (! read.ok)
        return refused ({});
    return state;
}
