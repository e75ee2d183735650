// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarnvik {

// Current game clients keep the account and character folders ("Prefs") in
// the user's local application data rather than beside Anarchy.Exe; under
// Linux that is inside the Wine or Proton prefix. This finds the folders
// that hold such a "Prefs", so the scan, which works from the folder holding
// "Prefs", can be pointed at one.

// A folder that holds a "Prefs" folder with accounts.
struct PrefsCandidate {
    std::string gameDir;         // the folder holding "Prefs", ending in the path separator
    int accounts = 0;            // account folders with a "login.cfg" directly inside
    std::int64_t lastChange = 0; // newest change of "Prefs", its accounts and their login.cfg,
                                 // seconds since 1970-01-01 UTC
};

// Where the user's own places are.
struct PrefsSearchPlaces {
    std::string home;         // the user's home folder; empty: no usual Wine/Steam prefixes
    std::string localAppData; // %LOCALAPPDATA% where the platform has it; empty otherwise
};

// The places of the user running the program: home from $HOME, the local
// application data folder from the platform layer.
PrefsSearchPlaces userPrefsSearchPlaces();

// How far below a per-user game folder ("…/Funcom/Anarchy Online") a
// "Prefs" folder is looked for: the client's own layout puts it three levels
// down ("<id>/Anarchy Online/Prefs"); one more level leaves room for
// variants without walking whole trees.
inline constexpr int PrefsSearchDepth = 4;

// The candidate for a game folder (ending in the separator) when its "Prefs"
// folder (any letter case) holds at least one account folder with a
// "login.cfg"; nothing otherwise. Account folders that the scan leaves out
// (dot-named, hidden, system) and system "login.cfg" files do not count.
std::optional<PrefsCandidate> prefsCandidate(const std::string& gameDir);

// The game folders to offer for a chosen Anarchy.Exe.
//
// When the folder of the chosen file holds any "Prefs/…/login.cfg" (the
// scan's own rule), it is the only answer: the classic layout needs no search.
// Otherwise the answer lists, in this order and without repeats (the same
// "Prefs" reached twice through links counts once):
//  1. below `places.localAppData` + "Funcom/Anarchy Online";
//  2. in the Wine or Proton prefix the chosen file lies in: the nearest folder
//     above it named "drive_c", then its per-user folders (below);
//  3. in the Steam library the chosen file lies in: the nearest folder above it
//     named "steamapps", then "compatdata/*/pfx/drive_c" (Proton keeps the game
//     in "steamapps/common" and its prefix beside it);
//  4. ~/.wine/drive_c;
//  5. ~/.steam/steam/steamapps/compatdata/*/pfx/drive_c;
//  6. ~/.local/share/Steam/steamapps/compatdata/*/pfx/drive_c.
// The per-user folders of a "drive_c" are "users/*/AppData/Local/Funcom/
// Anarchy Online" for every user, then the older "users/*/Local Settings/
// Application Data/Funcom/Anarchy Online" for every user, users in byte order
// of their names. Below each, every
// folder named "Prefs" up to PrefsSearchDepth levels down whose parent is a
// candidate (prefsCandidate) is one, folders walked in byte order of their
// names. Every component is matched ignoring letter case, as the game's
// platform does; dot-named, hidden and system folders are not walked. An empty
// answer means nothing was found.
std::vector<PrefsCandidate> findGameFolders(const std::string& chosenFile,
                                            const PrefsSearchPlaces& places);

// The game folder for a folder the user picked as the "Prefs" folder or as the
// folder holding it: the folder itself when its "Prefs" holds any
// "login.cfg", else its parent when it is named "Prefs" (any letter case),
// else the folder itself. Ends in the separator.
std::string gameFolderOfPickedFolder(const std::string& folder);

// Whether the scan of a game folder (ending in the separator) finds accounts:
// its "Prefs" holds a "login.cfg" by the scan's own search.
bool gameFolderHasAccounts(const std::string& gameDir);

// The folder the dialog for picking a "Prefs" folder opens in, without a
// trailing separator (but for a root such as "D:\"):
//  - the game folder `aoDir`, when its "Prefs" holds accounts;
//  - else, when the game folder lies in a Wine or Proton prefix (a folder
//    above it named "drive_c", any letter case) and that prefix exists, the
//    prefix: current clients keep "Prefs" in its per-user folders;
//  - else the game folder, or the nearest folder above it that exists when
//    it is gone;
//  - without a game folder (or nothing of it left), `home`; empty when that
//    is empty too.
std::string prefsDialogStartFolder(const std::string& aoDir, const std::string& home);

} // namespace tarnvik
