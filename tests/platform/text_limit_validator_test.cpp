/*
 * Exercises a ten-character limit on a real line edit with key presses and clipboard pastes. Start
 * sets the limit and the initial text and gives the field the focus, which the simulated input
 * needs. What the user enters is cut or refused at the limit, while text set by the program may
 * exceed it.
 */
#include "platform/text_limit_validator.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using tarvex::TextLimitValidator;

namespace {

// An edit field with a limit of 10, shown and focused, holding text set by
// the program.
class LimitedEdit : public testing::Test {
protected:
    void Start(const QString& programText)
    {
        TextLimitValidator::SetTextLimit(&edit, 10);
        TextLimitValidator::SetProgramText(&edit, programText);
        edit.show();
        edit.activateWindow();
        edit.setFocus();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&edit));
        // Puts the cursor behind the text without selecting it, so that typing appends instead of
        // replacing.
        edit.end(false);
    }
    void Paste(const QString& text)
    {
        // Goes through the clipboard and Ctrl+V, so the field's own paste handling is tested; this
        // overwrites the clipboard.
        QApplication::clipboard()->setText(text);
        QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
    }

    QLineEdit edit;
};

} // namespace

TEST_F(LimitedEdit, RefusesTypingPastTheLimit)
{
    // Nine characters leave room for one: "a" fits, "b" is refused.
    Start("123456789");
    QTest::keyClicks(&edit, "ab");
    EXPECT_EQ(edit.text(), "123456789a");
    // The refused key leaves the undo history alone.
    QTest::keyClick(&edit, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(edit.text(), "123456789");
}

TEST_F(LimitedEdit, CutsPastedTextToWhatFits)
{
    Start("1234567");
    // Seven are present, so three of the six fit.
    Paste("abcdef");
    EXPECT_EQ(edit.text(), "1234567abc");
    EXPECT_EQ(edit.cursorPosition(), 10);
}

TEST_F(LimitedEdit, PasteIntoTheMiddleKeepsItsHead)
{
    Start("12345678");
    edit.setCursorPosition(4);
    // Room for two: the head "ab" goes in at the cursor and the tail "5678" is kept.
    Paste("abc");
    EXPECT_EQ(edit.text(), "1234ab5678");
}

TEST_F(LimitedEdit, ReplacingASelectionKeepsWhatFits)
{
    Start("1234567890");
    edit.setSelection(2, 3); // "345"
    // The three selected characters count as free, so ten minus seven leaves room for "abc".
    Paste("abcdefg");
    EXPECT_EQ(edit.text(), "12abc67890");
}

TEST_F(LimitedEdit, KeepsLongerTextFromTheProgram)
{
    Start("123456789012345");
    EXPECT_EQ(edit.text(), "123456789012345");
    QTest::keyClick(&edit, Qt::Key_A);
    EXPECT_EQ(edit.text(), "123456789012345");
    // Deleting is allowed although 14 is still above the limit; typing stays refused until the
    // text is shorter than ten.
    QTest::keyClick(&edit, Qt::Key_Backspace);
    EXPECT_EQ(edit.text(), "12345678901234");
    QTest::keyClick(&edit, Qt::Key_A);
    EXPECT_EQ(edit.text(), "12345678901234");
}

TEST_F(LimitedEdit, LimitCanBeRaisedLater)
{
    Start("1234567890");
    TextLimitValidator::SetTextLimit(&edit, 12);
    // The new limit of 12 leaves room for two of the three keys.
    QTest::keyClicks(&edit, "abc");
    EXPECT_EQ(edit.text(), "1234567890ab");
}
