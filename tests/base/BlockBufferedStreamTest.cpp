/*
 * Compares buffered reads with the bytes in memory, and a file's hash with JUCE's own SHA-256 of
 * the same bytes. The generators have fixed seeds, so a failure repeats on the next run. One
 * stream serves all 400 reads of a buffer size, so each starts from the block the last one left.
 */
#include "base/BlockBufferedStream.h"
#include "base/FileHash.h"

#include "AudioFixtures.h"

#include <juce_cryptography/juce_cryptography.h>

#include <gtest/gtest.h>

#include <random>
#include <vector>

TEST (BlockBufferedStream, ReadsAndSeeksGiveTheSourcesBytesWhateverTheBufferSize)
{
    std::vector<char> data (100000);
    std::mt19937 dice (7);
    for (auto& byte : data)
        byte = (char) (dice() & 0xff);

    for (const auto bufferBytes : { 0, 1, 7, 4096, 200000 })
    {
        juce::MemoryInputStream source (data.data(), data.size(), false);
        // At least one byte, so that data() points at storage even when the stream is told 0.
        std::vector<char> buffer ((size_t) std::max (1, bufferBytes));
        BlockBufferedStream stream (source, buffer.data(), bufferBytes);
        EXPECT_EQ (stream.getTotalLength(), (juce::int64) data.size());
        for (int i = 0; i < 400; ++i)
        {
            // Forward, backward, inside and outside the block, and past the end.
            const auto at = (juce::int64) (dice() % (data.size() + 100));
            const auto want = (int) (dice() % 9000);
            ASSERT_TRUE (stream.setPosition (at));
            std::vector<char> got ((size_t) want);
            const auto read = stream.read (got.data(), want);
            // At 99000 a read of 5000 gives 1000 bytes; at 100050 the difference is -50, clamped
            // to 0.
            const auto expected = (int) std::clamp<juce::int64> ((juce::int64) data.size() - at, 0, want);
            ASSERT_EQ (read, expected) << bufferBytes << " at " << at;
            ASSERT_TRUE (std::equal (got.begin(), got.begin() + read, data.begin() + at)) << bufferBytes << " at " << at;
            // A position past the end is kept as set, not pulled back to the length.
            EXPECT_EQ (stream.getPosition(), at + read);
            EXPECT_EQ (stream.isExhausted(), at + read >= (juce::int64) data.size());
        }
    }
}

TEST (BlockBufferedStream, AFilesHashIsOfEveryByte)
{
    fixtures::TempFolder temp;
    // Longer than the hash's buffer, and not a multiple of its 64-byte blocks.
    juce::MemoryBlock bytes (3 * (1 << 20) + 17);
    std::mt19937 dice (11);
    for (size_t i = 0; i < bytes.getSize(); ++i)
        bytes[i] = (char) (dice() & 0xff);
    const auto file = temp.file ("data.bin");
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
    EXPECT_EQ (FileHash::sha256Of (file),
               juce::SHA256 (bytes.getData(), bytes.getSize()).toHexString().removeCharacters (" ").toLowerCase());
    // A missing file gives an empty string, not the hash of zero bytes.
    EXPECT_EQ (FileHash::sha256Of (temp.file ("missing.bin")), "");
}
