// Work that takes long, done so that the program's windows stay alive: they
// go on painting and answering the window system (the window manager's
// pings, moves, exposures) while the user's input to them is dropped.
#pragma once

#include <chrono>
#include <functional>

namespace tarvex {

// Runs work on a thread of its own and returns once it has returned,
// rethrowing on this thread whatever it threw. Meanwhile this thread, the
// user-interface thread, handles every event but the user's input to the
// program's windows: mouse clicks, keys, wheel turns, context menus and
// requests to close a window are discarded as they arrive, not kept for
// later, so that no command runs until work is done. refresh runs on this
// thread about every interval while work runs (for a progress display).
// Where no thread can be started, work runs here as a plain call.
// Not reentrant: work must not call it again.
void RunInBackground(const std::function<void()>& work, const std::function<void()>& refresh,
                     std::chrono::milliseconds interval = std::chrono::milliseconds(100));

// Whether RunInBackground is waiting for its work now. The dialogs handle no
// command meanwhile, whatever issues it (a key or click that came another
// way, a button pressed by the program).
bool InBackgroundWork();

} // namespace tarvex
