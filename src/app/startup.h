// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFont>
#include <QIcon>
#include <QString>

class QApplication;
class QCoreApplication;

// The program's start-up steps, shared by main() and the window tests so that
// both run the same code.
namespace tarnvik::app {

// The id the desktop entry, the icon and the AppStream data are named by.
inline constexpr const char* AppId = "io.github.tarnvik.Tarnvik";

// Sets the application title "Tarnvik" (the caption of every message box) and
// the version. No organisation is set, so Qt's per-user configuration folder
// is ~/.config/Tarnvik.
void setApplicationIdentity();

// Loads Qt's own German texts (qtbase_de from Qt's translations folder) into
// `app`, whatever the system language: the window is German, so Qt's dialogs
// and context menus must be too. False when the translation is not installed;
// Qt's texts then stay English.
bool loadQtGermanTexts(QCoreApplication& app);

// The one font of the program: the window, its menus, message boxes and Qt's
// dialogs all use it.
QFont applicationFont();

// The application icon in every size the program ships.
QIcon applicationIcon();

// Every start-up step of the window program: identity, German Qt texts, font,
// icon. Call it right after the QApplication is made, before any widget.
void setUpApplication(QApplication& app);

// The settings file for this executable: beside it, or in the per-user
// configuration folder when it cannot be written there.
QString settingsFilePath();

// The per-user folder the settings file goes to when the executable's folder
// cannot be written: ~/.config/Tarnvik on Linux, %APPDATA%\Tarnvik (the
// roaming profile, which follows the user) on Windows.
QString userSettingsFolder();

// The options of Qt's platform plugin the window is drawn with, set before
// the QApplication is made; a platform chosen by the user (QT_QPA_PLATFORM)
// stays as it is.
void setPlatformDefaults();

} // namespace tarnvik::app
