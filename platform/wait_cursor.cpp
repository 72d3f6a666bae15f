#include "platform/wait_cursor.h"

#include <QApplication>

namespace tarvex {

// Qt's override cursors form a stack, which gives the nesting.
CWaitCursor::CWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }

CWaitCursor::~CWaitCursor() { QApplication::restoreOverrideCursor(); }

} // namespace tarvex
