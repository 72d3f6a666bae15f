/*
 * Checks the arithmetic that places a window's frame, using plain rectangles and no real window:
 * centring over an owner or in the work area, and the choice of frame margins while the window's
 * own may not be known yet.
 */
#include "platform/window_placement.h"

#include <gtest/gtest.h>

#include <optional>

using tarvex::CentredFramePosition;
using tarvex::KnownFrameMargins;

TEST(WindowPlacement, CentresInTheWorkAreaOrOverTheOwnerAndStaysInside)
{
    // The corners follow from halving each size with integer division before subtracting: 640 -
    // 110 = 530 on the whole screen, but 530 + 110 - 70 = 570 over the owner. The result is then
    // moved into the work area: the owner at the right edge gives 1170, which is limited to 1280 -
    // 140 = 1140. A frame larger than the area starts at its top left corner.
    struct Case {
        const char* name;
        QSize frame;
        QRect workArea;
        std::optional<QRect> owner;
        QPoint corner;
    };
    const QRect screen(0, 0, 1280, 800);
    // Work areas that do not start at the origin show that their offset is added: 32 + 384 - 124 =
    // 292.
    const QRect belowTopPanel(0, 32, 1280, 768);
    const QRect rightOfDock(64, 0, 1216, 800);
    const QRect secondScreen(1920, 0, 1024, 768);
    // clang-format off
    const Case cases[] = {
        {"whole screen", {221, 249}, screen, std::nullopt, {530, 276}},
        {"below a top panel", {221, 249}, belowTopPanel, std::nullopt, {530, 292}},
        {"beside a dock", {221, 249}, rightOfDock, std::nullopt, {562, 276}},
        {"second screen", {200, 100}, secondScreen, std::nullopt, {2332, 334}},
        {"over the owner", {140, 206}, screen, QRect(530, 276, 221, 249), {570, 297}},
        {"owner at the right edge", {140, 206}, screen, QRect(1200, 300, 80, 80), {1140, 237}},
        {"owner above the work area", {140, 206}, belowTopPanel, QRect(100, 0, 100, 50), {80, 32}},
        {"owner at the bottom left", {140, 206}, screen, QRect(-50, 760, 100, 100), {0, 594}},
        {"larger than the work area", {1400, 900}, belowTopPanel, std::nullopt, {0, 32}},
    };
    // clang-format on
    for (const Case& c : cases)
        EXPECT_EQ(CentredFramePosition(c.frame, c.workArea, c.owner), c.corner) << c.name;
}

TEST(WindowPlacement, FrameMarginsAreTheWindowsOwnOnceKnownElseTheOwners)
{
    const QMargins owner(1, 20, 1, 1);
    // The client lies 1 from the left and 20 below the top of its frame, which leaves 1 on the
    // right and at the bottom, the same as the owner's margins.
    EXPECT_EQ(KnownFrameMargins(QRect(530, 276, 221, 249), QRect(531, 296, 219, 228), owner), owner);
    // Margins of 2 all round are the window's own and win over the owner's.
    EXPECT_EQ(KnownFrameMargins(QRect(10, 10, 104, 104), QRect(12, 12, 100, 100), owner), QMargins(2, 2, 2, 2));
    // A frame equal to the client counts as not known yet, so the owner's margins are used, or
    // zero ones if the owner has none.
    EXPECT_EQ(KnownFrameMargins(QRect(0, 0, 100, 100), QRect(0, 0, 100, 100), owner), owner);
    EXPECT_EQ(KnownFrameMargins(QRect(0, 0, 100, 100), QRect(0, 0, 100, 100), {}), QMargins());
    // Regression: while openbox takes the window, Qt reported for a moment a
    // frame of one pixel at the client's corner; centring by it put the
    // dialog far off centre.
    EXPECT_EQ(KnownFrameMargins(QRect(531, 278, 1, 1), QRect(531, 278, 219, 245), owner), owner);
}
