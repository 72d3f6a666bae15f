/*
 * Builds the main dialog and its about box under several desktop font sizes and checks how their
 * controls are laid out. LayOut sets the font through DesktopFont, opens both windows, and gathers
 * sizes, faults and pictures into a Laid while they are on screen. The tests judge those results
 * only after the windows are gone. The application font is shared by the whole process, so each
 * LayOut puts the former one back when it ends.
 */
#include "modal_script.h"

#include "app/equation_dlg.h"
#include "app/resource.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tarvex;
using namespace tarvex::test;

namespace {

// The desktop's font at a size for as long as it lives.
class DesktopFont {
public:
    explicit DesktopFont(double points) : m_saved(QApplication::font())
    {
        // Starts from a copy of the saved font, so only the size differs and not the family or
        // weight.
        QFont font = m_saved;
        font.setPointSizeF(points);
        QApplication::setFont(font);
    }
    ~DesktopFont() { QApplication::setFont(m_saved); }

private:
    QFont m_saved;
};

// What is wrong with a window's layout: controls outside the window, input
// controls or texts overlapping, texts that do not fit their control.
std::vector<std::string> LayoutFaults(QWidget& window)
{
    std::vector<std::string> faults;
    std::vector<QWidget*> placed;
    // Direct children have their geometry in the window's own coordinates, which is what makes the
    // comparison with window.rect() valid.
    for (QWidget* child : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        const std::string name =
            child->metaObject()->className() + std::string(" ") + child->property("controlId").toString().toStdString();
        if (!window.rect().contains(child->geometry()))
            faults.push_back(name + " reaches outside the window");
        const QFontMetrics metrics(child->font());
        if (auto* label = qobject_cast<QLabel*>(child); label && !label->text().isEmpty()) {
            const QString text = label->text();
            // The word-wrapped lines, frame included, within the label; a
            // label one line high keeps its text on one line.
            const int needed = label->heightForWidth(label->width());
            if (needed > label->height())
                faults.push_back(name + " \"" + text.toStdString() + "\" is clipped");
            else if (const int frame = label->height() - label->contentsRect().height();
                     label->contentsRect().height() < 2 * metrics.height() && needed - frame >= 2 * metrics.height())
                faults.push_back(name + " \"" + text.toStdString() + "\" breaks onto a second line");
        } else if (auto* button = qobject_cast<QPushButton*>(child)) {
            // Asks for 4 pixels beyond the text's width. An ampersand that marks a shortcut would
            // be measured as a character too, which errs on the strict side.
            if (metrics.horizontalAdvance(button->text()) + 4 > button->width() || metrics.height() > button->height())
                faults.push_back(name + " \"" + button->text().toStdString() + "\" does not fit");
        } else if (auto* edit = qobject_cast<QLineEdit*>(child)) {
            // With a font 15 pixels high, a field 18 pixels high is reported and one of 19 passes.
            if (metrics.height() + 4 > edit->height())
                faults.push_back(name + " is lower than a line of text");
        } else {
            // Leaves before the overlap check, as a frame would otherwise collide with each
            // control it surrounds. An empty label ends up here too.
            continue; // frames hold the others
        }
        // Comparing only with controls already placed reports each overlapping pair once. Controls
        // that merely touch, such as columns 0-9 and 10-19, do not intersect.
        for (QWidget* other : placed)
            if (other->geometry().intersects(child->geometry()))
                faults.push_back(name + " overlaps another control");
        placed.push_back(child);
    }
    return faults;
}

// A default QSize is invalid, so a window that never opened can be told from one that was
// measured.
struct Laid {
    QSize main, about;
    std::vector<std::string> mainFaults, aboutFaults;
    int fieldFontPoints = 0;
};

// Opens both dialogs with the desktop font at that size, checks them and
// leaves their pictures in the build folder.
Laid LayOut(int points)
{
    // Declared before the dialog, so the font is set when the dialog is built and is restored only
    // after the dialog is destroyed.
    DesktopFont desktop(points);
    const QString folder = QStringLiteral(TARVEX_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    // The size in the name, as in "equation_dialog_12pt.png", keeps one run from overwriting the
    // pictures of another.
    const QString suffix = QStringLiteral("_%1pt.png").arg(points);
    Laid laid;
    CEquationDlg dialog;
    RunModal(dialog, [&] {
        QWidget& main = *dialog.GetSafeHwnd();
        laid.main = main.size();
        laid.mainFaults = LayoutFaults(main);
        // Taken from the field itself, since the dialog may use another size than the desktop's.
        laid.fieldFontPoints = dialog.GetDlgItem(IDC_MATRIX_FILE)->font().pointSize();
        main.grab().save(folder + "/equation_dialog" + suffix);
        WhenNextWindowOpens([&](QWidget& about) {
            laid.about = about.size();
            laid.aboutFaults = LayoutFaults(about);
            about.grab().save(folder + "/about_box" + suffix);
        });
        QTest::mouseClick(qobject_cast<QPushButton*>(dialog.GetDlgItem(IDC_ABOUT)), Qt::LeftButton);
    });
    return laid;
}

} // namespace

TEST(Layout, TheDialogsGrowWithTheDesktopFontAndNothingIsClippedOrOverlaps)
{
    // Both stay invalid during the first round, which has nothing smaller to compare with. The
    // sizes must be listed in ascending order.
    QSize previousMain, previousAbout;
    // 9 points is Qt's own default; its width may round to that of 8.
    for (int points : {8, 9, 12, 16}) {
        const Laid laid = LayOut(points);
        EXPECT_EQ(laid.mainFaults, std::vector<std::string>{}) << points << " pt";
        EXPECT_EQ(laid.aboutFaults, std::vector<std::string>{}) << points << " pt";
        EXPECT_EQ(laid.fieldFontPoints, points);
        if (previousMain.isValid()) {
            EXPECT_GE(laid.main.width(), previousMain.width()) << points << " pt";
            EXPECT_GT(laid.main.height(), previousMain.height()) << points << " pt";
            EXPECT_GE(laid.about.width(), previousAbout.width()) << points << " pt";
            EXPECT_GT(laid.about.height(), previousAbout.height()) << points << " pt";
        }
        if (points >= 12) {
            EXPECT_GT(laid.main.width(), previousMain.width()) << points << " pt";
            EXPECT_GT(laid.about.width(), previousAbout.width()) << points << " pt";
        }
        previousMain = laid.main;
        previousAbout = laid.about;
    }
}

TEST(Layout, ADesktopFontSmallerThanTheTemplatesLeavesTheTemplatesSize)
{
    const Laid small = LayOut(6);
    const Laid eight = LayOut(8);
    // 6 points is below the templates' 8, so the field keeps 8 and both windows must match those
    // of a real 8 point desktop exactly.
    EXPECT_EQ(small.fieldFontPoints, 8);
    EXPECT_EQ(small.main, eight.main);
    EXPECT_EQ(small.about, eight.about);
}
