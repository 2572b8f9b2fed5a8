#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** A host's transport as a VST3 or LV2 host hands it to the plug-in with
    each block: where the block starts on the host's timeline, and whether
    it rolls. Set between blocks, on the thread that renders them. */
struct HostTransport : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setTimeInSamples (time);
        info.setIsPlaying (rolling);
        return info;
    }
    juce::int64 time = 0;
    bool rolling = false;
};
