// The steps of writing a solution file, where a test may act: send a signal,
// or stop the writer at the moment another one would race with it.
#pragma once

namespace tarvex {

enum class WriteStep {
    // A file replaced by a rename.
    TemporaryCreated, // the temporary file exists (unnamed where the file system allows), empty
    TemporaryWritten, // every byte given to it, not yet flushed to the disk
    TemporarySynced,  // on the disk; the target is still the old file
    TemporaryNamed,   // named beside the target, the rename next (stop signals held)
    Renamed,          // the target is the new file (stop signals still held)
    // A file written in place.
    Locked,    // the lock on the file is held; nothing written
    Reserved,  // its space is reserved; the first byte comes next
    Written,   // every byte written over the old ones, the file not yet cut (stop signals held)
    Truncated, // cut to its new length, not yet flushed to the disk (stop signals held)
    Synced,    // on the disk (stop signals still held)
};

using WriteStepHook = void (*)(WriteStep step);

// For tests: hook (null for none, as at the start) is called at each step of
// every file the writers write from now on, on the writing thread.
void SetWriteStepHook(WriteStepHook hook);

// Calls the hook, if any, with step.
void ReachWriteStep(WriteStep step);

} // namespace tarvex
