// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/language.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace tarnvik::app {

namespace {

Language Current = Language::German;

// The translators live as long as the program (the command line makes an
// application of its own before the window's); each is installed while its
// language is shown.
QTranslator* ownEnglish() {
    static QTranslator translator;
    static const bool loaded = translator.load(QStringLiteral(":/i18n/tarnvik_en.qm"));
    Q_UNUSED(loaded);
    return &translator;
}

QTranslator* qtGerman() {
    static QTranslator translator;
    // Qt's translations folder where the system has one (Debian's package);
    // the Windows program carries the file in itself.
    static const bool loaded =
        translator.load(QStringLiteral("qtbase_de"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        translator.load(QStringLiteral(":/translations/qtbase_de.qm"));
    Q_UNUSED(loaded);
    return &translator;
}

// Installs or removes `translator` once; Qt would install it twice.
bool installed(QTranslator* translator, bool& isIn, bool wanted) {
    if (translator->isEmpty())
        return !wanted;
    if (wanted && !isIn)
        QCoreApplication::installTranslator(translator);
    else if (!wanted && isIn)
        QCoreApplication::removeTranslator(translator);
    isIn = wanted;
    return true;
}

bool QtGermanIn = false;
bool OwnEnglishIn = false;
// The application the flags above speak of; a new one has no translators.
const QCoreApplication* InstalledIn = nullptr;

} // namespace

Language currentLanguage() {
    return Current;
}

bool setLanguage(Language language) {
    Current = language;
    if (InstalledIn != QCoreApplication::instance()) {
        InstalledIn = QCoreApplication::instance();
        QtGermanIn = OwnEnglishIn = false;
        QObject::connect(QCoreApplication::instance(), &QObject::destroyed,
                         [] { InstalledIn = nullptr; });
    }
    const bool english = language == Language::English;
    // Qt's own source texts are English: English needs no translation of them.
    const bool qt = installed(qtGerman(), QtGermanIn, !english);
    const bool own = installed(ownEnglish(), OwnEnglishIn, english);
    // Qt posts the LanguageChange events to the windows; they are delivered
    // now, so the windows show the new language when this returns.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    return qt && own;
}

std::string textSeparator(const std::string& systemSeparator) {
    return englishShown() ? std::string(",") : systemSeparator;
}

QString shownDateTime(std::int64_t secondsSinceEpoch) {
    const QDateTime time = QDateTime::fromSecsSinceEpoch(secondsSinceEpoch);
    if (englishShown())
        return QLocale(QLocale::English, QLocale::UnitedKingdom)
            .toString(time, QStringLiteral("d MMM yyyy HH:mm"));
    return time.toString(QStringLiteral("dd.MM.yyyy HH:mm"));
}

} // namespace tarnvik::app
