// The update check's handling of any reply: the bounded read, the checks that
// decide whether it is a version text, and its version key.
#include "FuzzSupport.h"
#include "update/UpdateCheck.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    juce::MemoryInputStream stream (data, size, false);
    const auto reply = UpdateCheck::readLimitedReply (stream);
    if (reply.has_value())
    {
        const auto usable = UpdateCheck::usableReply (*reply);
        if (usable.length() > UpdateCheck::maxVersionLength)
            std::abort();
        (void) UpdateCheck::versionKey (usable);
    }
    return 0;
}
