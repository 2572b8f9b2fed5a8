#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>

/** The one request for the version file of the product web site, on its own
    thread. Its owner keeps it until the request has ended: the destructor
    cancels the connection and waits for the thread, so nothing of it outlives
    the plug-in's module. The pure rules (version keys, which replies count)
    are static so that they can be checked without a network. */
class UpdateCheck : private juce::Thread
{
public:
    /** The plug-in's own version, as the host sees it. */
    static juce::String installedVersion();
    static constexpr const char* versionFilePath = "/version.txt";
    static constexpr const char* downloadPagePath = "/download.html";
    static constexpr int connectionTimeoutMs = 4000;
    /** Longest version text accepted, in code points. */
    static constexpr int maxVersionLength = 16;
    /** Bytes read from the reply at most; more than this is not a version text. */
    static constexpr int maxReplyBytes = 256;

    /** The product web site, over HTTPS: the base of every address of the
        site. Its one definition is the plug-in's company web site in the build. */
    static juce::String siteAddress();
    /** The site's domain, the main menu's label for it. */
    static juce::String siteDomain();

    /** (major x 1000 + minor) x 1000 + patch from "major.minor.patch", each field
        read like atoi (leading space and sign, digits up to the first other
        character) but saturated instead of overflowing, the key wrapping
        around in 32 bits (so 1.1000.0 and 2.0.0 share a key). */
    static int versionKey (const juce::String& text);

    /** The reply trimmed, or empty when it is no usable version text (empty,
        or longer than maxVersionLength code points). */
    static juce::String usableReply (const juce::String& reply);

    /** Reads at most maxReplyBytes + 1 bytes of stream; nothing when the reply
        is longer than maxReplyBytes. */
    static std::optional<juce::String> readLimitedReply (juce::InputStream& stream);

    /** Starts the request for address + versionFilePath at once. onReply runs
        on the request's thread with the usable reply, and only then. */
    UpdateCheck (const juce::String& address, std::function<void (const juce::String&)> onReply);
    /** Cancels the request and waits for its thread (bounded by the
        connection time-out). */
    ~UpdateCheck() override;

    /** True once the request has ended, whatever its outcome. */
    bool hasFinished() const;

private:
    void run() override;
    /** The usable reply, or empty. */
    juce::String fetchVersionText();

    juce::WebInputStream stream;
    std::function<void (const juce::String&)> replyHandler;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdateCheck)
};
