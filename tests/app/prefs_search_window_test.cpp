// SPDX-License-Identifier: GPL-3.0-or-later
// The window's part in finding the game's accounts outside the chosen
// folder: the search after a folder without accounts, the choice among
// several finds, and "Optionen → Prefs-Ordner wählen…".
#include "app/Unit1.h"
#include "app/characterlist.h"
#include "app/prefschoicedialog.h"
#include "fake_dialogs.h"
#include "platform/text.h"
#include "support/temp_tree.h"
#include "window_helpers.h"

#include <QComboBox>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QDir>
#include <QHeaderView>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTreeWidget>

#include <memory>

using tarnvik::testing::TempTree;

namespace {

// Drives a real main window against a temporary folder tree and queued dialog answers, then
// compares the dialogs shown, the window's lists and the ini file with what is expected. Tests
// build a game tree first, queue the answers next, and only then create the window and call
// FormCreate or trigger a menu action, because the dialogs are answered from within those calls.
// The window, the dialogs and the tree are shared through the fixture and rebuilt around each data
// row. The last two tests need no main window and exercise the choice dialog by itself.
const QString NoFolderGiven = QStringLiteral(
    "Sie haben kein Verzeichnis angegeben, bitte wählen sie über den Punkt Optionen ein "
    "Verzeichnis aus");
// Expected as the one error when the chosen game folder has no accounts and the search finds none
// either.
const QString ListError = QStringLiteral("List index out of bounds (0)");

// A Wine prefix with the game installed and its per-user folder.
const std::string Exe = "pfx/drive_c/Funcom/Anarchy Online/Anarchy.Exe";
// Ends in a slash because clientFolder appends the client id straight to it. It lies in the same
// prefix as Exe, so choosing Exe is enough for the accounts here to be found.
const std::string PerUser = "pfx/drive_c/users/alice/AppData/Local/Funcom/Anarchy Online/";

} // namespace

// QtTest runs the private slots as tests, pairing a slot with the one of the same name plus
// "_data" that fills its table. The helpers sit in the plain private part so that they are not run
// as tests.
class PrefsSearchWindowTest : public QObject {
    Q_OBJECT

  private:
    // Declaration order matters: members are destroyed in reverse, so the window goes before the
    // dialogs it refers to, and the tree holding its files goes last.
    std::unique_ptr<TempTree> tree;
    std::unique_ptr<FakeDialogs> dialogs;
    std::unique_ptr<TForm1> form;

    // Replaces the current window, so references to an earlier one dangle after this call. The ini
    // path stays the same within a test, which lets a second window act as the next start of the
    // program. FormCreate is left to the caller, so that answers can be queued and PrefsPlaces is
    // set before it runs.
    TForm1& newWindow() {
        form = std::make_unique<TForm1>(QString::fromStdString(tree->path("TarnvikCfg.ini")),
                                        *dialogs);
        // Points the window at the tree's own "home" instead of the real user's folders. Nothing
        // is ever put in it, so finds in these tests come from the prefix around the chosen
        // Anarchy.Exe.
        form->PrefsPlaces = {tree->path("home"), {}};
        return *form;
    }

    // The folder of a current client's "Prefs" with one account per name, each
    // with one character; returns the game folder as AODir holds it.
    std::string clientFolder(const std::string& id, const QStringList& accounts) {
        // With id "a1" and account "acc1" this leads to ".../Funcom/Anarchy Online/a1/Anarchy
        // Online/Prefs/acc1/login.cfg" and "c_acc1/char.cfg" beside it. The login.cfg is what
        // makes a folder count as an account; noFindShowsTheListError relies on leaving it out.
        const std::string dir = PerUser + id + "/Anarchy Online";
        for (const QString& a : accounts)
            tree->write(dir + "/Prefs/" + a.toStdString() + "/c_" + a.toStdString() + "/char.cfg");
        for (const QString& a : accounts)
            tree->write(dir + "/Prefs/" + a.toStdString() + "/login.cfg");
        // The separator at the end is part of the value: AODir and the ini entry are compared with
        // it, while texts shown to the user drop it through chopped(1).
        return tree->path(dir) + tarnvik::PathDelim;
    }

    // Reads the ini file as plain text rather than through the window, so it proves what reached
    // the disk. An ini without the entry gives an empty string.
    QString storedFolder() const {
        const QString ini = QString::fromStdString(tree->read("TarnvikCfg.ini"));
        const qsizetype at = ini.indexOf(QStringLiteral("Verzeichnis="));
        if (at < 0)
            return {};
        // "Verzeichnis=" is 12 characters long, so the value starts 12 after the match and runs to
        // the end of the line. The trim also removes a carriage return left by a CRLF line end.
        const qsizetype start = at + 12;
        return ini.mid(start, ini.indexOf(QLatin1Char('\n'), start) - start).trimmed();
    }

    // Runs the way in that asks for Anarchy.Exe: the first-run steps or the
    // folder command on a window that already knows another game folder.
    void chooseExe(const QString& way) {
        if (way == QLatin1String("firstRun")) {
            dialogs->answerOpen(QString::fromStdString(tree->path(Exe)));
            newWindow().FormCreate();
        } else {
            tree->write("Old/Anarchy.Exe");
            // The old folder holds an account of its own, so starting with it needs no search and
            // the search under test happens only when the command is triggered.
            tree->write("Old/Prefs/old/login.cfg");
            dialogs->answerOpen(QString::fromStdString(tree->path("Old/Anarchy.Exe")));
            newWindow().FormCreate();
            // Drops what the start showed, so the caller's checks see only the dialogs of the
            // folder command. The answer for that command is queued after this, not before.
            dialogs->clear();
            dialogs->answerOpen(QString::fromStdString(tree->path(Exe)));
            form->AnarchyOnlineVerzeichnis2->trigger();
        }
    }

    // Shared table for tests that must give the same result on both ways in.
    static void ways() {
        QTest::addColumn<QString>("way");
        QTest::newRow("first run") << QStringLiteral("firstRun");
        QTest::newRow("folder command") << QStringLiteral("folderCommand");
    }

  private slots:
    // Runs before each data row, so no row sees folders or an ini file left by another. Exe exists
    // from the start but has no Prefs beside it, which is what makes the search necessary.
    void init() {
        tree = std::make_unique<TempTree>();
        tree->mkdir("home");
        tree->write(Exe);
        dialogs = std::make_unique<FakeDialogs>();
    }

    void cleanup() {
        // The window goes first because it was built with a reference to the dialogs, and so that
        // a dialog raised while it is destroyed still counts in the check below. If that check
        // fails it returns at once; init then replaces the remaining two objects.
        form.reset();
        QVERIFY2(!dialogs->unexpected, "a dialog was shown with no answer queued");
        dialogs.reset();
        tree.reset();
    }

    void oneFindIsTakenAndNamedOnce_data() { ways(); }
    void oneFindIsTakenAndNamedOnce() {
        QFETCH(QString, way);
        const std::string gameDir = clientFolder("a1", {"acc1", "acc2"});
        chooseExe(way);

        QCOMPARE(dialogs->texts("error"), QStringList{});
        QCOMPARE(dialogs->texts("gamefolders"), QStringList{});
        // The message names the folder without its trailing separator. Filtering by its opening
        // words ignores other messages, and comparing with a one-element list fails if it appears
        // twice.
        const QString taken = QStringLiteral("Die Accounts liegen in ") +
                              QString::fromStdString(gameDir).chopped(1) +
                              QStringLiteral("; Tarnvik nimmt diesen Ordner.");
        QCOMPARE(dialogs->texts("message").filter(QStringLiteral("Die Accounts")),
                 QStringList{taken});
        QCOMPARE(form->state().AODir, gameDir);
        QCOMPARE(storedFolder(), QString::fromStdString(gameDir));
        QVERIFY(items(form->ComboBox1).contains(QStringLiteral("acc1")));
        QVERIFY(items(form->ComboBox1).contains(QStringLiteral("acc2")));

        // The next start restores that folder without searching or asking again.
        form->close();
        // Nothing is queued for the second window, so the folder can only come from the ini file,
        // and a single dialog of any kind fails the test.
        dialogs->clear();
        newWindow().FormCreate();
        QCOMPARE(dialogs->shown.size(), 0);
        QCOMPARE(form->state().AODir, gameDir);
    }

    void aChoiceAmongSeveral_data() {
        QTest::addColumn<QString>("way");
        QTest::addColumn<int>("row"); // the row chosen; -1 cancels
        QTest::newRow("first run, second") << QStringLiteral("firstRun") << 1;
        QTest::newRow("folder command, first") << QStringLiteral("folderCommand") << 0;
        QTest::newRow("first run, cancelled") << QStringLiteral("firstRun") << -1;
        QTest::newRow("folder command, cancelled") << QStringLiteral("folderCommand") << -1;
    }
    // Both clients are written before the exe is chosen, so the search meets two finds and has to
    // ask. The checks up to the cancel branch hold for every row, whether an entry is chosen or
    // not.
    void aChoiceAmongSeveral() {
        QFETCH(QString, way);
        QFETCH(int, row);
        // Turns the table's -1 into an empty optional, the form a cancelled dialog answers with; 0
        // and 1 become indexes into the candidates.
        const std::optional<std::size_t> answer =
            row < 0 ? std::nullopt : std::optional<std::size_t>(static_cast<std::size_t>(row));
        const std::string first = clientFolder("1", {"a1", "a2"});
        const std::string second = clientFolder("2", {"b1"});
        dialogs->answerGameFolderChoice(answer);
        chooseExe(way);

        // One question is asked, recorded with the text "2" for its two candidates. The candidates
        // must come in the order first, second, because the answer is an index: row 1 means the
        // client holding "b1".
        QCOMPARE(dialogs->texts("gamefolders"), QStringList{QStringLiteral("2")});
        QCOMPARE(dialogs->lastCandidates.size(), 2u);
        QCOMPARE(dialogs->lastCandidates[0].gameDir, first);
        QCOMPARE(dialogs->lastCandidates[0].accounts, 2);
        QCOMPARE(dialogs->lastCandidates[1].gameDir, second);
        QCOMPARE(dialogs->lastCandidates[1].accounts, 1);
        QCOMPARE(dialogs->texts("message").filter(QStringLiteral("Die Accounts")), QStringList{});
        QCOMPARE(dialogs->texts("error"), QStringList{});

        if (!answer) {
            // As a cancelled folder dialog: nothing chosen, nothing stored.
            QCOMPARE(dialogs->texts("message").last(), NoFolderGiven);
            QCOMPARE(form->ComboBox1->count(), 0);
            // The account list is empty after either way in, but the folder command began with the
            // "Old" folder known, so the empty folder and character list are required only for the
            // first run.
            if (way == QLatin1String("firstRun")) {
                QCOMPARE(form->state().AODir, std::string());
                QCOMPARE(form->ListChars->count(), 0);
            }
            return;
        }
        // Index 0 leads to client "1" with account "a1", index 1 to client "2" with "b1". Checking
        // an account name as well shows that the lists were filled from the chosen folder.
        const std::string taken = *answer == 0 ? first : second;
        QCOMPARE(form->state().AODir, taken);
        QCOMPARE(storedFolder(), QString::fromStdString(taken));
        QVERIFY(items(form->ComboBox1)
                    .contains(*answer == 0 ? QStringLiteral("a1") : QStringLiteral("b1")));
    }

    void noFindShowsTheListError_data() { ways(); }
    // A Prefs folder with account and character folders but no login.cfg is no find. The folder of
    // Anarchy.Exe is then still taken and stored, with the error shown and the account list empty,
    // unlike the Prefs command, which leaves everything as it was.
    void noFindShowsTheListError() {
        QFETCH(QString, way);
        tree->mkdir(PerUser + "x/Anarchy Online/Prefs/acc/c1"); // no login.cfg anywhere
        chooseExe(way);

        QCOMPARE(dialogs->texts("error"), QStringList{ListError});
        QCOMPARE(dialogs->texts("gamefolders"), QStringList{});
        QCOMPARE(dialogs->texts("message").filter(QStringLiteral("Die Accounts")), QStringList{});
        const std::string exeDir =
            tree->path("pfx/drive_c/Funcom/Anarchy Online") + tarnvik::PathDelim;
        QCOMPARE(form->state().AODir, exeDir);
        QCOMPARE(storedFolder(), QString::fromStdString(exeDir));
        QCOMPARE(form->ComboBox1->count(), 0);
    }

    void prefsFolderMenuItem_data() {
        QTest::addColumn<QString>("picked"); // relative to the client folder; "-" cancels
        QTest::newRow("the Prefs folder") << QStringLiteral("/Prefs");
        QTest::newRow("the Prefs folder, lower case, trailing separator")
            << QStringLiteral("/prefs/");
        QTest::newRow("the folder holding it") << QString();
        QTest::newRow("cancelled") << QStringLiteral("-");
    }
    // The rows that are not cancelled name the same client in different ways and must end in the
    // same AODir. Picking ".../Anarchy Online/Prefs", ".../Anarchy Online/prefs/" or ".../Anarchy
    // Online" gives ".../Anarchy Online/" each time.
    void prefsFolderMenuItem() {
        QFETCH(QString, picked);
        const std::string gameDir = clientFolder("z", {"acc1", "acc2"});
        const QString folder = QString::fromStdString(gameDir).chopped(1) + picked;
        // Makes the name on disk match the picked one, so the row also works where file names are
        // case-sensitive.
        if (picked == QLatin1String("/prefs/"))
            QDir().rename(QString::fromStdString(gameDir) + QStringLiteral("Prefs"),
                          QString::fromStdString(gameDir) + QStringLiteral("prefs"));

        // A window started without a game folder: the first-run dialog was cancelled.
        dialogs->answerOpen(std::nullopt);
        TForm1& w = newWindow();
        w.FormCreate();
        // The cancelled first run leaves its own dialogs behind; without this the check that a
        // cancelled Prefs dialog shows no message would see them.
        dialogs->clear();

        // Looked up by object name, then checked for its place in the options menu, so an action
        // that exists but was never added to the menu fails.
        QAction* item = w.findChild<QAction*>(QStringLiteral("PrefsOrdnerwaehlen1"));
        QVERIFY(item);
        QCOMPARE(shownText(item), QStringLiteral("Prefs-Ordner wählen…"));
        QMenu* optionen = w.menuBar()->findChild<QMenu*>(QStringLiteral("Optionen1"));
        QVERIFY(optionen && optionen->actions().contains(item));

        dialogs->answerDirectory(picked == QLatin1String("-") ? std::nullopt
                                                              : std::optional<QString>(folder));
        item->trigger();
        QCOMPARE(dialogs->texts("directory"), QStringList{QStringLiteral("Prefs-Ordner wählen")});
        // With no game folder known, the dialog starts in the home folder given through
        // PrefsPlaces.
        QCOMPARE(dialogs->lastDirectoryStart, QString::fromStdString(tree->path("home")));
        QCOMPARE(dialogs->texts("error"), QStringList{});
        if (picked == QLatin1String("-")) {
            // The command only adds a way to choose: cancelling it says nothing.
            QCOMPARE(dialogs->texts("message"), QStringList{});
            QCOMPARE(w.state().AODir, std::string());
            QCOMPARE(w.ComboBox1->count(), 0);
            return;
        }
        QCOMPARE(w.state().AODir, gameDir);
        QCOMPARE(storedFolder(), QString::fromStdString(gameDir));
        QCOMPARE(items(w.ComboBox1).size(), 2);
        QCOMPARE(w.ComboBox1->currentIndex(), 0);
        // As after the folder command: slot 0's characters, nothing selected.
        QCOMPARE(items(w.ListChars).size(), 2);
        QCOMPARE(w.ListChars->selectedItems().size(), 0);
    }

    // A picked folder without accounts is named in a message and not taken,
    // and a cancelled dialog takes nothing and says nothing: the game folder,
    // the lists and the log view stay as they were.
    void prefsFolderNotTakenKeepsEverything_data() {
        QTest::addColumn<bool>("known");     // a game folder is known before
        QTest::addColumn<QString>("picked"); // relative to the tree; "-" cancels
        QTest::newRow("game folder known, cancelled") << true << QStringLiteral("-");
        QTest::newRow("no game folder yet, cancelled") << false << QStringLiteral("-");
        QTest::newRow("no game folder yet, Prefs without login.cfg")
            << false << QStringLiteral("Elsewhere/Prefs");
        QTest::newRow("game folder known, Prefs without login.cfg")
            << true << QStringLiteral("Elsewhere/Prefs");
        QTest::newRow("game folder known, the folder holding that Prefs")
            << true << QStringLiteral("Elsewhere");
        QTest::newRow("game folder known, an empty folder") << true << QStringLiteral("Empty");
        QTest::newRow("game folder known, a folder that is not there")
            << true << QStringLiteral("Missing");
    }
    // Takes a snapshot of the window and the ini entry, triggers the command with a pick that must
    // be refused, and compares everything again. When no game folder is known, gameDir stays empty
    // and serves as the expected AODir.
    void prefsFolderNotTakenKeepsEverything() {
        QFETCH(bool, known);
        QFETCH(QString, picked);
        tree->mkdir("Elsewhere/Prefs/acc/c1");
        tree->mkdir("Empty");
        std::string gameDir;
        if (known) {
            gameDir = clientFolder("z", {"acc1", "acc2"});
            // The logs must exist before the window starts, so that the log view has text that
            // could be lost. write takes paths relative to the tree, so the root and one separator
            // are cut off: with root "/tmp/t", 6 + 1 characters go and "/tmp/t/pfx/..." becomes
            // "pfx/...".
            for (const char* a : {"acc1", "acc2"})
                tree->write(gameDir.substr(tree->path("").size() + 1) + "Prefs/" + a + "/c_" + a +
                                "/Playershoplog.html",
                            "<div indent=wrapped>Bob bought a Gun for 100 credits.</div>\r\n");
            chooseExe(QStringLiteral("firstRun"));
        } else {
            dialogs->answerOpen(std::nullopt);
            newWindow().FormCreate();
        }
        TForm1& w = *form;
        // These are copies taken before the command runs, not views of the widgets, so later
        // changes in the window cannot alter what is compared.
        const QStringList accounts = items(w.ComboBox1);
        const QString account = w.ComboBox1->currentText();
        const QStringList characters = items(w.ListChars);
        const QStringList chosen = selected(w.ListChars);
        const QStringList view = lines(w.MemoPlayershoplog);
        const QString stored = storedFolder();
        // Guards the test itself: with a known folder the lists and log must be filled, or
        // comparing them afterwards would prove nothing. The lines are joined because an empty
        // view may still yield one empty line.
        QCOMPARE(accounts.isEmpty(), !known);
        QCOMPARE(view.join(QString()).isEmpty(), !known);
        dialogs->clear();

        const bool cancelled = picked == QLatin1String("-");
        const QString folder = QString::fromStdString(tree->path(picked.toStdString()));
        dialogs->answerDirectory(cancelled ? std::nullopt : std::optional<QString>(folder));
        w.PrefsOrdnerwaehlen1->trigger();
        QCOMPARE(dialogs->texts("directory"), QStringList{QStringLiteral("Prefs-Ordner wählen")});
        QCOMPARE(dialogs->texts("error"), QStringList{});
        // The message repeats the picked path as it was given, even for "Missing", which is never
        // created. No error may appear, as the list error belongs to choosing Anarchy.Exe.
        QCOMPARE(dialogs->texts("message"),
                 cancelled ? QStringList{}
                           : QStringList{QStringLiteral("Der Ordner ") + folder +
                                         QStringLiteral(" enthält keine Accounts. Bitte wählen "
                                                        "Sie den Prefs-Ordner des Spiels oder "
                                                        "den Ordner, in dem er liegt.")});
        QCOMPARE(w.state().AODir, gameDir);
        QCOMPARE(storedFolder(), stored);
        QCOMPARE(items(w.ComboBox1), accounts);
        QCOMPARE(w.ComboBox1->currentText(), account);
        QCOMPARE(items(w.ListChars), characters);
        QCOMPARE(selected(w.ListChars), chosen);
        QCOMPARE(lines(w.MemoPlayershoplog), view);
        // The dialog opens in the game folder, or in the user's home without one.
        QCOMPARE(dialogs->lastDirectoryStart,
                 QString::fromStdString(known ? gameDir.substr(0, gameDir.size() - 1)
                                              : tree->path("home")));
    }

    void choiceDialogListsPathAccountsAndLastChange() {
        // The fields are the game folder with its trailing separator, the number of accounts, and
        // the last change in seconds since 1970. A time of 0 stands for not known and is shown as
        // "unbekannt", not as a date in 1970.
        const std::vector<tarnvik::PrefsCandidate> found{
            {tree->path("one") + tarnvik::PathDelim, 3, 1'700'000'000},
            {tree->path("two") + tarnvik::PathDelim, 1, 0},
        };
        PrefsChoiceDialog dialog(found);
        QTreeWidget* rows = dialog.Folders;
        QCOMPARE(rows->headerItem()->text(0), QStringLiteral("Ordner"));
        QCOMPARE(rows->headerItem()->text(1), QStringLiteral("Accounts"));
        QCOMPARE(rows->headerItem()->text(2), QStringLiteral("Letzte Änderung"));
        QCOMPARE(rows->topLevelItemCount(), 2);
        QCOMPARE(rows->topLevelItem(0)->text(0), QString::fromStdString(tree->path("one")));
        QCOMPARE(rows->topLevelItem(0)->text(1), QStringLiteral("3"));
        // The expected text is built with the same local-time conversion, so the check does not
        // depend on the machine's time zone.
        QCOMPARE(rows->topLevelItem(0)->text(2), QDateTime::fromSecsSinceEpoch(1'700'000'000)
                                                     .toString(QStringLiteral("dd.MM.yyyy HH:mm")));
        QCOMPARE(rows->topLevelItem(1)->text(2), QStringLiteral("unbekannt"));
        // The first row is selected from the start, so confirming at once takes candidate 0.
        QCOMPARE(dialog.chosen(), std::optional<std::size_t>(0));

        rows->setCurrentItem(rows->topLevelItem(1));
        QCOMPARE(dialog.chosen(), std::optional<std::size_t>(1));
        auto* ok = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
        // The ampersand marks a keyboard shortcut and may be put in by the platform or style, so
        // it is removed before comparing.
        QCOMPARE(ok->text().remove(QLatin1Char('&')), QStringLiteral("OK"));
        // In Qt, clearing the selection leaves the current item in place. chosen must therefore go
        // by the selection, and OK is disabled so the dialog cannot be confirmed without a row.
        rows->clearSelection();
        QCOMPARE(dialog.chosen(), std::optional<std::size_t>());
        QVERIFY(!ok->isEnabled());
    }

    // Two copies of a game that differ only in a hash folder deep in their
    // paths: the shown text keeps both ends and so tells them apart, the
    // dialog is as wide as the paths need within the screen, the path column
    // fills it, and the tooltip holds the whole path.
    void choiceDialogTellsLongPathsApart_data() {
        QTest::addColumn<int>("depth"); // folders between the root and the hash folder
        QTest::newRow("fits") << 1;
        QTest::newRow("longer than the screen") << 40;
    }
    void choiceDialogTellsLongPathsApart() {
        QFETCH(int, depth);
        std::string middle;
        const std::string sep(1, tarnvik::PathDelim);
        // Depth 1 adds just "/Launcher Data 0". Depth 40 adds 10 names of 16 characters and 30 of
        // 17, separators included, which is 670 characters before the hash folder.
        for (int i = 0; i < depth; ++i)
            middle += sep + "Launcher Data " + std::to_string(i);
        const std::string tail = sep + "Anarchy Online";
        const std::vector<tarnvik::PrefsCandidate> found{
            {tree->path("Games") + middle + sep + "5f1c9e" + tail + sep, 2, 1'700'000'000},
            {tree->path("Games") + middle + sep + "a7d203" + tail + sep, 4, 1'700'000'000},
        };
        PrefsChoiceDialog dialog(found);
        // Column and viewport widths are settled only once the dialog is laid out and shown, so
        // the measurements below must wait for it to be exposed.
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QTreeWidget* rows = dialog.Folders;
        const QRect screen = dialog.screen()->availableGeometry();
        QVERIFY2(dialog.width() <= screen.width(), qPrintable(QString::number(dialog.width())));

        const int column = rows->columnWidth(0);
        // The three columns together fill the view exactly: no gap is left, and no part has to be
        // scrolled to sideways.
        QCOMPARE(column + rows->columnWidth(1) + rows->columnWidth(2), rows->viewport()->width());
        QStringList shown;
        for (int i = 0; i < 2; ++i) {
            QTreeWidgetItem* row = rows->topLevelItem(i);
            QCOMPARE(row->toolTip(0), row->text(0));
            // What the view paints: the text elided as its elide mode says,
            // in the column less the item's margins.
            const QString text =
                rows->fontMetrics().elidedText(row->text(0), rows->textElideMode(), column - 10);
            QVERIFY2(text.endsWith(QStringLiteral("Anarchy Online")), qPrintable(text));
            shown << text;
        }
        if (depth == 1) {
            // Room for the whole path: nothing is left out.
            QVERIFY2(rows->fontMetrics().horizontalAdvance(rows->topLevelItem(0)->text(0)) < column,
                     qPrintable(QString::number(dialog.width())));
        } else {
            // U+2026 is the ellipsis Qt puts where text is left out. Its presence proves that the
            // long path really was shortened, so the comparison after it tests the shortened
            // texts.
            QVERIFY(shown[0].contains(QChar(0x2026)));
            QVERIFY2(shown[0] != shown[1], qPrintable(shown[0]));
        }
    }
};

// Supplies main with a QApplication, which the widgets need. The moc output is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(PrefsSearchWindowTest)
#include "prefs_search_window_test.moc"
