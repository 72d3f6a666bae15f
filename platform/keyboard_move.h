// The window menu's Move: the window follows the arrow keys, a step at a
// time, until Enter or a mouse click leaves it where it is, or Escape puts
// it back where it was. The move has a loop of its own and takes every key
// meanwhile, so that none reaches the dialog's controls.
#pragma once

class QWidget;

namespace tarvex {

// Pixels the window moves per arrow key.
inline constexpr int kKeyboardMoveStep = 8;

// Returns when the move has ended (also when the window is closed or loses
// the activation meanwhile).
void MoveWindowByKeyboard(QWidget& window);

} // namespace tarvex
