#include "Placement.h"

#include <algorithm>

TSnappedPlace SnapToEdges(int left, int top, int startLeft, int startTop,
                          const TScreenArea& screen) {
    // Each rule sees the place the rules before it left. Rules 1 to 4 catch a window that comes
    // near an edge while moving towards it; rules 5 to 8 pull back one that sticks out beyond an
    // edge, whichever way it moves. W - 418 puts the right side on the screen's right edge;
    // H - 117 leaves one pixel row below the window. The rules work on places relative to the
    // screen's corner; the result goes back to the desktop's coordinates.
    const int W = screen.Width;
    const int H = screen.Height;
    startLeft -= screen.Left;
    startTop -= screen.Top;
    TSnappedPlace place{left - screen.Left, top - screen.Top, false};
    auto snap = [&place](int& coordinate, int value) {
        coordinate = value;
        place.Released = true;
    };
    if (place.Left > W - 430 && place.Left > startLeft)
        snap(place.Left, W - 418);
    if (place.Top > H - 130 && place.Top > startTop)
        snap(place.Top, H - 117);
    if (place.Left < 10 && place.Left < startLeft)
        snap(place.Left, 0);
    if (place.Top < 10 && place.Top < startTop)
        snap(place.Top, 0);
    if (place.Left > W - 410)
        snap(place.Left, W - 418);
    if (place.Top > H - 110)
        snap(place.Top, H - 117);
    if (place.Left < -5)
        snap(place.Left, 0);
    if (place.Top < -5)
        snap(place.Top, 0);
    place.Left += screen.Left;
    place.Top += screen.Top;
    return place;
}

void RotateTitle(std::string& title) {
    if (!title.empty())
        std::rotate(title.begin(), title.begin() + 1, title.end());
}

std::string CountdownText(int secondsLeft) {
    std::string text(5, '0');
    auto putTwoDigits = [&text](std::size_t at, int value) {
        text[at] = static_cast<char>('0' + value / 10 % 10);
        text[at + 1] = static_cast<char>('0' + value % 10);
    };
    putTwoDigits(0, secondsLeft / 60);
    text[2] = ':';
    putTwoDigits(3, secondsLeft % 60);
    return text;
}
