// The key pad's pure placement rules: the eight edge rules on one screen and on a screen away
// from the desktop's corner, the drag's place, the slot a button shows, the running title and
// the countdown's text.
#include "Placement.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Screen size for the rule table; the rules only depend on W and H.
constexpr int W = 1280;
constexpr int H = 1024;

struct SnapCase {
    const char* name;
    int left, top, startLeft, startTop;
    TSnappedPlace expected;
};

const SnapCase kSnapCases[] = {
    {"free in the middle", 400, 300, 380, 290, {400, 300, false}},
    {"right: moving right past W-430 snaps", W - 429, 300, W - 520, 300, {W - 418, 300, true}},
    {"right: W-430 is not past", W - 430, 300, W - 520, 300, {W - 430, 300, false}},
    {"right: moving left does not snap", W - 425, 300, W - 418, 300, {W - 425, 300, false}},
    {"bottom: moving down past H-130 snaps", 400, H - 129, 400, H - 300, {400, H - 117, true}},
    {"bottom: H-130 is not past", 400, H - 130, 400, H - 300, {400, H - 130, false}},
    {"bottom: moving up does not snap", 400, H - 120, 400, H - 117, {400, H - 120, false}},
    {"left: moving left below 10 snaps", 9, 300, 40, 300, {0, 300, true}},
    {"left: 10 is not below", 10, 300, 40, 300, {10, 300, false}},
    {"left: moving right does not snap", 8, 300, 3, 300, {8, 300, false}},
    {"top: moving up below 10 snaps", 400, 9, 400, 40, {400, 0, true}},
    {"top: 10 is not below", 400, 10, 400, 40, {400, 10, false}},
    {"top: moving down does not snap", 400, 8, 400, 3, {400, 8, false}},
    {"right: sticking out 9 pulls back", W - 409, 300, W - 400, 300, {W - 418, 300, true}},
    {"right: sticking out 8 stays", W - 410, 300, W - 400, 300, {W - 410, 300, false}},
    {"bottom: sticking out pulls back", 400, H - 109, 400, H - 100, {400, H - 117, true}},
    {"bottom: H-110 stays", 400, H - 110, 400, H - 100, {400, H - 110, false}},
    {"left: beyond -5 pulls back", -6, 300, -20, 300, {0, 300, true}},
    {"left: -5 stays", -5, 300, -20, 300, {-5, 300, false}},
    {"top: beyond -5 pulls back", 400, -6, 400, -20, {400, 0, true}},
    {"top: -5 stays", 400, -5, 400, -20, {400, -5, false}},
    {"corner: right and bottom together", W - 429, H - 129, 0, 0, {W - 418, H - 117, true}},
    {"corner: left and top together", 9, 9, 40, 40, {0, 0, true}},
};

TEST(SnapToEdges, AppliesTheEdgeRulesOnOneScreen) {
    for (const SnapCase& c : kSnapCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SnapToEdges(c.left, c.top, c.startLeft, c.startTop, {0, 0, W, H}), c.expected);
    }
}

// The same rules on a screen whose corner is elsewhere on the desktop (a second monitor right of
// or below the first, or a panel taking the top rows): every case, shifted with the screen, has
// the same result shifted with it.
TEST(SnapToEdges, MeasuresFromTheEdgesOfTheScreenItIsOn) {
    const TScreenArea screens[] = {
        {1280, 0, W, H},  // right of a first monitor
        {0, 1024, W, H},  // below it
        {-1280, 0, W, H}, // left of a primary monitor
        {0, 28, W, H},    // a panel along the top
    };
    for (const TScreenArea& screen : screens) {
        for (const SnapCase& c : kSnapCases) {
            SCOPED_TRACE(std::string(c.name) + " on the screen at " + std::to_string(screen.Left) +
                         "," + std::to_string(screen.Top));
            const TSnappedPlace expected{c.expected.Left + screen.Left, c.expected.Top + screen.Top,
                                         c.expected.Released};
            EXPECT_EQ(SnapToEdges(c.left + screen.Left, c.top + screen.Top,
                                  c.startLeft + screen.Left, c.startTop + screen.Top, screen),
                      expected);
        }
    }
}

TEST(SnapToEdges, AWindowOnTheNextScreenIsNotPulledBackToTheFirst) {
    // Free in the middle of a monitor right of a 1280-pixel one: no rule of the first applies.
    const TScreenArea second{1280, 0, 1024, 768};
    EXPECT_EQ(SnapToEdges(1700, 300, 1690, 300, second), (TSnappedPlace{1700, 300, false}));
    // Its own right edge does.
    EXPECT_EQ(SnapToEdges(1280 + 1024 - 429, 300, 1400, 300, second),
              (TSnappedPlace{1280 + 1024 - 418, 300, true}));
}

TEST(DraggedTo, FollowsThePointerFromThePlaceAtThePress) {
    const struct {
        int start, pressedAt, pointer, expected;
    } cases[] = {
        {100, 500, 500, 100}, // not moved
        {100, 500, 600, 200}, // right
        {100, 500, 400, 0},   // left
        {-20, 10, 0, -30},    // beyond the edge: the edge rules come after
    };
    for (const auto& c : cases)
        EXPECT_EQ(DraggedTo(c.start, c.pressedAt, c.pointer), c.expected)
            << c.start << " " << c.pressedAt << " " << c.pointer;
}

TEST(SlotOf, NumbersTheSlotsOfEachPage) {
    const struct {
        int page, n, slot;
    } cases[] = {
        {1, 1, 1}, {1, 10, 10}, {2, 1, 11}, {2, 10, 20}, {3, 5, 25}, {4, 1, 31}, {4, 10, 40},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SlotOf(c.page, c.n), c.slot) << "page " << c.page << ", button " << c.n;
}

TEST(RotateTitle, MovesOneCharacterAndComesBackAfterAsManyTicks) {
    std::string title = "ab c";
    RotateTitle(title);
    EXPECT_EQ(title, "b ca");
    RotateTitle(title);
    RotateTitle(title);
    RotateTitle(title);
    EXPECT_EQ(title, "ab c");
    std::string empty;
    RotateTitle(empty);
    EXPECT_EQ(empty, "");
}

TEST(CountdownText, ShowsMinutesAndSecondsWithLeadingZeros) {
    const std::pair<int, const char*> cases[] = {
        {600, "10:00"}, {599, "09:59"}, {125, "02:05"}, {60, "01:00"},
        {59, "00:59"},  {9, "00:09"},   {1, "00:01"},   {0, "00:00"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(CountdownText(seconds), text) << seconds;
}

} // namespace
