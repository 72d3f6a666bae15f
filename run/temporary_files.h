// The temporary files being written, kept where a signal handler can reach
// them: a process that is interrupted while it writes a solution removes its
// temporary file before it ends, so that nothing is left behind.
#pragma once

namespace tarvex {

// Records the name of a temporary file, before the file is created. Returns
// the record to give to ForgetTemporaryFile, or -1 when the name cannot be
// recorded (too long, or too many files at once); the file is then not
// removed on a signal.
int RecordTemporaryFile(const char* name);

// Forgets a record once its file has been renamed or removed. -1 is ignored.
void ForgetTemporaryFile(int record);

// Removes every recorded file. Async-signal-safe: it only reads names stored
// in advance and calls unlink(2), so a signal handler may call it at any
// moment, on any thread.
void RemoveTemporaryFiles();

} // namespace tarvex
