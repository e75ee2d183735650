// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAccessible>

class QWidget;

namespace tarnvik::app {

// Installs the window's own accessibility interfaces once: the log view's
// text for screen readers, and the roles set with setAccessibleRole. Safe to
// call from every constructor that needs them.
void installAccessibleInterfaces();

// Gives `widget` the role a screen reader announces for it (a panel is a
// grouping, not a window), keeping Qt's interface otherwise.
void setAccessibleRole(QWidget* widget, QAccessible::Role role);

// Has screen readers speak `text` while the focus stays where it is (a sum
// that changed, a note that a log changed). Qt 6.4 has no announcement event;
// Orca speaks an object of the role "notification" when it is shown, so the
// text goes into such an object of `window` that lies outside the window's
// visible area, and the object is shown anew. Only while `window` is the
// active window. Texts given within a moment of each other are spoken
// together, in the order given; a text of the same `topic` as an earlier one
// takes its place (a held arrow key says the final sums once).
void announce(QWidget* window, const char* topic, const QString& text);

} // namespace tarnvik::app
