#include "Placement.h"

#include <algorithm>

TSnappedPlace SnapToEdges(int left, int top, int startLeft, int startTop, const TRect& area,
                          TInnerEdges inner) {
    // Each rule sees the place the rules before it left. Rules 1 to 4 catch a window that comes
    // near an edge while moving towards it; rules 5 to 8 pull back one that sticks out beyond an
    // edge, whichever way it moves. W - 418 puts the right side on the area's right edge;
    // H - 117 leaves one pixel row below the window. The rules work on places relative to the
    // area's corner; the result goes back to the desktop's coordinates.
    const int W = area.Width;
    const int H = area.Height;
    startLeft -= area.Left;
    startTop -= area.Top;
    TSnappedPlace place{left - area.Left, top - area.Top, false};
    // At an edge with another screen beyond it the window is held, and the drag goes on.
    auto snap = [&place](int& coordinate, int value, bool innerEdge) {
        coordinate = value;
        if (!innerEdge)
            place.Released = true;
    };
    if (place.Left > W - 430 && place.Left > startLeft)
        snap(place.Left, W - 418, inner.Right);
    if (place.Top > H - 130 && place.Top > startTop)
        snap(place.Top, H - 117, inner.Bottom);
    if (place.Left < 10 && place.Left < startLeft)
        snap(place.Left, 0, inner.Left);
    if (place.Top < 10 && place.Top < startTop)
        snap(place.Top, 0, inner.Top);
    if (place.Left > W - 410)
        snap(place.Left, W - 418, inner.Right);
    if (place.Top > H - 110)
        snap(place.Top, H - 117, inner.Bottom);
    if (place.Left < -5)
        snap(place.Left, 0, inner.Left);
    if (place.Top < -5)
        snap(place.Top, 0, inner.Top);
    place.Left += area.Left;
    place.Top += area.Top;
    return place;
}

std::size_t ScreenAt(const std::vector<TScreen>& screens, TPoint point) {
    std::size_t nearest = screens.size();
    long long nearestDistance = 0;
    for (std::size_t i = 0; i < screens.size(); ++i) {
        const TRect& whole = screens[i].Whole;
        if (whole.Contains(point))
            return i;
        // How far the point is from the screen's nearest pixel, squared.
        const long long dx =
            point.X < whole.Left ? whole.Left - point.X : std::max(0, point.X - whole.Right() + 1);
        const long long dy =
            point.Y < whole.Top ? whole.Top - point.Y : std::max(0, point.Y - whole.Bottom() + 1);
        const long long distance = dx * dx + dy * dy;
        if (nearest == screens.size() || distance < nearestDistance) {
            nearest = i;
            nearestDistance = distance;
        }
    }
    return nearest;
}

TSnappedPlace SnapOnDesktop(int left, int top, int startLeft, int startTop,
                            const std::vector<TScreen>& screens, TPoint pointer) {
    const std::size_t at = ScreenAt(screens, pointer);
    if (at == screens.size())
        return {left, top, false};
    const TRect& whole = screens[at].Whole;
    // The pixel just beyond each edge of the screen, level with the pointer: the pointer crosses
    // there to the next screen, if there is one.
    const TPoint level{std::clamp(pointer.X, whole.Left, whole.Right() - 1),
                       std::clamp(pointer.Y, whole.Top, whole.Bottom() - 1)};
    auto anotherScreenAt = [&](TPoint beyond) {
        for (std::size_t i = 0; i < screens.size(); ++i)
            if (i != at && screens[i].Whole.Contains(beyond))
                return true;
        return false;
    };
    const TInnerEdges inner{
        anotherScreenAt({whole.Left - 1, level.Y}), anotherScreenAt({level.X, whole.Top - 1}),
        anotherScreenAt({whole.Right(), level.Y}), anotherScreenAt({level.X, whole.Bottom()})};
    return SnapToEdges(left, top, startLeft, startTop, screens[at].Area, inner);
}

TPoint OpeningPlace(int width, int height, const std::optional<TRect>& over,
                    const std::optional<TRect>& keyPad, TPoint pointer,
                    const std::vector<TScreen>& screens) {
    auto centreOf = [](const TRect& rect) {
        return TPoint{rect.Left + rect.Width / 2, rect.Top + rect.Height / 2};
    };
    const TPoint reference = over ? centreOf(*over) : keyPad ? centreOf(*keyPad) : pointer;
    const std::size_t at = ScreenAt(screens, reference);
    const bool onScreen = at < screens.size();
    const TRect centredIn = over       ? *over
                            : onScreen ? screens[at].Area
                                       : TRect{reference.X, reference.Y, 0, 0};
    TPoint place{centredIn.Left + (centredIn.Width - width) / 2,
                 centredIn.Top + (centredIn.Height - height) / 2};
    if (onScreen) {
        // Kept within the area; when larger than it, its top-left corner (the title bar) stays.
        const TRect& area = screens[at].Area;
        place.X = std::max(std::min(place.X, area.Right() - width), area.Left);
        place.Y = std::max(std::min(place.Y, area.Bottom() - height), area.Top);
    }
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
