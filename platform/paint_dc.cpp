/*
 * Holds a painter open on the dialog's window for the object's lifetime and draws icons through it
 * at 32 x 32.
 */
#include "platform/paint_dc.h"

#include "platform/dialog.h"
#include "platform/window_constants.h"

#include <QDialog>
#include <QIcon>

namespace tarvex {

CPaintDC::CPaintDC(CDialog* dialog) : m_painter(dialog->GetSafeHwnd()) {}

void CPaintDC::DrawIcon(int x, int y, const QIcon& icon)
{
    icon.paint(&m_painter, x, y, GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON));
}

} // namespace tarvex
