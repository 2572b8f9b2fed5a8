#include "engine/Session.h"

#include "audiofile/TrackDecoder.h"
#include "blind/BlindOrder.h"
#include "blind/RowMapping.h"
#include "engine/SessionUndo.h"

#include <cmath>
#include <utility>

namespace
{
constexpr double crossfadeSeconds = 0.008;
constexpr int analysisStopTimeoutMs = 4000;

int roundHalfAwayFromZero (double v) { return (int) std::round (v); }

// The last line against a gain nothing in the product sets (a damaged saved
// state, a fault of ours): a track is never heard louder than its own level
// or than its true peak at the match's ceiling, give or take this margin.
constexpr double peakCeilingDb = -0.1, safetyMarginDb = 0.5;

/** The most the audio thread lets a track of this true peak be multiplied by,
    all gains together. Audio thread; no allocation. */
float highestSafeGain (double truePeakDb) noexcept
{
    if (! (truePeakDb > quillane::noValue)) // silent, or not measured yet
        return 1.0f;
    const auto db = peakCeilingDb + safetyMarginDb - truePeakDb;
    return db <= 0.0 ? 1.0f : (float) std::pow (10.0, std::min (db, 200.0) / 20.0);
}

/** A gain that moves from where it was to where it is set over ramp
    samples, so no change of level is a step; exact once there. */
struct GainRamp
{
    float from = 0.0f, to = 0.0f;
    int ramp = 1;

    float at (int s) const noexcept
    {
        return s + 1 >= ramp ? to : from + (to - from) * (float) (s + 1) / (float) ramp;
    }
};

/** One slot as the audio thread reads it during a block. */
struct SlotReader
{
    const float* const* channels = nullptr;
    int numChannels = 0;
    juce::int64 length = 0;
    GainRamp gain;
    int slot = -1;
    /** Where the track's sample 0 lies on the timeline. */
    juce::int64 offset = 0;

    float sample (int channel, juce::int64 timeline, int s) const noexcept
    {
        const auto t = timeline - offset;
        if (numChannels < 1 || t < 0 || t >= length)
            return 0.0f;
        return channels[std::min (channel, numChannels - 1)][t] * gain.at (s);
    }
};
} // namespace

//==============================================================================
Session::Session()
{
    // MP3 is not among them: TrackDecoder decodes it with libmpg123.
    formatManager.registerBasicFormats();

    for (auto& slot : slots)
        slot.clear();
    for (auto& gain : trackGains)
        gain = 0.0f;
    heardTrackGains.fill (-1.0f);
    for (int row = 0; row < numSlots; ++row)
        rowSlots[(size_t) row] = row;
    loader = std::make_unique<BackgroundLoader> (formatManager, [this] {
        if (onLoadFinished)
            onLoadFinished();
    });
}

Session::~Session()
{
    alive->store (nullptr);
    loader.reset();
    endAnalysisJob();
}

//==============================================================================
void Session::prepare (double sampleRate)
{
    if (! (sampleRate > 0.0))
        return;

    {
        // The host renders no block meanwhile; the lock makes that so for
        // any thread it calls from.
        const juce::ScopedLock lock (audioLock);
        fadeLength = std::max (1, roundHalfAwayFromZero (sampleRate * crossfadeSeconds));
        fadePosition = -1;
        wrapFadePosition = -1;
        dipPosition = -1;
        startFadePosition = -1;
        stopFadeRemaining = 0;
        fadeOutRemaining = 0;
        fadeOutAudio.setSize (2, fadeLength);
        monitor.prepare (sampleRate, fadeLength);
    }
    // Prepared again at the rate the tracks are already at (a host going
    // offline to bounce, and back): nothing to resample, so no silence while
    // the control thread gets round to it.
    if (isAtPreparedRate() && preparedRate.load() == sampleRate)
        return;
    preparedRate = sampleRate;
    ++preparedRateVersion;

    if (controlThread.isCurrent())
        return applyPreparedRate();
    // The tracks belong to the control thread: it resamples them when it
    // next runs its messages, while a load or restore it is running now
    // goes on undisturbed.
    juce::MessageManager::callAsync ([alive = alive] {
        if (auto* session = alive->load())
            session->applyPreparedRate();
    });
}

void Session::applyPreparedRate()
{
    QUILLANE_ASSERT_THREAD (controlThread);
    for (;;)
    {
        const auto version = preparedRateVersion.load();
        applyHostRate (preparedRate.load());
        appliedRateVersion = version;
        if (preparedRateVersion.load() == version)
            return;
    }
}

void Session::applyHostRate (double sampleRate)
{
    const auto oldRate = hostSampleRate;
    if (std::abs (sampleRate - oldRate) <= 1.0)
    {
        hostSampleRate = sampleRate;
        return;
    }

    tracksWillChange();
    endAnalysisJob();
    // Tracks being made are at the old rate: each is made again at the new
    // one, in its place in its batch, so a restore or drop under way still
    // fills its slots.
    for (auto& pending : loadsBySlot)
    {
        if (pending == nullptr)
            continue;
        BackgroundLoader::cancel (*pending);
        pending->superseded = true;
        if (const auto batch = loadBatches.find (pending->batch); batch != loadBatches.end())
        {
            ++batch->second.unfinished;
            pending = loader->start (pending->slot, pending->file, sampleRate, pending->batch, pending->indexInBatch,
                                     pending->holdAt);
        }
    }
    announceCancel();
    playing = false;
    // Kept tracks are at the old rate: put back, they would play at the wrong speed.
    undoRecord.reset();

    // Resampled away from the audio lock, which is held for the swaps alone;
    // the audio thread is silent until the rate is applied.
    std::array<juce::AudioBuffer<float>, numSlots> made;
    for (size_t i = 0; i < slots.size(); ++i)
        if (slots[i].loaded)
            made[i] = resampledForHostRate (slots[i], sampleRate);
    {
        const juce::ScopedLock lock (audioLock);
        hostSampleRate = sampleRate;
        for (size_t i = 0; i < slots.size(); ++i)
        {
            auto& slot = slots[i];
            if (! slot.loaded)
                continue;
            installHostRateBuffer (slot, sampleRate, std::move (made[i]));
            // A track too long for the new rate cannot be kept at the old one.
            if (slot.buffer.getNumSamples() == 0 && slot.sourceBuffer.getNumSamples() > 0)
                slot.clear();
        }
    }
    dropMatchState();
    // The same place in the music at the new rate.
    if (oldRate > 0.0)
    {
        const auto region = loop.current();
        const auto scale = sampleRate / oldRate;
        loop.publish ({ (juce::int64) std::llround ((double) region.start * scale),
                        (juce::int64) std::llround ((double) region.end * scale) });
        fitLoopToTimeline();
        for (auto& offset : hostOffsets)
            offset = (juce::int64) std::llround ((double) offset.load() * scale);
    }
}

//==============================================================================
void Session::setLoop (juce::int64 start, juce::int64 end)
{
    QUILLANE_ASSERT_THREAD (controlThread);
    const auto timeline = getTimelineLengthSamples();
    start = juce::jlimit ((juce::int64) 0, timeline, start);
    end = juce::jlimit ((juce::int64) 0, timeline, end);
    loop.publish ({ start, end });
}

LoopRegion::Bounds Session::getLoop() const
{
    QUILLANE_ASSERT_THREAD (controlThread);
    return loop.current();
}

void Session::fitLoopToTimeline()
{
    // Also from the host's set-up, which may come on another thread while no
    // block renders: the slots are read without the control thread's check.
    const auto region = loop.current();
    const auto timeline = longestTrackLength();
    if (region.end > timeline)
        loop.publish ({ region.start, timeline });
}

juce::int64 Session::renderSamples (juce::AudioBuffer<float>& output, juce::int64 start, int target, int& current,
                                   float outGain, LoopRegion::Bounds loopBounds, juce::int64 commonEnd) noexcept
{
    // One reading of the gains and the buffers per block, not one per sample.
    // With a common end, the longer track is silent past it as the shorter
    // one is, in a loop's wrap fade too.
    const auto readerFor = [this, commonEnd, outGain] (int slot) {
        SlotReader reader;
        if (slot < 0 || ! slots[(size_t) slot].loaded)
            return reader;
        const auto& buffer = slots[(size_t) slot].buffer;
        reader.slot = slot;
        // Only the host's timeline places a track elsewhere than at 0.
        if (followHost.load (std::memory_order_relaxed))
            reader.offset = hostOffsets[(size_t) slot].load (std::memory_order_relaxed);
        reader.channels = buffer.getArrayOfReadPointers();
        reader.numChannels = buffer.getNumChannels();
        reader.length = buffer.getNumSamples();
        if (commonEnd >= 0)
            reader.length = std::min (reader.length, commonEnd);
        const auto safe = highestSafeGain (slots[(size_t) slot].truePeakDb.load (std::memory_order_relaxed));
        // The output gain multiplies after the track's (as it always has, so
        // matched levels stay exact to the bit); the cap is on the two together.
        const auto gain = trackGains[(size_t) slot].load (std::memory_order_relaxed);
        const auto to = gain * outGain > safe ? safe / outGain : gain;
        // A match, an undo or a load elsewhere changes the gain of the track
        // being heard: it moves there over a fade, never in a step.
        const auto heard = heardTrackGains[(size_t) slot];
        reader.gain = { heard >= 0.0f ? heard : to, to, fadeLength };
        return reader;
    };
    const auto toTarget = readerFor (target);
    auto fromCurrent = readerFor (current);
    const auto currentAtStart = fromCurrent;
    const GainRamp out { heardOutGain >= 0.0f ? heardOutGain : outGain, outGain, fadeLength };

    const auto numChannels = output.getNumChannels();
    auto* const* outChannels = output.getArrayOfWritePointers();
    const auto finishFade = [&] {
        activeSlot = target;
        current = target;
        fadePosition = -1;
        fromCurrent = toTarget;
    };

    // Just after a wrap the loop's start fades in over what would have
    // followed its end, so the jump makes no step.
    auto t = start;
    const auto wrapAtEnd = [&] {
        if (loopBounds.isSet() && t == loopBounds.end)
        {
            t = loopBounds.start;
            wrapFadePosition = 0;
        }
    };
    wrapAtEnd();
    const auto sampleAt = [&] (const SlotReader& reader, int c, int s) {
        if (wrapFadePosition < 0)
            return reader.sample (c, t, s);
        const auto a = (float) wrapFadePosition / (float) fadeLength;
        return reader.sample (c, t, s) * a + reader.sample (c, loopBounds.end + wrapFadePosition, s) * (1.0f - a);
    };

    const auto n = output.getNumSamples();
    for (int s = 0; s < n; ++s)
    {
        const auto outGainNow = out.at (s);
        if (wrapFadePosition >= fadeLength)
            wrapFadePosition = -1;

        // A rate change mid-fade can leave the counter past a shorter fade.
        if (fadePosition >= fadeLength)
            finishFade();
        if (dipPosition >= 2 * fadeLength)
            dipPosition = -1;

        if (dipPosition >= 0)
        {
            // Out to silence, the switch there, and back in.
            if (dipPosition == fadeLength)
                finishFade();
            const auto g = (float) std::abs (dipPosition - fadeLength) / (float) fadeLength;
            for (int c = 0; c < numChannels; ++c)
                outChannels[c][s] = sampleAt (fromCurrent, c, s) * g * outGainNow;
            ++dipPosition;
        }
        else if (fadePosition >= 0)
        {
            const auto a = (float) fadePosition / (float) fadeLength;
            for (int c = 0; c < numChannels; ++c)
                outChannels[c][s] = (sampleAt (toTarget, c, s) * a + sampleAt (fromCurrent, c, s) * (1.0f - a)) * outGainNow;

            if (++fadePosition >= fadeLength)
                finishFade();
        }
        else
        {
            for (int c = 0; c < numChannels; ++c)
                outChannels[c][s] = sampleAt (fromCurrent, c, s) * outGainNow;
        }

        ++t;
        if (wrapFadePosition >= 0)
            ++wrapFadePosition;
        // At once, so the position stored after a block is never the end.
        wrapAtEnd();
    }

    // Where each gain got to: the next block goes on from there. A track not
    // heard in this block starts at its gain when it next is.
    heardTrackGains.fill (-1.0f);
    for (const auto* reader : std::initializer_list<const SlotReader*> { &currentAtStart, &fromCurrent, &toTarget })
        if (reader->slot >= 0 && n > 0)
            heardTrackGains[(size_t) reader->slot] = reader->gain.at (n - 1);
    heardOutGain = n > 0 ? out.at (n - 1) : heardOutGain;
    return t;
}

void Session::render (juce::AudioBuffer<float>& buffer) noexcept
{
    buffer.clear();

    // Only ever try the lock: loading holds it while it swaps slot buffers, and
    // the audio thread must never wait for the control thread.
    const juce::ScopedTryLock lock (audioLock);
    if (! lock.isLocked())
        return;

    if (hostRowPending >= 0)
    {
        const auto slot = rowSlots[(size_t) std::exchange (hostRowPending, -1)].load();
        // An ABX run's X must stay where the run put it.
        if (runPair.load() < 0 && slot >= 0 && slot < numSlots && slots[(size_t) slot].loaded)
            selectedSlot = slot;
    }

    renderTracks (buffer);
    monitor.process (buffer, (MonitorMix::Mode) monitorMode.load(), monitorSplits.load());
}

void Session::renderTracks (juce::AudioBuffer<float>& buffer) noexcept
{
    const auto following = followHost.load();
    if (following && std::exchange (hostPending.pending, false))
        applyHostTransport();

    const auto n = buffer.getNumSamples();
    // Until the tracks are at the prepared rate they would play at the wrong speed.
    if (buffer.getNumChannels() == 0 || n == 0 || ! isAtPreparedRate())
    {
        playedLastBlock = false;
        stopFadeRemaining = 0;
        return;
    }

    const auto outGain = masterGain.load();
    const auto target = selectedSlot.load();
    auto current = activeSlot.load();
    auto loopBounds = loop.readForAudio();
    // The host's loop is the one in force: its wrap arrives as a locate.
    if (following)
        loopBounds = {};
    const auto commonEnd = commonEndLength();
    if (commonEnd >= 0 && loopBounds.end > commonEnd)
        loopBounds.end = commonEnd; // a loop that starts past it is no loop: playback stops there

    if (! playing.load())
    {
        // Stopped: what was heard fades out from where it was, so a stop
        // never cuts the sound; the position shown is where the fade began.
        // A play stopped before its first block already fades the sound
        // heard out (keepForFadeOut): a fade of its own would double it.
        if (std::exchange (playedLastBlock, false))
            stopFadeRemaining = fadeOutRemaining > 0 && fadeOutOverStart ? 0 : fadeLength;
        if (stopFadeRemaining > 0)
        {
            tailPosition = renderSamples (buffer, tailPosition, target, current, outGain, loopBounds, commonEnd);
            applyStopFade (buffer);
        }
        applyFadeOut (buffer);
        return;
    }

    auto p = playPosition.load();
    const auto throughSilence = runPair.load() >= 0;
    const auto requests = switchRequests.load();
    const auto wasSilent = ! std::exchange (playedLastBlock, true);
    const auto justStarted = std::exchange (startPending, false) || wasSilent;
    // A start fades in, from the row selected now alone.
    if (justStarted)
    {
        startFadePosition = 0;
        stopFadeRemaining = 0;
        heardTrackGains.fill (-1.0f);
        heardOutGain = -1.0f;
    }

    // Nothing heard yet, the slot heard was emptied, or a start: the selection
    // starts at once, with nothing to fade from.
    if (target >= 0 && (current < 0 || ! slots[(size_t) current].loaded || justStarted))
    {
        current = target;
        activeSlot = target;
        fadePosition = -1;
        dipPosition = -1;
        switchRequestsSeen = requests;
    }
    else if (throughSilence)
    {
        // A crossfade begun before the run goes on, or ends in a dip.
        if (requests != switchRequestsSeen)
        {
            switchRequestsSeen = requests;
            // Pressed again while fading back in: fade out from the gain
            // reached, with no step.
            if (dipPosition >= fadeLength)
                dipPosition = 2 * fadeLength - dipPosition;
            else if (dipPosition < 0)
                dipPosition = 0;
        }
    }
    else if (target >= 0 && target != current && fadePosition < 0)
    {
        fadePosition = 0;
    }

    const auto next = renderSamples (buffer, p, target, current, outGain, loopBounds, commonEnd);
    applyStartFade (buffer);
    applyFadeOut (buffer);
    tailPosition = next;

    // A slot that holds no track has no end of its own: the timeline's end
    // stops it, so an empty selection can never play silence for ever.
    const auto endSlot = fadePosition < 0 ? activeSlot.load() : target;
    juce::int64 end = 0;
    if (commonEnd >= 0)
        end = commonEnd;
    else if (endSlot >= 0 && slots[(size_t) endSlot].loaded)
        end = slots[(size_t) endSlot].buffer.getNumSamples();
    else
        end = longestTrackLength();
    // Before the loop's end the wrap comes first: the loop lies within the
    // timeline, and a shorter track is silent until the wrap.
    const auto looping = loopBounds.isSet() && p < loopBounds.end;
    // The host's transport rolls on past the tracks: silence, until it stops.
    const auto atEnd = ! following && ! looping && p + n >= end;

    // A seek or return to start made while this block rendered wins over the
    // position computed here.
    if (atEnd)
    {
        const auto back = cueSet.load() ? cuePosition.load() : (juce::int64) 0;
        if (playPosition.compare_exchange_strong (p, back))
        {
            // Also the stop position: otherwise, with "Play from Start" off,
            // every later play would resume past the end and stop at once.
            stopPosition = back;
            playing = false;
            // The track itself ended: nothing is left to fade out.
            playedLastBlock = false;
        }
    }
    else
    {
        playPosition.compare_exchange_strong (p, next);
    }
}

void Session::applyHostTransport() noexcept
{
    const auto position = hostPending.position;
    if (! hostPending.playing)
    {
        // A stop fades out as the window's does; a locate while stopped moves the line.
        if (playing.exchange (false))
            stopPosition = position;
        playPosition = position;
        return;
    }
    if (! playing.load())
    {
        // Nothing selected plays the lowest loaded track, as Play does.
        const auto selected = selectedSlot.load();
        if (selected < 0 || ! slots[(size_t) selected].loaded)
            for (int i = 0; i < numSlots; ++i)
                if (slots[(size_t) i].loaded)
                {
                    selectedSlot = i;
                    break;
                }
        // A stop's fade still under way fades out under the start's fade in, as Play has it.
        if (stopFadeRemaining > 0)
            keepForFadeOut (activeSlot.load(), tailPosition, (float) stopFadeRemaining / (float) fadeLength);
        stopFadeRemaining = 0;
        startPending = true;
        fadeOutOverStart = true;
        playPosition = position;
        playing = true;
        return;
    }
    // A locate or the host's loop: what was heard fades out under the new place.
    if (const auto heard = playPosition.load(); heard != position)
    {
        if (playedLastBlock)
            keepForFadeOut (activeSlot.load(), heard, 1.0f);
        playPosition = position;
    }
}

void Session::hostTransport (bool hostPlaying, juce::int64 hostPosition) noexcept
{
    hostPending = { true, hostPlaying, hostPosition };
}

bool Session::setHostOffset (int slotIndex, juce::int64 samples)
{
    QUILLANE_ASSERT_THREAD (controlThread);
    const auto longest = (juce::int64) (longestHostOffsetSeconds * std::max (hostSampleRate, 1.0));
    if (slotIndex < 0 || slotIndex >= numSlots || ! slots[(size_t) slotIndex].loaded || std::abs (samples) > longest)
        return false;
    hostOffsets[(size_t) slotIndex] = samples;
    return true;
}

void Session::setFollowHost (bool on)
{
    QUILLANE_ASSERT_THREAD (controlThread);
    followHost = on;
}

void Session::keepHeardForFadeOut (int slotIndex)
{
    if (playedLastBlock && activeSlot.load() == slotIndex)
        keepForFadeOut (slotIndex, playPosition.load(), 1.0f);
}

void Session::keepForFadeOut (int slotIndex, juce::int64 from, float scale)
{
    // Under audioLock, before what is heard changes. Only what the fade
    // needs is kept (its length from the next sample to play, at the gain
    // heard), so no track is copied or held on to.
    if (slotIndex < 0 || slotIndex >= numSlots || ! slots[(size_t) slotIndex].loaded
        || fadeOutAudio.getNumSamples() < fadeLength)
        return;
    const auto& heard = slots[(size_t) slotIndex].buffer;
    if (followHost.load())
        from -= hostOffsets[(size_t) slotIndex].load();
    const auto trackGain = heardTrackGains[(size_t) slotIndex];
    const auto gain = (trackGain >= 0.0f ? trackGain : trackGains[(size_t) slotIndex].load())
                      * (heardOutGain >= 0.0f ? heardOutGain : masterGain.load()) * scale;
    for (int c = 0; c < fadeOutAudio.getNumChannels(); ++c)
    {
        auto* dest = fadeOutAudio.getWritePointer (c);
        const auto* source = heard.getReadPointer (std::min (c, heard.getNumChannels() - 1));
        for (int i = 0; i < fadeLength; ++i)
        {
            const auto t = from + i;
            dest[i] = t >= 0 && t < heard.getNumSamples() ? source[t] * gain : 0.0f;
        }
    }
    fadeOutRemaining = fadeLength;
    fadeOutOverStart = false;
    // What the slot holds next starts at its own gain, under the fade.
    heardTrackGains[(size_t) slotIndex] = -1.0f;
}

void Session::applyFadeOut (juce::AudioBuffer<float>& buffer) noexcept
{
    const auto n = buffer.getNumSamples();
    for (int s = 0; s < n && fadeOutRemaining > 0; ++s, --fadeOutRemaining)
    {
        const auto i = fadeLength - fadeOutRemaining;
        const auto a = (float) i / (float) fadeLength;
        for (int c = 0; c < buffer.getNumChannels(); ++c)
        {
            auto* out = buffer.getWritePointer (c);
            const auto in = fadeOutOverStart ? out[s] : out[s] * a;
            out[s] = in + fadeOutAudio.getSample (std::min (c, fadeOutAudio.getNumChannels() - 1), i) * (1.0f - a);
        }
    }
}

void Session::applyStartFade (juce::AudioBuffer<float>& buffer) noexcept
{
    const auto n = buffer.getNumSamples();
    for (int s = 0; s < n && startFadePosition >= 0; ++s)
    {
        const auto g = (float) startFadePosition / (float) fadeLength;
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            buffer.getWritePointer (c)[s] *= g;
        if (++startFadePosition >= fadeLength)
            startFadePosition = -1;
    }
}

void Session::applyStopFade (juce::AudioBuffer<float>& buffer) noexcept
{
    // Continues a start's fade where it was: a stop just after a play falls
    // from the level reached, not from full.
    const auto n = buffer.getNumSamples();
    for (int s = 0; s < n; ++s)
    {
        auto g = 0.0f;
        if (stopFadeRemaining > 0)
        {
            g = (float) (--stopFadeRemaining) / (float) fadeLength;
            if (startFadePosition >= 0)
                g = std::min (g, (float) startFadePosition / (float) fadeLength);
        }
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            buffer.getWritePointer (c)[s] *= g;
    }
}

//==============================================================================
bool Session::play()
{
    QUILLANE_ASSERT_THREAD (controlThread);
    if (countLoadedSlots() == 0 || followHost.load())
        return false;

    {
        // What still sounds, a stop's fade included, fades out from where it
        // is while the start fades in.
        const juce::ScopedLock lock (audioLock);
        if (playedLastBlock)
            keepHeardForFadeOut (activeSlot.load());
        else if (stopFadeRemaining > 0)
            keepForFadeOut (activeSlot.load(), tailPosition, (float) stopFadeRemaining / (float) fadeLength);
        stopFadeRemaining = 0;
        startPending = true;
        // The start's own fade in is the other half of that crossfade.
        fadeOutOverStart = true;
        playPosition = playStartPosition();
    }

    // With nothing loaded selected, the lowest loaded track plays.
    const auto selected = selectedSlot.load();
    if (selected < 0 || ! slots[(size_t) selected].loaded)
        selectedSlot = lowestLoadedSlot();
    playing = true;
    return true;
}

void Session::stop()
{
    QUILLANE_ASSERT_THREAD (controlThread);
    if (followHost.load())
        return;
    const auto position = playPosition.load();
    stopPosition = position;
    if (! playFromStart)
    {
        cuePosition = position;
        cueSet = true;
    }
    playing = false;
    // The line goes where Play will start, the loop's start included. After
    // playing is false, so a block still rendering cannot move it back.
    if (playFromStart && ! cueSet.load())
        playPosition = playStartPosition();
}

juce::int64 Session::playStartPosition() const
{
    auto position = cueSet.load() ? cuePosition.load() : playFromStart ? 0 : stopPosition.load();
    // With a loop, a start outside it starts at its start: the excerpt is
    // what is being compared.
    const auto region = loop.current();
    if (region.isSet() && (position < region.start || position >= region.end))
        position = region.start;
    return position;
}

void Session::returnToStart()
{
    QUILLANE_ASSERT_THREAD (controlThread);
    if (followHost.load())
        return;
    playing = false;
    cuePosition = 0;
    cueSet = false;
    stopPosition = 0;
    playPosition = 0;
}

void Session::seek (juce::int64 position)
{
    QUILLANE_ASSERT_THREAD (controlThread);
    if (followHost.load())
        return;
    const auto length = getTimelineLengthSamples();
    if (length <= 0)
        return;
    cuePosition = juce::jlimit ((juce::int64) 0, length, position);
    cueSet = true;
    if (playing.load())
        playPosition = cuePosition.load();
}

void Session::selectRowFromHost (int row) noexcept
{
    if (row >= 0 && row < numSlots)
        hostRowPending = row;
}

void Session::renderWithNotes (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi, int baseNote) noexcept
{
    // The block renders in parts split at the notes that choose a row, so a
    // switch begins at its note's sample rather than at the block's start.
    const auto n = buffer.getNumSamples();
    const auto renderPart = [&buffer] (Session& session, int start, int length) noexcept {
        // Refers to the block's channels; up to 32 channels it allocates nothing.
        juce::AudioBuffer<float> part (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, length);
        session.render (part);
    };
    int done = 0;
    for (const auto event : midi)
    {
        // The raw bytes, not a MidiMessage: a long SysEx would be copied to the heap.
        if (event.numBytes < 3 || (event.data[0] & 0xf0) != 0x90 || event.data[2] == 0)
            continue;
        const auto row = (int) event.data[1] - baseNote;
        if (row < 0 || row >= numSlots)
            continue;
        const auto at = juce::jlimit (done, n, event.samplePosition);
        if (at > done)
        {
            renderPart (*this, done, at - done);
            done = at;
        }
        selectRowFromHost (row);
    }
    if (done == 0)
        render (buffer);
    else if (done < n)
        renderPart (*this, done, n - done);
}

void Session::publishRowSlots() noexcept
{
    QUILLANE_ASSERT_THREAD (controlThread);
    for (int row = 0; row < numSlots; ++row)
        rowSlots[(size_t) row] = RowMapping::slotForRow (blindOrder, row);
}

void Session::selectSlot (int index)
{
    QUILLANE_ASSERT_THREAD (controlThread);
    if (index >= 0 && index < numSlots && slots[(size_t) index].loaded)
    {
        selectedSlot = index;
        // After the selection, so the dip it asks for fades in to it.
        if (runPair.load() >= 0)
            ++switchRequests;
    }
}

void Session::setRunPair (int slotA, int slotB)
{
    QUILLANE_ASSERT_THREAD (controlThread);
    const auto valid = [] (int slot) { return slot >= 0 && slot < numSlots; };
    runPair = valid (slotA) && valid (slotB) ? slotA * numSlots + slotB : -1;
}

juce::int64 Session::commonEndLength() const noexcept
{
    const auto pair = runPair.load();
    if (pair < 0)
        return -1;
    const auto& a = slots[(size_t) (pair / numSlots)];
    const auto& b = slots[(size_t) (pair % numSlots)];
    if (! a.loaded || ! b.loaded)
        return -1;
    return std::min ((juce::int64) a.buffer.getNumSamples(), (juce::int64) b.buffer.getNumSamples());
}

juce::int64 Session::getTimelineLengthSamples() const
{
    QUILLANE_ASSERT_THREAD (controlThread);
    return longestTrackLength();
}

juce::int64 Session::longestTrackLength() const noexcept
{
    juce::int64 length = 0;
    for (const auto& slot : slots)
        if (slot.loaded)
            length = std::max (length, (juce::int64) slot.buffer.getNumSamples());
    return length;
}

int Session::lowestLoadedSlot() const
{
    QUILLANE_ASSERT_THREAD (controlThread);
    for (int i = 0; i < numSlots; ++i)
        if (slots[(size_t) i].loaded)
            return i;
    return -1;
}

int Session::countLoadedSlots() const
{
    QUILLANE_ASSERT_THREAD (controlThread);
    int count = 0;
    for (const auto& slot : slots)
        if (slot.loaded)
            ++count;
    return count;
}

std::array<bool, Session::numSlots> Session::loadedFlags() const
{
    QUILLANE_ASSERT_THREAD (controlThread);
    std::array<bool, numSlots> loaded {};
    for (size_t i = 0; i < loaded.size(); ++i)
        loaded[i] = slots[i].loaded;
    return loaded;
}

//==============================================================================
void Session::loadFileIntoSlot (int slotIndex, const juce::File& file)
{
    juce::String ignored;
    loadFileIntoSlot (slotIndex, file, ignored);
}

bool Session::loadFileIntoSlot (int slotIndex, const juce::File& file, juce::String& whyNot)
{
    whyNot = loadFilesIntoSlots ({ slotIndex }, { file }).front();
    return whyNot.isEmpty();
}

std::vector<juce::String> Session::loadFilesIntoSlots (const std::vector<int>& slotIndices,
                                                       const std::vector<juce::File>& files)
{
    QUILLANE_ASSERT_THREAD (controlThread);
    std::vector<juce::String> reasons;
    startLoading (slotIndices, files, [&reasons] (const std::vector<juce::String>& r) { reasons = r; });
    finishLoads();
    return reasons;
}

void Session::startLoading (const std::vector<int>& slotIndices, const std::vector<juce::File>& files,
                            LoadsDone done)
{
    QUILLANE_ASSERT_THREAD (controlThread);
    jassert (slotIndices.size() == files.size());
    const auto count = std::min (slotIndices.size(), files.size());
    const auto number = nextLoadBatch++;
    auto& batch = loadBatches[number];
    batch.reasons.assign (count, "cannot be loaded");
    batch.done = std::move (done);
    for (size_t i = 0; i < count; ++i)
    {
        batch.slots.push_back (slotIndices[i]);
        batch.fileNames.push_back (files[i].getFileName());
    }

    // Refusing every file until an audio device opens would be a dead end.
    if (! (hostSampleRate > 0.0))
        prepare (rateWithoutHost);

    // Only files that may load are read; the rest keep their refusal.
    std::vector<size_t> loadable;
    for (size_t i = 0; i < count; ++i)
        if (slotIndices[i] >= 0 && slotIndices[i] < numSlots)
            loadable.push_back (i);

    // The kept audio goes before the files are read, so the memory check
    // before decoding counts it free.
    if (! loadable.empty())
        undoRecord.reset();

    // Everything that can fail, running out of memory included, happens before
    // a slot is touched, so a file that cannot be used leaves it as it was.
    batch.unfinished = loadable.size();
    for (const auto i : loadable)
    {
        const auto slot = slotIndices[i];
        // One started before is cancelled; within the batch, both load, the
        // later last, as one load after another would.
        if (const auto& pending = loadsBySlot[(size_t) slot]; pending != nullptr && pending->batch != number)
            cancelLoad (slot);
        loadsBySlot[(size_t) slot] = loader->start (slot, files[i], hostSampleRate, number, i, loadHold);
    }
    if (batch.unfinished == 0)
        finishBatch (number);
}

void Session::takeFinishedLoads()
{
    QUILLANE_ASSERT_THREAD (controlThread);
    while (auto load = loader->takeNext())
        takeLoad (load);
}

void Session::finishLoads()
{
    QUILLANE_ASSERT_THREAD (controlThread);
    while (auto load = loader->waitForNext())
        takeLoad (load);
}

void Session::takeLoad (const BackgroundLoader::LoadPtr& load)
{
    auto& pending = loadsBySlot[(size_t) load->slot];
    if (pending == load)
        pending.reset();
    const auto found = loadBatches.find (load->batch);
    if (found == loadBatches.end())
        return;
    auto& batch = found->second;

    // A load cancelled after it ended, or made for a rate the host left
    // meanwhile, is dropped all the same; one made again at a new rate
    // leaves its outcome to the new one.
    const auto cancelled = load->cancelled.load() || std::abs (load->hostRate - hostSampleRate) > 1.0;
    auto& reason = batch.reasons[load->indexInBatch];
    if (load->superseded)
        load->track.reset();
    else if (cancelled)
        reason = TrackDecoder::cancelledReason;
    else if (load->track)
    {
        putIntoSlot (load->slot, std::move (*load->track), load->file, load->fileSize, load->fileModifiedMs);
        load->track.reset();
        batch.filled = true;
        reason.clear();
    }
    else
        reason = load->whyNot;

    if (--batch.unfinished == 0)
        finishBatch (load->batch);
}

void Session::finishBatch (std::uint64_t number)
{
    auto batch = std::move (loadBatches.at (number));
    loadBatches.erase (number);

    // A new track must not stay behind the row it was dropped on: the
    // listener would know its letter.
    if (batch.filled && blindMode)
    {
        shuffleKeepingSelectedRow();
        ++blindOrderDrawsByLoads;
    }

    if (batch.done)
    {
        batch.done (batch.reasons);
        return;
    }
    for (size_t i = 0; i < batch.reasons.size(); ++i)
    {
        const auto& reason = batch.reasons[i];
        if (reason.isEmpty() || reason == TrackDecoder::cancelledReason)
            continue;
        loadRefusals.push_back ({ batch.slots[i], batch.fileNames[i], reason });
    }
    // No window may be open to take them: only the newest are kept.
    if (loadRefusals.size() > (size_t) numSlots)
        loadRefusals.erase (loadRefusals.begin(), loadRefusals.end() - numSlots);
}

void Session::cancelLoad (int slotIndex)
{
    QUILLANE_ASSERT_THREAD (controlThread);
    if (slotIndex < 0 || slotIndex >= numSlots)
        return;
    auto& pending = loadsBySlot[(size_t) slotIndex];
    if (pending == nullptr)
        return;
    BackgroundLoader::cancel (*pending);
    pending.reset();
    announceCancel();
}

void Session::cancelAllLoads()
{
    QUILLANE_ASSERT_THREAD (controlThread);
    for (auto& pending : loadsBySlot)
        pending.reset();
    loader->cancelAll();
    announceCancel();
}

void Session::announceCancel()
{
    // A load no worker had started ends without one: the control thread is
    // told all the same, so its batch ends (a restore waits for it).
    if (onLoadFinished)
        onLoadFinished();
}

bool Session::isLoading (int slotIndex) const
{
    QUILLANE_ASSERT_THREAD (controlThread);
    if (slotIndex < 0 || slotIndex >= numSlots)
        return false;
    const auto& pending = loadsBySlot[(size_t) slotIndex];
    // The host's set-up may cancel loads from its own thread.
    return pending != nullptr && ! pending->cancelled.load();
}

bool Session::isLoadingAny() const
{
    for (int i = 0; i < numSlots; ++i)
        if (isLoading (i))
            return true;
    return false;
}

float Session::loadProgress (int slotIndex) const
{
    return isLoading (slotIndex) ? loadsBySlot[(size_t) slotIndex]->progress.load() : 0.0f;
}

juce::String Session::loadingFileName (int slotIndex) const
{
    return isLoading (slotIndex) ? loadsBySlot[(size_t) slotIndex]->file.getFileName() : juce::String();
}

std::array<bool, Session::numSlots> Session::loadedOrLoadingFlags() const
{
    auto flags = loadedFlags();
    for (size_t i = 0; i < flags.size(); ++i)
        flags[i] = flags[i] || isLoading ((int) i);
    return flags;
}

void Session::putIntoSlot (int slotIndex, PreparedTrack&& track, const juce::File& file, juce::int64 fileSize,
                           juce::int64 fileModifiedMs)
{
    // A running match reads the slot buffers and would publish gains for a set
    // of tracks that no longer exists.
    stopAnalysisJob();
    tracksWillChange();

    // Playback goes on: loads land without blocking the audio thread.
    const juce::ScopedLock lock (audioLock);
    keepHeardForFadeOut (slotIndex);
    auto& slot = slots[(size_t) slotIndex];
    slot.clear();
    hostOffsets[(size_t) slotIndex] = 0;
    slot.sourceBuffer = std::move (track.sourceBuffer);
    slot.sourceSampleRate = track.sourceSampleRate;
    slot.fileName = std::move (track.fileName);
    slot.loaded = true;
    slot.buffer = std::move (track.buffer);
    slot.peaks = std::move (track.peaks);
    slot.lufs = track.lufs;
    slot.truePeakDb = track.truePeakDb;
    slot.sourceFile = file;
    slot.sourceFileSize = fileSize;
    slot.sourceFileModifiedMs = fileModifiedMs;
    slot.sourceSha256 = std::move (track.sha256);
    slotNotes[(size_t) slotIndex].clear();
    ratings.clearSlot (slotIndex);
    dropMatchState();
    fitLoopToTimeline();
}

juce::AudioBuffer<float> Session::resampledForHostRate (const FileSlot& slot, double sampleRate) const
{
    juce::AudioBuffer<float> made;
    if (! slot.loaded || ! (slot.sourceSampleRate > 0.0) || ! (sampleRate > 0.0)
        || TrackLoader::playsAsDecoded (slot.sourceSampleRate, sampleRate))
        return made;
    // Only read here, and the audio thread only reads it too.
    if (! TrackDecoder::resample (slot.fileRateAudio(), slot.sourceSampleRate, sampleRate, made))
        made.setSize (0, 0);
    return made;
}

void Session::installHostRateBuffer (FileSlot& slot, double sampleRate, juce::AudioBuffer<float>&& made)
{
    if (! slot.loaded || ! (slot.sourceSampleRate > 0.0) || ! (sampleRate > 0.0))
        return;
    // The file-rate audio is kept apart from the played buffer only while the rates differ.
    if (slot.sourceBuffer.getNumChannels() == 0)
        slot.sourceBuffer = std::move (slot.buffer);
    if (TrackLoader::playsAsDecoded (slot.sourceSampleRate, sampleRate))
    {
        slot.buffer = std::move (slot.sourceBuffer);
        slot.sourceBuffer = {};
    }
    else
        slot.buffer = std::move (made);
}

void Session::clearSlot (int slotIndex)
{
    QUILLANE_ASSERT_THREAD (controlThread);
    clearSlotKeeping (slotIndex, nullptr);
}

void Session::clearSlotKeeping (int slotIndex, SessionUndo* keep)
{
    if (slotIndex < 0 || slotIndex >= numSlots)
        return;

    cancelLoad (slotIndex);
    stopAnalysisJob();
    tracksWillChange();

    const juce::ScopedLock lock (audioLock);
    keepHeardForFadeOut (slotIndex);
    if (keep != nullptr)
        keep->keepTrack (slots[(size_t) slotIndex], slotIndex);
    hostOffsets[(size_t) slotIndex] = 0;
    slots[(size_t) slotIndex].clear();
    slotNotes[(size_t) slotIndex].clear();
    ratings.clearSlot (slotIndex);
    dropMatchState();
    fitLoopToTimeline();
    if (selectedSlot.load() == slotIndex)
        selectedSlot = slotToSelectAfterClearing (slotIndex);
    // Nothing left to hear: the sound heard fades out (keepHeardForFadeOut).
    if (countLoadedSlots() == 0)
        playing = false;
}

int Session::slotToSelectAfterClearing (int clearedSlot) const
{
    // The listener's eye is on the rows, so "nearest" is counted in rows,
    // which differ from slots while a blind order is in use.
    const auto clearedRow = RowMapping::rowOfSlot (blindOrder, clearedSlot);
    const auto loadedAtRow = [this] (int row) {
        const auto slot = RowMapping::slotForRow (blindOrder, row);
        return slot >= 0 && slot < numSlots && slots[(size_t) slot].loaded ? slot : -1;
    };
    for (int row = clearedRow + 1; row < RowMapping::numRows; ++row)
        if (const auto slot = loadedAtRow (row); slot >= 0)
            return slot;
    for (int row = clearedRow - 1; row >= 0; --row)
        if (const auto slot = loadedAtRow (row); slot >= 0)
            return slot;
    return -1;
}

void Session::dropMatchState()
{
    matchValid = false;
    setUnityGains();
    analysisStatus = Idle;
}

void Session::returnToUnityGain()
{
    QUILLANE_ASSERT_THREAD (controlThread);
    setUnityGains();
}

void Session::setUnityGains()
{
    // Whatever switches the match off also makes the listener hear unity gain,
    // so what is heard always agrees with what is shown. The measurements and
    // matchValid stay, so the match can be switched back on without measuring.
    // The flag drops first: a block that sees the match on never sees the
    // unmatched gains.
    matchActive = false;
    for (int i = 0; i < numSlots; ++i)
        trackGains[(size_t) i] = slots[(size_t) i].loaded ? 1.0f : 0.0f;
    gainCeiling = 1.0f;
    masterGain = 1.0f;
}

//==============================================================================
void Session::startAnalysis (AnalysisTask task)
{
    QUILLANE_ASSERT_THREAD (controlThread);
    if (countLoadedSlots() < 2)
    {
        analysisStatus = NeedTwoFiles;
        return;
    }

    // Playback goes on: the new gains are reached through a short glide.
    stopAnalysisJob();
    analysisStatus = Running;
    analysisWorker = std::make_unique<AnalysisWorker> (*this, task, hostSampleRate);
    analysisWorker->startThread (juce::Thread::Priority::normal);
}

void Session::tracksWillChange()
{
    if (beforeTracksChange)
        beforeTracksChange();
}

void Session::stopAnalysisJob()
{
    QUILLANE_ASSERT_THREAD (controlThread);
    endAnalysisJob();
}

void Session::endAnalysisJob()
{
    if (analysisWorker == nullptr)
        return;

    // The measurements poll for exit often, so this takes milliseconds; still,
    // the worker is never deleted while its thread could touch this session.
    if (! analysisWorker->stopThread (analysisStopTimeoutMs))
        analysisWorker->waitForThreadToExit (-1);
    analysisWorker.reset();

    if (analysisStatus.load() == Running)
        analysisStatus = Idle;
}

MatchResult Session::computeMatch()
{
    std::array<MatchTrack, numSlots> tracks;
    for (size_t i = 0; i < tracks.size(); ++i)
        tracks[i] = { slots[i].loaded, slots[i].lufs.load(), slots[i].truePeakDb.load() };

    const auto result = computeLoudnessMatch (tracks);
    for (size_t i = 0; i < tracks.size(); ++i)
        slots[i].matchGainDb = result.gainDb[i];
    return result;
}

void Session::publishMatch (const MatchResult& result)
{
    // Silence has no loudness to match: with fewer than two measured tracks
    // there is nothing to compare, and gains would only move one track.
    if (result.measuredTracks < 2)
    {
        analysisStatus = NeedTwoFiles;
        return;
    }
    for (size_t i = 0; i < result.gains.size(); ++i)
        trackGains[i] = result.gains[i];
    gainCeiling = result.ceiling;
    storedGainCeiling = result.ceiling;
    matchedLufs = result.matchedLufs;
    masterGain = result.ceiling;
    matchValid = true;
    matchActive = true;
    analysisStatus = Done;
}

//==============================================================================
void Session::drawBlindOrder (std::optional<std::uint64_t> seed)
{
    QUILLANE_ASSERT_THREAD (controlThread);
    tracksWillChange();
    auto random = seed ? ShuffleRandom (*seed) : ShuffleRandom();
    BlindOrder::Order current {};
    for (int row = 0; row < numSlots; ++row)
        current[(size_t) row] = RowMapping::slotForRow (blindOrder, row);
    const auto order = BlindOrder::redraw (current, loadedFlags(), random);
    blindOrder.assign (order.begin(), order.end());
    publishRowSlots();
    ++blindOrderDraws;
}

void Session::shuffleKeepingSelectedRow()
{
    QUILLANE_ASSERT_THREAD (controlThread);
    const auto row = RowMapping::rowOfSlot (blindOrder, selectedSlot.load());
    drawBlindOrder();
    if (row < 0 || row >= RowMapping::numRows)
        return;
    selectSlot (RowMapping::slotForRow (blindOrder, row));
}

//==============================================================================
void Session::clearSlotsUndoably (const std::vector<int>& slotIndices, int rows)
{
    QUILLANE_ASSERT_THREAD (controlThread);
    // The old record goes first: two would hold more audio than the slots did.
    undoRecord.reset();
    stopAnalysisJob();
    auto record = std::make_unique<SessionUndo> (*this, rows);
    for (const auto slot : slotIndices)
        clearSlotKeeping (slot, record.get());
    undoRecord = std::move (record);
}

void Session::resetUndoably (int rows)
{
    QUILLANE_ASSERT_THREAD (controlThread);
    undoRecord.reset();
    stopAnalysisJob();
    tracksWillChange();
    playing = false;
    auto record = std::make_unique<SessionUndo> (*this, rows);
    {
        const juce::ScopedLock lock (audioLock);
        keepHeardForFadeOut (activeSlot.load());
        for (int i = 0; i < numSlots; ++i)
        {
            record->keepTrack (slots[(size_t) i], i);
            slots[(size_t) i].clear();
        }
    }
    reset();
    undoRecord = std::move (record);
}

bool Session::canUndo() const
{
    QUILLANE_ASSERT_THREAD (controlThread);
    return undoRecord != nullptr;
}

void Session::setBlindMode (bool on)
{
    QUILLANE_ASSERT_THREAD (controlThread);
    if (blindMode && ! on)
        ++blindModeEndings;
    // A blind test begins: its results file names the ways it was heard from here.
    if (on && ! blindMode)
        markMonitorModes();
    blindMode = on;
}

std::optional<int> Session::undo()
{
    QUILLANE_ASSERT_THREAD (controlThread);
    if (undoRecord == nullptr)
        return std::nullopt;

    // The tracks undo puts back are the ones the slots held before.
    cancelAllLoads();
    stopAnalysisJob();
    tracksWillChange();
    const auto record = std::move (undoRecord);
    const juce::ScopedLock lock (audioLock);
    // What is heard may come back as another track: it fades across.
    keepHeardForFadeOut (activeSlot.load());
    return record->restore (*this);
}

std::size_t Session::undoAudioBytes() const
{
    QUILLANE_ASSERT_THREAD (controlThread);
    return undoRecord != nullptr ? undoRecord->audioBytes() : 0;
}

void Session::reset()
{
    QUILLANE_ASSERT_THREAD (controlThread);
    // A match job still running would publish gains for tracks that are gone.
    stopAnalysisJob();
    cancelAllLoads();
    stop();

    for (int i = 0; i < numSlots; ++i)
        clearSlot (i);
    returnToUnityGain();

    blindMode = false;
    cuePosition = 0;
    cueSet = false;
    // stop() kept the position it stopped at; a new, shorter track would
    // otherwise start past its end when "Play from Start" is off.
    stopPosition = 0;
    playPosition = 0;
    selectedSlot = -1;
    blindOrder.clear();
    publishRowSlots();
    exportName.clear();
    ratings.clear();
    shownRows = 0;
    undoRecord.reset();
}

//==============================================================================
void Session::setMonitorMode (MonitorMix::Mode mode)
{
    QUILLANE_ASSERT_THREAD (controlThread);
    monitorMode = (int) mode;
    monitorModesMarked |= 1u << (int) mode;
}

bool Session::setMonitorSplits (float lowHz, float highHz)
{
    QUILLANE_ASSERT_THREAD (controlThread);
    if (! MonitorMode::areValidSplits (lowHz, highHz))
        return false;
    monitorSplits = MonitorMode::Splits { lowHz, highHz };
    return true;
}

void Session::markMonitorModes()
{
    QUILLANE_ASSERT_THREAD (controlThread);
    monitorModesMarked = 1u << monitorMode.load();
}

std::vector<MonitorMix::Mode> Session::monitorModesSinceMark() const
{
    QUILLANE_ASSERT_THREAD (controlThread);
    std::vector<MonitorMix::Mode> modes;
    for (int m = 0; m < MonitorMode::numModes; ++m)
        if ((monitorModesMarked >> m) & 1u)
            modes.push_back ((MonitorMix::Mode) m);
    return modes;
}
