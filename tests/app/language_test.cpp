// SPDX-License-Identifier: GPL-3.0-or-later
// The windows in both languages: German shows the texts the window always
// had, English shows no German word, switching there and back restores every
// text, every control has a name for screen readers, and the English
// translation is complete.
#include "app/Unit1.h"
#include "app/characterlist.h"
#include "app/coremessages.h"
#include "app/findbar.h"
#include "app/fittext.h"
#include "app/historywindow.h"
#include "app/language.h"
#include "app/logview.h"
#include "app/orgspinbox.h"
#include "app/overviewwindow.h"
#include "app/prefschoicedialog.h"
#include "fake_dialogs.h"
#include "history/history.h"
#include "platform/atomic_file.h"
#include "platform/system_error.h"
#include "shoplog/lastlook.h"
#include "support/game_fixture.h"
#include "window_helpers.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTest>
#include <QTreeWidget>
#include <QXmlStreamReader>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>

using tarnvik::app::setLanguage;
using tarnvik::settings::Language;
using tarnvik::testing::TempTree;

// Opens the program's windows on a small made-up game folder and compares what they show in German
// and in English, then does the same for error, history and sales texts built without a window.
// Each test starts in German with fresh files and scripted dialogs, and the cleanup after it
// closes the windows before it puts the language back and drops what they were built on. Most
// window tests are table-driven: a row names a window and a language, openWindow builds that
// window, and the free functions above the class turn it into lists of texts or unnamed controls.
// The current language is shared by the whole process, so a test that left it in English would
// change the starting point of the next one. The macro on this line lets Language be a column type
// of those tables.
Q_DECLARE_METATYPE(Language)

namespace {

// A text as the control shows it: without the "&" of its underlined letter
// ("&&" stands for one "&") and without a menu item's shortcut.
QString shown(QString text) {
    // Everything from the first tab on is the shortcut, so "E&xit\tAlt+F4" is cut to "E&xit"
    // before the letters are handled.
    text = text.section(QLatin1Char('\t'), 0, 0);
    // Removing an "&" moves the next character to position i, and the loop's ++i then steps over
    // it. In "A && B" the first "&" goes, the second is skipped and stays, giving "A & B";
    // "&Datei" becomes "Datei".
    for (qsizetype i = 0; i < text.size(); ++i)
        if (text[i] == QLatin1Char('&'))
            text.remove(i, 1);
    return text;
}

// Appends to out, first the menu's own title and then its entries in order. Submenus are handled
// by recursion, so a submenu's title is listed by the call for that submenu and not a second time
// by its parent.
void addMenuTexts(const QMenu* menu, QStringList& out) {
    out << shown(menu->title());
    for (const QAction* a : menu->actions()) {
        if (a->isSeparator())
            continue;
        // An action that opens a submenu carries the same text as that submenu's title, so only
        // the recursive call adds it.
        if (a->menu())
            addMenuTexts(a->menu(), out);
        else
            out << shown(a->text());
    }
}

// Every text a window shows or tells a screen reader, in a fixed order.
QStringList windowTexts(const QWidget* window) {
    // The list works as a snapshot: two calls on the same unchanged window give the same list in
    // the same order, so a switch to English and back can be checked by comparing whole lists.
    // Entries have no control name with them, only the text.
    QStringList out{window->windowTitle()};
    for (const QWidget* w : window->findChildren<QWidget*>()) {
        // findChildren also reaches windows that are children of this one, such as dialogs and
        // menus. They have a window() of their own and are left out, so a snapshot covers one
        // window only.
        if (w->window() != window)
            continue;
        // Names and descriptions are collected before the visibility check below, so those of
        // hidden controls are also compared and searched for German.
        if (!w->accessibleName().isEmpty())
            out << w->accessibleName();
        if (!w->accessibleDescription().isEmpty())
            out << w->accessibleDescription();
        // isVisibleTo asks whether the control would show if the window did. A control hidden on
        // purpose, such as one that belongs to another state of the window, adds no visible text.
        if (!w->isVisibleTo(window))
            continue;
        // The order of the casts matters where one class derives from another: QListWidget is also
        // a QAbstractItemView, so it has to be tested before the general table case or it would be
        // read through its model with headers.
        if (const auto* l = qobject_cast<const QLabel*>(w))
            out << shown(l->text());
        else if (const auto* b = qobject_cast<const QAbstractButton*>(w))
            out << shown(b->text());
        else if (const auto* p = qobject_cast<const QProgressBar*>(w))
            out << p->text();
        else if (const auto* e = qobject_cast<const QLineEdit*>(w))
            out << e->text();
        else if (const auto* v = qobject_cast<const LogView*>(w))
            out << v->toPlainText() << v->markNote();
        else if (const auto* list = qobject_cast<const QListWidget*>(w))
            out << items(list);
        else if (const auto* table = qobject_cast<const QAbstractItemView*>(w)) {
            // Reads the model instead of the painted cells, so rows scrolled out of view count
            // too. Only rows at the top level are read, not the children of a tree's rows.
            const QAbstractItemModel* model = table->model();
            for (int c = 0; c < model->columnCount(); ++c)
                out << model->headerData(c, Qt::Horizontal).toString();
            for (int r = 0; r < model->rowCount(); ++r)
                for (int c = 0; c < model->columnCount(); ++c)
                    out << model->index(r, c).data().toString();
        }
    }
    // Only a main window has a menu bar here; for the other windows this cast gives null and the
    // step is skipped.
    if (const auto* main = qobject_cast<const QMainWindow*>(window))
        for (const QAction* a : main->menuBar()->actions())
            if (a->menu())
                addMenuTexts(a->menu(), out);
    // Actions owned by a menu were listed with that menu. One owned by the window but placed in a
    // menu can appear twice, which does no harm because both snapshots of a comparison hold it
    // twice.
    for (const QAction* a : window->findChildren<QAction*>())
        if (!a->text().isEmpty() && !a->menu() && !qobject_cast<const QMenu*>(a->parent()))
            out << shown(a->text()); // actions outside the menus (the overview's Ctrl+C)
    // An empty QString equals a null one, so this drops both kinds: labels without text, empty
    // cells and headers without a caption.
    out.removeAll(QString());
    return out;
}

// The German sources of the translation whose English differs.
const QStringList& germanSources() {
    // The lambda runs once, at the first call, and the list is kept for the rest of the run. If
    // the file cannot be opened the list stays empty, and germanIn then has only its pattern to go
    // by.
    static const QStringList sources = [] {
        QStringList out;
        QFile file(QStringLiteral(TARNVIK_TS_FILE));
        if (!file.open(QIODevice::ReadOnly))
            return out;
        QXmlStreamReader xml(&file);
        QString source;
        while (!xml.atEnd()) {
            // readNext is called once per round and only start tags matter. readElementText moves
            // on to the matching end tag, so the next round continues after the element.
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            // A source stands before its translation within a message, so the last source read is
            // the one the next translation belongs to.
            if (xml.name() == QLatin1String("source"))
                source = xml.readElementText();
            else if (xml.name() == QLatin1String("translation")) {
                // A text that is the same in both languages, such as "Account", is left out;
                // otherwise germanIn would report it in a correct English window. The comparison
                // ignores "&", so a text that differs only in its underlined letter is left out
                // too.
                const QString translation = xml.readElementText();
                if (shown(translation) != shown(source))
                    out << shown(source).trimmed();
            }
        }
        return out;
    }();
    return sources;
}

// German in an English window: a text of the translation's German side, a
// letter only German has, or one of its common words.
QString germanIn(const QStringList& texts) {
    // The words match whole and with their case: "Neu" is found in "Neu laden" but not in
    // "Neutral". Since "die" and "das" are in the list, an English text that uses such a spelling
    // as a word of its own would also be reported.
    static const QRegularExpression german(QStringLiteral(
        "[äöüÄÖÜß]|\\b(Datei|Optionen|Beenden|Verzeichnis|Alle|anzeigen|Ordner|wählen|suchen|"
        "aktualisieren|Aktualisieren|Sprache|Einnahmen|Gewinn|gehen|verstecken|Charname|"
        "Versteckte|zeigen|speichern|Kopieren|Abbrechen|Zeilen|Neu|Letzte|Fehler|Summe|Gesamt|"
        "gelesen|von|Treffer|Keine|unbekannt|nichts|verkauft|neue|Verkäufe|der|die|das|und|"
        "Bitte|Der|Die|Das)\\b"));
    // Returns the first text that looks German, so that a failing test can print it; an empty
    // result means none was found. The exact comparison with the sources finds German texts that
    // have neither an umlaut nor a listed word.
    for (const QString& text : texts) {
        if (germanSources().contains(text.trimmed()))
            return text;
        if (german.match(text).hasMatch())
            return text;
    }
    return {};
}

// The named controls of the Parts, as the main window shows them in German.
const QList<QPair<const char*, QString>> MainWindowGerman = {
    {"LAccountText", QStringLiteral("Account")},
    {"Button1", QStringLiteral("Acc verstecken")},
    {"Label1", QStringLiteral("Orggebühr:")},
    {"Label2", QStringLiteral("%")},
    {"LCharname", QStringLiteral("Charname:")},
    {"btnCharname", QStringLiteral("Ok")},
    {"LEinnahmenText", QStringLiteral("Einnahmen:")},
    {"LAndieorgtext", QStringLiteral("An die Org gehen:")},
    {"LGewinntext", QStringLiteral("Gewinn:")},
    {"btAktualisieren", QStringLiteral("Aktualisieren")},
};

// The rectangles are x, y, width and height. For labels only the position is compared, because
// their width follows the text; for push buttons the size is compared as well.
const QList<QPair<const char*, QRect>> MainWindowGeometry = {
    {"LAccountText", {16, 8, 39, 13}},     {"Button1", {32, 48, 81, 25}},
    {"Label1", {24, 83, 56, 13}},          {"LCharname", {160, 11, 53, 13}},
    {"btnCharname", {256, 23, 33, 25}},    {"LEinnahmenText", {298, 19, 56, 13}},
    {"LAndieorgtext", {298, 35, 88, 13}},  {"LGewinntext", {298, 51, 39, 13}},
    {"btAktualisieren", {456, 80, 75, 25}}};

// Each entry has to equal a whole entry of windowTexts, not just a part of one, so the texts stand
// here without "&".
const QStringList OverviewGerman = {
    QStringLiteral("Übersicht"),     QStringLiteral("Versteckte Accounts zeigen"),
    QStringLiteral("Aktualisieren"), QStringLiteral("Als CSV speichern…"),
    QStringLiteral("Kopieren"),      QStringLiteral("Abbrechen")};

// The roles of controls a user works with; each needs a name.
bool needsName(QAccessible::Role role) {
    // Roles that are not listed, such as plain text, panes and separators, may stay without a
    // name. A new kind of control that users operate has to be added here, or walk passes over it
    // silently.
    switch (role) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::SpinBox:
    case QAccessible::List:
    case QAccessible::ListItem:
    case QAccessible::Table:
    case QAccessible::Tree:
    case QAccessible::MenuItem:
    case QAccessible::ProgressBar:
    case QAccessible::PageTab:
    case QAccessible::Slider:
        return true;
    default:
        return false;
    }
}

// Walks the accessibility tree below `iface` and lists the controls without a name.
void walk(QAccessibleInterface* iface, const QString& path, QStringList& nameless, int& seen,
          int depth = 0) {
    // Stops at a missing or invalid interface, and at a depth of 40 so that a tree that loops back
    // on itself cannot recurse without end. nameless and seen are added to, not reset, so several
    // calls can share them.
    if (!iface || !iface->isValid() || depth > 40)
        return;
    const QAccessible::State state = iface->state();
    // Returning here also leaves out everything below an invisible element; its children are not
    // visited.
    if (state.invisible)
        return;
    // The path identifies a control in the failure message by object name and role in hexadecimal,
    // for example "/Button1[2b]" for a push button. Controls without an object name still show
    // their role.
    const QString here = path + QLatin1Char('/') +
                         (iface->object() ? iface->object()->objectName() : QString()) +
                         QStringLiteral("[%1]").arg(iface->role(), 0, 16);
    if (needsName(iface->role())) {
        // Counts the controls that were really examined. The caller checks this number, because an
        // empty tree would otherwise count as one where every control has a name.
        ++seen;
        if (iface->text(QAccessible::Name).trimmed().isEmpty())
            nameless << here;
    }
    for (int i = 0; i < iface->childCount(); ++i)
        walk(iface->child(i), here, nameless, seen, depth + 1);
}

} // namespace

// Qt Test runs each private slot as a test, fed by the slot of the same name with "_data" where
// there is one, with init before and cleanup after every row. The functions under plain private
// are helpers and are not run as tests.
class LanguageTest : public QObject {
    Q_OBJECT

  private:
    // Members are destroyed in reverse order of declaration. The window and the choice dialog
    // therefore go before the dialogs and the file tree they were built on, the same order cleanup
    // follows.
    std::unique_ptr<TempTree> tree;
    std::unique_ptr<FakeDialogs> dialogs;
    std::unique_ptr<TForm1> form;
    std::unique_ptr<PrefsChoiceDialog> choice;

    // A first run on a game with sales; the main window shows a character
    // without a log (its line and the naming controls) or "Alle" with the
    // note about new sales.
    TForm1& startWindow(bool singleCharacter) {
        // The game has one account with two characters. Only c1 gets a log, with sales of 1000 and
        // 2500 credits; c2 has none, which gives the "hat nichts verkauft" text the main window
        // test looks for.
        GameFixture g(*tree, "AO");
        g.account("acc1");
        g.character("acc1", "c1");
        g.character("acc1", "c2");
        g.log("acc1", "c1",
              "<html><head></head>\r\n"
              "<div indent=wrapped>Bob bought a Nano for 1000 credits.</div>\r\n"
              "<div indent=wrapped>Ann bought a Gun for 2500 credits.</div>\r\n");
        // The answer to the file dialog is given before the window exists, so that FormCreate can
        // already be answered without a user.
        dialogs->answerOpen(QString::fromStdString(g.exe()));
        form = std::make_unique<TForm1>(QString::fromStdString(tree->path("TarnvikCfg.ini")),
                                        *dialogs);
        // Points the search for settings at folders inside the temporary tree, so a first run does
        // not depend on the home folder of the machine running the test. It has to be set before
        // FormCreate.
        form->PrefsPlaces = {tree->path("home"), {}};
        form->FormCreate();
        // findItems matches the whole name. If c2 were not in the list, value(0) would give null
        // and no entry would be current, which the check for the text about c2 then shows.
        if (singleCharacter)
            form->ListChars->setCurrentItem(
                form->ListChars->findItems(QStringLiteral("c2"), Qt::MatchExactly).value(0));
        form->show();
        return *form;
    }

    // The window of a row: the main window, the overview, the choice dialog
    // or the main window with its find bar open.
    QWidget* openWindow(const QString& window) {
        // The choice dialog is built alone, without game or main window. It is kept in a member so
        // that it outlives this function; callers get a plain pointer and must not delete it.
        if (window == QLatin1String("choice")) {
            choice = std::make_unique<PrefsChoiceDialog>(std::vector<tarnvik::PrefsCandidate>{
                {tree->path("one") + "/", 3, 1'700'000'000}, {tree->path("two") + "/", 1, 0}});
            choice->show();
            return choice.get();
        }
        // Only "main" selects the character c2. The other windows start from "Alle", so the find
        // bar has both sales of c1 to search.
        TForm1& w = startWindow(window == QLatin1String("main"));
        if (window == QLatin1String("overview")) {
            w.Uebersicht1->trigger();
            if (!w.Overview)
                return nullptr;
            // The overview reads in the background. Waiting only for isReading to be false would
            // also accept a model that is still empty, so rows are required too. After 10 seconds
            // without them the result is null and the caller's QVERIFY fails.
            const bool read = QTest::qWaitFor(
                [&w] { return !w.Overview->isReading() && w.Overview->Model->rowCount() > 0; },
                10000);
            return read ? w.Overview : nullptr;
        }
        if (window == QLatin1String("history")) {
            w.Verlauf1->trigger();
            QCoreApplication::processEvents();
            return w.Verlauf;
        }
        if (window == QLatin1String("findbar")) {
            // The search is typed in lower case and finds "Bob bought a Nano for 1000 credits.",
            // so case does not matter. One line with 1000 credits gives "1 Treffer, Summe 1,000
            // Credits". findNow runs the search at once, so the text is there when the function
            // returns.
            w.Find->open();
            QTest::keyClicks(w.Find->text(), "bob");
            w.Find->findNow();
        }
        return &w;
    }

    // Shared by three tests: five windows in two languages make ten rows, tagged for instance
    // "findbar en". A new window needs its name here and a branch in openWindow; a name without a
    // branch would silently give the plain main window.
    static void windows_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<Language>("language");
        for (const char* window : {"main", "overview", "choice", "findbar", "history"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1 de").arg(QLatin1String(window))))
                << QString::fromLatin1(window) << Language::German;
            QTest::newRow(qPrintable(QStringLiteral("%1 en").arg(QLatin1String(window))))
                << QString::fromLatin1(window) << Language::English;
        }
    }

  private slots:
    void init() {
        tree = std::make_unique<TempTree>();
        dialogs = std::make_unique<FakeDialogs>();
        // Windows are built in German also for the English rows, which switch later. This way the
        // tests cover changing the texts of an open window and not only building one in English.
        QVERIFY(setLanguage(Language::German));
    }

    // Runs after every row, also after a failed check has left the test early, so an English row
    // cannot pass its language on. The windows go first, so the language switch no longer has
    // windows of this test to reach.
    void cleanup() {
        choice.reset();
        form.reset();
        setLanguage(Language::German);
        dialogs.reset();
        tree.reset();
    }

    // The table over the windows: German as always, English without German,
    // and there and back again restores every text.
    void textsInEachLanguage_data() { windows_data(); }
    void textsInEachLanguage() {
        QFETCH(QString, window);
        QFETCH(Language, language);
        QWidget* top = openWindow(window);
        QVERIFY(top);
        // Both kinds of row start from this German snapshot, taken before any switch. It is the
        // reference for the comparison after switching there and back.
        const QStringList german = windowTexts(top);

        if (language == Language::German) {
            if (window == QLatin1String("main")) {
                for (const auto& [name, text] : MainWindowGerman) {
                    auto* w = top->findChild<QWidget*>(QLatin1String(name));
                    QVERIFY2(w, name);
                    // Every entry of the table has to name a label or a button: what is not a
                    // QLabel is cast to QAbstractButton without a check.
                    const QString t = qobject_cast<QLabel*>(w)
                                          ? static_cast<QLabel*>(w)->text()
                                          : static_cast<QAbstractButton*>(w)->text();
                    QCOMPARE(shown(t), text);
                }
                QVERIFY(german.contains(QStringLiteral("Der Char c2 hat nichts verkauft")));
            }
            if (window == QLatin1String("overview"))
                for (const QString& text : OverviewGerman)
                    QVERIFY2(german.contains(text), qPrintable(text));
            if (window == QLatin1String("findbar"))
                QVERIFY(german.contains(QStringLiteral("1 Treffer, Summe 1,000 Credits")));
            if (window == QLatin1String("choice"))
                QVERIFY(german.contains(QStringLiteral("Abbrechen")));
            // There and back: every text as it was.
            QVERIFY(setLanguage(Language::English));
            // Makes sure that the switch changed something. Without it, a setLanguage that had no
            // effect on the window would pass the comparison after it.
            QVERIFY(windowTexts(top) != german);
            QVERIFY(setLanguage(Language::German));
            QCOMPARE(windowTexts(top), german);
            return;
        }

        QVERIFY(setLanguage(Language::English));
        QCoreApplication::processEvents(); // the layouts take the new texts' sizes
        // For a look at the windows: TARNVIK_SCREENSHOT_DIR=/tmp/shots on an X server.
        if (const QString dir = qEnvironmentVariable("TARNVIK_SCREENSHOT_DIR"); !dir.isEmpty())
            top->grab().save(dir + QLatin1Char('/') + window + QStringLiteral("-en.png"));
        const QStringList english = windowTexts(top);
        const QString left = germanIn(english);
        QVERIFY2(left.isEmpty(), qPrintable(QStringLiteral("German in English: ") + left));
        if (window == QLatin1String("main"))
            QVERIFY(english.contains(QStringLiteral("The char c2 has sold nothing")));
        if (window == QLatin1String("findbar"))
            QVERIFY(english.contains(QStringLiteral("1 match, total 1,000 credits")));
        // Every text fits its control: labels within their width up to the
        // next control, buttons within their size (at most 2 px smaller).
        for (const QLabel* label : top->findChildren<QLabel*>()) {
            // Hidden and empty labels have no width to check, and a label that wraps may use
            // several lines, so the width of its whole text on one line says nothing.
            if (!label->isVisibleTo(top) || label->text().isEmpty() || label->wordWrap())
                continue;
            // Measures the text without its "&", since the marker is drawn as an underline and
            // takes no room of its own.
            const int needed = label->fontMetrics().horizontalAdvance(shown(label->text()));
            QVERIFY2(needed <= label->width(), qPrintable(QStringLiteral("%1: %2 > %3")
                                                              .arg(label->objectName())
                                                              .arg(needed)
                                                              .arg(label->width())));
        }
        for (const QPushButton* button : top->findChildren<QPushButton*>())
            if (button->isVisibleTo(top) && !button->text().isEmpty())
                QVERIFY2(tarnvik::app::buttonTextFits(button), qPrintable(button->text()));
        if (window == QLatin1String("main")) {
            // The controls keep the places the window always gave them, and
            // a label does not run into the control to its right.
            for (const auto& [name, rect] : MainWindowGeometry) {
                // Positions have to hold in English as well: a longer English text may change a
                // label's width or a button's font, but not where the control begins.
                auto* w = top->findChild<QWidget*>(QLatin1String(name));
                QCOMPARE(w->pos(), rect.topLeft());
                if (qobject_cast<QPushButton*>(w))
                    QCOMPARE(w->size(), rect.size());
            }
            // QRect::right is the last pixel inside the rectangle, left plus width minus one. With
            // the German size, Label1 ends at 24 + 56 - 1 = 79, just below the 80 where the spin
            // box starts.
            const auto right = [top](const char* name) {
                return top->findChild<QWidget*>(QLatin1String(name))->geometry().right();
            };
            QVERIFY(right("Label1") < 80); // the spin box
            // The amount ends at x 531, where btAktualisieren ends too (456 + 75), so 531 minus
            // the width of its text is where it begins. The label starts at 298 and has to end
            // before that point; a longer amount leaves it less room.
            QVERIFY(right("LAndieorgtext") <
                    531 - form->LAndieorg->fontMetrics().horizontalAdvance(money(form->LAndieorg)));
        }
        // And back to German: as it was.
        QVERIFY(setLanguage(Language::German));
        QCOMPARE(windowTexts(top), german);
    }

    // Screen readers: every control a user works with has a name, in both languages.
    void everyControlHasAName_data() { windows_data(); }
    void everyControlHasAName() {
        QFETCH(QString, window);
        QFETCH(Language, language);
        QWidget* top = openWindow(window);
        QVERIFY(top);
        QVERIFY(setLanguage(language));
        QStringList nameless;
        int seen = 0;
        walk(QAccessible::queryAccessibleInterface(top), QString(), nameless, seen);
        // The menus' items, which the bar lists only while a menu is open.
        for (QMenu* menu : top->findChildren<QMenu*>())
            walk(QAccessible::queryAccessibleInterface(menu), menu->objectName(), nameless, seen);
        // A window whose accessibility tree could not be read would have no unnamed controls
        // either; asking for at least three examined controls rules that out.
        QVERIFY2(seen >= 3, qPrintable(QString::number(seen)));
        QVERIFY2(nameless.isEmpty(), qPrintable(nameless.join(QLatin1Char('\n'))));
        if (window == QLatin1String("main")) {
            // The labels name their fields.
            QCOMPARE(form->LAccountText->buddy(), form->ComboBox1);
            QCOMPARE(form->Label1->buddy(), static_cast<QWidget*>(form->SpinOrgsteuer));
            QCOMPARE(form->LCharname->buddy(), form->edCharname);
        }
        // Every button has an underlined letter.
        for (const QAbstractButton* b : top->findChildren<QAbstractButton*>())
            if (b->isVisibleTo(top) && !b->text().isEmpty())
                QVERIFY2(!QKeySequence::mnemonic(b->text()).isEmpty(), qPrintable(b->text()));
    }

    // Alt and a letter reach one control of a window only: the letters of its
    // buttons, its labels and its menu bar's titles are its own, in each language.
    void lettersAreUniqueInEachWindow_data() { windows_data(); }
    void lettersAreUniqueInEachWindow() {
        QFETCH(QString, window);
        QFETCH(Language, language);
        QWidget* top = openWindow(window);
        QVERIFY(top);
        QVERIFY(setLanguage(language));
        QStringList texts;
        for (const QWidget* w : top->findChildren<QWidget*>()) {
            // Letters only have to differ within one window. Child windows have their own set, and
            // a hidden control does not compete for a letter.
            if (w->window() != top || !w->isVisibleTo(top))
                continue;
            if (const auto* b = qobject_cast<const QAbstractButton*>(w))
                texts << b->text();
            else if (const auto* l = qobject_cast<const QLabel*>(w); l && l->buddy())
                texts << l->text();
        }
        if (const auto* main = qobject_cast<const QMainWindow*>(top))
            for (const QAction* a : main->menuBar()->actions())
                texts << a->text();
        // Maps each letter to the text that used it first, so a clash names both texts, for
        // example "ALT+A" with the two captions. Texts without a letter are skipped and left to
        // the other tests.
        QMap<QString, QString> owner;
        for (const QString& text : texts) {
            const QString key = QKeySequence::mnemonic(text).toString().toUpper();
            if (key.isEmpty())
                continue;
            QVERIFY2(!owner.contains(key),
                     qPrintable(
                         QStringLiteral("%1: \"%2\" and \"%3\"").arg(key, owner.value(key), text)));
            owner.insert(key, text);
        }
        // At least two different letters have to be found, or the uniqueness check would pass
        // without having compared anything.
        QVERIFY2(owner.size() >= 2, qPrintable(texts.join(QLatin1Char('|'))));
    }

    // Keyboard only: Alt and a label's underlined letter go to its field, a
    // button's letter presses it, and each menu's letters are its own.
    void lettersInEachLanguage_data() {
        // The letters differ between the languages because the words do: "Orggebühr" is reached
        // with Alt+G, "Org fee" with Alt+E. Each row names the field that should end up with the
        // focus.
        QTest::addColumn<Language>("language");
        QTest::addColumn<int>("letter");
        QTest::addColumn<QString>("field");
        QTest::newRow("de Account") << Language::German << int(Qt::Key_A) << "ComboBox1";
        QTest::newRow("de Orggebühr") << Language::German << int(Qt::Key_G) << "SpinOrgsteuer";
        QTest::newRow("de Charname") << Language::German << int(Qt::Key_C) << "edCharname";
        QTest::newRow("en Account") << Language::English << int(Qt::Key_A) << "ComboBox1";
        QTest::newRow("en Org fee") << Language::English << int(Qt::Key_E) << "SpinOrgsteuer";
        QTest::newRow("en Char name") << Language::English << int(Qt::Key_N) << "edCharname";
    }
    void lettersInEachLanguage() {
        QFETCH(Language, language);
        QFETCH(int, letter);
        QFETCH(QString, field);
        TForm1& w = startWindow(true);
        QVERIFY(setLanguage(language));
        // Letter shortcuts work only in the active window, so the key may be sent only once the
        // window really is active.
        QApplication::setActiveWindow(&w);
        QVERIFY(QTest::qWaitForWindowActive(&w));
        // The focus starts in the character list, which is no row's target, so finding it in the
        // field afterwards shows that the key moved it.
        w.ListChars->setFocus();
        QTRY_VERIFY(w.ListChars->hasFocus());
        QTest::keyClick(w.ListChars, static_cast<Qt::Key>(letter), Qt::AltModifier);
        auto* target = w.findChild<QWidget*>(field);
        // A field made of several widgets can hand the focus to an inner one, such as the line
        // edit of a spin box, so a focused descendant counts as well. The message names the
        // control that has the focus instead.
        QTRY_VERIFY2(target->hasFocus() || target->isAncestorOf(QApplication::focusWidget()),
                     qPrintable(QApplication::focusWidget()
                                    ? QApplication::focusWidget()->objectName()
                                    : QStringLiteral("none")));
        for (const QMenu* menu : w.findChildren<QMenu*>()) {
            // A new list for each menu: two menus may use the same letter, since only one menu's
            // entries are reachable at a time. Within a menu, each entry needs a letter and no
            // letter may occur twice.
            QStringList letters;
            for (const QAction* a : menu->actions()) {
                if (a->isSeparator())
                    continue;
                const QString key = QKeySequence::mnemonic(a->text()).toString();
                QVERIFY2(!key.isEmpty() && !letters.contains(key), qPrintable(a->text()));
                letters << key;
            }
        }
        QStringList buttonLetters;
        for (const QPushButton* b : w.Panel1->findChildren<QPushButton*>()) {
            const QString key = QKeySequence::mnemonic(b->text()).toString();
            // Two buttons without any letter would both give an empty key, and the second would
            // fail here, so at most one button of the panel may go without.
            QVERIFY2(!buttonLetters.contains(key), qPrintable(b->text()));
            buttonLetters << key;
        }
    }

    // The choice dialog is answered from the keyboard: Enter takes the
    // chosen folder, Esc cancels.
    void choiceDialogAnswersEnterAndEsc_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("result");
        QTest::newRow("Enter") << int(Qt::Key_Return) << int(QDialog::Accepted);
        QTest::newRow("Esc") << int(Qt::Key_Escape) << int(QDialog::Rejected);
    }
    void choiceDialogAnswersEnterAndEsc() {
        QFETCH(int, key);
        QFETCH(int, result);
        // Uses a dialog of its own on the stack, shown without exec, so the test keeps control and
        // can send a key and read the result afterwards.
        PrefsChoiceDialog dialog(std::vector<tarnvik::PrefsCandidate>{
            {tree->path("one") + "/", 3, 1'700'000'000}, {tree->path("two") + "/", 1, 0}});
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.Folders->setFocus();
        // The key goes to the folder list, which has the focus, and not to a button. Enter
        // therefore has to work from the list without moving to the Ok button first.
        QTest::keyClick(dialog.Folders, static_cast<Qt::Key>(key));
        QCOMPARE(dialog.result(), result);
    }

    // The choice is stored in its own section and read at the next start;
    // German until the user chooses.
    void chosenLanguageIsStoredAndRestored() {
        TForm1& w = startWindow(false);
        QVERIFY(w.Deutsch1->isChecked());
        QCOMPARE(tarnvik::app::currentLanguage(), Language::German);
        // Only a choice by the user writes the section; starting with the default leaves the file
        // without it.
        QVERIFY(!QString::fromStdString(tree->read("TarnvikCfg.ini")).contains("[Sprache]"));
        // Triggering the menu entry has to do everything at once: switch the language, change the
        // texts of the open window, move the check mark and write the file, without waiting for
        // the window to close.
        w.English1->trigger();
        QCOMPARE(tarnvik::app::currentLanguage(), Language::English);
        QCOMPARE(w.Beenden2->text(), QStringLiteral("E&xit"));
        QVERIFY(w.English1->isChecked());
        QVERIFY(QString::fromStdString(tree->read("TarnvikCfg.ini"))
                    .contains("[Sprache]\r\nSprache=en\r\n"));
        w.close();
        // From here on w refers to a destroyed window and must not be used. Setting German by hand
        // makes sure that the English found below can only come from the stored file.
        form.reset();
        setLanguage(Language::German);

        // The second window runs on the same settings file as the first, which now holds
        // Sprache=en, and takes the language over in FormCreate.
        TForm1 again(QString::fromStdString(tree->path("TarnvikCfg.ini")), *dialogs);
        again.FormCreate();
        QCOMPARE(tarnvik::app::currentLanguage(), Language::English);
        QVERIFY(again.English1->isChecked());
        QCOMPARE(again.Beenden2->text(), QStringLiteral("E&xit"));
        // The error texts of the files stay as they are.
        QCOMPARE(tarnvik::app::coreErrorText(QStringLiteral("List index out of bounds (-1)")),
                 QStringLiteral("List index out of bounds (-1)"));
        QCOMPARE(tarnvik::app::coreErrorText(QStringLiteral(
                     "Cannot open file \"/x/Playershoplog.html\". Zugriff verweigert.")),
                 QStringLiteral("Cannot open file \"/x/Playershoplog.html\". Access denied."));
        // Choosing German again writes Sprache=de explicitly; the entry is not removed, although
        // German is also what applies without it.
        again.Deutsch1->trigger();
        QCOMPARE(again.Beenden2->text(), QStringLiteral("&Beenden"));
        QVERIFY(QString::fromStdString(tree->read("TarnvikCfg.ini"))
                    .contains("[Sprache]\r\nSprache=de\r\n"));
    }

    // The error box: the core's German parts in English, the files' English
    // error texts as they are; in German everything as it is.
    void errorTextsInEnglish_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("english");
        const auto row = [](const char* tag, const char* text, const char* english) {
            QTest::newRow(tag) << QString::fromUtf8(text) << QString::fromUtf8(english);
        };
        // Rows with the same text in both columns stand for messages that coreErrorText has to
        // pass through. Only the reason after the file name is translated, and only if it is a
        // known one: "Zugriff verweigert" becomes "Access denied", while "Not a regular file"
        // stays.
        row("list index", "List index out of bounds (-1)", "List index out of bounds (-1)");
        row("integer", "'12a' is not a valid integer value.",
            "'12a' is not a valid integer value.");
        row("write", "Unable to write to /x/TarnvikCfg.ini.",
            "Unable to write to /x/TarnvikCfg.ini.");
        row("open, known reason", "Cannot open file \"/x/a.html\". Zugriff verweigert.",
            "Cannot open file \"/x/a.html\". Access denied.");
        row("open, system's reason", "Cannot open file \"/x/a.html\". Not a regular file",
            "Cannot open file \"/x/a.html\". Not a regular file");
        row("memory", "Out of memory", "Out of memory");
    }
    void errorTextsInEnglish() {
        QFETCH(QString, text);
        QFETCH(QString, english);
        // Checked first while German is still set: there the text has to come back unchanged,
        // whatever it is.
        QCOMPARE(tarnvik::app::coreErrorText(text), text);
        setLanguage(Language::English);
        QCOMPARE(tarnvik::app::coreErrorText(text), english);
    }

    // A file that could not be saved, worded from its path and reason: the
    // reasons of the core's table translated, the system's own as they are;
    // path and reason each shown from their own bytes.
    void fileNotSavedInBothLanguages_data() {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("reason");
        QTest::addColumn<QString>("german");
        QTest::addColumn<QString>("english");
        // The path is UTF-8 here, C3 9C for "Ü". The reason is given without a full stop; the
        // sentence adds it.
        QTest::newRow("known reason")
            << QByteArray("/x/\xC3\x9C.csv") << QByteArray("Schreibgesch\xC3\xBCtzt")
            << QStringLiteral("Die Datei /x/Ü.csv konnte nicht gespeichert werden: "
                              "Schreibgeschützt.")
            << QStringLiteral("The file /x/Ü.csv could not be saved: Write-protected.");
        // The single byte DC followed by "." is not valid UTF-8 and has to be read as
        // Windows-1252, where it is "Ü". The reason in the same error is UTF-8, so decoding both
        // together would spoil one of them.
        QTest::newRow("Windows-1252 path")
            << QByteArray("/x/\xDC.csv") << QByteArray("Schreibgesch\xC3\xBCtzt")
            << QStringLiteral("Die Datei /x/Ü.csv konnte nicht gespeichert werden: "
                              "Schreibgeschützt.")
            << QStringLiteral("The file /x/Ü.csv could not be saved: Write-protected.");
        QTest::newRow("system's reason")
            << QByteArray("/x/a.csv") << QByteArray("Structure needs cleaning")
            << QStringLiteral("Die Datei /x/a.csv konnte nicht gespeichert werden: Structure "
                              "needs cleaning.")
            << QStringLiteral("The file /x/a.csv could not be saved: Structure needs cleaning.");
    }
    void fileNotSavedInBothLanguages() {
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, reason);
        QFETCH(QString, german);
        QFETCH(QString, english);
        // The error carries path and reason, not a finished sentence, so the same object can be
        // worded again after the language has changed.
        const tarnvik::FileNotSaved error(path.toStdString(), reason.toStdString());
        QCOMPARE(tarnvik::app::errorBoxMessage(error), german);
        QVERIFY(setLanguage(Language::English));
        QCOMPARE(tarnvik::app::errorBoxMessage(error), english);
    }

    // The history's messages, worded by the window from their codes: in
    // German the texts the history always gave, in English the translation's,
    // without German. The error box shows the worded text of a StoreError,
    // not its what().
    void historyMessagesInBothLanguages_data() {
        using tarnvik::history::Code;
        // The code travels through the table as an int, because Code is not declared as a type Qt
        // can store in a column; the test casts it back.
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<int>("version");
        QTest::addColumn<bool>("off");
        QTest::addColumn<QString>("german");
        QTest::addColumn<QString>("english");
        // What detail holds depends on the code: a folder for FolderNotWritable, the new file name
        // for RenamedAside, the reason for Failed, and empty where the sentence needs none.
        // version appears only in the text for NewerSchema.
        const auto row = [](const char* tag, Code code, const char* detail, int version, bool off,
                            const char* german, const char* english) {
            QTest::newRow(tag) << static_cast<int>(code) << QString::fromUtf8(detail) << version
                               << off << QString::fromUtf8(german) << QString::fromUtf8(english);
        };
        row("not a history file", Code::NotHistoryFile, "", 0, true,
            "Der Verlauf \"/x/TarnvikVerlauf.sqlite\" ist keine gültige Verlaufsdatei und bleibt "
            "unverändert. Der Verlauf ist für diese Sitzung abgeschaltet.",
            "The history \"/x/TarnvikVerlauf.sqlite\" is not a valid history file and stays "
            "unchanged. The history is switched off for this session.");
        row("newer schema", Code::NewerSchema, "", 7, true,
            "Der Verlauf \"/x/TarnvikVerlauf.sqlite\" wurde von einer neueren Tarnvik-Version "
            "angelegt (Version 7) und bleibt unverändert. Der Verlauf ist für diese Sitzung "
            "abgeschaltet.",
            "The history \"/x/TarnvikVerlauf.sqlite\" was made by a newer version of Tarnvik "
            "(version 7) and stays unchanged. The history is switched off for this session.");
        row("folder in place", Code::FolderInPlace, "", 0, true,
            "An der Stelle des Verlaufs \"/x/TarnvikVerlauf.sqlite\" liegt ein Ordner; er bleibt "
            "unverändert. Der Verlauf ist für diese Sitzung abgeschaltet.",
            "A folder lies where the history \"/x/TarnvikVerlauf.sqlite\" belongs; it stays "
            "unchanged. The history is switched off for this session.");
        row("no regular file", Code::NoRegularFile, "", 0, true,
            "An der Stelle des Verlaufs \"/x/TarnvikVerlauf.sqlite\" liegt keine gewöhnliche "
            "Datei (etwa eine Pipe oder ein Gerät); sie bleibt unverändert. Der Verlauf ist für "
            "diese Sitzung abgeschaltet.",
            "Something other than a regular file (such as a pipe or a device) lies where the "
            "history \"/x/TarnvikVerlauf.sqlite\" belongs; it stays unchanged. The history is "
            "switched off for this session.");
        row("folder not writable", Code::FolderNotWritable, "/x", 0, true,
            "Im Ordner \"/x\" darf Tarnvik nicht schreiben, der Verlauf "
            "\"/x/TarnvikVerlauf.sqlite\" kann dort nicht geführt werden. Der Verlauf ist für "
            "diese Sitzung abgeschaltet.",
            "Tarnvik may not write in the folder \"/x\"; the history "
            "\"/x/TarnvikVerlauf.sqlite\" cannot be kept there. The history is switched off for "
            "this session.");
        row("locked at open", Code::Locked, "", 0, true,
            "Der Verlauf \"/x/TarnvikVerlauf.sqlite\" ist von einem anderen Programm gesperrt (2 "
            "Sekunden gewartet). Der Verlauf ist für diese Sitzung abgeschaltet.",
            "The history \"/x/TarnvikVerlauf.sqlite\" is locked by another program (waited 2 "
            "seconds). The history is switched off for this session.");
        // Differs from the row before it in the second sentence: the history stays switched on,
        // and the sales are promised for the next time instead.
        row("locked now", Code::LockedNow, "", 0, false,
            "Der Verlauf \"/x/TarnvikVerlauf.sqlite\" ist von einem anderen Programm gesperrt (2 "
            "Sekunden gewartet). Die neuen Verkäufe werden beim nächsten Mal eingetragen.",
            "The history \"/x/TarnvikVerlauf.sqlite\" is locked by another program (waited 2 "
            "seconds). The new sales will be recorded next time.");
        row("read-only", Code::ReadOnly, "", 0, true,
            "Der Verlauf \"/x/TarnvikVerlauf.sqlite\" ist schreibgeschützt und bleibt "
            "unverändert. Der Verlauf ist für diese Sitzung abgeschaltet.",
            "The history \"/x/TarnvikVerlauf.sqlite\" is write-protected and stays unchanged. The "
            "history is switched off for this session.");
        row("renamed aside", Code::RenamedAside, "/x/TarnvikVerlauf.sqlite.defekt-20261219-180000",
            0, false,
            "Der Verlauf \"/x/TarnvikVerlauf.sqlite\" ist beschädigt. Er wurde in "
            "\"/x/TarnvikVerlauf.sqlite.defekt-20261219-180000\" umbenannt, ein neuer Verlauf "
            "wurde angelegt.",
            "The history \"/x/TarnvikVerlauf.sqlite\" is damaged. It was renamed to "
            "\"/x/TarnvikVerlauf.sqlite.defekt-20261219-180000\"; a new history was started.");
        row("damaged, not renamed", Code::DamagedNotRenamed, "", 0, true,
            "Der Verlauf \"/x/TarnvikVerlauf.sqlite\" ist beschädigt und konnte nicht umbenannt "
            "werden; er bleibt unverändert. Der Verlauf ist für diese Sitzung abgeschaltet.",
            "The history \"/x/TarnvikVerlauf.sqlite\" is damaged and could not be renamed; it "
            "stays unchanged. The history is switched off for this session.");
        row("failed", Code::Failed, "disk I/O error", 0, false,
            "Der Verlauf \"/x/TarnvikVerlauf.sqlite\" konnte nicht gelesen oder geschrieben "
            "werden: disk I/O error.",
            "The history \"/x/TarnvikVerlauf.sqlite\" could not be read or written: disk I/O "
            "error.");
        // The name of the WAL file is not passed in: the text derives it by adding "-wal" to the
        // path of the history. detail holds only the new name.
        row("a WAL of another database moved aside", Code::ForeignWalMovedAside,
            "/x/TarnvikVerlauf.sqlite-wal.fremd-20261219-180000", 0, false,
            "Neben dem Verlauf \"/x/TarnvikVerlauf.sqlite\" lag die Datei "
            "\"/x/TarnvikVerlauf.sqlite-wal\", die nicht zu ihm gehört. Sie wurde unverändert in "
            "\"/x/TarnvikVerlauf.sqlite-wal.fremd-20261219-180000\" umbenannt, der Verlauf selbst "
            "blieb unverändert.",
            "The file \"/x/TarnvikVerlauf.sqlite-wal\" lay beside the history "
            "\"/x/TarnvikVerlauf.sqlite\" and does not belong to it. It was renamed unchanged to "
            "\"/x/TarnvikVerlauf.sqlite-wal.fremd-20261219-180000\"; the history itself stays "
            "unchanged.");
        row("a WAL of another database not moved", Code::ForeignWalNotMoved, "", 0, true,
            "Neben dem Verlauf \"/x/TarnvikVerlauf.sqlite\" liegt die Datei "
            "\"/x/TarnvikVerlauf.sqlite-wal\", die nicht zu ihm gehört und nicht umbenannt "
            "werden konnte; beide bleiben unverändert. Der Verlauf ist für diese Sitzung "
            "abgeschaltet.",
            "The file \"/x/TarnvikVerlauf.sqlite-wal\" lies beside the history "
            "\"/x/TarnvikVerlauf.sqlite\", does not belong to it and could not be renamed; both "
            "stay unchanged. The history is switched off for this session.");
        // The same code as the row "failed", but with off set: the sentence about the switched-off
        // history is added after the reason. Together the two rows show that off and not the code
        // decides this.
        row("failed at open", Code::Failed, "unable to open database file", 0, true,
            "Der Verlauf \"/x/TarnvikVerlauf.sqlite\" konnte nicht gelesen oder geschrieben "
            "werden: unable to open database file. Der Verlauf ist für diese Sitzung "
            "abgeschaltet.",
            "The history \"/x/TarnvikVerlauf.sqlite\" could not be read or written: unable to "
            "open database file. The history is switched off for this session.");
    }
    void historyMessagesInBothLanguages() {
        QFETCH(int, code);
        QFETCH(QString, detail);
        QFETCH(int, version);
        QFETCH(bool, off);
        QFETCH(QString, german);
        QFETCH(QString, english);
        tarnvik::history::Message message;
        message.code = static_cast<tarnvik::history::Code>(code);
        message.path = "/x/TarnvikVerlauf.sqlite";
        message.detail = detail.toStdString();
        message.version = version;
        message.off = off;
        // The same message is tested twice, worded directly and wrapped in a StoreError, and both
        // ways have to give the same text in each language.
        const tarnvik::history::StoreError error(message);
        QCOMPARE(tarnvik::app::historyMessageText(message), german);
        QCOMPARE(tarnvik::app::errorBoxMessage(error), german);
        QVERIFY(setLanguage(Language::English));
        QCOMPARE(tarnvik::app::historyMessageText(message), english);
        QCOMPARE(tarnvik::app::errorBoxMessage(error), english);
        // Applies the search for German to the expected English text, which the comparisons above
        // have shown to be the text produced. It catches a German word that was copied into both
        // the table and the translation.
        const QString left = germanIn({english});
        QVERIFY2(left.isEmpty(), qPrintable(left));
    }

    // A history SQLite refused: its primary result code gives the reason in
    // the language shown; a code the table does not name keeps SQLite's text.
    void sqliteReasonsInBothLanguages_data() {
        QTest::addColumn<int>("sqliteCode");
        QTest::addColumn<QString>("sqliteText");
        QTest::addColumn<QString>("german");
        QTest::addColumn<QString>("english");
        // sqliteText is what SQLite says itself. For a code with its own wording, the expected
        // texts replace it in German as well, so German users do not see SQLite's English.
        QTest::newRow("cannot open") << 14 << "unable to open database file"
                                     << "Die Datei kann nicht geöffnet werden"
                                     << "The file cannot be opened";
        QTest::newRow("disk full") << 13 << "database or disk is full"
                                   << "Kein Platz mehr auf dem Datenträger"
                                   << "No space left on the disk";
        QTest::newRow("I/O error") << 10 << "disk I/O error"
                                   << "Ein-/Ausgabefehler"
                                   << "Input/output error";
        QTest::newRow("access denied") << 3 << "access permission denied"
                                       << "Zugriff verweigert"
                                       << "Access denied";
        QTest::newRow("too large") << 22 << "large file support is disabled"
                                   << "Die Datei ist zu groß für das Dateisystem"
                                   << "The file is too large for the file system";
        // Code 1 is a general error without wording of its own, so SQLite's text appears unchanged
        // in both languages.
        QTest::newRow("a code without words of its own") << 1 << "SQL logic error"
                                                         << "SQL logic error"
                                                         << "SQL logic error";
    }
    void sqliteReasonsInBothLanguages() {
        QFETCH(int, sqliteCode);
        QFETCH(QString, sqliteText);
        QFETCH(QString, german);
        QFETCH(QString, english);
        tarnvik::history::Message message;
        message.code = tarnvik::history::Code::Failed;
        message.path = "/x/TarnvikVerlauf.sqlite";
        message.detail = sqliteText.toStdString();
        // This field chooses the wording. historyMessagesInBothLanguages leaves it at its default,
        // and there the detail "disk I/O error" appears as it is.
        message.sqliteCode = sqliteCode;
        QCOMPARE(tarnvik::app::historyMessageText(message),
                 QStringLiteral("Der Verlauf \"/x/TarnvikVerlauf.sqlite\" konnte nicht gelesen "
                                "oder geschrieben werden: %1.")
                     .arg(german));
        QVERIFY(setLanguage(Language::English));
        QCOMPARE(tarnvik::app::historyMessageText(message),
                 QStringLiteral("The history \"/x/TarnvikVerlauf.sqlite\" could not be read or "
                                "written: %1.")
                     .arg(english));
    }

    // The message of a log whose sales the history does not record, with the
    // log's path; in German the text as it was given.
    void amountOutOfRangeInBothLanguages() {
        // The message carries only the code and the path; the limit is part of the sentence in
        // both languages, so a change to it has to be made in the texts too.
        tarnvik::history::Message message;
        message.code = tarnvik::history::Code::AmountOutOfRange;
        message.path = "/x/acc1/c1/Playershoplog.html";
        QCOMPARE(tarnvik::app::historyMessageText(message),
                 QStringLiteral("Die Verkäufe des Logs \"/x/acc1/c1/Playershoplog.html\" werden "
                                "nicht in den Verlauf eingetragen: eine Zeile nennt einen Betrag "
                                "über 2147483647 Credits."));
        QVERIFY(setLanguage(Language::English));
        QCOMPARE(tarnvik::app::historyMessageText(message),
                 QStringLiteral("The sales of the log \"/x/acc1/c1/Playershoplog.html\" are not "
                                "recorded in the history: a line names an amount above 2147483647 "
                                "credits."));
    }

    // A history that cannot be opened, told at start in the language stored.
    void historyErrorAtStartInTheStoredLanguage_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("text");
        // The %1 stands for the path of the temporary tree, which is new in each run and is filled
        // in by the test.
        QTest::newRow("de") << QStringLiteral("de")
                            << QStringLiteral("An der Stelle des Verlaufs \"%1\" liegt ein "
                                              "Ordner; er bleibt unverändert. Der Verlauf ist für "
                                              "diese Sitzung abgeschaltet.");
        QTest::newRow("en") << QStringLiteral("en")
                            << QStringLiteral("A folder lies where the history \"%1\" belongs; "
                                              "it stays unchanged. The history is switched off "
                                              "for this session.");
    }
    void historyErrorAtStartInTheStoredLanguage() {
        QFETCH(QString, stored);
        QFETCH(QString, text);
        // The settings file has to exist before the window is built. In the "en" row the error can
        // only be English if the stored language is applied before the history is opened, since
        // init has set German.
        tree->write("TarnvikCfg.ini", "[Sprache]\r\nSprache=" + stored.toStdString() + "\r\n");
        // A folder with the name of the history file, so opening the history fails in a way that
        // does not depend on file permissions.
        const std::string history = tree->mkdir("TarnvikVerlauf.sqlite");
        TForm1& w = startWindow(false);
        QVERIFY(!w.history());
        // Compares the whole list of error boxes: exactly one may appear, so reporting the same
        // problem twice at start would fail as well.
        QCOMPARE(dialogs->texts(QStringLiteral("error")),
                 QStringList{text.arg(QString::fromStdString(history))});
    }

    // Worded by the window from the core's figures: in German exactly the core's text.
    void newSalesNoteInBothLanguages_data() {
        QTest::addColumn<int>("sales");
        QTest::addColumn<qint64>("credits");
        QTest::addColumn<QString>("english");
        // The rows cover the three forms of the English sentence: nothing new, the singular "1 new
        // sale" and the plural "12 new sales".
        QTest::newRow("none") << 0 << qint64(0) << QStringLiteral("No new sales");
        QTest::newRow("one") << 1 << qint64(1500) << QStringLiteral("1 new sale, 1,500 credits");
        QTest::newRow("many") << 12 << qint64(3500000)
                              << QStringLiteral("12 new sales, 3,500,000 credits");
    }
    void newSalesNoteInBothLanguages() {
        QFETCH(int, sales);
        QFETCH(qint64, credits);
        QFETCH(QString, english);
        tarnvik::shoplog::NewLines lines;
        lines.lines = static_cast<std::size_t>(sales);
        lines.sales = static_cast<std::size_t>(sales);
        lines.credits = credits;
        // The German text is compared with the one the core builds itself instead of with a fixed
        // string, so the two cannot drift apart unnoticed.
        QCOMPARE(tarnvik::app::newSalesNoteText(lines, "."),
                 QString::fromStdString(tarnvik::shoplog::newSalesNote(lines, ".")));
        setLanguage(Language::English);
        // textSeparator turns the German "." into the separator for the current language, so it
        // has to be called after the switch; 1500 then reads "1,500".
        QCOMPARE(tarnvik::app::newSalesNoteText(lines, tarnvik::app::textSeparator(".")), english);
    }

    // Every message of the translation has a finished English text, and the
    // core's file error reasons are all among the texts it translates.
    void translationIsComplete() {
        QFile file(QStringLiteral(TARNVIK_TS_FILE));
        QVERIFY2(file.open(QIODevice::ReadOnly), TARNVIK_TS_FILE);
        QXmlStreamReader xml(&file);
        QString context, source;
        int messages = 0;
        QStringList unfinished;
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (xml.name() == QLatin1String("name"))
                context = xml.readElementText();
            else if (xml.name() == QLatin1String("source"))
                source = xml.readElementText();
            else if (xml.name() == QLatin1String("translation")) {
                ++messages;
                // The type has to be read before readElementText, which moves the reader on from
                // the start tag. Qt's tools mark a translation that is not finished or no longer
                // used with this attribute, so a finished one has none.
                const QString type = xml.attributes().value(QLatin1String("type")).toString();
                const QString text = xml.readElementText();
                if (!type.isEmpty() || text.trimmed().isEmpty())
                    unfinished << context + QStringLiteral(": ") + source;
            }
        }
        // A read error also ends the loop, so without this check a broken file would count as
        // complete up to the point of the break.
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        // Guards against a file that is readable but nearly empty, in which no unfinished message
        // could be found.
        QVERIFY(messages > 100);
        QVERIFY2(unfinished.isEmpty(), qPrintable(unfinished.join(QLatin1Char('\n'))));

        const std::vector<std::string_view> known = tarnvik::app::translatedFileReasons();
        // Walks the reasons by number from 0 to IoError, so this relies on the values having no
        // gaps and on IoError being the last; a reason placed after it would not be checked here.
        for (int r = 0; r <= static_cast<int>(tarnvik::FileReason::IoError); ++r) {
            const std::string_view reason =
                tarnvik::fileReasonText(static_cast<tarnvik::FileReason>(r));
            QVERIFY2(std::find(known.begin(), known.end(), reason) != known.end(),
                     std::string(reason).c_str());
        }
        // The built-in translation is the one kept in the file.
        setLanguage(Language::English);
        // The checks above read the file on disk, while this one asks the translation loaded in
        // the program. One known menu title shows that it is in use once English is set.
        QCOMPARE(QCoreApplication::translate("TForm1", "&Datei"), QStringLiteral("&File"));
    }
};

// Creates the QApplication that widgets need and runs the tests. The moc include after it is
// needed because the class with Q_OBJECT is defined in a source file and not in a header.
QTEST_MAIN(LanguageTest)
#include "language_test.moc"
