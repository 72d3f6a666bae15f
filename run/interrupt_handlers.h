// What a Tarvex program does when it is told to stop (Ctrl+C, kill, a closed
// terminal) in the middle of a run.
#pragma once

namespace tarvex {

// Handles SIGINT, SIGTERM and SIGHUP, unless they are ignored (as nohup and
// background jobs set them): the handler removes the temporary file of a
// solution being written, so the previous solution file stays as it was and
// nothing is left behind, then ends the process by the same signal, so that
// the shell sees the conventional status (130 for SIGINT, 143 for SIGTERM).
// While a solution file is being changed (HeldInterrupts below) the signal
// is held instead, and ends the process once the file is whole.
void InstallInterruptHandlers();

// While an object of this class lives, a stop signal that the handlers above
// catch does not end the process: the first one is held, and ends the
// process when the last HeldInterrupts of the process goes, at the end of
// its destructor. A writer holds them from the first byte it writes over a
// solution file until that file is whole: new bytes, cut to length, on the
// disk. Without the handlers installed, the signals keep their own actions.
class HeldInterrupts {
public:
    HeldInterrupts();
    ~HeldInterrupts();
    HeldInterrupts(const HeldInterrupts&) = delete;
    HeldInterrupts& operator=(const HeldInterrupts&) = delete;
};

} // namespace tarvex
