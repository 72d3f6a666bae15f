#include "platform/dialog_window.h"

#include "platform/dialog.h"
#include "platform/dialog_groups.h"
#include "platform/dialog_template.h"
#include "platform/dialog_units.h"
#include "platform/window_constants.h"
#include "platform/window_placement.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimerEvent>
#include <QWindow>
#include <QMoveEvent>

namespace tarvex {

namespace {

// A top-level window's frame as the window system reports it now. Qt's
// widget keeps the first frame it learnt of; the platform window asks again
// after every change the window manager makes.
QRect CurrentFrame(const QWidget* window)
{
    if (const QWindow* handle = window->windowHandle())
        return window->geometry().marginsAdded(handle->frameMargins());
    return window->frameGeometry();
}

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
    if (event->type() == QEvent::FocusIn)
        ShowDefaultButton(qobject_cast<QWidget*>(watched));
    return QDialog::eventFilter(watched, event);
}

void DialogWindow::ShowDefaultButton(QWidget* focus)
{
    // A focused push button is the one Enter presses, so it wears the
    // default border; elsewhere the template's default button does.
    auto* focusedButton = qobject_cast<QPushButton*>(focus);
    for (const DialogControl& control : m_controls)
        if (auto* button = qobject_cast<QPushButton*>(control.widget))
            button->setDefault(focusedButton ? button == focusedButton : control.id == m_defaultButtonId && control.id != 0);
}

bool DialogWindow::MoveInGroup(bool previous)
{
    QWidget* focus = focusWidget();
    if (!focus || qobject_cast<QLineEdit*>(focus))
        return false; // an edit field moves its cursor with the arrows
    std::vector<GroupMember> members;
    int from = -1;
    for (const DialogControl& control : m_controls) {
        if (control.widget == focus)
            from = static_cast<int>(members.size());
        const bool canFocus = control.widget->isVisibleTo(this) && control.widget->isEnabled() &&
                              control.widget->focusPolicy() != Qt::NoFocus;
        members.push_back({(control.source->style & WS_GROUP) != 0, canFocus});
    }
    if (from < 0)
        return false;
    const int to = NextInGroup(members, from, previous);
    if (to != from)
        m_controls[static_cast<std::size_t>(to)].widget->setFocus(previous ? Qt::BacktabFocusReason : Qt::TabFocusReason);
    return true;
}

void DialogWindow::PlaceCentred()
{
    // The owner's frame when it is shown; the work area of its screen, else
    // of the screen the window opens on.
    QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    const bool overOwner = owner && owner->isVisible() && !owner->isMinimized();
    QScreen* screen = owner ? owner->screen() : this->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QMargins ownerMargins = owner ? KnownFrameMargins(CurrentFrame(owner), owner->geometry(), {}) : QMargins();
    m_frameMargins = KnownFrameMargins(CurrentFrame(this), geometry(), ownerMargins);
    const QSize frame = size().grownBy(m_frameMargins);
    m_placedAt = CentredFramePosition(frame, screen->availableGeometry(),
                                      overOwner ? std::optional<QRect>(CurrentFrame(owner)) : std::nullopt);
    // move() places the frame by the margins Qt knows of; where it knows
    // none yet, the client area goes where the estimate puts it.
    const QPoint knownOffset = geometry().topLeft() - pos();
    move(m_placedAt + QPoint(m_frameMargins.left(), m_frameMargins.top()) - knownOffset);
}

void DialogWindow::showEvent(QShowEvent* event)
{
    if (!event->spontaneous() && !m_placed) {
        m_placed = true;
        PlaceCentred();
        // The frame may become known only after the first paint, when the
        // window manager has taken the window (later on a busy machine):
        // look again now and then for the first five seconds.
        m_placementTimer = startTimer(50);
        ShowDefaultButton(focusWidget());
    }
    // Focus cues are shown from the start, as after a key: the focused
    // control's frame and the default button's border tell what Enter does.
    setAttribute(Qt::WA_KeyboardFocusChange);
    QDialog::showEvent(event);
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
    case Qt::Key_F10:
    case Qt::Key_Menu:
        // The desktop's keys for a context menu open the window menu: a
        // window manager takes Alt+Space for its own.
        if (modifiers != (event->key() == Qt::Key_F10 ? Qt::ShiftModifier : Qt::NoModifier))
            return false;
        m_owner.DispatchSysCommand(SC_KEYMENU, ' ');
        return true;
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down:
        if (modifiers & (Qt::AltModifier | Qt::MetaModifier))
            return false;
        return MoveInGroup(event->key() == Qt::Key_Left || event->key() == Qt::Key_Up);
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
    CheckPlacement();
    m_paintEvent = event;
    m_owner.DispatchPaint();
    m_paintEvent = nullptr;
}

void DialogWindow::CheckPlacement()
{
    // Under a window manager the frame is known only once the window is up,
    // and while it takes the window Qt may report a frame that is not yet
    // the final one. Whenever the frame differs from the one the window was
    // centred with, centre again, unless the window has been moved since.
    if (!m_placed || m_placementTimer == 0)
        return;
    const QMargins known = KnownFrameMargins(CurrentFrame(this), geometry(), {});
    if (known.isNull() || known == m_frameMargins)
        return;
    // A window manager may have put the frame's corner or the client's
    // where the window asked to be: either counts as unmoved.
    const QPoint clientAsked = m_placedAt + QPoint(m_frameMargins.left(), m_frameMargins.top());
    const bool unmoved = pos() == m_placedAt || geometry().topLeft() == clientAsked;
    if (!unmoved) {
        StopPlacementChecks();
        return;
    }
    PlaceCentred();
}

void DialogWindow::StopPlacementChecks()
{
    if (m_placementTimer != 0) {
        killTimer(m_placementTimer);
        m_placementTimer = 0;
    }
}

void DialogWindow::moveEvent(QMoveEvent* event)
{
    QDialog::moveEvent(event);
    CheckPlacement();
}

void DialogWindow::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_placementTimer) {
        QDialog::timerEvent(event);
        return;
    }
    CheckPlacement();
    if (++m_placementTicks >= 100)
        StopPlacementChecks();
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
