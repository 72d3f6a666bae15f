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

#include <cmath>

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

// A label one line high whose text is a little wider than the label: the
// template was laid out for a narrower font, so the letters move closer
// together (down to 85 %) rather than break the text onto a hidden line.
// Widths are compared unrounded: a text as wide as the label to the pixel
// may still be a fraction wider, and would wrap.
void FitOneLineLabel(QLabel& label)
{
    const QFontMetricsF metrics(label.font());
    const double room = label.contentsRect().width();
    const double width = metrics.horizontalAdvance(label.text());
    if (width < room || label.contentsRect().height() >= 2 * metrics.height())
        return;
    QFont tighter = label.font();
    for (int percent = static_cast<int>(std::floor(100.0 * room / width)); percent >= 85; --percent) {
        tighter.setLetterSpacing(QFont::PercentageSpacing, percent);
        if (QFontMetricsF(tighter).horizontalAdvance(label.text()) < room) {
            label.setFont(tighter);
            return;
        }
    }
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
        widget->setGeometry(rect);
        if (auto* label = qobject_cast<QLabel*>(widget); label && control.kind == ControlKind::Label)
            FitOneLineLabel(*label);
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
