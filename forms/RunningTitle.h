#pragma once

#include <QString>

class QWidget;

// Gives a top-level window the next step of its running title. On X only the property that
// the window manager shows changes after the first step: _NET_WM_NAME under one that announces it
// (EWMH), WM_NAME otherwise (none, or one without EWMH). Qt's setWindowTitle writes both, and the
// server reports each property change back, a wake-up apiece ten times a second. Elsewhere (off
// X) the title goes through setWindowTitle.
void ShowRunningTitle(QWidget* window, const QString& title);
