#pragma once
// Pure rules of the key pad window: snapping to the screen edges, the slot a button shows, the
// running title and the idle countdown's text. Plain C++, so they can be tested case by case.

#include "SessionState.h"

#include <string>

// The part of the desktop the key pad keeps to: the screen it is on (less any panel), in the
// desktop's coordinates. A single screen at the origin has Left = Top = 0.
struct TScreenArea {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
};

// The window's place after the edge rules, and whether a rule applied (the drag then ends).
struct TSnappedPlace {
    int Left = 0;
    int Top = 0;
    bool Released = false;
    bool operator==(const TSnappedPlace&) const = default;
};

// Applies the eight edge rules, in order, to a key pad window (418 x 116) at left,top that was
// at startLeft,startTop when the mouse was pressed, on the screen area given. Every position is
// in the desktop's coordinates; the rules measure from the area's edges.
TSnappedPlace SnapToEdges(int left, int top, int startLeft, int startTop,
                          const TScreenArea& screen);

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
