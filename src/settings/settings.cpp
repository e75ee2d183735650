#include "settings/settings.h"

#include "platform/text.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

#include <unistd.h>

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

std::string chooseSettingsPath(std::string_view exeDir, bool fileBesideExe, bool exeDirWritable,
                               std::string_view userConfigDir) {
    if (fileBesideExe || exeDirWritable || userConfigDir.empty())
        return settingsPath(exeDir);
    return settingsPath(userConfigDir);
}

std::string locateSettingsFile(std::string_view exeDir, std::string_view userConfigDir) {
    const std::string beside = settingsPath(exeDir);
    std::error_code ec;
    const bool exists = std::filesystem::exists(beside, ec);
    // The save writes a temporary file beside the settings file and renames
    // it, so the folder itself must be writable.
    const std::string folder = exeDir.empty() ? std::string(".") : std::string(exeDir);
    const bool writable = ::access(folder.c_str(), W_OK) == 0;
    std::string path = chooseSettingsPath(exeDir, exists, writable, userConfigDir);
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
    return ini.ReadString(SectionGame, "Verzeichnis", "");
}

void writeGameFolder(ProfileFile& ini, std::string_view aoDir) {
    ini.WriteString(SectionGame, "Verzeichnis", aoDir);
}

std::int32_t readOrgTax(ProfileFile& ini) {
    return StrToInt(ini.ReadString(SectionGame, "OrgSteuer", "0"));
}

std::string readLastAccount(ProfileFile& ini) {
    return ini.ReadString(SectionAccounts, "LastAcc", "");
}

// Each account is read whole into a scratch record and only then put into its
// slot and counted. A count that fails to convert thus leaves the accounts
// before it restored and counted, and neither a half-read account in the
// table nor a count that takes in slots never read. A later save then writes
// only what was restored and leaves the keys of the unread accounts in the
// file as they were.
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
        state.Accounts[static_cast<std::size_t>(n - 1)] = std::move(account);
        state.AccountCount = n;
    }
}

void save(ProfileFile& ini, const GameState& state, std::string_view lastAccount,
          std::int32_t orgTax) {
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
        ini.commit();
    } catch (...) {
        ini.rollback();
        throw;
    }
}

} // namespace tarnvik::settings
