#pragma once
// Pure rules of the key pad window: snapping to the screen edges, the running title and the
// idle countdown's text. Plain C++, so they can be tested case by case.

#include <string>

// The window's place after the edge rules, and whether a rule applied (the drag then ends).
struct TSnappedPlace {
    int Left = 0;
    int Top = 0;
    bool Released = false;
    bool operator==(const TSnappedPlace&) const = default;
};

// Applies the eight edge rules, in order, to a key pad window (418 x 116) at left,top that was
// at startLeft,startTop when the mouse was pressed, on a screen of screenWidth x screenHeight.
TSnappedPlace SnapToEdges(int left, int top, int startLeft, int startTop, int screenWidth,
                          int screenHeight);

// Moves the first character (one cp1251 byte) of the title to its end.
void RotateTitle(std::string& title);

// Seconds left as "MM:SS", each part with a leading zero below 10.
std::string CountdownText(int secondsLeft);
