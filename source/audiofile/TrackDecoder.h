#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <limits>
#include <optional>

/** A whole audio file decoded to float: at most two channels, every sample finite. */
struct DecodedAudio
{
    juce::AudioBuffer<float> buffer;
    double sampleRate = 0.0;
    juce::String formatName; // of the reader that decoded it, such as "WAV file"
    /** What was wrong with a file that still decoded, as a phrase to follow
        its name (a header claiming another length); empty for a sound file. */
    juce::String warning;
};

/** Decoding and resampling of whole tracks, shared by the processor and the
    command-line tools. Pure functions of their arguments; any thread, as long
    as formatManager is not modified meanwhile.
*/
namespace TrackDecoder
{
/** Polled by long work every piece or so with the fraction of it done (0..1);
    false abandons the work, which then fails with cancelledReason. May be
    polled from several threads at once (resampling runs a thread per
    channel). Empty: never abandoned. */
using Poll = std::function<bool (double fractionDone)>;
/** The reason a polled piece of work gives when its poll said stop. */
inline const char* const cancelledReason = "was cancelled";

/** The lowest rate in real use; below it the loudness measurement's filters
    would pass Nyquist. Files below it are refused with a reason. */
constexpr double minSampleRate = 8000.0;
/** Rates above this are refused as corrupt headers. */
constexpr double maxSampleRate = 1536000.0;
/** The most channels a file may have: a comparison of masters plays two,
    and 64 is far beyond any in real use. Wider files are refused unread. */
constexpr int maxChannels = 64;
/** The longest track, decoded or resampled: buffers count samples in an int. */
constexpr juce::int64 maxSampleCount = std::numeric_limits<int>::max();

/** Decodes the file, or returns nothing when it cannot be read, claims more
    audio than the file can hold, or does not fit a 32-bit sample count.
    The reader is chosen by the extension first, then by content among all
    registered formats. The track is as long as what really decodes: a
    header's sample count is never trusted for the length or an allocation,
    and a FLAC header that disagrees with its stream is named in the
    result's warning. WAV files with unknown (0 or 0xFFFFFFFF) RIFF sizes
    are read to their end; 64-bit float WAV files load; MP3 files are decoded
    by libmpg123 (Mpg123Reader), trimmed of the encoder delay and padding
    their LAME/Xing header records, or warned of when it records none. */
std::optional<DecodedAudio> decodeFile (juce::AudioFormatManager& formatManager, const juce::File& file);

/** The same, with the reason for a refusal in whyNot (a phrase to follow the
    file's name, such as "cannot be decoded as audio"). */
std::optional<DecodedAudio> decodeFile (juce::AudioFormatManager& formatManager, const juce::File& file,
                                        juce::String& whyNot, const Poll& poll = {});

/** The reader decodeFile reads through, under the same checks except that the
    length may exceed a 32-bit count: for measuring a track in pieces. Nothing,
    with the reason in whyNot, when decodeFile would refuse the file for any
    other reason. Its first two channels are what decodeFile holds; the
    caller refuses non-finite samples and a file that shrank, as it does. */
std::unique_ptr<juce::AudioFormatReader> openTrackReader (juce::AudioFormatManager& formatManager,
                                                          const juce::File& file, juce::String& whyNot);

/** openTrackReader, with what is already known to be wrong with a file that
    still decodes (an MP3 that records no encoder delay), as decodeFile's
    warning would say it; empty for a sound file. */
std::unique_ptr<juce::AudioFormatReader> openTrackReader (juce::AudioFormatManager& formatManager,
                                                          const juce::File& file, juce::String& whyNot,
                                                          juce::String& warning);

/** What is wrong with a file whose header claims another length than the
    decodedLength samples that really decode (a FLAC stream's total), as a
    phrase to follow its name; empty when nothing is claimed or it holds. */
juce::String whyLengthDiffers (const juce::File& file, juce::int64 decodedLength);

/** Why the reader's file could not be read to its end (an I/O error, a file
    shorter than its size), as a phrase to follow its name; empty while every
    read gave what it asked. Its samples after the failure are silence, not
    the file's: a caller reading in pieces asks after each. */
juce::String whyReadFailed (const juce::AudioFormatReader& reader);

/** True for a regular file (or a link to one): never a FIFO or a device,
    which could block a reader or never end. */
bool isRegularFile (const juce::File& file);

/** Length of a source of sourceLength samples resampled from sourceRate to
    targetRate, in 64 bits (it may not fit an int). */
juce::int64 resampledLength (juce::int64 sourceLength, double sourceRate, double targetRate);

/** Resamples source (at sourceRate) to targetRate, channel by channel with
    resampleChannel, into resampledLength samples. Rates within 1 Hz copy
    sample for sample. Returns false, leaving dest untouched, when the result
    would not fit a 32-bit count, cannot be allocated or the resampler fails. */
bool resample (const juce::AudioBuffer<float>& source, double sourceRate, double targetRate,
               juce::AudioBuffer<float>& dest);

/** The same, with the reason for a refusal in whyNot (a phrase to follow the
    file's name, such as "cannot be resampled to 96000 Hz: not enough memory"
    or, when only a copy was needed, "cannot be copied: not enough memory"). */
bool resample (const juce::AudioBuffer<float>& source, double sourceRate, double targetRate,
               juce::AudioBuffer<float>& dest, juce::String& whyNot, const Poll& poll = {});

/** Band-limited resampling of one channel (libsoxr, very high quality,
    linear phase) into outputLength samples: output sample i is the input
    signal at time i / targetRate, so the first samples line up and nothing is
    delayed. Output beyond what the input yields is left as it was (callers
    clear it). A fresh resampler each call. False when libsoxr refuses. */
bool resampleChannel (const float* input, int inputLength, double sourceRate, double targetRate, float* output,
                      int outputLength, const Poll& poll = {});

/** The NaN and infinite samples among the first count of every channel. */
juce::int64 countNonFiniteSamples (const juce::AudioBuffer<float>& buffer, int count);

/** The refusal of a file holding count such samples (a phrase to follow its
    name): silenced, they would pass unheard into a blind set. */
juce::String nonFiniteRefusal (juce::int64 count);

/** Why a file that was sizeWhenOpened bytes when its reader opened cannot be
    trusted now that it has been read (another process cut it short, and the
    reader padded what was missing with silence), or empty. */
juce::String whyChangedWhileRead (const juce::File& file, juce::int64 sizeWhenOpened);

/** The refusal of an allocation of needed bytes that the process has no
    room for ("<whatRunsOut>: not enough memory (8.3 GB needed, 2.1 GB
    available)"), or empty when it fits. Checked before allocating, so a
    track too large is refused at once. */
juce::String whyNotInMemory (const juce::String& whatRunsOut, juce::int64 needed);
} // namespace TrackDecoder
