// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "gamedata/tables.h"
#include "platform/filesystem.h"

#include <set>

#include <string>
#include <vector>

namespace tarnvik {

// The entries of the character list for one account: the display label of
// every used character slot in order, then the all-characters entry "Alle".
std::vector<std::string> ShowChars(const TAccount& account);

// Resolves the selected entry of the character list (`selected` is its text,
// or null when no entry is selected, which raises "List index out of bounds
// (-1)"). Returns "Alle" for the all-characters entry, the character's ID, or
// the empty text when no character matches. When several characters match,
// the last one wins; the match sets ActualChar.
std::string GetActualID(GameState& state, const std::string* selected);

// The names the account box lists: every used account slot's, in table
// order, leaving out the hidden ones unless `hiddenToo`.
std::vector<std::string> listedAccounts(const GameState& state, bool hiddenToo);

// Makes the account named `name` the account in view: the last used slot
// with that name sets ActualAccount (with none, ActualAccount stays), and
// ActualAccountName takes the name of the slot ActualAccount then names.
// Needs the account table.
void selectAccount(GameState& state, const std::string& name);

// Where a character is in its account's table: the first used slot with
// that id, or -1 when no used slot has it.
int characterIndex(const TAccount& account, const std::string& charId);

// What a scan could not take because the tables were full, or because the
// settings file cannot store the name; the window tells the user once.
struct ScanOverflow {
    std::vector<std::string> accounts;   // account names left out
    std::vector<std::string> characters; // "account/character id" left out
    // Account folders ("account") and character folders ("account/id") left
    // out because their name holds a line break, which no settings value can.
    std::vector<std::string> unstorable;
    bool empty() const { return accounts.empty() && characters.empty() && unstorable.empty(); }
};

// Whether a folder name can be stored in the settings file and read back
// byte for byte: anything but CR and LF can.
bool storableName(const std::string& name);

// Splits a path into its components at every path separator; two separators
// in a row give an empty component.
std::vector<std::string> splitPath(const std::string& path);

// Finds every "login.cfg" below the game's "Prefs" folder and returns one
// account name per file, in search order. Sets PrefsPos from the first path.
// Raises "List index out of bounds (0)" when there is none.
std::vector<std::string> GetAccounts(GameState& state);

// Returns one character id per "char.cfg" below the account's folder, in
// search order. Links to "Prefs" or to any folder of it are not followed:
// what lies there belongs to the account whose own folder holds it.
std::vector<std::string> getaccountchars(const GameState& state, const std::string& accountName);

// Appends every account of the game folder not yet in the table, with its
// characters. Known accounts are not scanned again. Accounts and characters
// that do not fit the tables, or whose names cannot be stored, are left out
// and reported in `overflow`.
void GetNewAccounts(GameState& state, ScanOverflow* overflow = nullptr);

// The folders a search of one account's folder leaves out: "Prefs" and every
// folder of it. Taken once for the searches of many accounts.
std::set<fs::FolderId> accountFolders(const GameState& state);

// Appends to the account every character id of its folder not yet in its
// table. `folders` is accountFolders(state), taken here when not given.
void GetNewAccountChars(const GameState& state, TAccount& account, ScanOverflow* overflow = nullptr,
                        const std::set<fs::FolderId>* folders = nullptr);

// The path of a character's sale log.
std::string shopLogPath(const GameState& state, const std::string& accountName,
                        const std::string& charId);

// The search pattern that finds every sale log of an account.
std::string allShopLogsPattern(const GameState& state, const std::string& accountName);

// Every sale log below an account's folder, in search order. Like its
// characters, the account's logs are those its own folder holds: a link from
// it into "Prefs" or another account's folder is not followed, so another
// account's logs are never added to this one's. With no account name the
// search covers the whole "Prefs" folder.
std::vector<std::string> allShopLogs(const GameState& state, const std::string& accountName);

// The logs the all-characters entry "Alle" of the account in view shows, and
// those it watches for changes: the ones it shows, then the log of every
// known character of the account, also where none exists yet, so that a
// character's first sale shows. Watched paths take the letter case the file
// system has (fs::resolveCase).
struct AllCharactersLogs {
    std::vector<std::string> shown; // allShopLogs of ActualAccountName
    std::vector<std::string> watched;
};
AllCharactersLogs allCharactersLogs(const GameState& state);

// Whether the chosen entry of the character list (its id, as GetActualID
// gives it) has a log to sum: "Alle" has, whatever logs it shows; a character
// when its log exists in the account of slot ActualAccount.
bool hasShopLog(const GameState& state, const std::string& id);

} // namespace tarnvik
