// Where a dialog opens: centred over its owner when the owner is shown,
// otherwise in the work area (the screen less its panels and docks), and
// moved back inside the work area where it would reach past it. All
// rectangles are outer frames, title bar and borders included.
#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>

namespace tarvex {

// The top-left corner of a frame of that size. ownerFrame is the owner's
// frame when the owner is visible and not minimised.
QPoint CentredFramePosition(QSize frame, const QRect& workArea, const std::optional<QRect>& ownerFrame);

// The frame's margins around the client area as far as they are known: the
// window's own once it is shown under a window manager, else those of the
// owner (a sibling dialog gets the same decoration), else none.
QMargins KnownFrameMargins(const QRect& frame, const QRect& client, const QMargins& ownerMargins);

} // namespace tarvex
