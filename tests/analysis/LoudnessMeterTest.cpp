#include "AudioFixtures.h"
#include "analysis/LoudnessAnalyzer.h"
#include "analysis/LoudnessMeter.h"
#include "audiofile/TrackDecoder.h"
#include "base/TaskPool.h"

#include <gtest/gtest.h>

#include <cmath>

// quillane-cli measures a track of any length piece by piece: an hour is
// thousands of pieces, which must not mean thousands of threads.
TEST (LoudnessMeter, ALongFileMeasuredPieceByPieceStartsItsHelperThreadOnce)
{
    constexpr double rate = 48000.0;
    constexpr int pieceLength = 8192; // the shortest a second thread measures beside the first
    constexpr int pieces = 600;
    fixtures::TempFolder temp;
    const auto file = temp.file ("long.wav");
    ASSERT_TRUE (fixtures::writeAudioFile (file, fixtures::makeSine (2, pieceLength * pieces, rate, 997.0, 0.5), rate,
                                           "WAV", 16));

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    juce::String whyNot;
    const auto reader = TrackDecoder::openTrackReader (formats, file, whyNot);
    ASSERT_NE (reader, nullptr) << whyNot;
    ASSERT_EQ (reader->lengthInSamples, (juce::int64) pieceLength * pieces);

    const auto startedBefore = TaskPool::threadsStarted();
    LoudnessAnalyzer::Measurements streamed;
    {
        LoudnessMeter meter (2, rate);
        juce::AudioBuffer<float> piece (2, pieceLength);
        for (juce::int64 start = 0; start < reader->lengthInSamples; start += pieceLength)
        {
            ASSERT_TRUE (reader->read (&piece, 0, pieceLength, start, true, true));
            meter.addPiece (piece.getArrayOfReadPointers(), pieceLength);
        }
        streamed = { meter.getIntegratedLUFS(), meter.getTruePeakDBTP() };
    }
    const auto started = TaskPool::threadsStarted() - startedBefore;

    EXPECT_LE (started, 1u);
    if (std::thread::hardware_concurrency() > 1)
    {
        EXPECT_EQ (started, 1u) << "the pieces were measured on two threads";
    }
    // A stereo sine at half of full scale.
    EXPECT_NEAR (streamed.integratedLUFS, -0.04 + 20.0 * std::log10 (0.5), 0.01);
    EXPECT_NEAR (streamed.truePeakDBTP, 20.0 * std::log10 (0.5), 0.05);
}
