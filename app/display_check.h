// Starting the dialog program where no window can be opened. Qt would abort
// with advice about reinstalling; instead the program prints one line that
// names the cause and points to tarvex-solve, and ends with status 1.
#pragma once

namespace tarvex {

// Before the application object is made. False, with the line printed, when
// Qt would need a display and the environment names none (neither DISPLAY
// nor WAYLAND_DISPLAY is set and QT_QPA_PLATFORM names no platform that
// needs neither, such as offscreen).
bool DisplayNamed();

// From now until EndDisplayWatch, Qt's platform messages are held back; a
// fatal one (no platform could be started: the display named cannot be
// reached, a plugin is missing) ends the program with the line, naming the
// cause held back, and status 1.
void WatchDisplayStart();

// The window system has started: the messages held back are printed.
void EndDisplayWatch();

} // namespace tarvex
