// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "settings/settings.h"

#include <QString>

#include <cstdint>
#include <string>

// The language of the window's texts. German is the program's own: its texts
// are written in German in the code and shown as they stand. English comes
// from the translation built into the program (":/i18n/tarnvik_en.qm"), and Qt's
// own dialogs and menus then show Qt's English texts; with German they show
// Qt's German translation (qtbase_de).
//
// Switching installs or removes the translators; Qt then sends every window a
// LanguageChange event, upon which each window sets its texts again. The
// switch is delivered before setLanguage returns.
namespace tarnvik::app {

using settings::Language;

// The language shown now (German until setLanguage chose another).
Language currentLanguage();
inline bool englishShown() {
    return currentLanguage() == Language::English;
}

// Shows `language`. False when a translation it needs is not there: the
// English texts are built into the program and always are; Qt's German
// texts may be missing (Qt's dialogs then stay English).
bool setLanguage(Language language);

// The thousands separator of money and counts outside the main window's
// money labels (those keep the user's regional setting): "," in English,
// the user's `systemSeparator` in German, as before.
std::string textSeparator(const std::string& systemSeparator);

// A file's last change as the windows show it, local time: "15.12.2026 16:22"
// in German, "15 Dec 2026 16:22" in English.
QString shownDateTime(std::int64_t secondsSinceEpoch);

} // namespace tarnvik::app
