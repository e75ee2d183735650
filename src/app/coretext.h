// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class QComboBox;

// Text from the core is bytes: account and character names as the file
// system or the settings file gave them, paths, messages. Settings files
// written on the game's platform hold Windows-1252 text, ours hold UTF-8, and
// a folder name may be either, so the window shows bytes as UTF-8 when they
// are well-formed UTF-8 and as Windows-1252 otherwise. Shown text is never
// turned back into a name: list entries keep the bytes they show.

QString displayText(std::string_view bytes);

// A log's text as the log view shows it: Windows-1252, whatever the bytes
// are, so a line told elsewhere (a notification) reads as it does in the view.
QString logText(std::string_view cp1252);

// Paths between Qt and the core. The core keeps paths in the system's form:
// on Linux the file system's bytes, on Windows UTF-8 with "\\" between the
// names (Qt's dialogs and folders give "/"). pathText is the way back, for
// paths Qt opens or shows as a starting point.
std::string corePath(const QString& path);
QString pathText(std::string_view path);

// The account box's items keep the account's bytes beside the shown text.
void addAccountItem(QComboBox* box, const std::string& name);
// The bytes of an item; empty for an index out of range (no item selected).
std::string accountItemBytes(const QComboBox* box, int index);

// An edit field's text that was set from bytes: while the field still shows
// exactly that text it stands for those bytes; text the user changed is
// taken as UTF-8.
class EditedName {
  public:
    QString show(std::string bytes);
    std::string bytesFor(const QString& text) const;

  private:
    QString shown_;
    std::string bytes_;
};

// The names a message lists: the first `shown` names, joined with ", ", and
// for the rest "… und N weitere", so a long list keeps the message on screen.
inline constexpr std::size_t ListedNamesShown = 20;
QString listedNames(const std::vector<std::string>& names, std::size_t shown = ListedNamesShown);
