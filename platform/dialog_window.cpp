#include "platform/dialog_window.h"

#include "platform/dialog.h"
#include "platform/dialog_template.h"
#include "platform/dialog_units.h"
#include "platform/window_constants.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QPushButton>

namespace tarvex {

namespace {

Qt::WindowFlags WindowFlagsOf(const DialogTemplate& dialog)
{
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint;
    if (dialog.style & WS_CAPTION)
        flags |= Qt::WindowTitleHint;
    if (dialog.style & WS_SYSMENU)
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    return flags;
}

} // namespace

DialogWindow::DialogWindow(CDialog& owner, const DialogTemplate& dialog, QWidget* parent)
    : QDialog(parent, WindowFlagsOf(dialog)), m_owner(owner)
{
    setWindowTitle(QString::fromUtf8(dialog.caption));
    setFont(DialogFont(dialog));
    setSizeGripEnabled(false);
    const DialogUnits units = DialogUnits::FromFont(font());
    m_controls = BuildControls(*this, dialog, units);
    // The template's size is the client area; the dialog cannot be resized.
    setFixedSize(units.ToPixelsX(dialog.cx), units.ToPixelsY(dialog.cy));
    for (const DialogControl& control : m_controls) {
        control.widget->installEventFilter(this);
        if (auto* button = qobject_cast<QPushButton*>(control.widget)) {
            const int id = control.id;
            connect(button, &QPushButton::clicked, this, [this, id] { m_owner.DispatchCommand(static_cast<unsigned>(id)); });
            if ((control.source->style & 0xF) == BS_DEFPUSHBUTTON && m_defaultButtonId == 0)
                m_defaultButtonId = id;
        }
    }
}

DialogWindow::~DialogWindow() = default;

QWidget* DialogWindow::Control(int id) const
{
    for (const DialogControl& control : m_controls)
        if (control.id == id)
            return control.widget;
    return nullptr;
}

QWidget* DialogWindow::FirstTabStop() const
{
    for (const DialogControl& control : m_controls)
        if (control.source->style & WS_TABSTOP)
            return control.widget;
    return nullptr;
}

bool DialogWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && HandleDialogKey(static_cast<QKeyEvent*>(event)))
        return true;
    return QDialog::eventFilter(watched, event);
}

void DialogWindow::keyPressEvent(QKeyEvent* event)
{
    if (!HandleDialogKey(event))
        QWidget::keyPressEvent(event); // not QDialog's: it would press a default button
}

bool DialogWindow::HandleDialogKey(QKeyEvent* event)
{
    const Qt::KeyboardModifiers modifiers =
        event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (modifiers != Qt::NoModifier)
            return false;
        PressEnter();
        return true;
    case Qt::Key_Escape:
        if (modifiers != Qt::NoModifier)
            return false;
        m_owner.DispatchCommand(IDCANCEL);
        return true;
    case Qt::Key_F1:
        // With Shift, Ctrl or Alt the key is left to the control: no help.
        if (modifiers != Qt::NoModifier)
            return false;
        m_owner.DispatchHelpKey();
        return true;
    case Qt::Key_Space:
        if (modifiers != Qt::AltModifier)
            return false;
        m_owner.DispatchSysCommand(SC_KEYMENU, ' ');
        return true;
    case Qt::Key_F4:
        if (modifiers != Qt::AltModifier)
            return false;
        m_owner.DispatchSysCommand(SC_CLOSE, 0);
        return true;
    default:
        return false;
    }
}

void DialogWindow::PressEnter()
{
    if (auto* button = qobject_cast<QPushButton*>(focusWidget())) {
        if (button->isEnabled())
            button->click();
        return;
    }
    m_owner.DispatchCommand(m_defaultButtonId != 0 ? static_cast<unsigned>(m_defaultButtonId) : IDOK);
}

void DialogWindow::closeEvent(QCloseEvent* event)
{
    // The caption's close button and the window manager's close are the
    // system menu's Close: the dialog decides whether and how it ends.
    event->ignore();
    m_owner.DispatchSysCommand(SC_CLOSE, 0);
}

void DialogWindow::paintEvent(QPaintEvent* event)
{
    m_paintEvent = event;
    m_owner.DispatchPaint();
    m_paintEvent = nullptr;
}

void DialogWindow::PaintDefault()
{
    if (m_paintEvent)
        QDialog::paintEvent(m_paintEvent);
}

void DialogWindow::contextMenuEvent(QContextMenuEvent* event)
{
    // A right click on the dialog's background opens its system menu.
    if (event->reason() == QContextMenuEvent::Mouse) {
        m_owner.DispatchSysCommand(SC_KEYMENU, 0);
        event->accept();
        return;
    }
    QDialog::contextMenuEvent(event);
}

} // namespace tarvex
