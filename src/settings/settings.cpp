// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/settings.h"

#include "platform/filesystem.h"
#include "platform/install.h"
#include "platform/native_io.h"
#include "platform/text.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

namespace tarnvik::settings {

namespace {

constexpr const char* SectionIntern = "ProgrammIntern";
constexpr const char* SectionGame = "AnarchyOnline";
constexpr const char* SectionAccounts = "Accounts";

// "Account" N <field>, e.g. "Account2Visible".
std::string accountKey(std::int32_t n, std::string_view field) {
    std::string key = "Account" + IntToStr(n);
    key += field;
    return key;
}

// "Account" N "Char" M <field>, e.g. "Account1Char3ID".
std::string charKey(std::int32_t n, std::int32_t m, std::string_view field) {
    std::string key = accountKey(n, "Char") + IntToStr(m);
    key += field;
    return key;
}

// A stored count by the strict integer rule ("0" when missing), limited to
// the slots a table has.
std::int32_t readCount(ProfileFile& ini, const std::string& key) {
    return std::clamp(StrToInt(ini.ReadString(SectionAccounts, key, "0")), 0, TableSlots);
}

// How many slots of a table can be written: the count, but never past the
// slots that exist.
std::int32_t usedSlots(std::int32_t count, std::size_t slots) {
    const auto available = static_cast<std::int32_t>(std::min<std::size_t>(slots, TableSlots));
    return std::clamp(count, 0, available);
}

bool mustEscape(unsigned char c) {
    return c == '%' || c <= ' ' || c == 0x7F;
}

std::string escapeKey(std::string_view key) {
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(key.size());
    for (const char ch : key) {
        const auto c = static_cast<unsigned char>(ch);
        if (mustEscape(c)) {
            out += '%';
            out += Hex[c >> 4];
            out += Hex[c & 0xF];
        } else {
            out += ch;
        }
    }
    return out;
}

std::optional<std::string> unescapeKey(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size())
            return std::nullopt;
        const int hi = hexDigit(text[i + 1]), lo = hexDigit(text[i + 2]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return out;
}

// Unsigned decimal or hexadecimal digits only, nothing else.
std::optional<std::uint64_t> readUnsigned(std::string_view text, int base) {
    std::uint64_t value = 0;
    if (text.empty() || text.size() > (base == 16 ? 16u : 20u))
        return std::nullopt;
    for (const char c : text) {
        const int d = hexDigit(c);
        if (d < 0 || d >= base)
            return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(d);
        const auto radix = static_cast<std::uint64_t>(base);
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / radix)
            return std::nullopt;
        value = value * radix + digit;
    }
    return value;
}

std::string hex16(std::uint64_t value) {
    static constexpr char Hex[] = "0123456789abcdef";
    std::string out(16, '0');
    for (int i = 15; i >= 0; --i, value >>= 4)
        out[static_cast<std::size_t>(i)] = Hex[value & 0xF];
    return out;
}

// "<size>,<checksum>,<key>"; nothing when the text is not one.
std::optional<std::pair<std::string, shoplog::LookRecord>> parseRecord(std::string_view text) {
    const std::size_t a = text.find(',');
    if (a == text.npos)
        return std::nullopt;
    const std::size_t b = text.find(',', a + 1);
    if (b == text.npos)
        return std::nullopt;
    const auto size = readUnsigned(text.substr(0, a), 10);
    const auto sum = readUnsigned(text.substr(a + 1, b - a - 1), 16);
    auto key = unescapeKey(text.substr(b + 1));
    if (!size || !sum || !key || key->empty())
        return std::nullopt;
    return std::pair{std::move(*key), shoplog::LookRecord{*size, *sum}};
}

std::string lastLookKey(std::int32_t n) {
    return "Log" + IntToStr(n);
}

} // namespace

std::string settingsPath(std::string_view exeDir) {
    // Without a folder the file is looked for in the working folder rather
    // than at the file system root.
    if (exeDir.empty())
        return FileName;
    std::string path(exeDir);
    if (path.back() != PathDelim)
        path += PathDelim;
    return path + FileName;
}

bool inSystemFolder(std::string_view exeDir, const std::vector<std::string>& systemFolders) {
    for (std::string_view folder : systemFolders) {
        while (folder.size() > 1 && fs::isPathSeparator(folder.back()))
            folder.remove_suffix(1);
        if (folder.empty() || exeDir.size() < folder.size() ||
            !fs::samePathText(exeDir.substr(0, folder.size()), folder))
            continue;
        if (exeDir.size() == folder.size() || fs::isPathSeparator(folder.back()) ||
            fs::isPathSeparator(exeDir[folder.size()]))
            return true;
    }
    return false;
}

std::string chooseSettingsPath(std::string_view exeDir, bool exeInstalled, bool fileBesideExe,
                               bool exeDirWritable, std::string_view userConfigDir) {
    if (userConfigDir.empty())
        return settingsPath(exeDir);
    if (exeInstalled)
        return settingsPath(userConfigDir);
    if (fileBesideExe || exeDirWritable)
        return settingsPath(exeDir);
    return settingsPath(userConfigDir);
}

std::string locateSettingsFile(std::string_view exeDir, std::string_view userConfigDir) {
    return locateSettingsFile(exeDir, userConfigDir, fs::systemInstallFolders());
}

std::string locateSettingsFile(std::string_view exeDir, std::string_view userConfigDir,
                               const std::vector<std::string>& systemFolders) {
    // A link from a system folder to a copy elsewhere is that copy, and a
    // link to an installed program is the installed program.
    const bool installed =
        (!systemFolders.empty() && inSystemFolder(fs::realFolderPath(exeDir), systemFolders)) ||
        fs::installedBySetup(exeDir);
    const std::string beside = settingsPath(exeDir);
    std::error_code ec;
    const bool exists = std::filesystem::exists(beside, ec);
    // The save writes a temporary file beside the settings file and renames
    // it, so the folder itself must be writable.
    const bool writable = fs::folderWritable(exeDir);
    std::string path = chooseSettingsPath(exeDir, installed, exists, writable, userConfigDir);
    if (path != beside)
        std::filesystem::create_directories(std::string(userConfigDir), ec);
    return path;
}

bool readBool(ProfileFile& ini, std::string_view section, std::string_view key, bool def) {
    const auto value = tryStrToInt(ini.ReadString(section, key, ""));
    return value ? *value != 0 : def;
}

bool readFirstRun(ProfileFile& ini) {
    return readBool(ini, SectionIntern, "Firstrun", true);
}

std::string readGameFolder(ProfileFile& ini) {
    return nativeSeparators(ini.ReadString(SectionGame, "Verzeichnis", ""));
}

void writeGameFolder(ProfileFile& ini, std::string_view aoDir) {
    ini.WriteString(SectionGame, "Verzeichnis", aoDir);
}

const char* languageCode(Language language) {
    return language == Language::English ? "en" : "de";
}

Language readLanguage(ProfileFile& ini) {
    std::string code = ini.ReadString(LanguageSection, LanguageKey, "");
    for (char& c : code)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return code == "en" ? Language::English : Language::German;
}

void writeLanguage(ProfileFile& ini, Language language) {
    ini.WriteString(LanguageSection, LanguageKey, languageCode(language));
}

std::string exportStartFolder(ProfileFile& ini, std::string_view documents) {
    const std::string stored = nativeSeparators(ini.ReadString(ExportSection, "Ordner", ""));
    native::Stat info{};
    if (!stored.empty() && native::stat(stored, info) == 0 && native::isFolder(info))
        return stored;
    return std::string(documents);
}

void writeExportFolder(ProfileFile& ini, std::string_view folder) {
    ini.WriteString(ExportSection, "Ordner", folder);
}

std::int32_t readOrgTax(ProfileFile& ini) {
    return StrToInt(ini.ReadString(SectionGame, "OrgSteuer", "0"));
}

std::string readLastAccount(ProfileFile& ini) {
    return ini.ReadString(SectionAccounts, "LastAcc", "");
}

namespace {

// The account already restored under this name, if any.
TAccount* restoredAccount(GameState& state, const std::string& name) {
    for (std::int32_t i = 0; i < state.AccountCount; ++i)
        if (state.Accounts[static_cast<std::size_t>(i)].Name == name)
            return &state.Accounts[static_cast<std::size_t>(i)];
    return nullptr;
}

// A second entry of one account (a Windows build that read a code-page name
// as other text stored the account a second time, as the scan found it) is
// merged into the first: the first keeps its place, its visibility and the
// names given to its characters; characters only the second knows are added,
// and a name only the second gave is taken.
void mergeAccount(TAccount& into, const TAccount& other) {
    for (std::int32_t m = 0; m < other.CharCount; ++m) {
        const TCharacter& character = other.Chars[static_cast<std::size_t>(m)];
        const auto begin = into.Chars.begin();
        const auto end = begin + into.CharCount;
        const auto same = std::find_if(
            begin, end, [&](const TCharacter& known) { return known.ID == character.ID; });
        if (same != end) {
            if (same->Name.empty())
                same->Name = character.Name;
        } else if (into.CharCount < TableSlots) {
            into.Chars[static_cast<std::size_t>(into.CharCount++)] = character;
        }
    }
}

} // namespace

// Each account is read whole into a scratch record and only then put into its
// slot and counted. A count that fails to convert thus leaves the accounts
// before it restored and counted, and neither a half-read account in the
// table nor a count that takes in slots never read. A later save then writes
// only what was restored and leaves the keys of the unread accounts in the
// file as they were. An account stored twice under one name is restored once.
void restoreTables(ProfileFile& ini, GameState& state) {
    state.ensureTable();
    const std::int32_t count = readCount(ini, "AccCount");
    state.AccountCount = 0;
    for (std::int32_t n = 1; n <= count; ++n) {
        TAccount account;
        ensureCharTable(account);
        account.Name = ini.ReadString(SectionAccounts, accountKey(n, "Name"), "");
        account.Visible = readBool(ini, SectionAccounts, accountKey(n, "Visible"), true);
        account.CharCount = readCount(ini, accountKey(n, "Charcount"));
        for (std::int32_t m = 1; m <= account.CharCount; ++m) {
            TCharacter& character = account.Chars[static_cast<std::size_t>(m - 1)];
            character.ID = ini.ReadString(SectionAccounts, charKey(n, m, "ID"), "");
            character.Name = ini.ReadString(SectionAccounts, charKey(n, m, "Name"), "");
        }
        TAccount* const earlier =
            account.Name.empty() ? nullptr : restoredAccount(state, account.Name);
        if (earlier) {
            mergeAccount(*earlier, account);
            continue;
        }
        state.Accounts[static_cast<std::size_t>(state.AccountCount)] = std::move(account);
        ++state.AccountCount;
    }
}

void save(ProfileFile& ini, const GameState& state, std::string_view lastAccount,
          std::int32_t orgTax, const LastLookState* lastLook, std::optional<bool> notifications) {
    const std::int32_t accounts = usedSlots(state.AccountCount, state.Accounts.size());
    // All keys reach the disk in one write at the end: a failure leaves the
    // previous file whole, and a full table is not rewritten once per key.
    ini.beginUpdate();
    try {
        ini.WriteString(SectionIntern, "Firstrun", "0");
        ini.WriteString(SectionAccounts, "AccCount", IntToStr(accounts));
        for (std::int32_t n = 1; n <= accounts; ++n) {
            const TAccount& account = state.Accounts[static_cast<std::size_t>(n - 1)];
            const std::int32_t chars = usedSlots(account.CharCount, account.Chars.size());
            ini.WriteString(SectionAccounts, accountKey(n, "Name"), account.Name);
            ini.WriteString(SectionAccounts, accountKey(n, "Charcount"), IntToStr(chars));
            ini.WriteString(SectionAccounts, accountKey(n, "Visible"), account.Visible ? "1" : "0");
            ini.WriteString(SectionAccounts, "LastAcc", lastAccount);
            for (std::int32_t m = 1; m <= chars; ++m) {
                const TCharacter& character = account.Chars[static_cast<std::size_t>(m - 1)];
                ini.WriteString(SectionAccounts, charKey(n, m, "ID"), character.ID);
                ini.WriteString(SectionAccounts, charKey(n, m, "Name"), character.Name);
            }
        }
        // Read as "OrgSteuer" but always written as "Orgsteuer", also over a
        // line that spells it otherwise.
        ini.WriteString(SectionGame, "Orgsteuer", IntToStr(orgTax),
                        ProfileFile::KeySpelling::AsWritten);
        ini.WriteString(SectionGame, "Verzeichnis", state.AODir);
        if (lastLook)
            writeLastLook(ini, *lastLook);
        if (notifications)
            writeNotifications(ini, *notifications);
        ini.commit();
    } catch (...) {
        ini.rollback();
        throw;
    }
}

LastLookState readLastLook(ProfileFile& ini) {
    LastLookState out;
    out.autoRefresh = readBool(ini, LastLookSection, "AutoAktualisieren", true);
    const std::int32_t count = std::clamp(
        tryStrToInt(ini.ReadString(LastLookSection, "Logs", "0")).value_or(0), 0, MaxLastLooks);
    for (std::int32_t n = 1; n <= count; ++n) {
        const std::string text = ini.ReadString(LastLookSection, lastLookKey(n), "");
        // A value of the longest length a read gives may have been cut.
        if (text.size() >= MaxProfileValue)
            continue;
        auto record = parseRecord(text);
        if (!record)
            continue;
        // Older versions could store one log under two spellings of its key;
        // of those the record that saw more of the log counts: the game only
        // appends to a log, so that is the later look (on a tie, the later
        // record).
        const auto [at, added] =
            out.logs.try_emplace(shoplog::tidyLookKey(record->first), record->second);
        if (!added && record->second.size >= at->second.size)
            at->second = record->second;
    }
    return out;
}

void writeLastLook(ProfileFile& ini, const LastLookState& lastLook) {
    ini.WriteString(LastLookSection, "AutoAktualisieren", lastLook.autoRefresh ? "1" : "0");
    std::int32_t n = 0;
    for (const auto& [key, record] : lastLook.logs) {
        if (n == MaxLastLooks)
            break;
        std::string text =
            std::to_string(record.size) + ',' + hex16(record.tailSum) + ',' + escapeKey(key);
        // A record a read would cut is left out: read back under a cut key it
        // would stand for no log, or for the wrong one.
        if (text.size() >= MaxProfileValue)
            continue;
        ++n;
        ini.WriteString(LastLookSection, lastLookKey(n), text);
    }
    ini.WriteString(LastLookSection, "Logs", IntToStr(n));
}

bool readNotifications(ProfileFile& ini) {
    return readBool(ini, NotificationSection, "Aktiv", true);
}

void writeNotifications(ProfileFile& ini, bool on) {
    ini.WriteString(NotificationSection, "Aktiv", on ? "1" : "0");
}

} // namespace tarnvik::settings
