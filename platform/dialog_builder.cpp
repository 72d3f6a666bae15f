#include "platform/dialog_builder.h"

#include "platform/dialog_units.h"
#include "platform/group_frame.h"
#include "platform/push_button.h"
#include "platform/resource_script.h"
#include "platform/window_constants.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>


namespace tarvex {

namespace {

Qt::FocusPolicy FocusOf(const ControlTemplate& control)
{
    return (control.style & WS_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus;
}

QWidget* MakePushButton(QWidget& window, const ControlTemplate& control)
{
    auto* button = new PushButton(QString::fromUtf8(control.text), &window);
    button->setAutoDefault(false);
    // Only the look of the default button; Enter is handled by the window.
    button->setDefault((control.style & 0xF) == BS_DEFPUSHBUTTON);
    button->setFocusPolicy(FocusOf(control));
    return button;
}

QWidget* MakeLabel(QWidget& window, const ControlTemplate& control)
{
    auto* label = new QLabel(&window);
    label->setTextFormat(Qt::PlainText);
    label->setText(QString::fromUtf8(control.text));
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setWordWrap(true);
    if (control.exStyle & WS_EX_STATICEDGE) {
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
        label->setLineWidth(1);
    }
    label->setIndent(0);
    return label;
}

// A label whose text needs more lines than the label has room for: the
// template was laid out for a narrower font, so the letters move closer
// together (down to 85 %) until the word-wrapped text fits, rather than lose
// its last line. A label one line high so keeps its text on one line.
void FitLabel(QLabel& label)
{
    if (label.heightForWidth(label.width()) <= label.height())
        return;
    const QFont original = label.font();
    QFont tighter = original;
    for (int percent = 99; percent >= 85; --percent) {
        tighter.setLetterSpacing(QFont::PercentageSpacing, percent);
        label.setFont(tighter);
        if (label.heightForWidth(label.width()) <= label.height())
            return;
    }
    label.setFont(original); // no spacing makes it fit
}

QWidget* MakeIcon(QWidget& window, const ControlTemplate& control)
{
    auto* label = new QLabel(&window);
    const QImage image = LoadResourceIconImage(control.image, 32);
    if (!image.isNull())
        label->setPixmap(QPixmap::fromImage(image));
    return label;
}

QWidget* MakeEdit(QWidget& window, const ControlTemplate& control)
{
    auto* edit = new QLineEdit(&window);
    edit->setFrame((control.style & WS_BORDER) != 0);
    // The platform's edit fields set their text at the top, not centred.
    edit->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    edit->setFocusPolicy(FocusOf(control));
    // The platform's edit fields take up to 32767 characters until a limit
    // of their own is set; QLineEdit's default is the same.
    return edit;
}

} // namespace

QFont DialogFont(const DialogTemplate& dialog)
{
    // The desktop's font, at its own size where that is larger than the
    // template's: dialog units follow the font, so a desktop set to large
    // text gets the whole layout larger, as its message boxes are.
    QFont font = QApplication::font();
    font.setStyleHint(QFont::SansSerif);
    double desktopPoints = font.pointSizeF();
    if (desktopPoints <= 0 && font.pixelSize() > 0) // a font sized in pixels
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            desktopPoints = font.pixelSize() * 72.0 / screen->logicalDotsPerInchY();
    const double templatePoints = dialog.pointSize > 0 ? dialog.pointSize : 8;
    font.setPointSizeF(desktopPoints > templatePoints ? desktopPoints : templatePoints);
    return font;
}

std::vector<DialogControl> BuildControls(QWidget& window, const DialogTemplate& dialog, const DialogUnits& units)
{
    std::vector<DialogControl> controls;
    controls.reserve(dialog.controls.size());
    std::vector<QWidget*> frames;
    const QRect client = units.ToPixels(0, 0, dialog.cx, dialog.cy);
    for (const ControlTemplate& control : dialog.controls) {
        QWidget* widget = nullptr;
        switch (control.kind) {
        case ControlKind::PushButton: widget = MakePushButton(window, control); break;
        case ControlKind::Label: widget = MakeLabel(window, control); break;
        case ControlKind::Icon: widget = MakeIcon(window, control); break;
        case ControlKind::GroupBox: widget = new GroupFrame(&window); break;
        case ControlKind::Edit: widget = MakeEdit(window, control); break;
        }
        QRect rect = units.ToPixels(control.x, control.y, control.cx, control.cy);
        if (control.kind == ControlKind::Icon) // an icon control takes the icon's size
            rect.setSize(QSize(32, 32));
        // Sizes are rounded one by one, so a control on the dialog's edge may
        // reach a pixel past it, and a frame would lose its line there.
        rect = rect.intersected(client);
        widget->setGeometry(rect);
        if (auto* label = qobject_cast<QLabel*>(widget); label && control.kind == ControlKind::Label)
            FitLabel(*label);
        if (control.kind == ControlKind::Label || control.kind == ControlKind::Icon ||
            control.kind == ControlKind::GroupBox) {
            // Static controls take no input: clicks go through them to what
            // lies below, and a frame is drawn beneath the controls it holds.
            widget->setFocusPolicy(Qt::NoFocus);
            widget->setAttribute(Qt::WA_TransparentForMouseEvents);
        }
        if (control.kind == ControlKind::GroupBox)
            frames.push_back(widget);
        widget->setProperty("controlId", control.id);
        controls.push_back({control.id, &control, widget});
    }
    for (QWidget* frame : frames)
        frame->lower();
    return controls;
}

} // namespace tarvex
