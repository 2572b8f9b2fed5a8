// The processor's side of the update check: the request itself lives in
// UpdateCheck, the processor keeps what it found and what the user has seen.
#include "plugin/PluginProcessor.h"

void QuillaneAudioProcessor::checkForUpdate()
{
    QUILLANE_ASSERT_THREAD (messageThread);
    if (updateCheckStarted.exchange (true))
        return;

    // The reply reaches the processor only through the message thread and a
    // weak reference: a processor already gone simply never hears of it.
    juce::WeakReference<QuillaneAudioProcessor> weakThis (this);
    updateCheck = std::make_unique<UpdateCheck> (updateSiteAddress, [weakThis] (const juce::String& text) {
        juce::MessageManager::callAsync ([weakThis, text] {
            if (auto* processor = weakThis.get())
                processor->receiveVersionReply (text);
        });
    });
}

int QuillaneAudioProcessor::versionKey (const juce::String& text) { return UpdateCheck::versionKey (text); }

void QuillaneAudioProcessor::receiveVersionReply (const juce::String& text)
{
    QUILLANE_ASSERT_THREAD (messageThread);
    const auto installed = versionKey (UpdateCheck::installedVersion());
    const auto remote = versionKey (text);
    if (remote <= installed)
        return;

    latestVersion = text;
    updateAvailable = remote > versionKey (updateSeen);
}

void QuillaneAudioProcessor::dismissUpdateNotice()
{
    QUILLANE_ASSERT_THREAD (messageThread);
    updateSeen = latestVersion;
    updateAvailable = false;
    saveGlobalPreferences();
}
