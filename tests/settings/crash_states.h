// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "gamedata/tables.h"
#include "platform/text.h"

#include <string>

namespace tarnvik::crashtest {

// A full table, 100 accounts of 100 named characters, whose names carry the
// writer's label and the parity of its save: two writers with different
// labels, and the two saves of one writer, give files of the same keys with
// different values. Some names have blanks and quotes that are stored quoted.
inline GameState fullState(char label, int parity) {
    GameState state;
    state.ensureTable();
    state.AODir = "/games/Anarchy Online/";
    const std::string tag = std::string(1, label) + (parity % 2 ? "odd" : "even");
    for (int a = 0; a < TableSlots; ++a) {
        TAccount& account = state.Accounts[static_cast<std::size_t>(a)];
        account.Name = a % 10 == 0 ? " account " + IntToStr(a) : "account" + IntToStr(a);
        account.Visible = a % 3 != 0;
        ensureCharTable(account);
        for (int c = 0; c < TableSlots; ++c) {
            TCharacter& character = account.Chars[static_cast<std::size_t>(c)];
            character.ID = IntToStr(1000000 + a * 1000 + c);
            character.Name = c % 7 == 0 ? "\"" + tag + " " + IntToStr(c) + "\"" : tag + IntToStr(c);
        }
        account.CharCount = TableSlots;
    }
    state.AccountCount = TableSlots;
    return state;
}

} // namespace tarnvik::crashtest
