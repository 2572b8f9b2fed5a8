#pragma once

class ExportRecord;

/** SIGINT, SIGTERM and SIGHUP end quillane-cli without leaving part of an
    export behind: what the record holds is taken back, then the process
    exits with 128 + the signal's number. The signals are blocked in every
    thread and taken by one thread of their own with sigwait, so the
    clean-up runs as ordinary code, never inside a signal handler.
*/
namespace InterruptWatcher
{
/** Call first in main, before any thread starts: threads inherit the
    blocked signals. record must live until the process ends. */
void start (ExportRecord& record);
} // namespace InterruptWatcher
