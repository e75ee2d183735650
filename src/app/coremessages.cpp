// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/coremessages.h"

#include "app/coretext.h"
#include "app/language.h"
#include "history/income_text.h"
#include "overview/table_text.h"
#include "platform/atomic_file.h"
#include "platform/text.h"
#include "shoplog/money.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <QStringList>

#include <array>

namespace tarnvik::app {

namespace {

// Words the core's messages, dates and table cells in the language shown. Where the core has a
// finished text of its own, it is returned unchanged unless English is shown; for English, dates
// are formatted anew and words are looked up with the German text as the key. Errors that carry
// fields (history::Message, FileNotSaved) are worded from those fields, while other errors are
// recognised by their text. Lookups happen at each call, so a text made before a language change
// keeps its old language until it is requested again.
constexpr const char* Context = "CoreText";

// `source` must be a literal marked with QT_TRANSLATE_NOOP somewhere, since lupdate cannot see
// through the variable. Without a translation Qt returns the German source itself.
QString coreText(const char* source) {
    return QCoreApplication::translate(Context, source);
}

// The length is passed along because a string_view need not end in a zero byte.
QString utf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The reasons the core gives for a file that cannot be read or written
// (platform/system_error_text.cpp), for lupdate.
constexpr std::array FileReasons = {
    QT_TRANSLATE_NOOP("CoreText", "Datei oder Ordner nicht gefunden"),
    QT_TRANSLATE_NOOP("CoreText", "Ein Teil des Pfads ist kein Ordner"),
    QT_TRANSLATE_NOOP("CoreText", "Ist ein Ordner"),
    QT_TRANSLATE_NOOP("CoreText", "Keine gewöhnliche Datei"),
    QT_TRANSLATE_NOOP("CoreText", "Zugriff verweigert"),
    QT_TRANSLATE_NOOP("CoreText", "Schreibgeschützt"),
    QT_TRANSLATE_NOOP("CoreText", "Die Datei wird von einem anderen Programm verwendet"),
    QT_TRANSLATE_NOOP("CoreText", "Kein Platz mehr auf dem Datenträger"),
    QT_TRANSLATE_NOOP("CoreText", "Speicherkontingent überschritten"),
    QT_TRANSLATE_NOOP("CoreText", "Dateiname zu lang"),
    QT_TRANSLATE_NOOP("CoreText", "Ungültiger Dateiname"),
    QT_TRANSLATE_NOOP("CoreText", "Zu viele Ebenen symbolischer Links"),
    QT_TRANSLATE_NOOP("CoreText", "Zu viele offene Dateien"),
    QT_TRANSLATE_NOOP("CoreText", "Ein-/Ausgabefehler"),
    QT_TRANSLATE_NOOP("CoreText", "Unbekannter Fehler"),
};

// SQLite's primary result codes (sqlite3.h) for which the history's messages
// give a reason of their own instead of SQLite's English text.
struct SqliteReason {
    // Compared as a whole number: an extended code such as 266 (SQLITE_IOERR_READ, 10 + 256)
    // matches no entry.
    int code;
    // The German source, not a finished text; it is translated when looked up, so the table can be
    // constant.
    const char* text;
};
constexpr std::array SqliteReasons = {
    SqliteReason{3, QT_TRANSLATE_NOOP("CoreText", "Zugriff verweigert")},        // SQLITE_PERM
    SqliteReason{7, QT_TRANSLATE_NOOP("CoreText", "Nicht genug Speicher")},      // SQLITE_NOMEM
    SqliteReason{8, QT_TRANSLATE_NOOP("CoreText", "Schreibgeschützt")},          // SQLITE_READONLY
    SqliteReason{10, QT_TRANSLATE_NOOP("CoreText", "Ein-/Ausgabefehler")},       // SQLITE_IOERR
    SqliteReason{11, QT_TRANSLATE_NOOP("CoreText", "Die Datei ist beschädigt")}, // SQLITE_CORRUPT
    SqliteReason{
        13, QT_TRANSLATE_NOOP("CoreText", "Kein Platz mehr auf dem Datenträger")}, // SQLITE_FULL
    SqliteReason{14, QT_TRANSLATE_NOOP("CoreText",
                                       "Die Datei kann nicht geöffnet werden")}, // SQLITE_CANTOPEN
    SqliteReason{22, QT_TRANSLATE_NOOP(
                         "CoreText", "Die Datei ist zu groß für das Dateisystem")}, // SQLITE_NOLFS
    SqliteReason{23, QT_TRANSLATE_NOOP("CoreText", "Zugriff verweigert")},          // SQLITE_AUTH
};

// The reason of a history failure in the language shown; SQLite's own text
// for a code the table does not name.
QString sqliteReasonText(int code, const std::string& sqliteText) {
    for (const SqliteReason& r : SqliteReasons)
        if (r.code == code)
            return coreText(r.text);
    return displayText(sqliteText);
}

// The overview's headers, in the order of overview::Column.
constexpr std::array<const char*, overview::ColumnCount> Headers = {
    QT_TRANSLATE_NOOP("Overview", "Account"),  QT_TRANSLATE_NOOP("Overview", "Char"),
    QT_TRANSLATE_NOOP("Overview", "ID"),       QT_TRANSLATE_NOOP("Overview", "Zeilen"),
    QT_TRANSLATE_NOOP("Overview", "Verkäufe"), QT_TRANSLATE_NOOP("Overview", "Einnahmen"),
    QT_TRANSLATE_NOOP("Overview", "Neu"),      QT_TRANSLATE_NOOP("Overview", "Letzte Änderung"),
    QT_TRANSLATE_NOOP("Overview", "Fehler")};

// A file error's reason in the language shown; a reason the translation does
// not know (the system's own text) stays as it is.
QString reasonText(const QString& reason) {
    // The reason itself is the key and must match a marked source to the letter. "Zugriff
    // verweigert" is found, "Zugriff verweigert." is not, which is why coreErrorText splits off
    // the period first.
    return QCoreApplication::translate(Context, reason.toUtf8().constData());
}

// Replaces character by character, so "a\r\nb" gets two spaces. This keeps a cell from opening a
// new column or row in the tab-separated text.
QString flattened(QString text) {
    for (QChar& c : text)
        if (c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            c = QLatin1Char(' ');
    return text;
}

// A fixed locale, so weekday and month names are English whatever the system's language is.
QLocale english() {
    return QLocale(QLocale::English, QLocale::UnitedKingdom);
}

// A bucket's first and last day, in local time as the history counts them.
QDate firstDay(const history::Bucket& bucket) {
    return QDateTime::fromSecsSinceEpoch(bucket.start).date();
}

QDate lastDay(history::Period period, const history::Bucket& bucket) {
    const QDate first = firstDay(bucket);
    switch (period) {
    case history::Period::Day:
        return first;
    case history::Period::Week:
        // Adds calendar days, not seconds: a week in which the clocks change still ends on its
        // seventh day. From 4 March this gives 10 March.
        return first.addDays(6);
    case history::Period::Month:
        // Built from the length of the first day's month, so leap years come out right: 1 February
        // 2024 gives 29 February.
        return QDate(first.year(), first.month(), first.daysInMonth());
    }
    return first;
}

} // namespace

// The short form, which leaves the year out for days and weeks: "Mon 4 Mar" where bucketText says
// "Mon 4 Mar 2024".
QString bucketLabelText(history::Period period, const history::Bucket& bucket) {
    if (!englishShown())
        return utf8(history::bucketLabel(period, bucket));
    switch (period) {
    case history::Period::Day:
        return english().toString(firstDay(bucket), QStringLiteral("ddd d MMM"));
    case history::Period::Week:
        return QCoreApplication::translate("History", "KW %1").arg(bucket.week);
    case history::Period::Month:
        return english().toString(firstDay(bucket), QStringLiteral("MMM yyyy"));
    }
    return {};
}

QString bucketText(history::Period period, const history::Bucket& bucket) {
    if (!englishShown())
        return utf8(history::bucketText(period, bucket));
    switch (period) {
    case history::Period::Day:
        return english().toString(firstDay(bucket), QStringLiteral("ddd d MMM yyyy"));
    case history::Period::Week:
        // The year is the bucket's own, not that of its first day, because the two can differ
        // around New Year: by the ISO count, the week from 30 December 2024 is week 1 of 2025.
        return QCoreApplication::translate("History", "KW %1/%2 (%3–%4)")
            .arg(QString::number(bucket.week), QString::number(bucket.year),
                 english().toString(firstDay(bucket), QStringLiteral("d MMM")),
                 english().toString(lastDay(period, bucket), QStringLiteral("d MMM")));
    case history::Period::Month:
        return english().toString(firstDay(bucket), QStringLiteral("MMMM yyyy"));
    }
    return {};
}

QString coveredDaysText(history::Period period, const std::vector<history::Bucket>& buckets) {
    if (!englishShown())
        return utf8(history::coveredDays(period, buckets));
    // front() and back() below need at least one bucket.
    if (buckets.empty())
        return {};
    // Runs from the first bucket's start to the last bucket's final day without sorting, so the
    // buckets must come in ascending order. Monthly buckets for January to March 2024 give "1 Jan
    // 2024 – 31 Mar 2024".
    return english().toString(firstDay(buckets.front()), QStringLiteral("d MMM yyyy")) +
           QStringLiteral(" – ") +
           english().toString(lastDay(period, buckets.back()), QStringLiteral("d MMM yyyy"));
}

QString newSalesNoteText(const shoplog::NewLines& lines, const std::string& separator) {
    // Both figures must be zero for this sentence; credits without a counted sale still get the
    // sentence with the sum.
    if (lines.sales == 0 && lines.credits == 0)
        return coreText(QT_TRANSLATE_NOOP("CoreText", "Keine neuen Verkäufe"));
    const QString credits =
        utf8(shoplog::moneyNumber(static_cast<long double>(lines.credits), separator));
    // Singular and plural are separate source texts, as the lookup here passes no number to Qt for
    // choosing a plural form.
    if (lines.sales == 1)
        return coreText(QT_TRANSLATE_NOOP("CoreText", "1 neuer Verkauf, %1 Credits")).arg(credits);
    return coreText(QT_TRANSLATE_NOOP("CoreText", "%1 neue Verkäufe, %2 Credits"))
        .arg(QString::number(lines.sales), credits);
}

QString nothingSoldText(const QString& label) {
    return QCoreApplication::translate("TForm1", "Der Char %1 hat nichts verkauft").arg(label);
}

// Builds up to two blocks, one for names beyond the limits and one for names with line breaks. The
// result is empty when nothing was left out, so a caller can test it for that.
QString scanOverflowText(const ScanOverflow& overflow) {
    QString text;
    if (!overflow.accounts.empty() || !overflow.characters.empty())
        text = QCoreApplication::translate(
            "TForm1", "Tarnvik kennt höchstens 100 Accounts und 100 Chars je Account. "
                      "Nicht aufgenommen wurden:");
    // Appends to `text` and skips an empty list together with its heading. The headings begin with
    // their own line break, so no separator is needed between the lists.
    const auto listLeftOut = [&text](const QString& heading, const std::vector<std::string>& left) {
        if (left.empty())
            return;
        text += heading + listedNames(left);
    };
    listLeftOut(QCoreApplication::translate("TForm1", "\nAccounts: "), overflow.accounts);
    listLeftOut(QCoreApplication::translate("TForm1", "\nChars: "), overflow.characters);
    if (!overflow.unstorable.empty()) {
        // The blank line is only wanted when the first block stands above.
        if (!text.isEmpty())
            text += QStringLiteral("\n\n");
        text += QCoreApplication::translate(
            "TForm1", "Diese Ordnernamen enthalten einen Zeilenumbruch, können nicht "
                      "gespeichert werden und wurden nicht aufgenommen:");
        // The line breaks are shown as "\n" and "\r", so each name stays one line.
        std::vector<std::string> shown;
        // Iterates over copies, because each name is rewritten while `overflow` stays const.
        for (std::string name : overflow.unstorable) {
            // Each break becomes two characters, so the search goes on two places further. In
            // "a\r\nb" the break at 1 turns into a backslash and "r", then the search from 3 finds
            // the second break, now at 3.
            for (std::size_t at = name.find_first_of("\r\n"); at != std::string::npos;
                 at = name.find_first_of("\r\n", at + 2))
                name.replace(at, 1, name[at] == '\r' ? "\\r" : "\\n");
            shown.push_back(std::move(name));
        }
        listLeftOut(QStringLiteral("\n"), shown);
    }
    return text;
}

// The column's value is the index into Headers, so a new or moved column needs the same change
// there.
QString overviewHeader(overview::Column column) {
    return QCoreApplication::translate("Overview", Headers[static_cast<std::size_t>(column)]);
}

QString overviewCell(const overview::Row& row, overview::Column column,
                     const overview::CellFormat& format) {
    using overview::Column;
    using overview::RowKind;
    // Made before the language check because it serves twice: as the whole result without English,
    // and as the fallback for cells that need no wording, such as numbers and names.
    const QString core = utf8(overview::cellText(row, column, format));
    if (!englishShown())
        return core;
    const overview::LogFigures& f = row.figures;
    switch (column) {
    case Column::Account:
        // Only the total's label is translated. An account that happens to be called "Gesamt"
        // keeps its name.
        if (row.kind == RowKind::GrandTotal)
            return QCoreApplication::translate("Overview", "Gesamt");
        break;
    case Column::Character:
        if (row.kind == RowKind::AccountTotal)
            return QCoreApplication::translate("Overview", "Summe");
        break;
    case Column::Changed:
        // A row without a modification time falls back to the core's cell. The integer division
        // drops the fraction: 1'700'000'000'999'999'999 gives 1'700'000'000.
        if (f.modified)
            return shownDateTime(*f.modified / 1'000'000'000);
        break;
    case Column::Error:
        // Total rows have no error text of their own but count the failed logs below them: 0
        // leaves the cell empty, 1 takes the singular text. A character's row passes its error
        // through coreErrorText.
        if (row.kind != RowKind::Character) {
            if (row.failed == 0)
                return {};
            return row.failed == 1 ? QCoreApplication::translate("Overview", "1 Log nicht lesbar")
                                   : QCoreApplication::translate("Overview", "%1 Logs nicht lesbar")
                                         .arg(row.failed);
        }
        return coreErrorText(core);
    default:
        break;
    }
    return core;
}

// Writes one header line and one line per row, each ended by a line break, also the last. Without
// rows the header line still comes out. The pointers are dereferenced unchecked, so none may be
// null.
QString overviewClipboardText(const std::vector<const overview::Row*>& rows,
                              const overview::CellFormat& format) {
    if (!englishShown())
        return utf8(overview::tabSeparated(rows, format, true));
    QString out;
    QStringList cells;
    for (std::size_t c = 0; c < overview::ColumnCount; ++c)
        cells << overviewHeader(static_cast<overview::Column>(c));
    out += cells.join(QLatin1Char('\t')) + QLatin1Char('\n');
    for (const overview::Row* row : rows) {
        cells.clear();
        // Flattened after translation, so that a path or error text with a tab in it cannot shift
        // the cells to its right.
        for (std::size_t c = 0; c < overview::ColumnCount; ++c)
            cells << flattened(overviewCell(*row, static_cast<overview::Column>(c), format));
        out += cells.join(QLatin1Char('\t')) + QLatin1Char('\n');
    }
    return out;
}

QString historyMessageText(const history::Message& message) {
    using history::Code;
    // The context must be the same as in the QT_TRANSLATE_NOOP marks below; under another one the
    // lookup would fail and the German text would appear.
    const auto t = [](const char* source) {
        return QCoreApplication::translate("History", source);
    };
    const QString path = displayText(message.path);
    // Its meaning depends on the code: the folder for FolderNotWritable, the new file name for
    // RenamedAside and ForeignWalMovedAside, SQLite's own text for Failed.
    const QString detail = displayText(message.detail);
    QString text;
    // There is no default branch, so a compiler that warns about unhandled enumerators can point
    // out a new code without a text.
    switch (message.code) {
    case Code::NotHistoryFile:
        text = t(QT_TRANSLATE_NOOP("History", "Der Verlauf \"%1\" ist keine gültige Verlaufsdatei "
                                              "und bleibt unverändert."))
                   .arg(path);
        break;
    case Code::NewerSchema:
        // Path and version go in with a single arg call. With two calls in a row, a "%2" inside
        // the path would be taken for the second placeholder.
        text = t(QT_TRANSLATE_NOOP("History", "Der Verlauf \"%1\" wurde von einer neueren "
                                              "Tarnvik-Version angelegt (Version %2) und bleibt "
                                              "unverändert."))
                   .arg(path, QString::number(message.version));
        break;
    case Code::FolderInPlace:
        text = t(QT_TRANSLATE_NOOP("History", "An der Stelle des Verlaufs \"%1\" liegt ein Ordner; "
                                              "er bleibt unverändert."))
                   .arg(path);
        break;
    case Code::NoRegularFile:
        text = t(QT_TRANSLATE_NOOP("History", "An der Stelle des Verlaufs \"%1\" liegt keine "
                                              "gewöhnliche Datei (etwa eine Pipe oder ein Gerät); "
                                              "sie bleibt unverändert."))
                   .arg(path);
        break;
    case Code::FolderNotWritable:
        // The folder comes first in this sentence, hence `detail` before `path`.
        text = t(QT_TRANSLATE_NOOP("History", "Im Ordner \"%1\" darf Tarnvik nicht schreiben, der "
                                              "Verlauf \"%2\" kann dort nicht geführt werden."))
                   .arg(detail, path);
        break;
    case Code::Locked:
        text = t(QT_TRANSLATE_NOOP("History", "Der Verlauf \"%1\" ist von einem anderen Programm "
                                              "gesperrt (2 Sekunden gewartet)."))
                   .arg(path);
        break;
    case Code::LockedNow:
        // Unlike Locked, this wording tells the user that the new sales are not lost but wait for
        // the next time.
        text = t(QT_TRANSLATE_NOOP("History", "Der Verlauf \"%1\" ist von einem anderen Programm "
                                              "gesperrt (2 Sekunden gewartet). Die neuen Verkäufe "
                                              "werden beim nächsten Mal eingetragen."))
                   .arg(path);
        break;
    case Code::ReadOnly:
        text = t(QT_TRANSLATE_NOOP("History", "Der Verlauf \"%1\" ist schreibgeschützt und bleibt "
                                              "unverändert."))
                   .arg(path);
        break;
    case Code::RenamedAside:
        text =
            t(QT_TRANSLATE_NOOP("History", "Der Verlauf \"%1\" ist beschädigt. Er wurde in "
                                           "\"%2\" umbenannt, ein neuer Verlauf wurde angelegt."))
                .arg(path, detail);
        break;
    case Code::DamagedNotRenamed:
        text = t(QT_TRANSLATE_NOOP("History", "Der Verlauf \"%1\" ist beschädigt und konnte nicht "
                                              "umbenannt werden; er bleibt unverändert."))
                   .arg(path);
        break;
    case Code::Failed:
        // SQLite's reason in words of the table; its own English text for the rest.
        text = t(QT_TRANSLATE_NOOP("History", "Der Verlauf \"%1\" konnte nicht gelesen oder "
                                              "geschrieben werden: %2."))
                   .arg(path, sqliteReasonText(message.sqliteCode, message.detail));
        break;
    case Code::AmountOutOfRange:
        text = t(QT_TRANSLATE_NOOP("History", "Die Verkäufe des Logs \"%1\" werden nicht in den "
                                              "Verlauf eingetragen: eine Zeile nennt einen Betrag "
                                              "über 2147483647 Credits."))
                   .arg(path);
        break;
    case Code::ForeignWalMovedAside:
        // The message carries only the database path and the new name. The second name is derived
        // here, as SQLite names its write-ahead log by appending "-wal": "x.db" has "x.db-wal".
        text = t(QT_TRANSLATE_NOOP("History", "Neben dem Verlauf \"%1\" lag die Datei \"%2\", die "
                                              "nicht zu ihm gehört. Sie wurde unverändert in "
                                              "\"%3\" umbenannt, der Verlauf selbst blieb "
                                              "unverändert."))
                   .arg(path, path + QStringLiteral("-wal"), detail);
        break;
    case Code::ForeignWalNotMoved:
        text = t(QT_TRANSLATE_NOOP("History", "Neben dem Verlauf \"%1\" liegt die Datei \"%2\", "
                                              "die nicht zu ihm gehört und nicht umbenannt werden "
                                              "konnte; beide bleiben unverändert."))
                   .arg(path, path + QStringLiteral("-wal"));
        break;
    }
    // Independent of the code, so any of the texts above can get this addition. Its source starts
    // with a space because it follows a finished sentence.
    if (message.off)
        text += t(QT_TRANSLATE_NOOP("History", " Der Verlauf ist für diese Sitzung abgeschaltet."));
    return text;
}

// Tries the error types with fields first, as their parts can be worded one by one; only the rest
// goes by what(). The casts use pointers, so a type that does not match gives null instead of
// throwing.
QString errorBoxMessage(const std::exception& error) {
    // The error box's closing period (errorBoxText) on a worded text.
    const auto ended = [](const QString& text) {
        return QString::fromStdString(errorBoxText(text.toStdString()));
    };
    if (const auto* store = dynamic_cast<const history::StoreError*>(&error))
        return ended(historyMessageText(store->message()));
    // The path is only decoded, while the reason is translated on its own before both go into the
    // sentence.
    if (const auto* notSaved = dynamic_cast<const FileNotSaved*>(&error))
        return ended(
            coreText(
                QT_TRANSLATE_NOOP("CoreText", "Die Datei %1 konnte nicht gespeichert werden: %2"))
                .arg(displayText(notSaved->path()), reasonText(displayText(notSaved->reason()))));
    // The closing period is added before the translation; the pattern in coreErrorText separates
    // it from the reason again.
    return coreErrorText(displayText(errorBoxText(error.what())));
}

QString coreErrorText(const QString& text) {
    if (!englishShown())
        return text;
    // "Cannot open file "<path>". <reason>": the English part stays.
    static const QRegularExpression cannotOpen(
        QStringLiteral("^(Cannot open file \".*\"\\. )(.*?)(\\.?)$"),
        QRegularExpression::DotMatchesEverythingOption);
    // The path part is greedy, so quotes inside a path do not end it early, and the reason is
    // lazy, so a final period falls into the third group. From `Cannot open file "a.log". Zugriff
    // verweigert.` only "Zugriff verweigert" is looked up, then the period is put back.
    if (const auto m = cannotOpen.match(text); m.hasMatch())
        return m.captured(1) + reasonText(m.captured(2)) + m.captured(3);
    // Any other text is looked up as a whole and stays as it is when no translation matches.
    return reasonText(text);
}

// Returns the German sources, not their translations. The views point at string literals, so they
// stay valid for the whole run.
std::vector<std::string_view> translatedFileReasons() {
    return {FileReasons.begin(), FileReasons.end()};
}

} // namespace tarnvik::app
