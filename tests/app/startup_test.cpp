// SPDX-License-Identifier: GPL-3.0-or-later
// The start-up steps main() runs, run here the same way: Qt's own texts come
// out German whatever the system language (the suite runs under LC_ALL=C.UTF-8),
// one font everywhere, the icon, and the names the per-user folder is made of.
#include "app/Unit1.h"
#include "app/dialogs.h"
#include "app/language.h"
#include "app/logview.h"
#include "app/startup.h"
#include "fake_dialogs.h"
#include "support/temp_tree.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

// Separators are left out and the text is cut at the first tab, because Qt puts an item's shortcut
// behind one: "&Undo\tCtrl+Z" gives "&Undo". The "&" stays, so callers compare with it.
QStringList actionTexts(const QMenu* menu) {
    QStringList out;
    for (const QAction* a : menu->actions())
        if (!a->isSeparator())
            out << a->text().section(QLatin1Char('\t'), 0, 0); // without the shortcut
    return out;
}

// Buttons at any depth of the dialog, in the order findChildren meets them. isVisibleTo leaves out
// buttons the dialog keeps hidden, and the check for empty text leaves out those that show just an
// icon.
QStringList buttonTexts(const QWidget* dialog) {
    QStringList out;
    for (const QAbstractButton* b : dialog->findChildren<QAbstractButton*>())
        if (b->isVisibleTo(dialog) && !b->text().isEmpty())
            out << b->text();
    return out;
}

// Unlike buttonTexts this does not ask whether a label is visible, so hidden labels are in the
// list too. Labels without text, such as those holding an icon, are left out.
QStringList labelTexts(const QWidget* dialog) {
    QStringList out;
    for (const QLabel* l : dialog->findChildren<QLabel*>())
        if (!l->text().isEmpty())
            out << l->text();
    return out;
}

// Runs `inspect` on the modal dialog once it is open, then closes it with `close`.
void whenModalOpens(std::function<void(QWidget*)> inspect) {
    // The timer is queued before the caller makes its blocking call and fires inside that dialog's
    // own event loop, so this must be called first. `inspect` has to end the dialog itself, or the
    // blocking call does not return.
    QTimer::singleShot(0, [inspect = std::move(inspect)] {
        QWidget* modal = QApplication::activeModalWidget();
        // A failed check returns from this lambda, not from the test: `inspect` is then not run
        // and the lists it would fill stay empty.
        QVERIFY(modal);
        inspect(modal);
    });
}

} // namespace

class StartupTest : public QObject {
    Q_OBJECT

  private slots:
    // Runs once before the tests. Language, font, icon and names belong to the whole application,
    // so one set-up serves them all. The variable is set first so that the configuration path
    // iconAndNames compares lies in a known folder.
    void initTestCase() {
        qputenv("XDG_CONFIG_HOME", QByteArray("/tmp/tarnvik-startup-test-config"));
        tarnvik::app::setUpApplication(*qApp);
    }

    // Uses the real QtDialogs, not the fake. openFile blocks while the queued lambda copies the
    // texts and closes the dialog, so the captured references are still alive when it runs.
    void fileDialogSpeaksGerman() {
        QtDialogs dialogs;
        QStringList buttons, labels;
        whenModalOpens([&](QWidget* modal) {
            buttons = buttonTexts(modal);
            labels = labelTexts(modal);
            // Rejecting ends the dialog as a cancel does, which is why openFile must come back
            // without a value.
            static_cast<QDialog*>(modal)->reject();
        });
        const auto chosen = dialogs.openFile(nullptr, {QStringLiteral("Anarchy Online"),
                                                       {QStringLiteral("Anarchy.Exe")},
                                                       QStringLiteral("Anarchy"),
                                                       QStringLiteral("exe"),
                                                       QString()});
        QVERIFY(!chosen);
        QVERIFY2(buttons.contains(QStringLiteral("&Öffnen")), qPrintable(buttons.join('|')));
        QVERIFY2(buttons.contains(QStringLiteral("Abbrechen")), qPrintable(buttons.join('|')));
        QVERIFY2(labels.contains(QStringLiteral("Suchen in:")), qPrintable(labels.join('|')));
        QVERIFY2(labels.contains(QStringLiteral("Datei&name:")), qPrintable(labels.join('|')));
        QVERIFY2(labels.contains(QStringLiteral("Dateien des Typs:")),
                 qPrintable(labels.join('|')));
    }

    void questionAnswersJaOrNein() {
        QtDialogs dialogs;
        QStringList buttons;
        QString caption;
        whenModalOpens([&](QWidget* modal) {
            buttons = buttonTexts(modal);
            caption = modal->windowTitle();
            QTest::keyClick(modal, Qt::Key_Escape); // Esc answers "Nein"
        });
        // Blocks until the Escape queued above has been handled; false means the question was
        // answered with no.
        QVERIFY(!dialogs.question(nullptr, QStringLiteral("Trotzdem beenden?")));
        QCOMPARE(caption, QStringLiteral("Tarnvik"));
        // The whole list is compared, so an extra button or another order fails as well as a wrong
        // text.
        QCOMPARE(buttons, (QStringList{QStringLiteral("&Ja"), QStringLiteral("&Nein")}));
    }

    void logViewContextMenuSpeaksGerman() {
        tarnvik::testing::TempTree tree;
        FakeDialogs fake;
        TForm1 w(QString::fromStdString(tree.path("TarnvikCfg.ini")), fake);
        // createStandardContextMenu hands the menu to its caller, so the unique_ptr deletes it.
        const std::unique_ptr<QMenu> menu(w.MemoPlayershoplog->createStandardContextMenu());
        const QStringList texts = actionTexts(menu.get());
        QVERIFY2(texts.contains(QStringLiteral("&Rückgängig")), qPrintable(texts.join('|')));
        QVERIFY2(texts.contains(QStringLiteral("Alles auswählen")), qPrintable(texts.join('|')));
        QVERIFY2(!texts.contains(QStringLiteral("&Undo")), qPrintable(texts.join('|')));
    }

    // With English chosen Qt's own dialogs and menus speak Qt's English; back
    // in German they speak German again.
    void qtTextsFollowTheLanguage() {
        using tarnvik::settings::Language;
        // The language is application-wide and would carry over into later tests. The order is
        // therefore English first, then back to German below, with the checks of each language
        // right after its switch.
        QVERIFY(tarnvik::app::setLanguage(Language::English));
        QtDialogs dialogs;
        QStringList buttons;
        whenModalOpens([&](QWidget* modal) {
            buttons = buttonTexts(modal);
            QTest::keyClick(modal, Qt::Key_Escape);
        });
        QVERIFY(!dialogs.question(nullptr, QStringLiteral("Quit anyway?")));
        QCOMPARE(buttons, (QStringList{QStringLiteral("&Yes"), QStringLiteral("&No")}));
        tarnvik::testing::TempTree tree;
        FakeDialogs fake;
        TForm1 w(QString::fromStdString(tree.path("TarnvikCfg.ini")), fake);
        std::unique_ptr<QMenu> menu(w.MemoPlayershoplog->createStandardContextMenu());
        QVERIFY2(actionTexts(menu.get()).contains(QStringLiteral("&Undo")),
                 qPrintable(actionTexts(menu.get()).join('|')));

        QVERIFY(tarnvik::app::setLanguage(Language::German));
        // The earlier menu was built while English was chosen, so a new one is asked for. The
        // window stays the same: it need not be rebuilt for its menus to follow the language.
        menu.reset(w.MemoPlayershoplog->createStandardContextMenu());
        QVERIFY2(actionTexts(menu.get()).contains(QStringLiteral("&Rückgängig")),
                 qPrintable(actionTexts(menu.get()).join('|')));
        whenModalOpens([&](QWidget* modal) {
            buttons = buttonTexts(modal);
            QTest::keyClick(modal, Qt::Key_Escape);
        });
        QVERIFY(!dialogs.question(nullptr, QStringLiteral("Trotzdem beenden?")));
        QCOMPARE(buttons, (QStringList{QStringLiteral("&Ja"), QStringLiteral("&Nein")}));
    }

    void oneFontForWindowMenusAndBoxes() {
        tarnvik::testing::TempTree tree;
        FakeDialogs fake;
        TForm1 w(QString::fromStdString(tree.path("TarnvikCfg.ini")), fake);
        QCOMPARE(QApplication::font(), tarnvik::app::applicationFont());
        // QFontInfo tells the font really used after matching, not the one requested, so equal
        // values here mean that the widgets look alike on screen.
        const QFontInfo window(w.font());
        QCOMPARE(window.pixelSize(), 11);
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Tarnvik"), QStringLiteral("x"));
        QFileDialog fileDialog;
        const QMenu* datei = w.menuBar()->findChild<QMenu*>(QStringLiteral("Datei1"));
        QVERIFY(datei);
        for (const QWidget* other :
             {static_cast<const QWidget*>(&box), static_cast<const QWidget*>(&fileDialog),
              static_cast<const QWidget*>(datei), static_cast<const QWidget*>(w.menuBar())}) {
            const QFontInfo info(other->font());
            QCOMPARE(info.family(), window.family());
            QCOMPARE(info.pixelSize(), window.pixelSize());
        }
    }

    void iconAndNames() {
        const QIcon icon = QApplication::windowIcon();
        QVERIFY(!icon.isNull());
        // availableSizes lists the sizes the icon really holds, so a missing one fails here even
        // though Qt could scale another in its place.
        for (const int size : {16, 32, 48, 256})
            QVERIFY2(icon.availableSizes().contains(QSize(size, size)),
                     qPrintable(QString::number(size)));
        tarnvik::testing::TempTree tree;
        FakeDialogs fake;
        TForm1 w(QString::fromStdString(tree.path("TarnvikCfg.ini")), fake);
        QVERIFY(!w.windowIcon().isNull());

        QCOMPARE(QApplication::applicationName(), QStringLiteral("Tarnvik"));
        QCOMPARE(QApplication::applicationVersion(), QStringLiteral(TARNVIK_VERSION));
        QCOMPARE(QGuiApplication::desktopFileName(), QStringLiteral("io.github.tarnvik.Tarnvik"));
        // No organisation folder in between: ~/.config/Tarnvik on Linux,
        // %APPDATA%\Tarnvik on Windows.
#ifdef _WIN32
        QCOMPARE(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation),
                 QDir::fromNativeSeparators(qEnvironmentVariable("APPDATA")) +
                     QStringLiteral("/Tarnvik"));
#else
        // The folder set in initTestCase plus the application name: an organisation name would add
        // a level between the two.
        QCOMPARE(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation),
                 QStringLiteral("/tmp/tarnvik-startup-test-config/Tarnvik"));
#endif
    }
};

// Creates the QApplication before the tests run, which initTestCase needs for qApp.
QTEST_MAIN(StartupTest)
#include "startup_test.moc"
