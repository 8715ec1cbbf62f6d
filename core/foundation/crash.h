// Crash reports: a short text with the signal and the call stack, written
// into <data folder>/crashes when the process dies from a fatal signal, and
// on request with a note. The newest 10 are kept.
#pragma once

#include <string>

namespace ovc {

// Creates the crashes folder, prunes it and installs the fatal-signal
// handlers. The alternate signal stack is registered for the calling thread
// only. Later calls move the reports to the new folder and register the
// stack for their thread; the handlers are installed once.
void crash_install(const std::string& data_dir);

// Logs the note and writes an error report with it and the current stack.
// Returns the report's path, or an empty text when none could be written.
std::string crash_dump(const std::string& note);

// Writes the current call stack, one numbered line a frame, to `fd`.
// Allocates nothing, so it may run inside a signal handler.
void write_stack(int fd);

}  // namespace ovc
