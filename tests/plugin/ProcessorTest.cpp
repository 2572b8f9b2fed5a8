// The host adapter: what it answers hosts, how it forwards to its session, and
// the update check's result as the processor keeps it.
#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

TEST (ProcessorHost, AnswersAsAnInstrumentWithOneStereoOutput)
{
    QuillaneAudioProcessor p;
    EXPECT_EQ (p.getName(), "Quillane");
    EXPECT_TRUE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getProgramName (0), "Default");
    EXPECT_EQ (p.getBusCount (true), 0);
    ASSERT_EQ (p.getBusCount (false), 1);
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p.getBus (false, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());

    juce::AudioProcessor::BusesLayout layout;
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    EXPECT_TRUE (p.isBusesLayoutSupported (layout));
    // Swaps the layout's only output in place, so mono is the one difference from the accepted
    // layout.
    layout.outputBuses.getReference (0) = juce::AudioChannelSet::mono();
    EXPECT_FALSE (p.isBusesLayoutSupported (layout));
    // Restores the valid output first, so that the added input bus is the sole reason for the
    // refusal.
    layout.outputBuses.getReference (0) = juce::AudioChannelSet::stereo();
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    EXPECT_FALSE (p.isBusesLayoutSupported (layout));
}

TEST (ProcessorHost, FadeLengthIsEightMillisecondsAndBadRatesAreIgnored)
{
    struct Case { double rate; int fadeLength; };
    // At 44100 Hz, 0.008 s is 352.8 samples, and the expected 353 shows that the length is
    // rounded, not truncated. The other rates give whole numbers, such as 48000 * 0.008 = 384.
    for (auto c : { Case { 48000.0, 384 }, Case { 44100.0, 353 }, Case { 96000.0, 768 }, Case { 8000.0, 64 } })
    {
        QuillaneAudioProcessor p;
        p.prepareToPlay (c.rate, 512);
        EXPECT_EQ (p.session.fadeLength, c.fadeLength) << c.rate;
        // Zero and negative rates must leave the last good rate in place.
        p.prepareToPlay (0.0, 512);
        p.prepareToPlay (-44100.0, 512);
        EXPECT_EQ (p.session.hostSampleRate, c.rate);
    }
}

TEST (UpdateReply, NewerVersionsAreRememberedAndSeenOnesDoNotNotify)
{
    QuillaneAudioProcessor p;
    // Set explicitly because the constructor may have read a value from a preferences file.
    p.updateSeen = "";
    p.receiveVersionReply (QUILLANE_VERSION);
    p.receiveVersionReply ("0.9.5");
    EXPECT_TRUE (p.latestVersion.isEmpty());
    EXPECT_FALSE (p.updateAvailable.load());

    // A version already seen is still stored as the latest, but raises no notice. The next reply,
    // 99.0.8, differs from the seen one and does.
    p.updateSeen = "99.0.7";
    p.receiveVersionReply ("99.0.7");
    EXPECT_EQ (p.latestVersion, "99.0.7");
    EXPECT_FALSE (p.updateAvailable.load());

    p.receiveVersionReply ("99.0.8");
    EXPECT_EQ (p.latestVersion, "99.0.8");
    EXPECT_TRUE (p.updateAvailable.load());
}

TEST (UpdateReply, TheProcessorAsksTheProductSite)
{
    // A new processor has to hold this address from construction on.
    EXPECT_EQ (QuillaneAudioProcessor().updateSiteAddress, UpdateCheck::siteAddress());
}
