// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarnvik {

// Both tables have a fixed capacity; slots are only ever appended.
inline constexpr int TableSlots = 100;

// The text of the all-characters entry, the last entry of the character list.
inline constexpr const char* AllCharacters = "Alle";

struct TCharacter {
    std::string Name; // display name the user gave the character; empty until named
    std::string ID;   // the character's folder name inside the account folder
};

struct TAccount {
    std::string Name;              // the account's folder name under "Prefs"
    bool Visible = false;          // offered in the account box at start
    std::vector<TCharacter> Chars; // empty, or exactly TableSlots slots once in use
    std::int32_t CharCount = 0;    // used character slots, 0..TableSlots
};

// What the tool knows about the player's accounts and the selection in view.
struct GameState {
    std::vector<TAccount> Accounts; // empty until a game folder is known, then TableSlots slots
    std::int32_t AccountCount = 0;
    std::int32_t ActualAccount = 0;
    std::string ActualAccountName;
    std::int32_t ActualChar = 0;
    std::int32_t PrefsPos = 0;
    std::string AODir; // the game folder, ending in the path separator; empty until known

    bool hasTable() const { return !Accounts.empty(); }
    // Gives the account table its slots; accounts already known stay.
    void ensureTable() {
        if (Accounts.size() < static_cast<std::size_t>(TableSlots))
            Accounts.resize(TableSlots);
    }
    // The account in view: the used slot ActualAccount names; null without an
    // account table or when ActualAccount names no used slot.
    const TAccount* actualAccount() const {
        if (!hasTable() || ActualAccount < 0 || ActualAccount >= AccountCount)
            return nullptr;
        return &Accounts[static_cast<std::size_t>(ActualAccount)];
    }
};

// Gives an account its character slots before anything is written into them.
inline void ensureCharTable(TAccount& account) {
    if (account.Chars.size() < static_cast<std::size_t>(TableSlots))
        account.Chars.resize(TableSlots);
}

// The label a character shows in the list: its name, or its id when unnamed.
inline const std::string& displayLabel(const TCharacter& c) {
    return c.Name.empty() ? c.ID : c.Name;
}

} // namespace tarnvik
