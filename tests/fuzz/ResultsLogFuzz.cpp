// verify-results on any file: the parsing of each line, the checksum and the
// recomputed score; an intact verdict needs the checksum to match.
#include "FuzzSupport.h"
#include "listening/ResultsLog.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const std::string bytes (reinterpret_cast<const char*> (data), size);
    const auto verification = ResultsLog::verify (bytes, {});
    if (verification.intact && ! verification.findings.contains ("checksum: matches"))
        std::abort();
    return 0;
}
