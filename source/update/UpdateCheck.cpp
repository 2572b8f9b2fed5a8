#include "update/UpdateCheck.h"
#include "base/Utf8.h"

#include <climits>
#include <cstdint>

namespace
{
/** One field of a version text as atoi reads it, saturated at the int range. */
std::int64_t readField (const juce::String& token)
{
    auto p = token.getCharPointer();
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' || *p == '\r')
        ++p;

    bool negative = false;
    if (*p == '-' || *p == '+')
        negative = p.getAndAdvance() == '-';

    std::int64_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
    {
        value = value * 10 + (*p - '0');
        if (value > (std::int64_t) INT_MAX + 1)
            break; // further digits only go on saturating
    }
    value = negative ? -value : value;
    return juce::jlimit ((std::int64_t) INT_MIN, (std::int64_t) INT_MAX, value);
}

/** Two's complement reading of 32 bits, spelled out so it is defined in C++17. */
int toSigned (std::uint32_t bits)
{
    if (bits <= (std::uint32_t) INT_MAX)
        return (int) bits;
    return (int) (bits - 0x80000000u) + INT_MIN;
}
} // namespace

juce::String UpdateCheck::installedVersion() { return QUILLANE_VERSION; }
juce::String UpdateCheck::siteAddress() { return QUILLANE_SITE; }
juce::String UpdateCheck::siteDomain() { return juce::URL (siteAddress()).getDomain(); }

int UpdateCheck::versionKey (const juce::String& text)
{
    juce::StringArray tokens;
    tokens.addTokens (text.trim(), ".", "");
    if (tokens.isEmpty())
        return 0;

    // Unsigned arithmetic wraps around by definition, where int would overflow.
    const auto field = [&tokens] (int i) { return (std::uint32_t) readField (i < tokens.size() ? tokens[i] : "0"); };
    const auto key = (field (0) * 1000u + field (1)) * 1000u + field (2);
    return toSigned (key);
}

juce::String UpdateCheck::usableReply (const juce::String& reply)
{
    const auto text = reply.trim();
    if (text.isEmpty() || text.length() > maxVersionLength)
        return {};
    return text;
}

std::optional<juce::String> UpdateCheck::readLimitedReply (juce::InputStream& stream)
{
    juce::MemoryBlock data;
    char buffer[maxReplyBytes + 1];
    while (data.getSize() <= (size_t) maxReplyBytes)
    {
        const auto wanted = maxReplyBytes + 1 - (int) data.getSize();
        const auto got = stream.read (buffer, wanted);
        if (got <= 0)
            break;
        data.append (buffer, (size_t) got);
    }
    if (data.getSize() > (size_t) maxReplyBytes)
        return std::nullopt;
    // A version text is plain UTF-8; JUCE's strings read past the end of
    // malformed UTF-8 (found by fuzzing), so such bytes never become one.
    if (! Utf8::isWellFormed (data.getData(), data.getSize()))
        return std::nullopt;
    return juce::String::fromUTF8 (static_cast<const char*> (data.getData()), (int) data.getSize());
}

//==============================================================================
UpdateCheck::UpdateCheck (const juce::String& address, std::function<void (const juce::String&)> onReply)
    : juce::Thread ("QEL Update Check"), stream (juce::URL (address + versionFilePath), false),
      replyHandler (std::move (onReply))
{
    stream.withConnectionTimeout (connectionTimeoutMs);
    startThread (juce::Thread::Priority::normal);
}

UpdateCheck::~UpdateCheck()
{
    signalThreadShouldExit();
    // Ends a connection or read in progress; the thread then finds the stream
    // closed and returns.
    stream.cancel();
    stopThread (connectionTimeoutMs + 1000);
}

bool UpdateCheck::hasFinished() const { return ! isThreadRunning(); }

void UpdateCheck::run()
{
    const auto text = fetchVersionText();
    // Closes the connection now, not when the owner goes: a server still
    // sending (an endless reply) is cut off here.
    stream.cancel();
    if (text.isNotEmpty() && ! threadShouldExit() && replyHandler)
        replyHandler (text);
}

juce::String UpdateCheck::fetchVersionText()
{
    if (threadShouldExit() || ! stream.connect (nullptr) || threadShouldExit())
        return {};

    // An error page is not a version text, however short it is.
    const auto status = stream.getStatusCode();
    if (status < 200 || status > 299)
        return {};

    const auto reply = readLimitedReply (stream);
    return reply ? usableReply (*reply) : juce::String();
}
