// Crash reports: a short text with the signal and the call stack, written
// into <data folder>/crashes when the process dies from a fatal signal, and
// on request with a note. The newest 10 are kept.
#pragma once

#include <string>

namespace ovc {

// Creates the crashes folder, prunes it and installs the fatal-signal
// handlers. An alternate signal stack of the calling thread's own replaces
// the thread's current one until crash_restore_thread_stack runs on that
// thread or the thread ends. Later calls move the reports to the new folder
// and give their thread its stack; the handlers are installed once.
void crash_install(const std::string& data_dir);

// Puts back the calling thread's alternate signal stack as it was before
// crash_install gave it one; nothing when it gave none.
void crash_restore_thread_stack();

// Logs the note and writes an error report with it and the current stack.
// Returns the report's path, or an empty text when none could be written.
std::string crash_dump(const std::string& note);

// Writes the current call stack, one numbered line a frame, to `fd`.
// Allocates nothing, so it may run inside a signal handler.
void write_stack(int fd);

}  // namespace ovc
