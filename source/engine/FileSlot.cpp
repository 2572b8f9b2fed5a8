/*
 * Empties a slot field by field, as its atomic members leave FileSlot without an assignment
 * operator.
 */
#include "engine/FileSlot.h"

void FileSlot::clear()
{
    sourceBuffer.setSize (0, 0);
    sourceSampleRate = 0.0;
    buffer.setSize (0, 0);
    fileName.clear();
    loaded = false;
    peaks.clear();
    // clear() alone keeps the vector's capacity.
    peaks.shrink_to_fit();
    sourceFile = juce::File();
    sourceFileSize = -1;
    sourceFileModifiedMs = 0;
    sourceSha256.clear();
    lufs = noValue;
    truePeakDb = noValue;
    matchGainDb = 0.0;
}
