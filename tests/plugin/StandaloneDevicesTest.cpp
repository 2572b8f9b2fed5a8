// The Standalone app's audio devices: JACK beside ALSA on Linux. JUCE opens
// libjack at run time, so the type is listed without a JACK server.
#include <juce_audio_devices/juce_audio_devices.h>

#include <gtest/gtest.h>

#if JUCE_LINUX
TEST (StandaloneDevices, JackIsOfferedBesideAlsa)
{
    juce::AudioDeviceManager devices;
    juce::StringArray types;
    for (auto* type : devices.getAvailableDeviceTypes())
        types.add (type->getTypeName());
    EXPECT_TRUE (types.contains ("ALSA")) << types.joinIntoString (", ");
    EXPECT_TRUE (types.contains ("JACK")) << types.joinIntoString (", ");
}
#endif
