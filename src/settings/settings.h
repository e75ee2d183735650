// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "gamedata/tables.h"
#include "platform/profile_file.h"
#include "shoplog/lastlook.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnvik::settings {

inline constexpr const char* FileName = "TarnvikCfg.ini";

// The settings file beside the executable whose folder is given.
std::string settingsPath(std::string_view exeDir);

// Whether the folder at `exeDir` (a real path, links resolved) is one of
// `systemFolders` or lies below one, judged by whole folder names: /usr/bin
// lies below /usr, /usr2 does not.
bool inSystemFolder(std::string_view exeDir, const std::vector<std::string>& systemFolders);

// Where the settings file lives. An executable installed into a system folder
// keeps it in the per-user configuration folder, also when it runs as root
// and could write its own folder, and leaves a file beside itself alone.
// Any other executable keeps it beside itself when the file is already there
// (portable use, a file copied from a Windows installation) or when that
// folder is writable; otherwise in the per-user folder. Without a per-user
// folder it stays beside the executable, where a failed save at least says so.
std::string chooseSettingsPath(std::string_view exeDir, bool exeInstalled, bool fileBesideExe,
                               bool exeDirWritable, std::string_view userConfigDir);

// chooseSettingsPath with the executable's folder probed (among the
// platform's system folders, or the `systemFolders` given, or a folder the
// Windows setup installed it into: fs::installedBySetup); when the per-user
// folder is chosen it is created (a folder that cannot be made shows up as a
// failed save later, not here).
std::string locateSettingsFile(std::string_view exeDir, std::string_view userConfigDir);
std::string locateSettingsFile(std::string_view exeDir, std::string_view userConfigDir,
                               const std::vector<std::string>& systemFolders);

// Booleans are stored "1"/"0"; reading takes the text as an integer (0 false,
// anything else true); text that is not an integer gives `def`.
bool readBool(ProfileFile& ini, std::string_view section, std::string_view key, bool def);

// "Firstrun" in "ProgrammIntern", true when missing.
bool readFirstRun(ProfileFile& ini);
// "Verzeichnis" in "AnarchyOnline", empty when missing, with the platform's
// separators (a folder stored as "C:/Spiele/AO/" reads as "C:\Spiele\AO\").
std::string readGameFolder(ProfileFile& ini);
// Writes "Verzeichnis" at once (the folder was just chosen).
void writeGameFolder(ProfileFile& ini, std::string_view aoDir);
// "OrgSteuer" in "AnarchyOnline" by the strict integer rule ("0" when missing);
// raises the conversion error for other text.
std::int32_t readOrgTax(ProfileFile& ini);
// "LastAcc" in "Accounts", empty when missing.
std::string readLastAccount(ProfileFile& ini);

// The language of the window's texts, in a section of its own:
//
//   [Sprache]
//   Sprache=de                   "de" German, "en" English
//
// Missing or any other value reads as German, the program's own language;
// letter case and surrounding blanks do not matter. Written at once when the
// user chooses a language.
inline constexpr const char* LanguageSection = "Sprache";
inline constexpr const char* LanguageKey = "Sprache";
enum class Language { German, English };
Language readLanguage(ProfileFile& ini);
void writeLanguage(ProfileFile& ini, Language language);
// "de" or "en".
const char* languageCode(Language language);

// Where the "Als CSV speichern…" dialogs start: the folder of the file last
// saved through one of them, in a section of its own, written at once when a
// file was saved:
//
//   [Export]
//   Ordner=<folder>
//
// The start is that folder while it exists, else `documents` (the player's
// documents folder), never the working folder.
inline constexpr const char* ExportSection = "Export";
std::string exportStartFolder(ProfileFile& ini, std::string_view documents);
void writeExportFolder(ProfileFile& ini, std::string_view folder);

// Restores the account and character tables: gives the table its slots, then
// reads "AccCount" and each account with its characters, in that order. A
// count that is not an integer raises the conversion error and leaves the
// state as restored up to that point. Counts above the table size or below
// zero are limited to 0..TableSlots. An account name stored a second time
// (as a Windows build that misread code-page names left it) adds that entry's
// characters to the first entry instead of a second account.
void restoreTables(ProfileFile& ini, GameState& state);

// What the window remembers beyond the accounts: how much of each log had
// been shown at the last close, and whether shown logs refresh by themselves.
// It lives in a section of its own, "Zuletzt", which no other key uses, so
// files without it read as before and an older installation ignores it.
//
//   [Zuletzt]
//   AutoAktualisieren=1          boolean, on when missing
//   Logs=2                       number of records; a bad count reads as none
//   Log1=<size>,<checksum>,<key> size in decimal, checksum in 16 hex digits,
//                                then the log's key (see shoplog::lastLookKey)
//
// In the key, "%", spaces, control characters and DEL are written as "%XX",
// so that no character the file format trims or rewrites reaches the file. A
// record that does not read back is skipped; records past MaxLastLooks are
// neither read nor written. A record of MaxProfileValue bytes or more (a key
// of about 2,000 bytes) is not written, and one read at that length, which
// may have been cut, is skipped. Keys are read as shoplog::tidyLookKey makes
// them; of two records of one key the one with the larger size counts.
inline constexpr const char* LastLookSection = "Zuletzt";
inline constexpr std::int32_t MaxLastLooks = TableSlots * TableSlots;

struct LastLookState {
    bool autoRefresh = true;
    std::map<std::string, shoplog::LookRecord> logs;

    friend bool operator==(const LastLookState&, const LastLookState&) = default;
};

LastLookState readLastLook(ProfileFile& ini);
// Writes the section's keys; inside save() they join its one atomic write.
void writeLastLook(ProfileFile& ini, const LastLookState& lastLook);

// Whether new sales that a refresh finds while the window is in the
// background are told in a desktop notification. A section of its own:
//
//   [Benachrichtigungen]
//   Aktiv=1                      boolean, on when missing
inline constexpr const char* NotificationSection = "Benachrichtigungen";

bool readNotifications(ProfileFile& ini);
void writeNotifications(ProfileFile& ini, bool on);

// Writes the whole state in the save order, in one atomic write; the "Zuletzt"
// section, when given, is written after the tables, then the
// "Benachrichtigungen" section, when given. On failure "Unable to write to
// <path>" is raised and the file keeps its old content.
void save(ProfileFile& ini, const GameState& state, std::string_view lastAccount,
          std::int32_t orgTax, const LastLookState* lastLook = nullptr,
          std::optional<bool> notifications = std::nullopt);

} // namespace tarnvik::settings
