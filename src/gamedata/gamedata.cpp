// SPDX-License-Identifier: GPL-3.0-or-later
#include "gamedata/gamedata.h"

#include "platform/errors.h"
#include "platform/filesystem.h"
#include "platform/text.h"

#include <algorithm>
#include <optional>
#include <set>
#include <unordered_map>
#include <utility>

namespace tarnvik {

namespace {

std::string prefsFolder(const GameState& state) {
    return state.AODir + "Prefs" + PathDelim;
}

// The component at `index` of every path; paths too short to have one are left out.
std::vector<std::string> componentsAt(const std::vector<std::string>& paths, std::int32_t index) {
    std::vector<std::string> out;
    out.reserve(paths.size());
    for (const std::string& path : paths) {
        std::vector<std::string> parts = splitPath(path);
        if (index >= 0 && static_cast<std::size_t>(index) < parts.size())
            out.push_back(std::move(parts[static_cast<std::size_t>(index)]));
    }
    return out;
}

// The used character slots of an account, never past the slots it has.
std::size_t usedChars(const TAccount& account) {
    return std::min<std::size_t>(static_cast<std::size_t>(std::max(account.CharCount, 0)),
                                 account.Chars.size());
}

// Reports a name once.
void leaveOut(std::vector<std::string>& list, std::string entry) {
    if (std::find(list.begin(), list.end(), entry) == list.end())
        list.push_back(std::move(entry));
}

} // namespace

bool storableName(const std::string& name) {
    return name.find_first_of("\r\n") == std::string::npos;
}

std::vector<std::string> ShowChars(const TAccount& account) {
    std::vector<std::string> labels;
    const std::size_t used = usedChars(account);
    labels.reserve(used + 1);
    for (std::size_t i = 0; i < used; ++i)
        labels.push_back(displayLabel(account.Chars[i]));
    labels.emplace_back(AllCharacters);
    return labels;
}

std::string GetActualID(GameState& state, const std::string* selected) {
    if (!selected)
        throw listIndexError(-1);
    const std::string& t = *selected;
    if (t == AllCharacters)
        return AllCharacters;
    std::string result;
    if (!state.hasTable() || state.ActualAccount < 0 ||
        static_cast<std::size_t>(state.ActualAccount) >= state.Accounts.size())
        return result;
    const TAccount& account = state.Accounts[static_cast<std::size_t>(state.ActualAccount)];
    const std::size_t used = usedChars(account);
    for (std::size_t i = 0; i < used; ++i) {
        const TCharacter& c = account.Chars[i];
        if (t == c.Name || t == c.ID) {
            result = c.ID;
            state.ActualChar = static_cast<std::int32_t>(i);
        }
    }
    return result;
}

std::vector<std::string> splitPath(const std::string& path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = path.find(PathDelim, start);
        if (end == std::string::npos) {
            parts.push_back(path.substr(start));
            return parts;
        }
        parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
}

namespace {

// The account names of the "login.cfg" paths found below the game's "Prefs"
// folder, in search order; sets PrefsPos from the first path.
std::vector<std::string> accountsOf(GameState& state, const std::vector<std::string>& paths) {
    if (paths.empty())
        throw listIndexError(0);

    // The last component named "prefs" (any case) marks the game's folder, so a
    // game folder below another folder of that name still works.
    const std::vector<std::string> first = splitPath(paths.front());
    for (std::size_t i = 0; i < first.size(); ++i)
        if (asciiLower(first[i]) == "prefs")
            state.PrefsPos = static_cast<std::int32_t>(i) - 1;

    return componentsAt(paths, state.PrefsPos + 2);
}

// Appends the character ids to the account, each one once.
void addAccountChars(TAccount& account, const std::vector<std::string>& ids,
                     ScanOverflow* overflow) {
    ensureCharTable(account);
    for (const std::string& id : ids) {
        const auto used = account.Chars.begin() + account.CharCount;
        if (std::any_of(account.Chars.begin(), used,
                        [&](const TCharacter& c) { return c.ID == id; }))
            continue;
        if (!storableName(id)) {
            if (overflow)
                leaveOut(overflow->unstorable, account.Name + PathDelim + id);
            continue;
        }
        if (account.CharCount >= TableSlots) {
            if (overflow)
                leaveOut(overflow->characters, account.Name + PathDelim + id);
            continue;
        }
        TCharacter& slot = account.Chars[static_cast<std::size_t>(account.CharCount)];
        slot.ID = id;
        slot.Name.clear();
        ++account.CharCount;
    }
}

// The "Prefs" folder and every folder entry of it, by identity: a search of
// one account's folder leaves these out, so a link into another account's
// folder (or back to "Prefs") adds nothing to it; their characters belong to
// the account whose own folder holds them.
std::set<fs::FolderId> prefsFolders(const std::string& prefs) {
    std::set<fs::FolderId> ids;
    if (const auto id = fs::folderId(prefs))
        ids.insert(*id);
    for (const fs::DirEntry& entry : fs::listFolder(prefs))
        if (entry.folder && entry.name.front() != '.')
            if (const auto id = fs::folderId(prefs + entry.name))
                ids.insert(*id);
    return ids;
}

// The character ids below an account's folder, other accounts' folders left out.
std::vector<std::string> accountChars(const GameState& state, const std::string& accountName,
                                      const std::set<fs::FolderId>& others) {
    std::vector<std::vector<std::string>> lists;
    fs::FindFilesEach(prefsFolder(state) + accountName + PathDelim, {"char.cfg"}, lists, others);
    return componentsAt(lists[0], state.PrefsPos + 3);
}

// The "login.cfg" and "char.cfg" files below the game's "Prefs" folder, found
// in one walk. Each entry of "Prefs" is searched under its own name, however
// the walk first meets it, so links between account folders neither rename
// an account nor give its characters to another one. When every other folder
// was met once, the "char.cfg" files below an account's folder are exactly
// those a search of that folder alone (other accounts' folders left out)
// finds, in the same order, so the accounts need no walk of their own.
struct PrefsFiles {
    std::string prefs; // the "Prefs" folder as found, with trailing separator
    std::vector<std::string> logins;
    // The "char.cfg" paths by the name of the folder below "Prefs" they lie in.
    std::unordered_map<std::string, std::vector<std::string>> charsByFolder;
    bool eachFolderOnce = false;
    // The folders a search of one account leaves out, once some folder was
    // met twice and the accounts are searched one by one.
    std::optional<std::set<fs::FolderId>> others;

    explicit PrefsFiles(const GameState& state) : prefs(fs::resolveCase(prefsFolder(state))) {
        std::vector<std::vector<std::string>> lists;
        eachFolderOnce = fs::FindFilesEach(prefs, {"login.cfg", "char.cfg"}, lists);
        logins = std::move(lists[0]);
        for (std::string& path : lists[1]) {
            if (path.compare(0, prefs.size(), prefs) != 0)
                continue;
            const std::size_t end = path.find(PathDelim, prefs.size());
            if (end != std::string::npos)
                charsByFolder[path.substr(prefs.size(), end - prefs.size())].push_back(
                    std::move(path));
        }
    }

    // The character ids of an account, as getaccountchars gives them.
    std::vector<std::string> charsOf(const GameState& state, const std::string& accountName) {
        if (!eachFolderOnce) {
            if (!others)
                others = prefsFolders(prefs);
            return accountChars(state, accountName, *others);
        }
        const auto it = charsByFolder.find(accountName);
        if (it == charsByFolder.end())
            return {};
        return componentsAt(it->second, state.PrefsPos + 3);
    }
};

} // namespace

std::vector<std::string> GetAccounts(GameState& state) {
    std::vector<std::string> paths;
    fs::FindFiles(prefsFolder(state) + "login.cfg", paths);
    return accountsOf(state, paths);
}

std::vector<std::string> getaccountchars(const GameState& state, const std::string& accountName) {
    return accountChars(state, accountName, accountFolders(state));
}

std::set<fs::FolderId> accountFolders(const GameState& state) {
    return prefsFolders(fs::resolveCase(prefsFolder(state)));
}

void GetNewAccountChars(const GameState& state, TAccount& account, ScanOverflow* overflow,
                        const std::set<fs::FolderId>* folders) {
    addAccountChars(account,
                    folders ? accountChars(state, account.Name, *folders)
                            : getaccountchars(state, account.Name),
                    overflow);
}

void GetNewAccounts(GameState& state, ScanOverflow* overflow) {
    state.ensureTable();
    PrefsFiles files(state);
    for (const std::string& name : accountsOf(state, files.logins)) {
        const auto used = state.Accounts.begin() + state.AccountCount;
        if (std::any_of(state.Accounts.begin(), used,
                        [&](const TAccount& a) { return a.Name == name; }))
            continue;
        if (!storableName(name)) {
            if (overflow)
                leaveOut(overflow->unstorable, name);
            continue;
        }
        if (state.AccountCount >= TableSlots) {
            if (overflow)
                leaveOut(overflow->accounts, name);
            continue;
        }
        TAccount& slot = state.Accounts[static_cast<std::size_t>(state.AccountCount)];
        ++state.AccountCount;
        slot.Name = name;
        slot.Visible = true;
        slot.Chars.assign(TableSlots, TCharacter{});
        slot.CharCount = 0;
        addAccountChars(slot, files.charsOf(state, name), overflow);
    }
}

std::string shopLogPath(const GameState& state, const std::string& accountName,
                        const std::string& charId) {
    return prefsFolder(state) + accountName + PathDelim + charId + PathDelim + "Playershoplog.html";
}

std::string allShopLogsPattern(const GameState& state, const std::string& accountName) {
    return prefsFolder(state) + accountName + PathDelim + "playershoplog.html";
}

std::vector<std::string> allShopLogs(const GameState& state, const std::string& accountName) {
    std::vector<std::string> files;
    if (accountName.empty()) {
        fs::FindFiles(allShopLogsPattern(state, accountName), files);
        return files;
    }
    std::vector<std::vector<std::string>> lists;
    fs::FindFilesEach(prefsFolder(state) + accountName + PathDelim, {"playershoplog.html"}, lists,
                      accountFolders(state));
    return std::move(lists[0]);
}

AllCharactersLogs allCharactersLogs(const GameState& state) {
    AllCharactersLogs logs;
    logs.shown = allShopLogs(state, state.ActualAccountName);
    logs.watched = logs.shown;
    if (const TAccount* account = state.actualAccount())
        for (int c = 0; c < account->CharCount; ++c)
            logs.watched.push_back(fs::resolveCase(
                shopLogPath(state, account->Name, account->Chars[static_cast<std::size_t>(c)].ID)));
    return logs;
}

bool hasShopLog(const GameState& state, const std::string& id) {
    if (id == AllCharacters)
        return true;
    const std::string account =
        state.hasTable() ? state.Accounts[static_cast<std::size_t>(state.ActualAccount)].Name
                         : std::string();
    return fs::fileExists(shopLogPath(state, account, id));
}

std::vector<std::string> listedAccounts(const GameState& state, bool hiddenToo) {
    std::vector<std::string> names;
    for (int i = 0; i < state.AccountCount; ++i) {
        const TAccount& a = state.Accounts[static_cast<std::size_t>(i)];
        if (hiddenToo || a.Visible)
            names.push_back(a.Name);
    }
    return names;
}

void selectAccount(GameState& state, const std::string& name) {
    for (int i = 0; i < state.AccountCount; ++i)
        if (state.Accounts[static_cast<std::size_t>(i)].Name == name)
            state.ActualAccount = i;
    state.ActualAccountName = state.Accounts[static_cast<std::size_t>(state.ActualAccount)].Name;
}

int characterIndex(const TAccount& account, const std::string& charId) {
    for (int i = 0; i < account.CharCount; ++i)
        if (account.Chars[static_cast<std::size_t>(i)].ID == charId)
            return i;
    return -1;
}

} // namespace tarnvik
