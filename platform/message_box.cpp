/*
 * Turns the flags of a message box request into QMessageBox settings, runs the box and turns the
 * pressed button back into a result id. ShowMessageBox packs its arguments into a request and
 * gives it to the installed handler, if there is one, or else to ShowQtMessageBox. There IconOf
 * and ButtonsOf read separate bits of the same flags, and ResultOf translates the button that exec
 * leaves behind. The handler is the one piece of state kept between calls.
 */
#include "platform/message_box.h"

#include "platform/window_constants.h"

#include <QMessageBox>
#include <QPushButton>

#include <utility>

namespace tarvex {

namespace {

MessageBoxHandler& Handler()
{
    // Built on first use, so a handler can be installed even while other static objects are still
    // being set up.
    static MessageBoxHandler handler;
    return handler;
}

QMessageBox::Icon IconOf(unsigned flags)
{
    switch (flags & MB_ICONMASK) {
    case MB_ICONSTOP: return QMessageBox::Critical;
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONEXCLAMATION: return QMessageBox::Warning;
    case MB_ICONINFORMATION: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

struct ButtonSet {
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton escape;
};

ButtonSet ButtonsOf(unsigned flags)
{
    // The mask drops the icon and modality bits: 0x1034 gives 0x4, Yes and No, while IconOf reads
    // 0x30 from it, a warning.
    switch (flags & MB_TYPEMASK) {
    case MB_OKCANCEL: return {QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel};
    case MB_ABORTRETRYIGNORE: return {QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore, QMessageBox::NoButton};
    case MB_YESNOCANCEL: return {QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Cancel};
    case MB_YESNO: return {QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton};
    case MB_RETRYCANCEL: return {QMessageBox::Retry | QMessageBox::Cancel, QMessageBox::Cancel};
    default: return {QMessageBox::Ok, QMessageBox::Ok};
    }
}

int ResultOf(QMessageBox::StandardButton button)
{
    switch (button) {
    case QMessageBox::Ok: return IDOK;
    case QMessageBox::Cancel: return IDCANCEL;
    case QMessageBox::Abort: return IDABORT;
    case QMessageBox::Retry: return IDRETRY;
    case QMessageBox::Ignore: return IDIGNORE;
    case QMessageBox::Yes: return IDYES;
    case QMessageBox::No: return IDNO;
    // A box that ends with no standard button clicked arrives here as NoButton and counts as
    // Cancel.
    default: return IDCANCEL;
    }
}

int ShowQtMessageBox(const MessageBoxRequest& request)
{
    const ButtonSet set = ButtonsOf(request.flags);
    QMessageBox box(IconOf(request.flags), QString::fromStdString(request.caption),
                    QString::fromStdString(request.text), set.buttons, request.owner);
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    if (request.flags & MB_SYSTEMMODAL)
        box.setWindowFlag(Qt::WindowStaysOnTopHint);
    // NoButton means that no escape button is named here, and QMessageBox applies its own rule.
    if (set.escape != QMessageBox::NoButton)
        box.setEscapeButton(set.escape);
    // The first button is the default, as with the platform's own boxes.
    for (QAbstractButton* button : box.buttons())
        if (auto* push = qobject_cast<QPushButton*>(button); push && box.buttonRole(button) != QMessageBox::RejectRole) {
            box.setDefaultButton(push);
            break;
        }
    box.exec();
    return ResultOf(box.standardButton(box.clickedButton()));
}

} // namespace

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler)
{
    // The old handler is moved out to the caller, who can put it back later.
    return std::exchange(Handler(), std::move(handler));
}

int ShowMessageBox(QWidget* owner, const std::string& text, const std::string& caption, unsigned flags)
{
    const MessageBoxRequest request{owner, caption, text, flags};
    if (const MessageBoxHandler& handler = Handler())
        return handler(request);
    return ShowQtMessageBox(request);
}

} // namespace tarvex
