#pragma once

#include <juce_core/juce_core.h>

#include <mutex>
#include <thread>

/** A stand-in for the product web site: version_server.py on a free port of
    127.0.0.1, started for the test and killed with the object. Each case
    (see the script) answers GET /<case>/version.txt in its own way. */
struct VersionServer
{
    VersionServer (const juce::String& scriptPath, const juce::String& installedVersion)
    {
        if (! process.start (juce::StringArray { "python3", "-u", scriptPath, installedVersion }, juce::ChildProcess::wantStdOut))
            return;
        // The script prints its port first; a line of digits.
        port = readLine().trim().getIntValue();
        if (port > 0)
            reader = std::thread ([this] { readRequests(); });
    }

    ~VersionServer()
    {
        process.kill(); // its output ends, and with it the reader
        if (reader.joinable())
            reader.join();
    }

    bool isRunning() const { return port > 0; }

    /** The site's base address for one case. */
    juce::String address (const juce::String& caseName) const
    {
        return "http://127.0.0.1:" + juce::String (port) + "/" + caseName;
    }

    /** How many requests for a case have reached the server so far (the
        server tells before it answers, or keeps silent). */
    int requestsReceived (const juce::String& caseName) const
    {
        const std::lock_guard<std::mutex> lock (requestsMutex);
        int count = 0;
        for (const auto& line : requests)
            count += line == "request " + caseName ? 1 : 0;
        return count;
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

private:
    /** The next line of the script's output; empty once it has ended. */
    juce::String readLine()
    {
        juce::MemoryOutputStream line;
        char c = 0;
        while (process.readProcessOutput (&c, 1) == 1 && c != '\n')
            line.writeByte (c);
        return line.toString();
    }

    void readRequests()
    {
        for (auto line = readLine(); line.isNotEmpty(); line = readLine())
        {
            const std::lock_guard<std::mutex> lock (requestsMutex);
            requests.add (line);
        }
    }

    mutable std::mutex requestsMutex;
    juce::StringArray requests;
    std::thread reader;
};
