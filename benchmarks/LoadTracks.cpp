// quillane_load_tracks [--one-by-one] FILE...: loads the files into the slots
// of a session at 48 kHz, as a drop of several files does (or one
// loadFileIntoSlot after another), and exits. scripts/benchmarks.sh times it
// and takes its peak memory as whole processes.
#include "engine/Session.h"

#include <iostream>

int main (int argc, char* argv[])
{
    const juce::ScopedJuceInitialiser_GUI juce;
    bool oneByOne = false;
    std::vector<int> slots;
    std::vector<juce::File> files;
    for (int i = 1; i < argc; ++i)
    {
        const auto arg = juce::String::fromUTF8 (argv[i]);
        if (arg == "--one-by-one")
            oneByOne = true;
        else
        {
            slots.push_back ((int) files.size());
            files.push_back (juce::File::getCurrentWorkingDirectory().getChildFile (arg));
        }
    }
    if (files.empty() || files.size() > (size_t) Session::numSlots)
    {
        std::cerr << "usage: quillane_load_tracks [--one-by-one] FILE... (at most ten)\n";
        return 2;
    }

    Session session;
    session.prepare (48000.0);
    std::vector<juce::String> reasons;
    if (oneByOne)
    {
        for (size_t i = 0; i < files.size(); ++i)
        {
            juce::String whyNot;
            session.loadFileIntoSlot (slots[i], files[i], whyNot);
            reasons.push_back (whyNot);
        }
    }
    else
    {
        reasons = session.loadFilesIntoSlots (slots, files);
    }

    int status = 0;
    for (size_t i = 0; i < files.size(); ++i)
    {
        if (reasons[i].isNotEmpty())
        {
            std::cerr << files[i].getFullPathName() << ": " << reasons[i] << "\n";
            status = 1;
        }
    }
    // What was held, as 32-bit floats: the played buffer of every track, and
    // its file-rate audio where that is a second buffer (the rates differ).
    juce::int64 bytes = 0;
    for (const auto& slot : session.slots)
        bytes += (juce::int64) sizeof (float)
                 * ((juce::int64) slot.sourceBuffer.getNumChannels() * slot.sourceBuffer.getNumSamples()
                    + (juce::int64) slot.buffer.getNumChannels() * slot.buffer.getNumSamples());
    std::cout << bytes << "\n";
    return status;
}
