// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QSize>

class QWidget;

// Where the windows the main window opens (the overview, the Verlauf) appear:
// over the window that opened them (their parent) and never past the
// available area of its screen, whatever the screen's size and scale.

// Gives `window` the client size `wanted`, cut to the available area of its
// opener's screen (and no smaller than its layout allows, as long as that
// fits), centred over the opener and wholly on that screen. Before the window
// is shown the window manager's frame is not known and only the client area
// counts: call it again once the window is framed.
void placeOverOpener(QWidget* window, QSize wanted);

// Places a shown window that has no frame yet with placeOverOpener again
// when the window manager frames it.
void placeOverOpenerWhenFramed(QWidget* window, QSize wanted);

// Brings a window that reaches past its screen's available area back onto it,
// smaller where it must be.
void keepOnScreen(QWidget* window);
