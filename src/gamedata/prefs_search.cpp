// SPDX-License-Identifier: GPL-3.0-or-later
#include "gamedata/prefs_search.h"

#include "gamedata/gamedata.h"
#include "platform/filesystem.h"
#include "platform/text.h"

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <set>
#include <string_view>

namespace tarnvik {

namespace {

// The lengths are compared first, so the two lower-case copies are made only for names that can
// still match.
bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && asciiLower(a) == asciiLower(b);
}

// Keeps at least one character: "/games//" becomes "/games", while "/" stays "/" and an empty path
// stays empty.
std::string withoutTrailingDelims(std::string path) {
    while (path.size() > 1 && path.back() == PathDelim)
        path.pop_back();
    return path;
}

// Whether the game folder holds any "Prefs/…/login.cfg", by the scan's own
// search, so the answer is exactly whether the scan will find accounts.
bool scanFindsAccounts(const std::string& gameDir) {
    // "Prefs" is joined on without a separator, so `gameDir` has to end in one.
    std::vector<std::string> paths;
    fs::FindFiles(gameDir + "Prefs" + PathDelim + "login.cfg", paths);
    return !paths.empty();
}

// Counts the accounts of a game folder's "Prefs" and finds its last change.
PrefsCandidate describe(const std::string& gameDir) {
    PrefsCandidate c;
    c.gameDir = gameDir;
    const std::string prefs = fs::resolveCase(gameDir + "Prefs");
    // A time that cannot be read counts as 0, so it never wins the comparisons below.
    c.lastChange = fs::modificationTime(prefs).value_or(0);
    for (const fs::DirEntry& account : fs::listFolder(prefs)) {
        if (!account.folder || account.hidden || account.system)
            continue;
        const std::string accountDir = prefs + PathDelim + account.name;
        for (const fs::DirEntry& file : fs::listFolder(accountDir)) {
            // Only a "login.cfg" directly inside a folder of "Prefs" makes that folder an account
            // here; deeper ones are not counted.
            if (file.folder || file.system || !sameName(file.name, "login.cfg"))
                continue;
            ++c.accounts;
            // The account folder and its file both count, so `lastChange` ends as the newest time
            // among "Prefs", its account folders and their login files.
            for (const std::string& changed : {accountDir, accountDir + PathDelim + file.name})
                c.lastChange = std::max(c.lastChange, fs::modificationTime(changed).value_or(0));
            // One match settles the folder. Where the file system tells letter cases apart,
            // "login.cfg" beside "Login.cfg" is still one account.
            break;
        }
    }
    return c;
}

// The folders reached from `from` by following `components`, each matched
// ignoring letter case; "*" matches every folder that is not dot-named.
// Folders of one level come in byte order of their names.
std::vector<std::string> matchFolders(std::vector<std::string> from,
                                      std::initializer_list<std::string_view> components) {
    // Works level by level: `from` holds the folders matched so far, and each component replaces
    // it with their matching subfolders. Several spellings of a name, such as "Users" and "users",
    // are all followed. Once a level matches nothing, `from` is empty and so is the result.
    for (const std::string_view component : components) {
        std::vector<std::string> next;
        for (const std::string& folder : from) {
            // An empty path has no last character for `parent.back()` below to read.
            if (folder.empty())
                continue;
            std::vector<std::string> names;
            for (const fs::DirEntry& e : fs::listFolder(folder)) {
                if (!e.folder)
                    continue;
                // The dot rule belongs to "*" alone; a component written out, such as ".wine",
                // does match a dot-named folder.
                if (component == "*" ? e.name.front() != '.' : sameName(e.name, component))
                    names.push_back(e.name);
            }
            std::sort(names.begin(), names.end());
            // Stripping first and then adding one separator gives the same form for any input; a
            // root "/" keeps its own, so no "//" arises.
            std::string parent = withoutTrailingDelims(folder);
            if (parent.back() != PathDelim)
                parent += PathDelim;
            for (const std::string& name : names)
                next.push_back(parent + name);
        }
        from = std::move(next);
    }
    return from;
}

// The folder of `path` up to and including its component nearest to the end
// that equals `name` ignoring letter case; nothing when there is none.
std::optional<std::string> nearestFolderNamed(const std::string& path, std::string_view name) {
    const std::vector<std::string> parts = splitPath(path);
    // Counts down with the test before the decrement, because an unsigned index cannot fall below
    // 0. For "/a/steamapps/b/steamapps/c" the second "steamapps" is met first.
    for (std::size_t i = parts.size(); i-- > 0;) {
        if (!sameName(parts[i], name))
            continue;
        std::string folder;
        // Joins the original parts, so the path's own letter case stays. An absolute path starts
        // with an empty part, which brings its leading separator back.
        for (std::size_t j = 0; j <= i; ++j) {
            if (j > 0)
                folder += PathDelim;
            folder += parts[j];
        }
        return folder;
    }
    return std::nullopt;
}

// The state of one search across all its starting places: every walk gets the same `visited` set,
// and `found` keeps the candidates in the order they were met, which is the order the caller
// receives.
struct Search {
    std::set<fs::FolderId> visited;
    std::vector<PrefsCandidate> found;

    // Compares the path text, not the folder's identity.
    bool known(const std::string& gameDir) const {
        return std::any_of(found.begin(), found.end(),
                           [&](const PrefsCandidate& c) { return c.gameDir == gameDir; });
    }

    // Every "Prefs" with accounts a few levels below a per-user game folder.
    void belowGameFolder(const std::string& base) {
        fs::walkFolders(base, PrefsSearchDepth, visited,
                        [this](const std::string& path, std::string_view name, int) {
                            if (!sameName(name, "prefs"))
                                return true;
                            // Its accounts and characters are the scan's; no Prefs lies below.
                            const std::string gameDir = ExtractFileDir(path) + PathDelim;
                            // The cheap check for a known path comes first, since prefsCandidate
                            // reads the folders. A "Prefs" without accounts adds nothing.
                            if (!known(gameDir))
                                if (auto c = prefsCandidate(gameDir))
                                    found.push_back(std::move(*c));
                            return false;
                        });
    }

    // Covers both layouts of a Windows user profile: "AppData/Local" and the "Local
    // Settings/Application Data" of Windows XP, which Wine prefixes can have too.
    void inDriveC(const std::string& driveC) {
        for (const std::string& base :
             matchFolders({driveC}, {"users", "*", "AppData", "Local", "Funcom", "Anarchy Online"}))
            belowGameFolder(base);
        for (const std::string& base :
             matchFolders({driveC}, {"users", "*", "Local Settings", "Application Data", "Funcom",
                                     "Anarchy Online"}))
            belowGameFolder(base);
    }

    // Proton gives each game a Wine prefix of its own below "compatdata", named by its app id; "*"
    // tries them all.
    void inSteamApps(const std::string& steamApps) {
        for (const std::string& driveC :
             matchFolders({steamApps}, {"compatdata", "*", "pfx", "drive_c"}))
            inDriveC(driveC);
    }
};

} // namespace

PrefsSearchPlaces userPrefsSearchPlaces() {
    PrefsSearchPlaces places;
    // getenv gives null when HOME is unset, which a std::string cannot be assigned from; `home`
    // then stays empty and findGameFolders skips the places below it.
    if (const char* home = std::getenv("HOME"))
        places.home = home;
    places.localAppData = fs::localAppDataFolder();
    return places;
}

std::optional<PrefsCandidate> prefsCandidate(const std::string& gameDir) {
    PrefsCandidate c = describe(gameDir);
    if (c.accounts == 0)
        return std::nullopt;
    return c;
}

std::vector<PrefsCandidate> findGameFolders(const std::string& chosenFile,
                                            const PrefsSearchPlaces& places) {
    const std::string chosenDir = ExtractFileDir(chosenFile) + PathDelim;
    // A chosen folder that has accounts ends the search with a single entry. The scan's answer
    // decides this, not the count made by describe.
    if (scanFindsAccounts(chosenDir))
        return {describe(chosenDir)};

    Search search;
    if (!places.localAppData.empty())
        for (const std::string& base :
             matchFolders({places.localAppData}, {"Funcom", "Anarchy Online"}))
            search.belowGameFolder(base);
    // The prefix or Steam library the chosen file lies in is searched before the usual places in
    // the home folder, so its candidates come first.
    if (const auto driveC = nearestFolderNamed(chosenDir, "drive_c"))
        search.inDriveC(*driveC);
    if (const auto steamApps = nearestFolderNamed(chosenDir, "steamapps"))
        search.inSteamApps(*steamApps);
    if (!places.home.empty()) {
        const std::string home = withoutTrailingDelims(places.home);
        for (const std::string& driveC : matchFolders({home}, {".wine", "drive_c"}))
            search.inDriveC(driveC);
        for (const std::string& steamApps : matchFolders({home}, {".steam", "steam", "steamapps"}))
            search.inSteamApps(steamApps);
        for (const std::string& steamApps :
             matchFolders({home}, {".local", "share", "Steam", "steamapps"}))
            search.inSteamApps(steamApps);
    }
    // `found` is a member, not a local variable, so a plain return would copy the vector.
    return std::move(search.found);
}

std::string gameFolderOfPickedFolder(const std::string& folder) {
    const std::string picked = withoutTrailingDelims(folder);
    const std::string itself = picked + PathDelim;
    // The picked folder is tried as a game folder before its name is looked at, so a game folder
    // that is itself called "Prefs" is still taken. Otherwise picking "/g/AO/Prefs" gives
    // "/g/AO/". The last return hands back the picked folder without accounts having been found,
    // so a result alone does not prove there are any.
    if (scanFindsAccounts(itself))
        return itself;
    const std::vector<std::string> parts = splitPath(picked);
    if (!parts.empty() && sameName(parts.back(), "prefs"))
        return ExtractFileDir(picked) + PathDelim;
    return itself;
}

bool gameFolderHasAccounts(const std::string& gameDir) {
    return scanFindsAccounts(gameDir);
}

// Tries, in this order, the game folder if it has accounts, the folder that holds its "drive_c",
// the nearest existing folder at or above it, and last the home folder, which may be empty.
std::string prefsDialogStartFolder(const std::string& aoDir, const std::string& home) {
    const std::string fallback = home.empty() ? std::string() : withoutTrailingDelims(home);
    if (aoDir.empty())
        return fallback;
    std::string gameDir = withoutTrailingDelims(aoDir);
    if (gameDir.back() == ':') // a drive's root keeps its separator
        gameDir += PathDelim;
    if (scanFindsAccounts(aoDir)) // aoDir ends in the separator, as the scan takes it
        return gameDir;
    // For "/home/a/.wine/drive_c/AO" this gives "/home/a/.wine", from where the prefix's user
    // folders can be reached. folderId serves as the test that the folder exists.
    if (const auto driveC = nearestFolderNamed(gameDir, "drive_c")) {
        const std::string prefix = ExtractFileDir(*driveC);
        if (!prefix.empty() && fs::folderId(prefix))
            return prefix;
    }
    // Climbs one folder at a time: if only "/games" is left of "/games/old/AO", the third round
    // returns it.
    for (std::string folder = gameDir; !folder.empty();) {
        if (fs::folderId(folder))
            return folder;
        const std::string up = ExtractFileDir(folder);
        // A root can be its own parent; without this stop the loop would never end there.
        if (up == folder)
            break;
        folder = up;
    }
    return fallback;
}

} // namespace tarnvik
