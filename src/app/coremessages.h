// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The core hands the window figures, codes and values, and German texts of
// its own where the German program shows them as they are; the window puts
// them into the language shown. Texts the core builds from figures (the note
// about new sales, the overview's cells) are worded here from the figures;
// the history's messages and a file that could not be saved come as codes and
// values (history::StoreError, FileNotSaved) and are worded here. The reasons
// of file errors, German texts of the core, are looked up in the translation
// by their German wording, which the table in coremessages.cpp hands to
// lupdate. The English error texts of the log and settings files ("Cannot
// open file", "List index out of bounds", "is not a valid integer value",
// "Unable to write to") are the same in every language.

#include "gamedata/gamedata.h"
#include "history/history.h"
#include "overview/overview.h"
#include "shoplog/lastlook.h"

#include <QString>

#include <exception>
#include <string>
#include <string_view>
#include <vector>

namespace tarnvik::app {

// "2 neue Verkäufe, 3,500 Credits", "1 neuer Verkauf, …", "Keine neuen
// Verkäufe" in the language shown; in German exactly shoplog::newSalesNote.
QString newSalesNoteText(const shoplog::NewLines& lines, const std::string& separator);

// The log view's line for a character without a log:
// "Der Char <label> hat nichts verkauft".
QString nothingSoldText(const QString& label);

// What a scan left out (not empty): the accounts and characters beyond the
// tables' slots, and the folder names with a line break, which are shown
// with "\n" and "\r" in their place so that each stays on one line.
QString scanOverflowText(const ScanOverflow& overflow);

// The overview's column header and cell texts in the language shown; in
// German the core's own (overview::columnHeader, overview::cellText).
QString overviewHeader(overview::Column column);
QString overviewCell(const overview::Row& row, overview::Column column,
                     const overview::CellFormat& format);
// The selected rows for the clipboard, as the cells show them, below the header line.
QString overviewClipboardText(const std::vector<const overview::Row*>& rows,
                              const overview::CellFormat& format);

// The sales history's buckets in the language shown; in German the core's
// own texts (history::bucketLabel, bucketText, coveredDays). English: "Mon 14
// Dec", "Wk 51", "Dec 2026"; "Mon 14 Dec 2026", "Week 51/2026 (14 Dec – 20
// Dec)", "December 2026"; "16 Nov 2026 – 15 Dec 2026".
QString bucketLabelText(history::Period period, const history::Bucket& bucket);
QString bucketText(history::Period period, const history::Bucket& bucket);
QString coveredDaysText(history::Period period, const std::vector<history::Bucket>& buckets);

// A message of the history in the language shown; in German the texts the
// history always had.
QString historyMessageText(const history::Message& message);

// The error box's text for an exception in the language shown: a StoreError
// worded from its code, a FileNotSaved from its path and reason, any other
// error from its text (coreErrorText of the text as errorBoxText ends it).
QString errorBoxMessage(const std::exception& error);

// An error text as the error box shows it in the language shown: a file
// error's German reason ("Cannot open file "<path>". <reason>" or the reason
// alone) is translated, the rest stays as it is.
QString coreErrorText(const QString& text);

// The German reasons of file errors the translation knows (for the test that
// every reason of the core is among them).
std::vector<std::string_view> translatedFileReasons();

} // namespace tarnvik::app
