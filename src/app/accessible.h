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

} // namespace tarnvik::app
