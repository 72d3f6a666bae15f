#include "platform/dialog_builder.h"

#include "platform/dialog_units.h"
#include "platform/resource_script.h"
#include "platform/window_constants.h"

#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>

namespace tarvex {

namespace {

Qt::FocusPolicy FocusOf(const ControlTemplate& control)
{
    return (control.style & WS_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus;
}

QWidget* MakePushButton(QWidget& window, const ControlTemplate& control)
{
    auto* button = new QPushButton(QString::fromUtf8(control.text), &window);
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
    return label;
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
    edit->setFocusPolicy(FocusOf(control));
    // The platform's edit fields take up to 32767 characters until a limit
    // of their own is set; QLineEdit's default is the same.
    return edit;
}

} // namespace

QFont DialogFont(const DialogTemplate& dialog)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(dialog.pointSize > 0 ? dialog.pointSize : 8);
    return font;
}

std::vector<DialogControl> BuildControls(QWidget& window, const DialogTemplate& dialog, const DialogUnits& units)
{
    std::vector<DialogControl> controls;
    controls.reserve(dialog.controls.size());
    std::vector<QWidget*> frames;
    for (const ControlTemplate& control : dialog.controls) {
        QWidget* widget = nullptr;
        switch (control.kind) {
        case ControlKind::PushButton: widget = MakePushButton(window, control); break;
        case ControlKind::Label: widget = MakeLabel(window, control); break;
        case ControlKind::Icon: widget = MakeIcon(window, control); break;
        case ControlKind::GroupBox: widget = new QGroupBox(QString::fromUtf8(control.text), &window); break;
        case ControlKind::Edit: widget = MakeEdit(window, control); break;
        }
        QRect rect = units.ToPixels(control.x, control.y, control.cx, control.cy);
        if (control.kind == ControlKind::Icon) // an icon control takes the icon's size
            rect.setSize(QSize(32, 32));
        widget->setGeometry(rect);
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
