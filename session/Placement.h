#pragma once
// Pure rules of the key pad window: snapping to the screen edges, where a window opens, the slot
// a button shows, the running title and the idle countdown's text. Plain C++, so they can be tested
// case by case.

#include "SessionState.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// A point on the desktop, in pixels.
struct TPoint {
    int X = 0;
    int Y = 0;
    bool operator==(const TPoint&) const = default;
};

// A rectangle on the desktop, in pixels: a screen, the part of it that panels leave free, or a
// window's frame.
struct TRect {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    // The first column and the first row past the rectangle.
    int Right() const { return Left + Width; }
    int Bottom() const { return Top + Height; }
    bool Contains(TPoint point) const {
        return point.X >= Left && point.X < Right() && point.Y >= Top && point.Y < Bottom();
    }
    bool operator==(const TRect&) const = default;
};

// One screen (monitor) of the desktop: the whole of it, and its area, what panels leave free of
// it. A single screen at the origin has Left = Top = 0.
struct TScreen {
    TRect Whole;
    TRect Area;
};

// The window's place after the edge rules, and whether a rule applied (the drag then ends).
struct TSnappedPlace {
    int Left = 0;
    int Top = 0;
    bool Released = false;
    bool operator==(const TSnappedPlace&) const = default;
};

// The edges of a screen's area with another screen beyond them. A rule at such an edge holds the
// window at the edge but does not end the drag: going on, the pointer crosses to the next screen
// and carries the window over.
struct TInnerEdges {
    bool Left = false;
    bool Top = false;
    bool Right = false;
    bool Bottom = false;
};

// Applies the eight edge rules, in order, to a key pad window (418 x 116) at left,top that was
// at startLeft,startTop when the mouse was pressed, on the screen area given. Every position is
// in the desktop's coordinates; the rules measure from the area's edges.
TSnappedPlace SnapToEdges(int left, int top, int startLeft, int startTop, const TRect& area,
                          TInnerEdges inner = {});

// The edge rules on a desktop of one or more screens: they measure from the area of the screen
// under the pointer (where the pointer is on none, the screen nearest to it); at the desktop's
// own edges they release the window, at an edge with another screen beyond it (at the pointer's
// height or column) they only hold it there.
TSnappedPlace SnapOnDesktop(int left, int top, int startLeft, int startTop,
                            const std::vector<TScreen>& screens, TPoint pointer);

// The screen that holds the point, or else the one nearest to it; screens.size() when there is
// none.
std::size_t ScreenAt(const std::vector<TScreen>& screens, TPoint point);

// Where a window with a frame of width x height opens (its frame's top-left corner): centred
// over `over`, the frame of the program's window that leads to it, when there is one; otherwise
// centred on the screen the key pad is on when it is shown, or else on the screen under the
// pointer. Always within that screen's area; a window larger than the area keeps its top-left
// corner on it.
TPoint OpeningPlace(int width, int height, const std::optional<TRect>& over,
                    const std::optional<TRect>& keyPad, TPoint pointer,
                    const std::vector<TScreen>& screens);

// Where a dragged window goes: as far from its place at the press as the pointer is from where
// it was pressed. Both pointer positions are on the desktop, so a move the window system has
// not applied yet cannot count twice.
inline int DraggedTo(int startPlace, int pointerAtPress, int pointerNow) {
    return startPlace + pointerNow - pointerAtPress;
}

// The key slot (1 to 40) that button n (1 to 10) shows on page (1 to 4).
constexpr int SlotOf(int page, int n) {
    return KeysPerPage * (page - 1) + n;
}

// Moves the first character (one cp1251 byte) of the title to its end.
void RotateTitle(std::string& title);

// Seconds left as "MM:SS", each part with a leading zero below 10.
std::string CountdownText(int secondsLeft);
