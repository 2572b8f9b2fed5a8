#include "Waiting.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace fixtures
{
bool waitUntil (const std::function<bool()>& condition, int deadlineMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) deadlineMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    return true;
}

bool noThreadNamed (const juce::String& name, int deadlineMs)
{
    return waitUntil ([&name] { return countThreadsNamed (name) == 0; }, deadlineMs);
}

int countThreadsNamed (const juce::String& name)
{
    // A thread lists itself from its start until it has returned: this tells
    // both that a thread is at work and that it has really ended, which its
    // owner's own flags (set before the thread returns) cannot.
    int count = 0;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator ("/proc/self/task", error))
    {
        std::ifstream comm (task.path() / "comm");
        std::string line;
        if (std::getline (comm, line) && juce::String (line) == name)
            ++count;
    }
    return count;
}
} // namespace fixtures
