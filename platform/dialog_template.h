// A dialog template as a resource script holds it: the window's caption, size
// and styles and its controls in template order (which is also the tab order
// and the stacking order), all positions and sizes in dialog units.
#pragma once

#include <span>

namespace tarvex {

enum class ControlKind {
    PushButton, // BS_PUSHBUTTON or BS_DEFPUSHBUTTON in style
    Label,      // static text, SS_LEFT
    Icon,       // static icon, SS_ICON, showing the icon resource `image`
    GroupBox,   // BS_GROUPBOX
    Edit,       // single-line edit field
};

// The id of controls that nobody addresses (labels, frames, icons).
inline constexpr int kStaticControlId = -1;

struct ControlTemplate {
    ControlKind kind;
    int id;
    const char* text; // UTF-8; empty for none
    int x, y, cx, cy; // dialog units
    unsigned style;
    unsigned exStyle;
    unsigned image = 0; // icon resource of an Icon control
};

struct DialogTemplate {
    unsigned id;
    const char* caption;
    int x, y, cx, cy; // dialog units; cx, cy is the client area
    unsigned style;
    unsigned exStyle;
    const char* fontName;
    int pointSize;
    std::span<const ControlTemplate> controls;
};

} // namespace tarvex
