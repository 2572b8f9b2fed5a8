#pragma once

#include <juce_core/juce_core.h>

/** A stand-in for the product web site: version_server.py on a free port of
    127.0.0.1, started for the test and killed with the object. Each case
    (see the script) answers GET /<case>/version.txt in its own way. */
struct VersionServer
{
    explicit VersionServer (const juce::String& scriptPath)
    {
        if (! process.start (juce::StringArray { "python3", "-u", scriptPath }, juce::ChildProcess::wantStdOut))
            return;
        // The script prints its port first; a line of digits.
        juce::String line;
        char c = 0;
        while (line.length() < 8 && process.readProcessOutput (&c, 1) == 1 && c != '\n')
            line += c;
        port = line.trim().getIntValue();
    }

    ~VersionServer() { process.kill(); }

    bool isRunning() const { return port > 0; }

    /** The site's base address for one case. */
    juce::String address (const juce::String& caseName) const
    {
        return "http://127.0.0.1:" + juce::String (port) + "/" + caseName;
    }

    /** A base address on which nothing listens: the connection is refused. */
    static juce::String refusedAddress()
    {
        juce::StreamingSocket socket;
        socket.createListener (0, "127.0.0.1");
        const auto freePort = socket.getBoundPort();
        socket.close();
        return "http://127.0.0.1:" + juce::String (freePort) + "/refused";
    }

    juce::ChildProcess process;
    int port = 0;
};
