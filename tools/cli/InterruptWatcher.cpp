#include "InterruptWatcher.h"

#include "export/ExportRecord.h"

#include <cstdlib>
#include <thread>

#if ! JUCE_WINDOWS
 #include <csignal>
 #include <pthread.h>
#endif

namespace InterruptWatcher
{
void start (ExportRecord& record)
{
#if JUCE_WINDOWS
    // Console interrupts there end the process without a signal to wait on.
    juce::ignoreUnused (record);
#else
    sigset_t signals;
    sigemptyset (&signals);
    for (const auto s : { SIGINT, SIGTERM, SIGHUP })
        sigaddset (&signals, s);
    if (pthread_sigmask (SIG_BLOCK, &signals, nullptr) != 0)
        return;

    std::thread ([signals, &record] {
        for (;;)
        {
            int received = 0;
            if (sigwait (&signals, &received) != 0)
                continue;
            record.abandon();
            // No destructors, no stdio flush: other threads are mid-work.
            std::_Exit (128 + received);
        }
    }).detach();
#endif
}
} // namespace InterruptWatcher
