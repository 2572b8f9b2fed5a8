#include "audiofile/LameGaplessInfo.h"

#include "audiofile/Id3v2Tag.h"

#include <algorithm>
#include <cstring>

namespace
{
// Tags and junk before the first frame are skipped, but only this far.
constexpr int maxSyncSearchBytes = 65536;

juce::uint32 bigEndian32 (const juce::uint8* p)
{
    return ((juce::uint32) p[0] << 24) | ((juce::uint32) p[1] << 16) | ((juce::uint32) p[2] << 8) | p[3];
}

struct FrameHeader
{
    bool mpeg1 = true;
    bool mono = false;
    bool crc = false;

    int samplesPerFrame() const { return mpeg1 ? 1152 : 576; }
    int sideInfoBytes() const { return mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17); }
    int tagOffset() const { return 4 + (crc ? 2 : 0) + sideInfoBytes(); }
};

/** A Layer III frame header with a valid bitrate and sample rate. */
std::optional<FrameHeader> parseFrameHeader (const juce::uint8* b)
{
    if (b[0] != 0xFF || (b[1] & 0xE0) != 0xE0)
        return {};
    const auto version = (b[1] >> 3) & 3;
    const auto layer = (b[1] >> 1) & 3;
    const auto bitrate = b[2] >> 4;
    const auto rate = (b[2] >> 2) & 3;
    if (version == 1 || layer != 1 || bitrate == 0 || bitrate == 15 || rate == 3)
        return {};
    return FrameHeader { version == 3, (b[3] >> 6) == 3, (b[1] & 1) == 0 };
}

std::optional<juce::int64> findFirstFrame (juce::InputStream& in, juce::int64 from, FrameHeader& header)
{
    juce::HeapBlock<juce::uint8> bytes (maxSyncSearchBytes);
    if (! in.setPosition (from))
        return {};
    const auto got = in.read (bytes.get(), maxSyncSearchBytes);
    for (int i = 0; i + 4 <= got; ++i)
        if (auto parsed = parseFrameHeader (bytes.get() + i))
        {
            header = *parsed;
            return from + i;
        }
    return {};
}
} // namespace

std::optional<LameGaplessInfo> LameGaplessInfo::read (juce::InputStream& in)
{
    FrameHeader header;
    const auto frameStart = findFirstFrame (in, Id3v2Tag::totalBytes (in), header);
    if (! frameStart)
        return {};

    // Tag, flags, frames, bytes, table of contents, quality, then the LAME
    // extension: 9 bytes of encoder name, 12 of settings, 3 of delay/padding.
    constexpr int maxTagBytes = 8 + 4 + 4 + 100 + 4 + 24;
    juce::uint8 tag[maxTagBytes] {};
    if (! in.setPosition (*frameStart + header.tagOffset()) || in.read (tag, maxTagBytes) < 8)
        return {};
    if (std::memcmp (tag, "Xing", 4) != 0 && std::memcmp (tag, "Info", 4) != 0)
        return {};

    const auto flags = bigEndian32 (tag + 4);
    if ((flags & 1) == 0)
        return {}; // no frame count: the length cannot be known
    int at = 8;
    LameGaplessInfo info;
    info.frames = bigEndian32 (tag + at);
    at += 4;
    if ((flags & 2) != 0) at += 4;
    if ((flags & 4) != 0) at += 100;
    if ((flags & 8) != 0) at += 4;

    const auto* lame = tag + at;
    const auto nameIsText = std::all_of (lame, lame + 4, [] (juce::uint8 c) { return c >= 0x20 && c < 0x7F; });
    if (! nameIsText || (lame[0] != 'L' && lame[0] != 'G'))
        return {}; // LAME, Lavc/Lavf (FFmpeg's LAME), GOGO; anything else has no such fields

    info.encoderDelay = (lame[21] << 4) | (lame[22] >> 4);
    info.padding = ((lame[22] & 0x0F) << 8) | lame[23];
    info.samplesPerFrame = header.samplesPerFrame();
    if (info.frames < 1 || info.sourceLength() < 1)
        return {};
    return info;
}
