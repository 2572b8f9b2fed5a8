#include "audiofile/Id3v2Tag.h"

#include <cstring>

namespace Id3v2Tag
{
namespace
{
constexpr int headerBytes = 10; // a footer, when there is one, is as long
constexpr juce::uint8 footerFlag = 0x10;
} // namespace

juce::int64 totalBytes (juce::InputStream& in)
{
    juce::uint8 h[headerBytes];
    if (! in.setPosition (0) || in.read (h, headerBytes) != headerBytes || std::memcmp (h, "ID3", 3) != 0)
        return 0;
    // Seven bits a byte, so that no size byte looks like an MP3 frame sync.
    const auto bodyBytes = ((juce::int64) (h[6] & 0x7F) << 21) | ((h[7] & 0x7F) << 14) | ((h[8] & 0x7F) << 7) | (h[9] & 0x7F);
    const auto footerBytes = (h[5] & footerFlag) != 0 ? headerBytes : 0;
    return headerBytes + bodyBytes + footerBytes;
}
} // namespace Id3v2Tag
