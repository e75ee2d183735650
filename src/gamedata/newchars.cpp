// SPDX-License-Identifier: GPL-3.0-or-later
#include "gamedata/newchars.h"

#include <algorithm>

namespace tarnvik {

int findNewCharacters(GameState& state, ScanOverflow* overflow) {
    // An empty game folder would make the search look below the working folder.
    if (state.AODir.empty() || !state.hasTable())
        return 0;
    int added = 0;
    const int accounts = std::clamp(state.AccountCount, 0, TableSlots);
    const std::set<fs::FolderId> folders = accountFolders(state);
    for (int i = 0; i < accounts; ++i) {
        TAccount& account = state.Accounts[static_cast<std::size_t>(i)];
        const std::int32_t before = account.CharCount;
        GetNewAccountChars(state, account, overflow, &folders);
        added += account.CharCount - before;
    }
    return added;
}

} // namespace tarnvik
