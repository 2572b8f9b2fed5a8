// The stored-name reader on any bytes: the chunk walk of a RIFF file, the
// payload decoder, and the metadata fallback through every registered format.
#include "FuzzSupport.h"
#include "export/StoredNameWav.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    (void) StoredNameWav::decodePayload (data, size);
    const auto file = fuzz::writeInput (data, size, ".wav");
    (void) StoredNameWav::readStoredName (file, fuzz::formats());
    return 0;
}
