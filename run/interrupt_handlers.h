// What a Tarvex program does when it is told to stop (Ctrl+C, kill, a closed
// terminal) in the middle of a run.
#pragma once

namespace tarvex {

// Handles SIGINT, SIGTERM and SIGHUP, unless they are ignored (as nohup and
// background jobs set them): the handler removes the temporary file of a
// solution being written, so the previous solution file stays as it was and
// nothing is left behind, then ends the process by the same signal, so that
// the shell sees the conventional status (130 for SIGINT, 143 for SIGTERM).
void InstallInterruptHandlers();

} // namespace tarvex
