// SPDX-License-Identifier: GPL-3.0-or-later
#include "overview/summary_cli.h"

#include "gamedata/gamedata.h"
#include "overview/overview.h"
#include "overview/table_text.h"
#include "platform/errors.h"
#include "platform/profile_file.h"
#include "platform/system_error.h"
#include "platform/text.h"
#include "settings/settings.h"
#include "shoplog/money.h"
#include "shoplog/shoplog.h"

#include <cerrno>
#include <iostream>
#include <new>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "platform/native_io.h"

namespace tarnvik::overview {

namespace {

constexpr std::string_view SummaryOption = "--summary";
constexpr std::string_view CsvOption = "--csv";

// Broken by hand to fit 80 columns.
constexpr std::string_view Usage =
    "Aufruf: tarnvik --summary [SPIELORDNER] [--csv]\n"
    "  Zeigt die Übersicht aller Shops ohne Fenster an.\n"
    "  SPIELORDNER  der Ordner mit Anarchy.Exe; ohne ihn gelten der Spielordner\n"
    "               und die Namen aus der Einstellungsdatei.\n"
    "  --csv        die Tabelle als CSV (UTF-8, \";\" als Trennzeichen) statt\n"
    "               als Text.\n";

// A failure the summary reports as it is, with exit code 1.
struct SummaryError {
    std::string message;
};

// The thousands separator of the user's locale, as the window takes it.
std::string localeSeparator() {
    return shoplog::resolveThousandsSeparator(native::thousandsSeparator());
}

std::string quoted(std::string_view text) {
    return "\u201E" + toUtf8(text) + "\u201C";
}

// The game folder of a path given on the command line, in the platform's
// form and ending in its separator.
std::string gameFolderOf(const std::string& typed) {
    const std::string given = nativeSeparators(typed);
    native::Stat info{};
    if (native::stat(given, info) != 0)
        throw SummaryError{"Der Spielordner " + quoted(given) + " existiert nicht."};
    std::string folder = native::isFolder(info) ? given : ExtractFileDir(given);
    if (folder.empty() || folder.back() != PathDelim)
        folder += PathDelim;
    return folder;
}

void scan(GameState& state) {
    state.ensureTable();
    try {
        GetNewAccounts(state);
    } catch (const Error&) {
        // The scan's only error: no "login.cfg" below "Prefs".
        throw SummaryError{"Im Spielordner " + quoted(state.AODir) +
                           " wurden keine Accounts gefunden (keine login.cfg unter Prefs)."};
    }
}

// The stored state, read without ever writing the file.
void restore(const std::string& settingsPath, GameState& state) {
    // Opened without waiting: a pipe would hold the open until a writer came.
    const int fd =
        native::open(settingsPath, O_RDONLY | native::OpenNonBlocking | native::OpenClosedOnExec);
    if (fd < 0) {
        if (errno == ENOENT)
            throw SummaryError{"Die Einstellungsdatei " + quoted(settingsPath) +
                               " fehlt. Geben Sie den Spielordner an: tarnvik --summary "
                               "SPIELORDNER"};
        throw SummaryError{"Die Einstellungsdatei " + quoted(settingsPath) +
                           " kann nicht gelesen werden: " + native::reasonText(errno)};
    }
    // Only a regular file is read: a pipe or device could block or never end.
    native::Stat info{};
    std::optional<std::string> reason;
    if (native::fstat(fd, info) != 0)
        reason = native::reasonText(errno);
    else if (native::isFolder(info))
        reason = std::string(fileReasonText(FileReason::IsFolder));
    else if (!native::isRegular(info))
        reason = std::string(fileReasonText(FileReason::NotRegularFile));
    char probe = 0;
    if (!reason && native::read(fd, &probe, 1) < 0)
        reason = native::reasonText(errno);
    native::close(fd);
    if (reason)
        throw SummaryError{"Die Einstellungsdatei " + quoted(settingsPath) +
                           " kann nicht gelesen werden: " + *reason};

    ProfileFile ini(settingsPath);
    const std::string folder = settings::readGameFolder(ini);
    if (folder.empty())
        throw SummaryError{"In der Einstellungsdatei " + quoted(settingsPath) +
                           " ist kein Spielordner gespeichert. Geben Sie ihn an: tarnvik "
                           "--summary SPIELORDNER"};
    state.AODir = folder;
    try {
        settings::restoreTables(ini, state);
    } catch (const Error& e) {
        throw SummaryError{"Die Einstellungsdatei " + quoted(settingsPath) +
                           " ist fehlerhaft: " + errorBoxText(e.what())};
    }
}

// Writes the table and makes sure it has left the program: a full disk, a
// closed or broken output must not end a script's call with success.
void writeOut(std::ostream& out, const std::string& text) {
    errno = 0;
    out << text;
    if (out)
        out.flush();
    if (!out) {
        const int error = errno;
        throw SummaryError{"Die Ausgabe konnte nicht geschrieben werden" +
                           (error != 0 ? ": " + native::reasonText(error) : ".")};
    }
}

} // namespace

bool wantsSummary(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i)
        if (argv[i] && std::string_view(argv[i]) == SummaryOption)
            return true;
    return false;
}

int summaryMain(int argc, const char* const* argv, const std::string& settingsPath,
                std::ostream& out, std::ostream& err) {
    std::optional<std::string> folder;
    bool csv = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i] ? argv[i] : "";
        if (arg == SummaryOption)
            continue;
        if (arg == CsvOption) {
            csv = true;
        } else if (!arg.empty() && arg.front() != '-' && !folder) {
            folder = std::string(arg);
        } else {
            err << (arg.empty() || arg.front() != '-' ? "Nur ein Spielordner ist erlaubt: "
                                                      : "Unbekannte Option: ")
                << toUtf8(arg) << '\n'
                << Usage;
            return 2;
        }
    }
    return runSummary(folder, csv, settingsPath, out, err);
}

int runSummary(const std::optional<std::string>& gameFolder, bool csv,
               const std::string& settingsPath, std::ostream& out, std::ostream& err) {
    try {
        GameState state;
        if (gameFolder) {
            state.AODir = gameFolderOf(*gameFolder);
        } else {
            restore(settingsPath, state);
        }
        scan(state);
        const std::atomic<bool> never{false};
        const auto rows = readOverview(state, false, nullptr, never);
        // The CSV's records end in CR LF already; on Windows a text-mode
        // standard output would make that CR CR LF.
        if (csv && &out == &std::cout)
            native::binaryStandardOutput();
        writeOut(out, csv ? csvText(*rows) : plainTable(*rows, localeSeparator()));
        return 0;
    } catch (const SummaryError& e) {
        err << e.message << '\n';
    } catch (const std::bad_alloc&) {
        err << "Nicht genug Speicher für die Übersicht.\n";
    } catch (const std::exception& e) {
        err << "Die Übersicht ist fehlgeschlagen: " << toUtf8(e.what()) << '\n';
    }
    return 1;
}

} // namespace tarnvik::overview
