// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/startup.h"

#include "app/coretext.h"
#include "app/language.h"

#include "settings/settings.h"

#include <QApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QTranslator>

#include <cstdio>

namespace tarnvik::app {

void setApplicationIdentity() {
    QCoreApplication::setApplicationName(QStringLiteral("Tarnvik"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TARNVIK_VERSION));
    QCoreApplication::setOrganizationName(QString());
    QGuiApplication::setDesktopFileName(QLatin1String(AppId));
}

bool loadQtGermanTexts(QCoreApplication& app) {
    Q_UNUSED(app);
    // The program starts in German; the window switches to the language of
    // the settings file once it has read it.
    return setLanguage(Language::German);
}

QFont applicationFont() {
    // Tahoma at 11 pixels is the face the window's controls are laid out for.
    // Where it is missing, Liberation Sans (Arial's widths) is the closest
    // free face; the others follow in order of how well their widths fit.
    QFont font;
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("Liberation Sans"),
                      QStringLiteral("Arial"), QStringLiteral("Nimbus Sans"),
                      QStringLiteral("DejaVu Sans Condensed")});
    font.setPixelSize(11);
    return font;
}

QIcon applicationIcon() {
    QIcon icon;
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/tarnvik-%1.png").arg(size), QSize(size, size));
    return icon;
}

void setUpApplication(QApplication& app) {
    setApplicationIdentity();
    if (!loadQtGermanTexts(app))
        std::fputs("tarnvik: Die deutschen Texte von Qt (qtbase_de, Paket qt6-translations-l10n) "
                   "sind nicht installiert; Qts eigene Dialoge bleiben englisch.\n",
                   stderr);
    QApplication::setFont(applicationFont());
    QApplication::setWindowIcon(applicationIcon());
}

QString settingsFilePath() {
    const std::string exeDir = corePath(QCoreApplication::applicationDirPath());
    const std::string userDir = corePath(userSettingsFolder());
    return pathText(settings::locateSettingsFile(exeDir, userDir));
}

} // namespace tarnvik::app
