// The window of a CDialog: a QDialog with the template's controls whose
// keyboard, closing and painting go to the dialog's message maps. Enter,
// Escape, F1, the arrow keys and the window-menu keys are decided here,
// before Qt's own default-button handling or a control can act on them. The
// window opens centred over its owner or in the work area.
#pragma once

#include "platform/dialog_builder.h"

#include <QDialog>

#include <vector>

namespace tarvex {

class CDialog;
struct DialogTemplate;

class DialogWindow : public QDialog {
    Q_OBJECT

public:
    DialogWindow(CDialog& owner, const DialogTemplate& dialog, QWidget* parent);
    ~DialogWindow() override;

    CDialog& Owner() const { return m_owner; }
    QWidget* Control(int id) const;
    const std::vector<DialogControl>& Controls() const { return m_controls; }
    // The first control that Tab reaches, or null.
    QWidget* FirstTabStop() const;
    // The background painting of a dialog, while a paint event is handled.
    void PaintDefault();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    // Handles the keys of the dialog manager; false for every other key.
    bool HandleDialogKey(QKeyEvent* event);
    // Enter: the focused push button, else the default button, else IDOK.
    void PressEnter();
    // An arrow key on a control that does not take arrows itself: the focus
    // goes to the next or previous control of its group. False when the
    // focused control handles the key.
    bool MoveInGroup(bool previous);
    // Gives the default button's look to the focused push button, or to the
    // template's default button when the focus is elsewhere.
    void ShowDefaultButton(QWidget* focus);
    // Centres the window's frame over its owner or in the work area.
    void PlaceCentred();
    // Centres again while the window manager's frame settles, as long as
    // the window has not been moved since it was centred.
    void CheckPlacement();
    void StopPlacementChecks();

    CDialog& m_owner;
    std::vector<DialogControl> m_controls;
    int m_defaultButtonId = 0;
    QPaintEvent* m_paintEvent = nullptr;
    bool m_placed = false;
    int m_placementTimer = 0;
    int m_placementTicks = 0;
    QPoint m_placedAt;
    QMargins m_frameMargins;
};

} // namespace tarvex
