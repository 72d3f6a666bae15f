// The ways a trailing update of the blocked elimination can run
// (core/trailing_update.cpp), named where the call is made. Internal to the
// core.
#pragma once

namespace tarvex {

// Whether b goes through the panel's steps along with the columns: the
// update right of a whole panel takes it, the update inside a panel that is
// factored by halves leaves it to the panel's own.
enum class RightHandSide {
    kLeave,
    kUpdate,
};

// What is done to the panel's own columns before the update: factored
// entirely (the general way, which finds the exchanges), or only the pivot
// rows, the blocks of rows below then sweeping the panel inside the update's
// loop, each by itself.
enum class PanelColumns {
    kFactored,
    kSweptByBlocks,
};

// Whether the first full chunks of the update go to a kernel trial's
// candidates in turn, timed, or all chunks to the chosen set.
enum class KernelTiming {
    kChosenSet,
    kTrial,
};

} // namespace tarvex
