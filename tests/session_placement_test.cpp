// The key pad's pure placement rules: the eight edge rules on one screen and on a screen away
// from the desktop's corner, a drag across the screens of a desktop, where a window opens, the
// drag's place, the slot a button shows, the running title and the countdown's text.
#include "Placement.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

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
    const TRect screens[] = {
        {1280, 0, W, H},  // right of a first monitor
        {0, 1024, W, H},  // below it
        {-1280, 0, W, H}, // left of a primary monitor
        {0, 28, W, H},    // a panel along the top
    };
    for (const TRect& screen : screens) {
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
    const TRect second{1280, 0, 1024, 768};
    EXPECT_EQ(SnapToEdges(1700, 300, 1690, 300, second), (TSnappedPlace{1700, 300, false}));
    // Its own right edge does.
    EXPECT_EQ(SnapToEdges(1280 + 1024 - 429, 300, 1400, 300, second),
              (TSnappedPlace{1280 + 1024 - 418, 300, true}));
}

// A screen without panels.
TScreen Bare(int left, int top, int width, int height) {
    return {{left, top, width, height}, {left, top, width, height}};
}

// One screen: the rules on the desktop are the rules on that screen, wherever the pointer is.
TEST(SnapOnDesktop, OneScreenIsTheScreensOwnRules) {
    const std::vector<TScreen> desktop{Bare(0, 0, W, H)};
    for (const SnapCase& c : kSnapCases) {
        SCOPED_TRACE(c.name);
        const TPoint pointer{c.left + 200, c.top + 50};
        EXPECT_EQ(SnapOnDesktop(c.left, c.top, c.startLeft, c.startTop, desktop, pointer),
                  c.expected);
    }
}

// Dragging across two monitors: the rules measure from the monitor under the pointer; an edge
// with the other monitor beyond it (at the pointer's height or column) holds the key pad without
// ending the drag, and once the pointer has crossed the pad is on the other monitor. The key pad
// is 418 x 116 and held 242,60 from its corner.
TEST(SnapOnDesktop, CarriesTheKeyPadAcrossTheEdgeBetweenTwoMonitors) {
    // A 1280 x 800 monitor with a 1024 x 768 one right of it, or below it; the first with a
    // panel 30 pixels wide on its right side. A place without "true" holds the drag.
    const std::vector<TScreen> side{Bare(0, 0, 1280, 800), Bare(1280, 0, 1024, 768)};
    const std::vector<TScreen> stack{Bare(0, 0, 1280, 800), Bare(0, 800, 1024, 768)};
    const std::vector<TScreen> panel{{{0, 0, 1280, 800}, {0, 0, 1250, 800}},
                                     Bare(1280, 0, 1024, 768)};
    const struct {
        const char* name;
        const std::vector<TScreen>& desktop;
        int left, top, startLeft, startTop;
        TPoint pointer;
        TSnappedPlace expected;
    } cases[] = {
        // Side by side.
        {"1st: at the edge to the 2nd, held", side, 851, 300, 431, 300, {1093, 360}, {862, 300}},
        {"1st: pushed on past it, held", side, 1030, 300, 431, 300, {1272, 360}, {862, 300}},
        {"pointer on the 2nd: carried over", side, 1040, 300, 431, 300, {1282, 360}, {1280, 300}},
        {"2nd: free further on", side, 1290, 300, 431, 300, {1532, 360}, {1290, 300}},
        {"2nd: its right edge", side, 1875, 300, 1600, 300, {2117, 360}, {1886, 300, true}},
        {"2nd: its bottom edge", side, 1600, 639, 1600, 300, {1842, 699}, {1600, 651, true}},
        {"2nd: at the edge to the 1st, held", side, 1275, 300, 1600, 300, {1517, 360}, {1280, 300}},
        {"pointer back on the 1st: carried", side, 1028, 300, 1600, 300, {1270, 360}, {862, 300}},
        {"1st: its left edge", side, 9, 300, 40, 300, {251, 360}, {0, 300, true}},
        {"1st: right edge below the 2nd", side, 851, 680, 431, 680, {1093, 790}, {862, 680, true}},
        {"on no monitor: nearest", side, 1400, 700, 1400, 600, {1642, 790}, {1400, 651, true}},
        // Stacked.
        {"upper: at the edge to the lower", stack, 400, 671, 400, 300, {642, 731}, {400, 683}},
        {"upper: beside the lower", stack, 800, 671, 800, 300, {1042, 731}, {800, 683, true}},
        {"pointer on the lower: carried", stack, 400, 745, 400, 300, {642, 805}, {400, 800}},
        {"lower: its bottom edge", stack, 400, 1439, 400, 900, {642, 1499}, {400, 1451, true}},
        // A panel on the first's right side, between the two.
        {"held at the panel", panel, 821, 300, 431, 300, {1063, 360}, {832, 300}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SnapOnDesktop(c.left, c.top, c.startLeft, c.startTop, c.desktop, c.pointer),
                  c.expected);
    }
}

TEST(ScreenAt, ThePointsScreenOrTheNearest) {
    const std::vector<TScreen> desktop{Bare(0, 0, 1280, 800), Bare(1280, 0, 1024, 768)};
    const struct {
        TPoint point;
        std::size_t screen;
    } cases[] = {
        {{0, 0}, 0},
        {{1279, 799}, 0},
        {{1280, 0}, 1},
        {{2303, 767}, 1},
        // Under the second, on no monitor: 13 rows from the second, 121 columns from the first.
        {{1400, 780}, 1},
        {{-50, 400}, 0},
        {{3000, 100}, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ScreenAt(desktop, c.point), c.screen) << c.point.X << "," << c.point.Y;
    EXPECT_EQ(ScreenAt({}, {10, 10}), 0u);
}

// Where a message box or dialog opens: centred over the window that leads to it, else on the key
// pad's screen, else on the pointer's; kept within that screen's area.
TEST(OpeningPlace, CentresOverTheLeadingWindowOrOnTheScreenAndStaysOnIt) {
    const std::vector<TScreen> one{Bare(0, 0, 1280, 800)};
    const std::vector<TScreen> two{Bare(0, 0, 1280, 800), Bare(1280, 0, 1024, 768)};
    const std::vector<TScreen> topPanel{{{0, 0, 1280, 800}, {0, 28, 1280, 772}}};
    const std::optional<TRect> none;
    // The windows a box may open over, the key pad among them (418 x 116), and a pointer out of
    // the way.
    const TRect dialog{440, 355, 400, 90};
    const TRect inCorner{862, 683, 418, 116};
    const TRect atOrigin{0, 0, 418, 116};
    const TRect underPanel{100, 0, 400, 90};
    const TRect padOn2{1500, 300, 418, 116};
    const TRect on2{1500, 300, 400, 90};
    const TRect across{1100, 300, 400, 90};
    const TPoint aside{5, 5};
    const struct {
        const char* name;
        const std::vector<TScreen>& desktop;
        int width, height;
        std::optional<TRect> over, keyPad;
        TPoint pointer;
        TPoint expected;
    } cases[] = {
        {"over a shown dialog", one, 300, 120, dialog, none, aside, {490, 340}},
        {"nothing shown: the pointer's screen", one, 300, 120, none, none, aside, {490, 340}},
        {"over the key pad in a corner", one, 500, 150, inCorner, inCorner, aside, {780, 650}},
        {"over the key pad at the origin", one, 500, 150, atOrigin, atOrigin, aside, {0, 0}},
        {"larger than the screen", one, 1400, 900, none, none, aside, {0, 0}},
        {"a panel along the top", topPanel, 300, 120, none, none, aside, {490, 354}},
        {"over a window under the panel", topPanel, 300, 120, underPanel, none, aside, {150, 28}},
        {"pointer on the second", two, 300, 120, none, none, {1500, 10}, {1642, 324}},
        {"key pad on the second", two, 300, 120, none, padOn2, aside, {1642, 324}},
        {"over a window on the second", two, 300, 120, on2, padOn2, aside, {1550, 285}},
        {"over a window on both: its centre's", two, 300, 120, across, none, aside, {1280, 285}},
        {"pointer on no monitor: the nearest", two, 300, 120, none, none, {1400, 780}, {1642, 324}},
        {"no screens known", {}, 300, 120, TRect{100, 100, 400, 90}, none, aside, {150, 85}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OpeningPlace(c.width, c.height, c.over, c.keyPad, c.pointer, c.desktop),
                  c.expected);
    }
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
