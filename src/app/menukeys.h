// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QMenuBar;

// Keyboard access to the menu bar as on the game's platform: a lone Alt press
// and F10 highlight the first menu, Left/Right move along the bar, Enter or
// Down opens the highlighted menu, Esc (or Alt, or F10 again) leaves the bar.
// Alt plus an underlined letter opens that menu (Qt does this for "&Datei").
void enableMenuKeys(QMenuBar* menuBar);
