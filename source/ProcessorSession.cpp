// Emptying the whole session at once (the main menu's Reset).
#include "PluginProcessor.h"

void QuillaneAudioProcessor::resetSession()
{
    // A match job still running would publish gains for tracks that are gone.
    stopAnalysisJob();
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
    activeSlot = -1;
    blindOrder.clear();
    exportName.clear();
}
