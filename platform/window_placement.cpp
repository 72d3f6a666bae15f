#include "platform/window_placement.h"

namespace tarvex {

namespace {

// The start of a span of `length` centred on [first, first + extent), then
// kept inside [areaFirst, areaFirst + areaExtent); a span longer than the
// area starts at the area's start, so that the title bar stays reachable.
int CentredStart(int first, int extent, int length, int areaFirst, int areaExtent)
{
    int start = first + extent / 2 - length / 2;
    if (start + length > areaFirst + areaExtent)
        start = areaFirst + areaExtent - length;
    if (start < areaFirst)
        start = areaFirst;
    return start;
}

} // namespace

QPoint CentredFramePosition(QSize frame, const QRect& workArea, const std::optional<QRect>& ownerFrame)
{
    const QRect& centre = ownerFrame ? *ownerFrame : workArea;
    return {CentredStart(centre.x(), centre.width(), frame.width(), workArea.x(), workArea.width()),
            CentredStart(centre.y(), centre.height(), frame.height(), workArea.y(), workArea.height())};
}

QMargins KnownFrameMargins(const QRect& frame, const QRect& client, const QMargins& ownerMargins)
{
    const QMargins own(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                       frame.bottom() - client.bottom());
    // While a window manager takes the window, Qt may report a frame that
    // does not enclose the client yet: that is no frame either.
    const bool encloses = own.left() >= 0 && own.top() >= 0 && own.right() >= 0 && own.bottom() >= 0;
    return own.isNull() || !encloses ? ownerMargins : own;
}

} // namespace tarvex
