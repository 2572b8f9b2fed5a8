// A host's saved state on any bytes: the document is read as setStateInformation
// reads it. Whatever it holds, reading ends, and what reads writes back as the
// same session.
#include "engine/SessionState.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto state = SessionState::fromBytes (data, size);
    if (! state)
        return 0;
    const auto text = state->toXmlText();
    const auto again = SessionState::fromBytes (text.toRawUTF8(), text.getNumBytesAsUTF8());
    if (! again || ! (*again == *state))
        std::abort();
    return 0;
}
