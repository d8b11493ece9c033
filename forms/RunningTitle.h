#pragma once

#include <QString>

class QWidget;

// Gives a top-level window the next step of its running title. Under a window manager that
// announces _NET_WM_NAME (EWMH), which shows that name and ignores WM_NAME, only _NET_WM_NAME
// changes after the first step: Qt's setWindowTitle writes WM_NAME too, and the server reports
// each of the two property changes back, a wake-up apiece ten times a second. Elsewhere (no
// window manager, one without EWMH, another platform) the title goes through setWindowTitle.
void ShowRunningTitle(QWidget* window, const QString& title);
