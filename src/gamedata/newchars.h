// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "gamedata/gamedata.h"
#include "gamedata/tables.h"

namespace tarnvik {

// Looks again into every known account, hidden ones included, and appends the
// characters that appeared in its folder since it was scanned (the start scan
// never looks into known accounts again). Characters that do not fit an
// account's 100 slots are left out and reported in `overflow`. Returns how
// many characters were added. Without a known game folder or account table
// nothing is searched and 0 is returned.
int findNewCharacters(GameState& state, ScanOverflow* overflow = nullptr);

} // namespace tarnvik
