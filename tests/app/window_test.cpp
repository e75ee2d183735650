// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Unit1.h"
#include "app/characterlist.h"
#include "app/fittext.h"
#include "app/historywindow.h"
#include "app/listsplitter.h"
#include "app/logview.h"
#include "app/orgspinbox.h"
#include "fake_dialogs.h"
#include "support/game_fixture.h"
#include "window_helpers.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <sqlite3.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>

#ifdef _WIN32
#include "platform/wide_text.h"
#include <windows.h>
#else
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

using tarnvik::testing::TempTree;

namespace {

// The text of the message that comes before the folder dialog at a first run. Tests compare the
// full list of messages with it, so a second message in the same start fails them too.
const QString FirstRunPrompt =
    QStringLiteral("Bitte wählen Sie das Anarchy Online Verzeichnis aus");
// Follows a cancelled folder dialog, both at the first run and after the menu command.
const QString NoFolderGiven = QStringLiteral(
    "Sie haben kein Verzeichnis angegeben, bitte wählen sie über den Punkt Optionen ein "
    "Verzeichnis aus");

// fromStdString reads the bytes as UTF-8. Names in another encoding do not survive this, so
// namesThatAreNotUtf8KeepTheirBytesLinuxOnly spells out its expected texts instead.
QStringList toQ(const std::vector<std::string>& v) {
    QStringList out;
    for (const auto& s : v)
        out << QString::fromStdString(s);
    return out;
}

// The settings file up to the section the program adds for its own records.
std::string beforeOwnSection(const std::string& file) {
    // Without such a section find gives npos, and substr then returns the whole file, so the
    // helper also fits a file that has none.
    return file.substr(0, file.find("[Zuletzt]"));
}

#ifdef _WIN32
// A file another program holds open without sharing it: it exists, and no one
// else can open it.
struct UnopenableFile {
    // INVALID_HANDLE_VALUE stands for a file that could not be made; ok() tells, and the
    // destructor then has nothing to close.
    HANDLE handle = INVALID_HANDLE_VALUE;
    explicit UnopenableFile(const std::string& path) {
        // A share mode of 0 refuses further opens for as long as this handle is open. The object
        // must therefore live until the window has tried to read the file.
        handle = ::CreateFileW(tarnvik::win::widen(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                               nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    bool ok() const { return handle != INVALID_HANDLE_VALUE; }
    ~UnopenableFile() {
        if (ok())
            ::CloseHandle(handle);
    }
};
#else
// A socket in the file system: it exists as a file but cannot be opened,
// even by root.
struct UnopenableFile {
    // -1 stands for no socket, both before the constructor has run and after a failed bind.
    int fd = -1;
    explicit UnopenableFile(const std::string& path) {
        fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // One byte less than the array is copied, and the structure was zeroed above, so the path
        // ends with a null whatever its length.
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        // The bind is what makes the file appear on disk, and its folder must exist by then. On
        // failure the descriptor is closed and set back to -1, so ok() is false and the destructor
        // does not close it a second time.
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    bool ok() const { return fd >= 0; }
    // Closing the descriptor does not remove the socket's file: it stays in the folder it was made
    // in.
    ~UnopenableFile() {
        if (fd >= 0)
            ::close(fd);
    }
};
#endif

} // namespace

// Each test gets an empty folder tree and a fresh set of fake dialogs from init. Most write a game
// with demoGame and open a window on it with startOn. They then act as the user through pick and
// choose, and compare the controls, the recorded dialogs and the files in the tree. A restart is
// played by closing and resetting `form` and calling newWindow again on the same tree.
class WindowTest : public QObject {
    Q_OBJECT

  private:
    // The three members are declared in the order they depend on one another: the window is given
    // the dialogs and a path inside the tree. Destruction runs the other way round, window first,
    // and cleanup keeps to the same order.
    std::unique_ptr<TempTree> tree;
    std::unique_ptr<FakeDialogs> dialogs;
    std::unique_ptr<TForm1> form;

    // The path is the same for each window of a test, so a second window reads what the first one
    // saved.
    QString settingsFile() const { return QString::fromStdString(tree->path("TarnvikCfg.ini")); }

    // Only constructs the window; the caller runs FormCreate, which reads the settings, and can
    // set fields such as BackgroundBookingFrom before that. The reference is good until `form` is
    // reset or replaced. The new window is built before the assignment destroys an old one, so
    // tests that play a restart reset `form` first.
    TForm1& newWindow() {
        form = std::make_unique<TForm1>(settingsFile(), *dialogs);
        // The search for per-user game folders stays inside the test's tree.
        form->PrefsPlaces = {tree->path("home"), {}};
        return *form;
    }

    // A game with two accounts; "acc1" has characters with and without logs.
    GameFixture demoGame(const std::string& folder = "AO") {
        // The sales of "c1" add up to 1000 + 2500 = 3500 credits, the figure many tests start
        // from. "c2" and "x1" have no log. Tests that need other sales write further logs before
        // the start, or replace this one while the window runs.
        GameFixture g(*tree, folder);
        g.account("acc1");
        g.character("acc1", "c1");
        g.character("acc1", "c2");
        g.log("acc1", "c1",
              "<html><head></head>\r\n"
              "<div indent=wrapped>Bob bought a Nano for 1000 credits.</div>\r\n"
              "<div indent=wrapped>Ann bought a Gun for 2500 credits.</div>\r\n");
        g.account("acc2");
        g.character("acc2", "x1");
        return g;
    }

    // First run on a game folder: the window ends with "Alle" chosen.
    TForm1& startOn(const GameFixture& g) {
        // The answer is queued first because FormCreate opens the folder dialog itself and needs
        // it at that moment. No settings file may name a game folder yet, or the answer stays
        // unused.
        dialogs->answerOpen(QString::fromStdString(g.exe()));
        TForm1& w = newWindow();
        w.FormCreate();
        return w;
    }

    // The user picks an account from the account box's list.
    void pick(TForm1& w, const char* account) {
        // setCurrentIndex alone does not emit `activated`, which Qt keeps for choices made by the
        // user. It is emitted by hand here so that the window reacts as to a real pick.
        w.ComboBox1->setCurrentIndex(w.ComboBox1->findText(account));
        emit w.ComboBox1->activated(w.ComboBox1->currentIndex());
    }

    // A real mouse click on the entry whose text is exactly `label`, the first one if several
    // match. A missing entry fails the test, but the check returns from this helper alone and the
    // caller's next lines still run.
    void choose(TForm1& w, const QString& label) {
        const auto found = w.ListChars->findItems(label, Qt::MatchExactly);
        QVERIFY2(!found.isEmpty(), qPrintable(label));
        // visualItemRect counts in the coordinates of the viewport, so the click goes to the
        // viewport and not to the list widget.
        const QRect r = w.ListChars->visualItemRect(found.front());
        QTest::mouseClick(w.ListChars->viewport(), Qt::LeftButton, {}, r.center());
    }

  private slots:
    // Runs before each test and each data row, so rows share no files, settings or queued answers.
    void init() {
        tree = std::make_unique<TempTree>();
        dialogs = std::make_unique<FakeDialogs>();
    }

    // Runs after failed tests too, so the window may be in any state, or gone if the test has
    // reset it. It is hidden and destroyed before the dialogs it was given, and those before the
    // tree.
    void cleanup() {
        if (form) {
            form->hide();
            form.reset();
        }
        // Checked after the window is gone, so a file dialog opened as late as its destruction
        // counts too. A failure returns here; the next init then replaces the objects left over.
        QVERIFY2(!dialogs->unexpected, "a file dialog was shown with no answer queued");
        dialogs.reset();
        tree.reset();
    }

    void firstRunFillsAccountsAndCharacters() {
        GameFixture g = demoGame();
        TForm1& w = startOn(g);

        // Comparing whole lists shows that there was this one message and no error box.
        QCOMPARE(dialogs->texts("message"), QStringList{FirstRunPrompt});
        QCOMPARE(dialogs->texts("error"), QStringList{});
        QCOMPARE(dialogs->lastOptions.filterName, QStringLiteral("Anarchy Online"));
        QCOMPARE(dialogs->lastOptions.fileName, QStringLiteral("Anarchy"));
        QCOMPARE(dialogs->lastOptions.defaultExt, QStringLiteral("exe"));
        // No game folder yet: the dialog starts where the platform chooses.
        QCOMPARE(dialogs->lastOptions.folder, QString());

        QCOMPARE(w.state().AODir, g.aoDir());
        // The expected names come from the fixture's listing, not from a fixed order, as the order
        // of folders depends on the file system.
        QCOMPARE(items(w.ComboBox1), toQ(g.listed("", true)));
        QCOMPARE(w.ComboBox1->currentIndex(), 0);
        const std::string first = w.ComboBox1->itemText(0).toStdString();
        // "Alle" is no character but an entry for the whole account, placed behind the characters
        // and chosen at the start.
        QStringList expected = toQ(g.listed(first, true));
        expected << QStringLiteral("Alle");
        QCOMPARE(items(w.ListChars), expected);
        QCOMPARE(selected(w.ListChars), QStringList{QStringLiteral("Alle")});
        // The window has not been shown, so isVisible would be false for any control. isVisibleTo
        // tells whether the button would appear together with the window.
        QVERIFY(!w.btnCharname->isVisibleTo(&w));
        // The chosen folder is stored at once.
        QVERIFY(QString::fromStdString(tree->read("TarnvikCfg.ini"))
                    .contains(QStringLiteral("Verzeichnis=") + QString::fromStdString(g.aoDir())));
    }

    void cancelledDialogLeavesEverythingEmpty() {
        // std::nullopt plays the user's cancel. It still has to be queued, because a dialog
        // without an answer fails the test in cleanup.
        dialogs->answerOpen(std::nullopt);
        TForm1& w = newWindow();
        w.FormCreate();
        QCOMPARE(dialogs->texts("message"), (QStringList{FirstRunPrompt, NoFolderGiven}));
        QCOMPARE(w.ComboBox1->count(), 0);
        QCOMPARE(w.ListChars->count(), 0);
        QCOMPARE(w.MemoPlayershoplog->toPlainText(), QString());
        // The texts are compared untrimmed: before the first sum the labels hold a plain "0
        // Credits", without the padding that a computed amount gets.
        for (const QLabel* l : {w.LEinnahmen, w.LAndieorg, w.LGewinn})
            QCOMPARE(l->text(), QStringLiteral("0 Credits"));
        // Nothing to hide or show yet: no error, nothing changes.
        w.Button1->click();
        w.AlleAccountsanzeigen1->trigger();
        QCOMPARE(dialogs->texts("error"), QStringList{});
        QCOMPARE(w.ComboBox1->count(), 0);
    }

    void folderWithoutLoginCfgShowsTheListError() {
        GameFixture g(*tree, "Empty");
        // The folders of an account and a character exist, but no login.cfg is written. The scan
        // then ends with the list error at index 0, while the chosen folder is kept and the window
        // stays enabled.
        tree->mkdir("Empty/Prefs/acc1/c1");
        TForm1& w = startOn(g);
        QCOMPARE(dialogs->texts("error"),
                 QStringList{QStringLiteral("List index out of bounds (0)")});
        QCOMPARE(w.ComboBox1->count(), 0);
        QCOMPARE(w.ListChars->count(), 0);
        QCOMPARE(w.state().AODir, g.aoDir());
        QVERIFY(w.isEnabled());
    }

    void folderCommandAppendsAccountsAndListsHiddenOnes() {
        GameFixture a = demoGame("A");
        TForm1& w = startOn(a);
        const QStringList firstAccounts = items(w.ComboBox1);
        QCOMPARE(firstAccounts.size(), 2);
        // Hide the account in view; it leaves the box.
        w.Button1->click();
        QCOMPARE(items(w.ComboBox1), QStringList{firstAccounts[1]});
        // Taken after the account was hidden, as that may change the view. What is compared later
        // is then the effect of the folder command alone.
        const QString logBefore = w.MemoPlayershoplog->toPlainText();

        GameFixture b(*tree, "B");
        b.account("acc2"); // known already: listed once, keeps its characters from A
        b.character("acc2", "other");
        b.account("acc3");
        b.character("acc3", "z");
        dialogs->answerOpen(QString::fromStdString(b.exe()));
        w.AnarchyOnlineVerzeichnis2->trigger();
        // The folder command starts in the current game folder.
        QCOMPARE(dialogs->lastOptions.folder, QString::fromStdString(a.aoDir()));

        // The box lists the accounts of folder A in their old order, the hidden one included, and
        // then "acc3" as the one name that is new. "acc2" is in both folders and is not repeated.
        QStringList expected = firstAccounts;
        expected << QStringLiteral("acc3");
        QCOMPARE(items(w.ComboBox1), expected);
        QCOMPARE(w.ComboBox1->currentIndex(), 0);
        QVERIFY(!w.state().Accounts[0].Visible); // listed again, still hidden
        // The character list shows the first slot of the table although that account is hidden.
        // Nothing is selected in it, and the log view keeps its text.
        QStringList slot0 = toQ(a.listed(firstAccounts[0].toStdString(), true));
        slot0 << QStringLiteral("Alle");
        QCOMPARE(items(w.ListChars), slot0);
        QCOMPARE(selected(w.ListChars), QStringList{});
        QCOMPARE(w.MemoPlayershoplog->toPlainText(), logBefore);
        // The position in the box serves as the index into the table. This holds here because the
        // command has listed the hidden account too, so box and table have the same entries in the
        // same order.
        const auto& acc2 = w.state().Accounts[w.ComboBox1->findText("acc2")];
        QCOMPARE(acc2.CharCount, 1);
        QCOMPARE(QString::fromStdString(acc2.Chars[0].ID), QStringLiteral("x1"));
        QCOMPARE(dialogs->texts("error"), QStringList{});
    }

    void cancelledFolderCommandEmptiesOnlyTheAccountBox() {
        GameFixture g = demoGame();
        TForm1& w = startOn(g);
        const QStringList chars = items(w.ListChars);
        dialogs->answerOpen(std::nullopt);
        w.AnarchyOnlineVerzeichnis2->trigger();
        // The list still begins with the prompt of the first run, so the last message is the one
        // this command gave.
        QCOMPARE(dialogs->texts("message").last(), NoFolderGiven);
        // The box is emptied although the accounts are still known; the character list beside it
        // is not touched.
        QCOMPARE(w.ComboBox1->count(), 0);
        QCOMPARE(items(w.ListChars), chars);
    }

    void typingAnAccountPrefixSelectsIt() {
        GameFixture g = demoGame();
        TForm1& w = startOn(g);
        const QString other = w.ComboBox1->itemText(1);
        w.ComboBox1->lineEdit()->clear();
        // "acc1" and "acc2" differ in their fourth letter, so four typed letters are the fewest
        // that tell them apart. The keys go to the box's line edit, as they would from a user.
        QTest::keyClicks(w.ComboBox1->lineEdit(), other.left(4));
        QCOMPARE(w.ComboBox1->currentIndex(), 1);
        QCOMPARE(w.ComboBox1->lineEdit()->text(), other);
        QCOMPARE(QString::fromStdString(w.state().ActualAccountName), other);
        QStringList expected = toQ(g.listed(other.toStdString(), true));
        expected << QStringLiteral("Alle");
        QCOMPARE(items(w.ListChars), expected);
    }

    void choosingACharacterShowsItsCleanedLogAndEarnings() {
        GameFixture g = demoGame();
        TForm1& w = startOn(g);
        // Set before the character is chosen, so the sums further down come from choosing it: 10
        // percent of 3500 is 350, which leaves 3150.
        w.SpinOrgsteuer->setValue(10);
        pick(w, "acc1");
        choose(w, "c1");
        QCOMPARE(lines(w.MemoPlayershoplog), (QStringList{"Bob bought a Nano for 1000 credits.",
                                                          "Ann bought a Gun for 2500 credits."}));
        QCOMPARE(money(w.LEinnahmen), QStringLiteral("3,500 Credits"));
        QCOMPARE(money(w.LAndieorg), QStringLiteral("350 Credits"));
        QCOMPARE(money(w.LGewinn), QStringLiteral("3,150 Credits"));
        // The full text has 108 characters. "3,500 Credits" takes 13 of them, which leaves 95 of
        // padding in front; money() trims those away in the other checks.
        QCOMPARE(w.LEinnahmen->text().size(), 100 + 8);
        QVERIFY(w.btnCharname->isVisibleTo(&w));
        QVERIFY(w.edCharname->isVisibleTo(&w));
        QCOMPARE(w.edCharname->text(), QStringLiteral("c1"));
        // The padded money labels must not cover the naming controls for the mouse.
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // childAt returns the topmost child at a point. If a label reached over one of these
        // controls, the label would come back instead and would take its clicks.
        for (QWidget* control :
             {static_cast<QWidget*>(w.edCharname), static_cast<QWidget*>(w.btnCharname)})
            QCOMPARE(w.Panel1->childAt(control->geometry().center()), control);

        choose(w, "c2"); // no log
        // A character without a log gets a sentence in the view in place of sales. It names the
        // character and holds no amount.
        QCOMPARE(lines(w.MemoPlayershoplog), QStringList{"Der Char c2 hat nichts verkauft"});
        QCOMPARE(money(w.LEinnahmen), QStringLiteral("0 Credits"));
        QCOMPARE(money(w.LGewinn), QStringLiteral("0 Credits"));
        // A single character without a log counts nothing, whatever the view holds.
        w.MemoPlayershoplog->setPlainText(QStringLiteral("for 99"));
        // The changed percentage makes the window compute again while "for 99" stands in the view;
        // the income must still be 0.
        w.SpinOrgsteuer->setValue(20);
        QCOMPARE(money(w.LEinnahmen), QStringLiteral("0 Credits"));
    }

    void alleJoinsTheLogsInSearchOrder() {
        GameFixture g = demoGame();
        g.log("acc1", "c2", "<div indent=wrapped>c2 sold for 5 credits</div>");
        g.log("acc1", "nochar", "<div indent=wrapped>stray for 7</div>\n"); // no char.cfg: counts
        // The upper-case file name shows that a log is found whatever the case of its name. It
        // lies in the account's own folder and not in that of a character.
        tree->write(g.prefs("acc1/PLAYERSHOPLOG.HTML"), "<div indent=wrapped>top for 1</div>");
        TForm1& w = startOn(g);
        pick(w, "acc1");

        QStringList expected{"top for 1"}; // files of the account folder come first
        // The logs of the subfolders are expected in the order of the fixture's listing, so the
        // test does not depend on how the file system sorts them.
        for (const std::string& sub : g.listed("acc1", true)) {
            if (sub == "c1")
                expected << "Bob bought a Nano for 1000 credits."
                         << "Ann bought a Gun for 2500 credits.";
            else if (sub == "c2")
                expected << "c2 sold for 5 credits";
            else if (sub == "nochar")
                expected << "stray for 7";
        }
        QCOMPARE(lines(w.MemoPlayershoplog), expected);
        // 1 from the account folder, 1000 + 2500 from "c1", 5 from "c2" and 7 from "nochar" make
        // 3513.
        QCOMPARE(money(w.LEinnahmen), QStringLiteral("3,513 Credits"));
        QVERIFY(!w.btnCharname->isVisibleTo(&w));
    }

    void refreshReplacesHandEdits() {
        GameFixture g = demoGame();
        TForm1& w = startOn(g);
        pick(w, "acc1");
        choose(w, "c1");
        const QString original = w.MemoPlayershoplog->toPlainText();
        w.MemoPlayershoplog->moveCaretToEnd();
        QTest::keyClick(w.MemoPlayershoplog, Qt::Key_Return);
        QTest::keyClicks(w.MemoPlayershoplog, "typed for 99");
        // Typing alone does not compute the sums; the change of percentage does, from the text the
        // view holds at that moment: 3500 + 99 = 3599.
        w.SpinOrgsteuer->setValue(1); // a typed line counts at the next change
        QCOMPARE(money(w.LEinnahmen), QStringLiteral("3,599 Credits"));
        // Reads the log file again, so the typed line is gone from the view and from the sum.
        w.btAktualisieren->click();
        QCOMPARE(w.MemoPlayershoplog->toPlainText(), original);
        QCOMPARE(money(w.LEinnahmen), QStringLiteral("3,500 Credits"));
    }

    // A screen reader reads the percentage as a QSpinBox's: its value and range.
    void percentageTellsItsValueAndRange() {
        GameFixture g = demoGame();
        TForm1& w = startOn(g);
        // The same interface a screen reader asks. It exists only while the application offers one
        // for this widget, hence the check of both pointers before they are used.
        QAccessibleInterface* box = QAccessible::queryAccessibleInterface(w.SpinOrgsteuer);
        QVERIFY(box && box->valueInterface());
        QCOMPARE(box->role(), QAccessible::SpinBox);
        QCOMPARE(box->valueInterface()->minimumValue().toInt(), 0);
        QCOMPARE(box->valueInterface()->maximumValue().toInt(), 100);
        w.SpinOrgsteuer->setValue(7);
        QCOMPARE(box->valueInterface()->currentValue().toInt(), 7);
        // Setting the value through the interface must reach the window as well: the box shows
        // "12" and orgTax follows.
        box->valueInterface()->setCurrentValue(12);
        QCOMPARE(w.SpinOrgsteuer->text(), QStringLiteral("12"));
        QCOMPARE(w.orgTax(), 12);
    }

    void typedPercentageIsKeptUntilTheBoxLosesFocus() {
        GameFixture g = demoGame();
        TForm1& w = startOn(g);
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        pick(w, "acc1");
        choose(w, "c1");
        // Counts the text changes from here on. The check further down relies on that number, so a
        // change of the box placed between this line and that check alters it.
        QSignalSpy changes(w.SpinOrgsteuer, &OrgSpinBox::textChanged);
        w.SpinOrgsteuer->setFocus();
        w.SpinOrgsteuer->selectAll();
        QTest::keyClicks(w.SpinOrgsteuer, "1x50"); // "x" is refused
        QCOMPARE(w.SpinOrgsteuer->text(), QStringLiteral("150"));
        // While the box has the focus a value above 100 is kept and used: 150 percent of 3500 is
        // 5250, and the profit becomes 3500 - 5250 = -1750.
        QCOMPARE(w.orgTax(), 150);
        QCOMPARE(money(w.LAndieorg), QStringLiteral("5,250 Credits"));
        QCOMPARE(money(w.LGewinn), QStringLiteral("-1,750 Credits"));

        w.edCharname->setFocus(); // leaving the box limits its text
        // Leaving the box brings 150 down to 100 and the sums follow: the whole income goes to the
        // organisation and the profit is 0.
        QTRY_COMPARE(w.SpinOrgsteuer->text(), QStringLiteral("100"));
        QCOMPARE(w.orgTax(), 100);
        QCOMPARE(money(w.LGewinn), QStringLiteral("0 Credits"));
        QCOMPARE(changes.count(), 4); // "1", "15", "150", "100"

        w.SpinOrgsteuer->setValue(100); // same text: no event
        QCOMPARE(changes.count(), 4);
        w.SpinOrgsteuer->setFocus();
        // From 100 one step down gives 99. Of the two steps up that follow, the first returns to
        // 100 and the second stops at the upper limit.
        QTest::keyClick(w.SpinOrgsteuer, Qt::Key_Down);
        QCOMPARE(w.orgTax(), 99);
        QTest::keyClick(w.SpinOrgsteuer, Qt::Key_Up);
        QTest::keyClick(w.SpinOrgsteuer, Qt::Key_Up);
        QCOMPARE(w.SpinOrgsteuer->text(), QStringLiteral("100"));
    }

    void amountTooLargeKeepsTheLabels() {
        GameFixture g = demoGame();
        // 2147483648 is one more than a signed 32-bit integer holds, so this amount cannot be read
        // as a number.
        g.log("acc1", "c2", "<div indent=wrapped>sold for 2147483648 credits</div>\n");
        TForm1& w = startOn(g);
        pick(w, "acc1");
        // "c1" is chosen first so that the labels hold 3,500 credits. The failed sum of "c2" must
        // leave that figure standing, although the view already shows the text of "c2".
        choose(w, "c1");
        dialogs->clear();
        choose(w, "c2");
        QCOMPARE(dialogs->texts("error"),
                 QStringList{QStringLiteral("'2147483648' is not a valid integer value.")});
        QCOMPARE(lines(w.MemoPlayershoplog), QStringList{"sold for 2147483648 credits"});
        QCOMPARE(money(w.LEinnahmen), QStringLiteral("3,500 Credits"));
        // Once the line is mended by hand, it counts.
        w.MemoPlayershoplog->setPlainText(QStringLiteral("sold for 2147483647 credits"));
        // Computes again from the mended text. 2147483647 is the largest amount that fits, so this
        // checks the last valid value right beside the first invalid one.
        w.SpinOrgsteuer->setValue(50);
        QCOMPARE(money(w.LEinnahmen), QStringLiteral("2,147,483,647 Credits"));
    }

    void unreadableLogShowsTheOpenError() {
        GameFixture g = demoGame();
        const std::string path = tree->path(g.prefs("acc1/c2/Playershoplog.html"));
        // The folder has to exist before the unopenable file is made in it.
        tree->mkdir(g.prefs("acc1/c2"));
        // A named object and not a temporary: under Windows the file can be opened again as soon
        // as the handle is closed, so it must live until the test ends.
        UnopenableFile unopenable(path);
        QVERIFY(unopenable.ok());
        TForm1& w = startOn(g);
        // The start reads the logs of the first account already, and that may have been "acc1".
        // Clearing the record makes sure that the one box counted below comes from the pick.
        dialogs->clear();
        pick(w, "acc1"); // "Alle" reads every log
        QCOMPARE(dialogs->shown.size(), 1);
        // Just the beginning is compared, since the reason behind it is worded by the system.
        QVERIFY2(dialogs->shown[0].text.startsWith(
                     QStringLiteral("Cannot open file \"%1\". ").arg(QString::fromStdString(path))),
                 qPrintable(dialogs->shown[0].text));
        // The log of "c1" could be read, yet nothing of it is shown: one failed file leaves the
        // whole view empty.
        QCOMPARE(w.MemoPlayershoplog->toPlainText(), QString());
    }

    void enterPressesOkOnlyWhileItIsShown() {
        GameFixture g = demoGame();
        TForm1& w = startOn(g);
        pick(w, "acc1");
        // "Alle" is chosen: "Ok" is hidden, Enter does nothing.
        QTest::keyClick(w.ListChars, Qt::Key_Return);
        QCOMPARE(dialogs->texts("error"), QStringList{});

        choose(w, "c1");
        w.edCharname->setText(QStringLiteral("Trader"));
        QTest::keyClick(w.edCharname, Qt::Key_Return);
        // Enter in the name field did what a click on "Ok" does. The list is filled anew with the
        // new name, and the selection is lost with the old entries.
        QVERIFY(items(w.ListChars).contains(QStringLiteral("Trader")));
        QCOMPARE(selected(w.ListChars), QStringList{});
        // Again right away: nothing is selected, so the list error shows.
        QTest::keyClick(w.ComboBox1->lineEdit(), Qt::Key_Return);
        QCOMPARE(dialogs->texts("error"),
                 QStringList{QStringLiteral("List index out of bounds (-1)")});
        // The new name is for display: the log is still found by the character's id, so its two
        // lines come back.
        choose(w, "Trader");
        QCOMPARE(lines(w.MemoPlayershoplog).size(), 2);
    }

    void settingsSurviveARestart() {
        GameFixture g = demoGame();
        // A third account is needed so that one can be hidden while "acc1" stays the last account
        // in use.
        g.account("acc3");
        TForm1& w = startOn(g);
        pick(w, "acc1");
        choose(w, "c1");
        w.edCharname->setText(QStringLiteral("Trader"));
        w.btnCharname->click();
        // Hide acc3, then come back to acc1 as the last account.
        pick(w, "acc3");
        // Hides the account in view, here "acc3". Its hidden state is one of the things the
        // restart must bring back.
        w.Button1->click();
        pick(w, "acc1");
        w.SpinOrgsteuer->setValue(10);
        const QStringList accountsShown = items(w.ComboBox1);
        // A copy and not a reference, as the window that owns the state is destroyed before the
        // comparison.
        const tarnvik::GameState before = w.state();
        // Closing the window is what writes the settings, so the file must not be read before it.
        QVERIFY(w.close());
        form.reset();

        const QString saved = QString::fromStdString(tree->read("TarnvikCfg.ini"));
        QVERIFY(saved.startsWith(QStringLiteral("[AnarchyOnline]\r\nVerzeichnis=")));
        QVERIFY(saved.contains(QStringLiteral("[ProgrammIntern]\r\nFirstrun=0\r\n")));
        // The percentage and the last account are checked as text in the file; the second window
        // below then shows that they are read back the same way.
        QVERIFY(saved.contains(QStringLiteral("Orgsteuer=10\r\n")));
        QVERIFY(saved.contains(QStringLiteral("LastAcc=acc1\r\n")));

        dialogs->clear();
        TForm1& again = newWindow(); // no dialog answer queued: no folder prompt
        again.FormCreate();
        QCOMPARE(dialogs->shown.size(), 0);
        QCOMPARE(items(again.ComboBox1), accountsShown);
        QCOMPARE(again.ComboBox1->currentText(), QStringLiteral("acc1"));
        QVERIFY(items(again.ListChars).contains(QStringLiteral("Trader")));
        // The character chosen before the close is not remembered: the window starts with "Alle"
        // of the last account.
        QCOMPARE(selected(again.ListChars), QStringList{QStringLiteral("Alle")});
        QCOMPARE(again.SpinOrgsteuer->text(), QStringLiteral("10"));
        QCOMPARE(again.orgTax(), 10);
        // "Alle" of "acc1" holds just the sales of "c1", so 10 percent of 3500 gives 350 again.
        QCOMPARE(money(again.LAndieorg), QStringLiteral("350 Credits"));
        const tarnvik::GameState& after = again.state();
        QCOMPARE(after.AODir, before.AODir);
        QCOMPARE(after.AccountCount, before.AccountCount);
        // Accounts and characters are compared slot by slot, so a changed order fails as much as a
        // changed name or a lost hidden flag.
        for (int i = 0; i < before.AccountCount; ++i) {
            const auto& a = before.Accounts[i];
            const auto& b = after.Accounts[i];
            QCOMPARE(b.Name, a.Name);
            QCOMPARE(b.Visible, a.Visible);
            QCOMPARE(b.CharCount, a.CharCount);
            for (int c = 0; c < a.CharCount; ++c) {
                QCOMPARE(b.Chars[c].ID, a.Chars[c].ID);
                QCOMPARE(b.Chars[c].Name, a.Chars[c].Name);
            }
        }
    }

    // The logs the view shows go into the sales history beside the settings
    // file, each sale once however often the view is filled or the program
    // started.
    void historyRecordsEachSaleOnce() {
        GameFixture g = demoGame();
        TForm1& w = startOn(g);
        QVERIFY(w.history());
        QVERIFY(std::filesystem::is_regular_file(tree->path("TarnvikVerlauf.sqlite")));
        pick(w, "acc1");
        choose(w, "c1");
        w.btAktualisieren->click();
        // Adds up LastBooked, which tells what the latest look has booked and not what the history
        // holds in total.
        const auto bookedSales = [](const TForm1& f) {
            std::int64_t n = 0;
            for (const auto& b : f.LastBooked)
                n += b.sales;
            return n;
        };
        // An earlier look had booked the two sales already. The refresh read the same log again
        // and found nothing new.
        QCOMPARE(bookedSales(w), std::int64_t{0});
        // The log is written whole again: the two known sales in their old places and one new line
        // behind them, as it looks after the game has added a sale.
        g.log("acc1", "c1",
              "<html><head></head>\r\n"
              "<div indent=wrapped>Bob bought a Nano for 1000 credits.</div>\r\n"
              "<div indent=wrapped>Ann bought a Gun for 2500 credits.</div>\r\n"
              "<div indent=wrapped>Cid bought a Pistol for 4000 credits.</div>\r\n");
        w.btAktualisieren->click();
        QCOMPARE(w.LastBooked.size(), std::size_t(1));
        // Of the three lines just the added one is booked, with its 4000 credits.
        QCOMPARE(w.LastBooked[0].sales, std::int64_t{1});
        QCOMPARE(w.LastBooked[0].credits, std::int64_t{4000});
        QCOMPARE(w.LastBooked[0].seen, tarnvik::history::Seen::Live);
        QVERIFY(w.close());
        form.reset();

        dialogs->clear();
        TForm1& again = newWindow();
        again.FormCreate();
        pick(again, "acc1");
        choose(again, "c1");
        // The second window finds the sales in the history file, so a restart does not book them
        // again.
        QCOMPARE(bookedSales(again), std::int64_t{0});
        QVERIFY(again.history()->lastClosed().has_value());
        const auto now = static_cast<std::int64_t>(std::time(nullptr));
        std::int64_t sales = 0;
        // The span reaches one day, 86400 seconds, to both sides of now. Sales recorded shortly
        // before midnight are found too, and the loop adds up whatever days come back.
        for (const auto& day :
             again.history()->income(tarnvik::history::Period::Day, {}, now - 86400, now + 86400))
            sales += day.sales;
        QCOMPARE(sales, std::int64_t{3});
        QCOMPARE(dialogs->shown.size(), 0);
    }

    // A first look at large logs books their sales after the window shows
    // them: the view and the sums are there at once, the Verlauf says it is
    // still filling, and a close meanwhile loses no sale and books none
    // twice (the logs not yet booked are at the next start).
    void firstLookBooksAfterTheWindowShows_data() {
        QTest::addColumn<bool>("closeAtOnce");
        QTest::newRow("booked while running") << false;
        QTest::newRow("closed meanwhile") << true;
    }
    void firstLookBooksAfterTheWindowShows() {
        QFETCH(bool, closeAtOnce);
        GameFixture g = demoGame();
        std::string many = "<html><head></head>\r\n";
        // 3000 lines of the same text: equal sales must be counted one by one and not taken for
        // repeats. They make 3000 * 7 = 21000 credits.
        for (int i = 0; i < 3000; ++i)
            many += "<div indent=wrapped>Buyer bought a Ring for 7 credits.</div>\r\n";
        g.log("acc1", "c2", many);
        dialogs->answerOpen(QString::fromStdString(g.exe()));
        TForm1& w = newWindow();
        // Set between the constructor and FormCreate, because FormCreate reads logs already. From
        // 0 on, a log of any size has its booking done in the background.
        w.BackgroundBookingFrom = 0;
        w.FormCreate();
        pick(w, "acc1");
        // Not waited for: view and sums must be there while the booking may still run. 21000 +
        // 3500 = 24500.
        QCOMPARE(w.LEinnahmen->text().trimmed(), QStringLiteral("24,500 Credits"));
        const auto booked = [](TForm1& f) {
            const auto now = static_cast<std::int64_t>(std::time(nullptr));
            std::int64_t sales = 0;
            for (const auto& day :
                 f.history()->income(tarnvik::history::Period::Day, {}, now - 86400, now + 86400))
                sales += day.sales;
            return sales;
        };
        if (!closeAtOnce) {
            w.Verlauf1->trigger();
            QTRY_VERIFY(!w.bookingUnderWay());
            // The 3000 sales of "c2" and the two of "c1".
            QCOMPARE(booked(w), std::int64_t{3002});
            // The notice in the Verlauf window goes away a moment after the booking has ended, so
            // it is waited for separately.
            QTRY_VERIFY(!w.Verlauf->LFilling->isVisible());
        }
        QVERIFY(w.close());
        form.reset();
        dialogs->clear();
        TForm1& again = newWindow();
        // The second window gets the same setting before its start, so what is still missing is
        // booked in the background here too.
        again.BackgroundBookingFrom = 0;
        again.FormCreate();
        pick(again, "acc1");
        QTRY_VERIFY(!again.bookingUnderWay());
        // The same total for both rows: after the early close the missing sales are booked now,
        // and after the complete run none is booked a second time.
        QCOMPARE(booked(again), std::int64_t{3002});
        QCOMPARE(dialogs->shown.size(), 0);
    }

    // A history that cannot be used is told once at start; the program runs
    // on without it and leaves the file as it is.
    void unusableHistoryIsToldOnce_data() {
        QTest::addColumn<bool>("folder");
        QTest::addColumn<QString>("says");
        QTest::newRow("folder") << true << QStringLiteral("liegt ein Ordner");
        QTest::newRow("not a history")
            << false << QStringLiteral("ist keine gültige Verlaufsdatei");
    }
    void unusableHistoryIsToldOnce() {
        QFETCH(bool, folder);
        QFETCH(QString, says);
        GameFixture g = demoGame();
        if (folder)
            tree->mkdir("TarnvikVerlauf.sqlite");
        else
            tree->write("TarnvikVerlauf.sqlite", "not a database");
        TForm1& w = startOn(g);
        // Without a usable history the pointer is null, so a caller has to check it before use.
        QVERIFY(!w.history());
        pick(w, "acc1");
        choose(w, "c1");
        // By now the logs have been looked at several times without a history. The sum is right
        // all the same, and the list of errors still has one entry.
        w.btAktualisieren->click();
        QCOMPARE(money(w.LEinnahmen), QStringLiteral("3,500 Credits"));
        const QStringList errors = dialogs->texts(QStringLiteral("error"));
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors[0].contains(says), qPrintable(errors[0]));
        QVERIFY(w.close());
        // The text put there before the start is still in the file after the close, so the program
        // has not replaced it with a history of its own.
        if (!folder)
            QCOMPARE(tree->read("TarnvikVerlauf.sqlite"), std::string("not a database"));
    }

    // The history failing while the window runs: the failed recording is told
    // once however many looks fail, the view and its sums stay right, and the
    // sales not recorded are found again at the next look that succeeds.
    void historyFailingWhileRunningIsToldOnce_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("says");
        QTest::newRow("locked by another program")
            << QStringLiteral("locked") << QStringLiteral("gesperrt");
        QTest::newRow("write-protected at start")
            << QStringLiteral("read-only") << QStringLiteral("schreibgeschützt");
        QTest::newRow("bytes overwritten")
            << QStringLiteral("damaged") << QStringLiteral("ist beschädigt. Er wurde in");
    }
    void historyFailingWhileRunningIsToldOnce() {
        QFETCH(QString, fault);
        QFETCH(QString, says);
#ifdef _WIN32
        // Wine lets its user write into a file whose read-only attribute is
        // set when that user is root; the history tests cover the attribute.
        if (fault == QLatin1String("read-only"))
            QSKIP("a read-only history under Wine is the history tests'");
#else
        // Permissions do not stop root from writing, so the fault could not be made for that user.
        if (fault == QLatin1String("read-only") && ::geteuid() == 0)
            QSKIP("root writes into a read-only file");
#endif
        GameFixture g = demoGame();
        const std::string history = tree->path("TarnvikVerlauf.sqlite");
        if (fault == QLatin1String("damaged")) {
            // A history larger than what the open store has read of it, so that
            // the next recording reads pages it has not seen: an earlier session
            // recorded the sales of another character.
            std::string many = "<html><head></head>\r\n";
            for (int i = 0; i < 2000; ++i)
                many += "<div indent=wrapped>Buyer" + std::to_string(i) +
                        " bought a Ring for 7 credits.</div>\r\n";
            g.log("acc1", "c2", many);
            TForm1& before = startOn(g);
            // Waits for the booking to end, so that the first session leaves its 2000 sales and
            // the two of "c1" in the history.
            QTRY_VERIFY(!before.bookingUnderWay());
            QVERIFY(before.close());
            form.reset();
            dialogs->clear();
            // The settings file names the game folder by now, so this start asks for none and
            // queues no answer. startOn would leave its answer unused.
            newWindow().FormCreate();
        } else if (fault == QLatin1String("read-only")) {
            // Write-protected before the start: the store opens it for reading
            // only, and the first recording fails.
            {
                // A first session creates the history file, which has to exist before it can be
                // write-protected. The window is gone before the permissions change.
                TForm1& before = startOn(g);
                QVERIFY(before.close());
                form.reset();
            }
            dialogs->clear();
            std::error_code error;
            std::filesystem::permissions(history,
                                         std::filesystem::perms::owner_read |
                                             std::filesystem::perms::group_read |
                                             std::filesystem::perms::others_read,
                                         error);
            QVERIFY(!error);
            newWindow().FormCreate();
        } else {
            startOn(g);
        }
        // Each branch above has left the window under test in `form`; the earlier windows were
        // reset.
        TForm1& w = *form;
        QVERIFY(w.history());
        pick(w, "acc1");
        choose(w, "c1");
        const auto recorded = [](TForm1& f) {
            const auto now = static_cast<std::int64_t>(std::time(nullptr));
            std::int64_t sales = 0;
            for (const auto& day :
                 f.history()->income(tarnvik::history::Period::Day, {}, now - 86400, now + 86400))
                sales += day.sales;
            return sales;
        };
        // Read before the fault only where it reads no page the fault needs unseen.
        const std::int64_t before = fault == QLatin1String("damaged") ? 2002 : recorded(w);
        // The same text demoGame wrote, so the first two sales stay known and the lines added
        // below are the new ones.
        std::string log = "<html><head></head>\r\n"
                          "<div indent=wrapped>Bob bought a Nano for 1000 credits.</div>\r\n"
                          "<div indent=wrapped>Ann bought a Gun for 2500 credits.</div>\r\n";
        sqlite3* other = nullptr;
        // The exclusive transaction locks other connections out of writing for as long as `other`
        // stays open. The row it inserts is taken back by the rollback below and does not reach
        // the file.
        if (fault == QLatin1String("locked")) {
            QCOMPARE(sqlite3_open(history.c_str(), &other), SQLITE_OK);
            QCOMPARE(sqlite3_exec(other, "BEGIN EXCLUSIVE; INSERT INTO meta VALUES('x', 1);",
                                  nullptr, nullptr, nullptr),
                     SQLITE_OK);
        } else if (fault == QLatin1String("damaged")) {
            // Another program folds the write-ahead log into the file, then
            // every page after the first is overwritten, as a faulty disk or a
            // tool writing into the file would leave it.
            QCOMPARE(sqlite3_open(history.c_str(), &other), SQLITE_OK);
            QCOMPARE(
                sqlite3_exec(other, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr),
                SQLITE_OK);
            sqlite3_close(other);
            other = nullptr;
            const auto size = std::filesystem::file_size(history);
            std::string bytes = tree->read("TarnvikVerlauf.sqlite");
            // Starts behind the first 4096 bytes, so the beginning of the file, where SQLite keeps
            // its header, stays as it was.
            for (std::size_t i = 4096; i < size; ++i)
                bytes[i] = static_cast<char>(0xA5);
            // "r+b" writes into the existing file without emptying or replacing it first, so the
            // window's open history meets the changed bytes.
            FILE* f = std::fopen(history.c_str(), "r+b");
            QVERIFY(f);
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
        // Two looks while the history fails, each with a new sale.
        log += "<div indent=wrapped>Cid bought a Pistol for 4000 credits.</div>\r\n";
        g.log("acc1", "c1", log);
        w.btAktualisieren->click();
        // 3500 + 4000: the sums come from the log text and do not need the history.
        QCOMPARE(money(w.LEinnahmen), QStringLiteral("7,500 Credits"));
        log += "<div indent=wrapped>Dag bought a Rifle for 500 credits.</div>\r\n";
        g.log("acc1", "c1", log);
        w.btAktualisieren->click();
        QCOMPARE(money(w.LEinnahmen), QStringLiteral("8,000 Credits"));
        // Kept from the time the history was failing. The check after the fault is lifted counts
        // the errors again, so a late second box is noticed too.
        const QStringList errors = dialogs->texts(QStringLiteral("error"));
        if (other) {
            // Frees the lock before the next look, which is expected to record what was missed.
            sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
            sqlite3_close(other);
        }
        std::error_code ignored;
        // Gives the owner the right to write back. It runs for all three faults, where it changes
        // nothing of importance for the other two, so its error is ignored.
        std::filesystem::permissions(
            history,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                std::filesystem::perms::group_read | std::filesystem::perms::others_read,
            ignored);
        // The next look records what the failed ones did not.
        w.btAktualisieren->click();
        QCOMPARE(dialogs->texts(QStringLiteral("error")).size(), 1);
        QVERIFY2(errors.size() == 1 && errors[0].contains(says), qPrintable(errors.join('|')));
        QCOMPARE(money(w.LEinnahmen), QStringLiteral("8,000 Credits"));
        if (fault == QLatin1String("locked")) {
            // The two sales added during the lock, 4000 and 500 credits, are both found at the one
            // look that succeeds.
            QCOMPARE(recorded(w), before + 2);
        } else if (fault == QLatin1String("read-only")) {
            // The history was opened for reading only at the start. Giving the file its write
            // permission back does not change that for this window, so the number of sales stays.
            QVERIFY(w.history() == nullptr || recorded(w) == before);
        } else {
            // After the damage a regular file stands at the old path again.
            QVERIFY(std::filesystem::is_regular_file(history));
            // The new history knows no log: what the looks after the failed
            // one find new is booked into it.
            QVERIFY(recorded(w) >= 2);
        }
    }

    void storedSettingsAreReadByTheirRules_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QStringList>("errors");
        QTest::addColumn<QString>("spin");
        QTest::addColumn<int>("orgTax");
        QTest::addColumn<QString>("account");

        // The game's folder is not known here, because the rows are built before init makes the
        // tree. The test puts the real path in the place of %GAME%.
        const QString folder = QStringLiteral("[AnarchyOnline]\r\nVerzeichnis=%GAME%\r\n");
        // Key names are matched without regard to case.
        QTest::newRow("lower-case key")
            << QStringLiteral("[ProgrammIntern]\nFirstrun=0\n") + folder +
                   QStringLiteral("orgsteuer=25\n")
            << QStringList{} << QStringList{} << "25" << 25 << "%FIRST%";
        // Above the range the value itself is limited: box and orgTax both give 100.
        QTest::newRow("percentage above the range")
            << QStringLiteral("[ProgrammIntern]\nFirstrun=0\n") + folder +
                   QStringLiteral("OrgSteuer=150\n")
            << QStringList{} << QStringList{} << "100" << 100 << "%FIRST%";
        // Below the range just the box is limited: it shows 0 while the window goes on computing
        // with -5.
        QTest::newRow("percentage below the range stays below")
            << QStringLiteral("[ProgrammIntern]\nFirstrun=0\n") + folder +
                   QStringLiteral("OrgSteuer=-5\n")
            << QStringList{} << QStringList{} << "0" << -5 << "%FIRST%";
        // The stored last account is hidden and so not in the box; the first visible one takes its
        // place.
        QTest::newRow("last account hidden")
            << QStringLiteral("[ProgrammIntern]\nFirstrun=0\n") + folder +
                   QStringLiteral("[Accounts]\nAccCount=2\nAccount1Name=acc1\nAccount2Name=acc2\n"
                                  "Account2Visible=0\nLastAcc=acc2\n")
            << QStringList{} << QStringList{} << "0" << 0 << "acc1";
        // The unreadable count ends the restoring of accounts, which leaves the box empty, but the
        // percentage is still read.
        QTest::newRow("count not an integer")
            << QStringLiteral("[ProgrammIntern]\nFirstrun=0\n") + folder +
                   QStringLiteral("OrgSteuer=20\n[Accounts]\nAccCount=x\n")
            << QStringList{} << QStringList{QStringLiteral("'x' is not a valid integer value.")}
            << "20" << 20 << "";
        // Firstrun=0 means no folder dialog opens, although there is no folder. The user gets a
        // message, and then the list error, since no account can be chosen.
        QTest::newRow("no folder stored")
            << QStringLiteral("[ProgrammIntern]\nFirstrun=0\n[AnarchyOnline]\nOrgSteuer=7\n")
            << QStringList{QStringLiteral(
                   "Sie haben noch kein Anarchy Online Verzeichnis ausgewählt, "
                   "bitte holen Sie das nach")}
            << QStringList{QStringLiteral("List index out of bounds (-1)")} << "7" << 7 << "";
    }

    void storedSettingsAreReadByTheirRules() {
        QFETCH(QString, file);
        QFETCH(QStringList, messages);
        QFETCH(QStringList, errors);
        QFETCH(QString, spin);
        QFETCH(int, orgTax);
        QFETCH(QString, account);
        GameFixture g = demoGame();
        file.replace(QStringLiteral("%GAME%"), QString::fromStdString(g.aoDir()));
        // With no accounts stored, the scan fills the table in listing order.
        account.replace(QStringLiteral("%FIRST%"),
                        QString::fromStdString(g.listed("", true).front()));
        // Written before the window exists, because the start is what reads it.
        tree->write("TarnvikCfg.ini", file.toStdString());
        TForm1& w = newWindow();
        w.FormCreate();
        QCOMPARE(dialogs->texts("message"), messages);
        QCOMPARE(dialogs->texts("error"), errors);
        // None of the rows may open a file dialog; no answer is queued for one either.
        QCOMPARE(dialogs->texts("open"), QStringList{});
        QCOMPARE(w.SpinOrgsteuer->text(), spin);
        QCOMPARE(w.orgTax(), orgTax);
        QCOMPARE(w.ComboBox1->currentText(), account);
    }

    // A step of the start that fails costs only what that step restores: the
    // stored percentage, and after a failed scan the last account, come back
    // and the close stores them again.
    void aFailedStartStepKeepsTheOtherSettings_data() {
        QTest::addColumn<QString>("fault");
        // The percentage is kept as text so that a row can store something that is no number.
        QTest::addColumn<QString>("stored");     // the stored percentage
        QTest::addColumn<QStringList>("errors"); // %LOG% stands for the log's path
        QTest::addColumn<QString>("spin");
        QTest::addColumn<int>("orgTax");
        QTest::addColumn<QString>("account");
        const QString fifoError = QStringLiteral("Cannot open file \"%LOG%\". Not a regular file.");
        const QString countError = QStringLiteral("'abc' is not a valid integer value.");
        // Windows has no FIFOs in its file system.
        QTest::newRow("a log in Alle is a FIFO (LinuxOnly)")
            << "fifo"
            << "25" << QStringList{fifoError} << "25" << 25 << "acc2";
        QTest::newRow("account count not a number")
            << "count"
            << "25" << QStringList{countError} << "25" << 25 << "";
        // Both accounts lose their login.cfg, so the scan fails as with an empty folder. The
        // accounts stored in the settings are still there, and with them the last one.
        QTest::newRow("the scan finds no login.cfg")
            << "scan"
            << "25" << QStringList{QStringLiteral("List index out of bounds (0)")} << "25" << 25
            << "acc2";
        // The box limits the value as its change event does.
        QTest::newRow("account count not a number, percentage above the range")
            << "count"
            << "150" << QStringList{countError} << "100" << 100 << "";
        // The box shows 0, but -5 is what the window computes with and what the close writes back.
        QTest::newRow("account count not a number, percentage below the range")
            << "count"
            << "-5" << QStringList{countError} << "0" << -5 << "";
        // Each fault in its own box.
        QTest::newRow("a FIFO log and a percentage that is no number (LinuxOnly)")
            << "fifo"
            << "x" << QStringList{fifoError, QStringLiteral("'x' is not a valid integer value.")}
            << "0" << 0 << "acc2";
    }
    void aFailedStartStepKeepsTheOtherSettings() {
        QFETCH(QString, fault);
        QFETCH(QString, stored);
        QFETCH(QStringList, errors);
        QFETCH(QString, spin);
        QFETCH(int, orgTax);
        QFETCH(QString, account);
        GameFixture g = demoGame();
        // "x1" belongs to "acc2", the last account, so the start reads this log when it chooses
        // "Alle".
        const std::string log = g.prefs("acc2/x1/Playershoplog.html");
        if (fault == QLatin1String("fifo")) {
#ifdef _WIN32
            QSKIP("LinuxOnly: Windows has no FIFOs");
#else
            // A plain open of a FIFO for reading waits until someone writes to it. The start must
            // recognise that this is no regular file, or it would hang here instead of failing.
            QCOMPARE(::mkfifo(tree->path(log).c_str(), 0644), 0);
#endif
        }
        if (fault == QLatin1String("scan"))
            for (const char* a : {"acc1", "acc2"})
                std::filesystem::remove(tree->path(g.prefs(a)) + "/login.cfg");
        const std::string count = fault == QLatin1String("count") ? "abc" : "2";
        // A complete table with both accounts. Just the fields under test vary: the percentage and
        // the count, where "abc" stops the reading of the table.
        tree->write(
            "TarnvikCfg.ini",
            "[ProgrammIntern]\r\nFirstrun=0\r\n[AnarchyOnline]\r\nVerzeichnis=" + g.aoDir() +
                "\r\nOrgsteuer=" + stored.toStdString() + "\r\n[Accounts]\r\nAccCount=" + count +
                "\r\nAccount1Name=acc1\r\nAccount1Charcount=2\r\nAccount1Char1ID=c1\r\n"
                "Account1Char2ID=c2\r\nAccount2Name=acc2\r\nAccount2Charcount=1\r\n"
                "Account2Char1ID=x1\r\nLastAcc=acc2\r\n");
        TForm1& w = newWindow();
        w.FormCreate();
        // The log's path exists only once the tree does, so it is put into the expected errors
        // here.
        errors.replaceInStrings(QStringLiteral("%LOG%"), QString::fromStdString(tree->path(log)));
        QCOMPARE(dialogs->texts("error"), errors);
        QCOMPARE(w.SpinOrgsteuer->text(), spin);
        QCOMPARE(w.orgTax(), orgTax);
        // "acc2" has no readable log in any row, and with no account there is nothing to add up.
        QCOMPARE(money(w.LEinnahmen), QStringLiteral("0 Credits"));
        QCOMPARE(w.ComboBox1->currentText(), account);
        QVERIFY(w.close());
        const std::string saved = tree->read("TarnvikCfg.ini");
        // What is saved is orgTax and not the text of the box: 150 comes back as 100, -5 as -5 and
        // "x" as 0.
        QVERIFY2(saved.find("Orgsteuer=" + std::to_string(orgTax) + "\r\n") != std::string::npos,
                 saved.c_str());
        // The last account is written back in the rows with the unreadable count too, where the
        // box was empty and could not supply it.
        QVERIFY2(saved.find("LastAcc=acc2\r\n") != std::string::npos, saved.c_str());
        QVERIFY2(saved.find("Verzeichnis=" + g.aoDir() + "\r\n") != std::string::npos,
                 saved.c_str());
    }

    void firstrunNotAnIntegerCountsAsAFirstRun() {
        GameFixture g = demoGame();
        tree->write("TarnvikCfg.ini", "[ProgrammIntern]\r\nFirstrun=false\r\n");
        startOn(g);
        QCOMPARE(dialogs->texts("message"), QStringList{FirstRunPrompt});
        // The value "false" is no number, so the program asks for the folder as if the key were
        // missing, and shows its dialog once.
        QCOMPARE(dialogs->texts("open").size(), 1);
    }

    // Folders whose names hold a line break cannot be stored: they are left
    // out and named once, their line breaks shown as "\n".
    // LinuxOnly: Windows allows no line break in a folder name.
    void unstorableFolderNamesAreLeftOutAndNamedLinuxOnly() {
#ifdef _WIN32
        QSKIP("LinuxOnly: Windows allows no line break in a folder name");
#endif
        GameFixture g = demoGame();
        // The fixture makes a real folder whose name has a line break in it, beside the two
        // ordinary accounts.
        g.account("bad\nname");
        g.character("bad\nname", "c1");
        TForm1& w = startOn(g);
        // The break in front of the name is a real one from the message; the one inside the name
        // is shown as a backslash and an "n", which keeps the name on one line.
        QCOMPARE(dialogs->texts("message"),
                 (QStringList{FirstRunPrompt,
                              QStringLiteral("Diese Ordnernamen enthalten einen Zeilenumbruch, "
                                             "können nicht gespeichert werden und wurden nicht "
                                             "aufgenommen:\nbad\\nname")}));
        QVERIFY(!items(w.ComboBox1).contains(QStringLiteral("bad\nname")));
    }

    // After the error box the user chooses: "Ja" quits without the save,
    // "Nein" keeps the window open. The file is untouched either way.
    void failedSaveAsksWhetherToQuitAnyway_data() {
        QTest::addColumn<bool>("quit");
        QTest::newRow("Ja") << true;
        QTest::newRow("Nein") << false;
    }

    void failedSaveAsksWhetherToQuitAnyway() {
        QFETCH(bool, quit);
        GameFixture g = demoGame();
        TForm1& w = startOn(g);
        // The window must really be on screen, because the check below tells from its visibility
        // whether it was closed.
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const std::string before = tree->read("TarnvikCfg.ini");
        // A folder where the file was: no write can replace it, even as root.
        std::filesystem::remove(tree->path("TarnvikCfg.ini"));
        // The window keeps running with its settings in memory; just the place where it would save
        // them is taken by a folder.
        tree->mkdir("TarnvikCfg.ini");
        // Queued before the command, since the question is asked while trigger() runs.
        dialogs->answerQuestion(quit);
        w.Beenden2->trigger();
        QCOMPARE(dialogs->texts("error"),
                 QStringList{QStringLiteral("Unable to write to %1.").arg(settingsFile())});
        QCOMPARE(dialogs->texts("question"),
                 QStringList{QStringLiteral("Die Einstellungen konnten nicht gespeichert werden. "
                                            "Trotzdem beenden?")});
        // With "Ja" the window closes although nothing was saved; with "Nein" it stays.
        QCOMPARE(w.isVisible(), !quit);
        // Nothing was written in the file's place.
        QVERIFY(std::filesystem::is_empty(tree->path("TarnvikCfg.ini")));
        // Removes the folder and puts the old file back, so that the close at the end of the
        // "Nein" row has a file it can write.
        std::filesystem::remove(tree->path("TarnvikCfg.ini"));
        tree->write("TarnvikCfg.ini", before);
        if (quit)
            return;
        // Once the file can be written again, the close saves as usual.
        QVERIFY(w.close());
        QVERIFY(tree->read("TarnvikCfg.ini").find("Firstrun=0") != std::string::npos);
        // Still the one question from the failed attempt: a save that works asks nothing.
        QCOMPARE(dialogs->texts("question").size(), 1);
    }

    void menusOpenFromTheKeyboard() {
        GameFixture g = demoGame();
        TForm1& w = startOn(g);
        w.show();
        // Key presses reach menus and controls properly only in the active window, so the test
        // activates it and waits before the first key.
        QApplication::setActiveWindow(&w);
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QMenuBar* bar = w.menuBar();
        auto* datei = bar->findChild<QMenu*>(QStringLiteral("Datei1"));
        auto* optionen = bar->findChild<QMenu*>(QStringLiteral("Optionen1"));
        QCOMPARE(datei->title(), QStringLiteral("&Datei"));
        QCOMPARE(optionen->title(), QStringLiteral("&Optionen"));
        w.ListChars->setFocus();
        QTRY_VERIFY(w.ListChars->hasFocus());

        // Alt+D and Alt+O open their menus.
        QTest::keyClick(w.ListChars, Qt::Key_D, Qt::AltModifier);
        QTRY_VERIFY(datei->isVisible());
        // Two Escapes, as a menu opened with Alt leaves the keyboard with the menu bar after the
        // first one. The focus is then set back before the next key.
        QTest::keyClick(datei, Qt::Key_Escape);
        QTest::keyClick(datei, Qt::Key_Escape);
        QTRY_VERIFY(!datei->isVisible());
        w.ListChars->setFocus();
        QTest::keyClick(w.ListChars, Qt::Key_O, Qt::AltModifier);
        QTRY_VERIFY(optionen->isVisible());
        QTest::keyClick(optionen, Qt::Key_Escape);
        QTest::keyClick(optionen, Qt::Key_Escape);
        QTRY_VERIFY(!optionen->isVisible());

        // A lone Alt, and F10, move to the bar with "Datei" highlighted, no menu open;
        // Right moves on, Enter opens, Esc twice goes back to the control.
        for (const Qt::Key key : {Qt::Key_F10, Qt::Key_Alt}) {
            w.ListChars->setFocus();
            QTRY_VERIFY(w.ListChars->hasFocus());
            QTest::keyClick(w.ListChars, key);
            QTRY_VERIFY2(bar->hasFocus(), qPrintable(QKeySequence(key).toString()));
            QCOMPARE(bar->activeAction(), datei->menuAction());
            QVERIFY(!datei->isVisible());
            // The arrow moves the highlight along the bar while no menu is open.
            QTest::keyClick(bar, Qt::Key_Right);
            QCOMPARE(bar->activeAction(), optionen->menuAction());
            QTest::keyClick(bar, Qt::Key_Return);
            QTRY_VERIFY(optionen->isVisible());
            QTest::keyClick(optionen, Qt::Key_Escape);
            QTRY_VERIFY(!optionen->isVisible());
            QTest::keyClick(bar, Qt::Key_Escape);
            QTRY_VERIFY(w.ListChars->hasFocus());
            // After the return no entry of the bar may stay highlighted, or the next key would
            // still look meant for the menu.
            QVERIFY(!bar->activeAction());
        }

        // F10 again leaves the bar.
        w.ListChars->setFocus();
        QTest::keyClick(w.ListChars, Qt::Key_F10);
        QTRY_VERIFY(bar->hasFocus());
        QTest::keyClick(bar, Qt::Key_F10);
        QTRY_VERIFY(w.ListChars->hasFocus());
        QVERIFY(!bar->activeAction());

        // Alt held while another key is pressed is no lone Alt.
        w.ListChars->setFocus();
        // Press and release are sent apart with Alt+Down between them, as when a user holds Alt
        // for a shortcut. The release must not be taken for a lone Alt.
        QTest::keyPress(w.ListChars, Qt::Key_Alt);
        QTest::keyClick(w.ListChars, Qt::Key_Down, Qt::AltModifier);
        QTest::keyRelease(w.ListChars, Qt::Key_Alt);
        QVERIFY(w.ListChars->hasFocus());
        QVERIFY(!bar->activeAction());
    }

    // Every menu item has an underlined letter of its own within its menu;
    // without the "&" the texts read as they always did.
    void menuItemsHaveLettersOfTheirOwn() {
        // FormCreate is not run: the menus are there as soon as the window is constructed.
        TForm1& w = newWindow();
        const QList<QPair<QString, QStringList>> menus{
            {QStringLiteral("&Datei"), {QStringLiteral("Beenden")}},
            {QStringLiteral("&Optionen"),
             {QStringLiteral("Anarchy Online Verzeichnis"),
              QStringLiteral("Alle Accounts anzeigen"), QStringLiteral("Übersicht…"),
              QStringLiteral("Prefs-Ordner wählen…"), QStringLiteral("Nach neuen Chars suchen"),
              QStringLiteral("Automatisch aktualisieren"), QStringLiteral("Benachrichtigungen"),
              QStringLiteral("Sprache"), QStringLiteral("Verlauf…")}},
        };
        const QList<QAction*> bar = w.menuBar()->actions();
        // The numbers must agree before the loop, as it uses the same index for both lists.
        QCOMPARE(bar.size(), menus.size());
        for (qsizetype m = 0; m < menus.size(); ++m) {
            QMenu* menu = bar[m]->menu();
            QVERIFY(menu);
            QCOMPARE(menu->title(), menus[m].first);
            QStringList shown;
            QStringList letters;
            for (const QAction* action : menu->actions()) {
                if (action->isSeparator())
                    continue;
                // mnemonic gives the Alt shortcut for the letter behind "&", or an empty sequence
                // if the text has none.
                const QString letter = QKeySequence::mnemonic(action->text()).toString();
                QVERIFY2(!letter.isEmpty(), qPrintable(action->text()));
                // `letters` starts empty for each menu, so the same letter may serve in both: B is
                // "Beenden" in the one and "Übersicht" in the other.
                QVERIFY2(!letters.contains(letter), qPrintable(action->text()));
                letters << letter;
                shown << shownText(action);
            }
            // Compares number and order as well, so an item added to a menu has to be added to the
            // list above.
            QCOMPARE(shown, menus[m].second);
        }
    }

    // Alt and the menu's letter open it; the item's letter runs the item.
    void menuLettersRunTheirItems_data() {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<int>("letter");
        QTest::addColumn<QString>("item");
        // Both the menus and the actions are found by their object names, so renaming one in the
        // window means changing it here.
        const QString o = QStringLiteral("Optionen1");
        QTest::newRow("Verzeichnis") << o << int(Qt::Key_V) << "AnarchyOnlineVerzeichnis2";
        QTest::newRow("Alle") << o << int(Qt::Key_A) << "AlleAccountsanzeigen1";
        QTest::newRow("Übersicht") << o << int(Qt::Key_B) << "Uebersicht1";
        QTest::newRow("Prefs") << o << int(Qt::Key_P) << "PrefsOrdnerwaehlen1";
        QTest::newRow("Nach neuen") << o << int(Qt::Key_N) << "NachneuenCharssuchen1";
        QTest::newRow("Automatisch") << o << int(Qt::Key_U) << "Automatischaktualisieren1";
        QTest::newRow("Benachrichtigungen") << o << int(Qt::Key_E) << "Benachrichtigungen1";
        QTest::newRow("Verlauf") << o << int(Qt::Key_L) << "Verlauf1";
        QTest::newRow("Beenden") << QStringLiteral("Datei1") << int(Qt::Key_B) << "Beenden2";
    }
    void menuLettersRunTheirItems() {
        QFETCH(QString, menu);
        QFETCH(int, letter);
        QFETCH(QString, item);
        GameFixture g = demoGame();
        TForm1& w = startOn(g);
        w.show();
        QApplication::setActiveWindow(&w);
        QVERIFY(QTest::qWaitForWindowActive(&w));
        // The dialogs the items may open are cancelled.
        dialogs->answerOpen(std::nullopt);
        // Few of the items open a dialog, but the test does not tell them apart: both kinds of
        // answer are queued for each row.
        dialogs->answerDirectory(std::nullopt);
        auto* opened = w.menuBar()->findChild<QMenu*>(menu);
        auto* action = w.findChild<QAction*>(item);
        QVERIFY(opened && action);
        QSignalSpy triggered(action, &QAction::triggered);
        w.ListChars->setFocus();
        QTRY_VERIFY(w.ListChars->hasFocus());
        // The letter alone is not enough: the menu has to be opened first with its own key, D for
        // "Datei" and O for "Optionen".
        QTest::keyClick(w.ListChars, menu == QLatin1String("Datei1") ? Qt::Key_D : Qt::Key_O,
                        Qt::AltModifier);
        QTRY_VERIFY(opened->isVisible());
        QTest::keyClick(opened, static_cast<Qt::Key>(letter));
        // Waited for, because a menu may run its item after the key event has returned. Exactly
        // one run is expected.
        QTRY_COMPARE(triggered.count(), 1);
        QTRY_VERIFY(!opened->isVisible());
        // Most items leave the queued cancels unused, so they are thrown away here.
        dialogs->answers.clear();
        dialogs->directoryAnswers.clear();
    }

    void accountListCommands() {
        GameFixture g = demoGame();
        TForm1& w = startOn(g);
        const QStringList tableOrder = items(w.ComboBox1);
        pick(w, "acc1");
        choose(w, "c1");
        w.edCharname->setText(QStringLiteral("Trader"));
        w.btnCharname->click();
        // The log is found under the new name too, as the name does not take part in the search
        // for it.
        choose(w, "Trader");
        QCOMPARE(lines(w.MemoPlayershoplog).size(), 2);
        w.edCharname->clear(); // an empty name shows the id again
        w.btnCharname->click();
        QVERIFY(items(w.ListChars).contains(QStringLiteral("c1")));
        QVERIFY(!items(w.ListChars).contains(QStringLiteral("Trader")));

        // Hides "acc1", which is in view. The box then goes on to the remaining account, which the
        // next click hides.
        w.Button1->click();
        w.Button1->click(); // both accounts hidden: the box is empty
        QCOMPARE(w.ComboBox1->count(), 0);
        QVERIFY(w.ListChars->count() > 0); // still the characters of the account in view
        w.AlleAccountsanzeigen1->trigger();
        // The hidden accounts return to their places in the table, not to the end of the box.
        QCOMPARE(items(w.ComboBox1), tableOrder);
        QCOMPARE(w.ComboBox1->currentIndex(), 0);
        for (int i = 0; i < w.state().AccountCount; ++i)
            QVERIFY(w.state().Accounts[i].Visible);
        QCOMPARE(dialogs->texts("error"), QStringList{});
    }

    void splitterCollapsesTheListAndKeepsTheView() {
        GameFixture g = demoGame();
        TForm1& w = startOn(g);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        ListSplitter* s = w.Splitter1;
        QCOMPARE(w.ListChars->width(), 137);
        // A width of 30 or less collapses the list to 0, and 31 is the smallest that is kept. At
        // the other end 2 pixels are left for the handle and 30 for the view.
        QCOMPARE(s->limitedListWidth(30), 0);
        QCOMPARE(s->limitedListWidth(31), 31);
        QCOMPARE(s->limitedListWidth(10000), s->width() - 2 - 30);

        // The handle between the list and the view: QSplitter counts handle(0) as the hidden one
        // before its first widget.
        QWidget* handle = s->handle(1);
        const QPoint start = handle->rect().center();
        QTest::mousePress(handle, Qt::LeftButton, {}, start);
        QTest::mouseMove(handle, start + QPoint(-120, 0));
        // Escape comes while the button is still down, and the release that follows must not apply
        // the drag after all.
        QTest::keyClick(handle, Qt::Key_Escape);
        QTest::mouseRelease(handle, Qt::LeftButton, {}, start + QPoint(-120, 0));
        QCOMPARE(w.ListChars->width(), 137); // cancelled

        // The same drag without Escape: 137 - 120 = 17, which is not more than 30, so the list
        // collapses.
        QTest::mousePress(handle, Qt::LeftButton, {}, start);
        QTest::mouseRelease(handle, Qt::LeftButton, {}, start + QPoint(-120, 0));
        QCOMPARE(w.ListChars->width(), 0); // 17 px is too narrow: collapsed
    }

    void windowHasItsLayoutAndAnchors() {
        GameFixture g = demoGame();
        TForm1& w = startOn(g);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.windowTitle(), QStringLiteral("Playershoplog"));
        QCOMPARE(w.Panel1->size(), QSize(572, 144));
        // The button's right edge lies at 456 + 75 = 531, the same as that of the amounts.
        // QRect::right() gives left + width - 1, hence the + 1 in the next check.
        QCOMPARE(w.btAktualisieren->geometry(), QRect(456, 80, 75, 25));
        QCOMPARE(w.LEinnahmen->geometry().right() + 1, 531);
        w.resize(w.width() + 100, w.height() + 50);
        // The layout follows a resize through events, so the new width is waited for.
        QTRY_COMPARE(w.Panel1->width(), 672);
        // 100 pixels more width move the button and the amounts by 100, from 456 to 556 and from
        // 531 to 631: they hold to the right edge.
        QCOMPARE(w.btAktualisieren->geometry(), QRect(556, 80, 75, 25));
        QCOMPARE(w.LGewinn->geometry().right() + 1, 631);
        // "Acc verstecken" holds to the left edge and the list keeps its width, so the added space
        // goes to the log view.
        QCOMPARE(w.Button1->geometry(), QRect(32, 48, 81, 25));
        QCOMPARE(w.ListChars->width(), 137);
    }

    // The buttons keep their sizes whatever face the platform gives the
    // window; their labels show every letter.
    void everyButtonShowsItsWholeLabel() {
        GameFixture g = demoGame();
        TForm1& w = startOn(g);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        for (const QPushButton* button : w.findChildren<QPushButton*>()) {
            if (button->text().isEmpty())
                continue;
            // Asks whether the label fits in the font the button really has, which can differ
            // between platforms.
            QVERIFY2(tarnvik::app::buttonTextFits(button), qPrintable(button->text()));
        }
        QCOMPARE(w.Button1->geometry(), QRect(32, 48, 81, 25));

        // A face that runs wider than the one the button was laid out for
        // (Wine's own Tahoma does) gets a size at which the label fits.
        QPushButton wide(QStringLiteral("Acc verstecken"));
        wide.setGeometry(0, 0, 81, 25);
        // One pixel more in height and 0.4 pixels more between letters make the label too wide for
        // 81 pixels. The check after it makes sure that this is so, or the fitting would have
        // nothing to prove.
        QFont font = w.Button1->font();
        font.setPixelSize(font.pixelSize() + 1);
        font.setLetterSpacing(QFont::AbsoluteSpacing, 0.4);
        wide.setFont(font);
        QVERIFY(!tarnvik::app::buttonTextFits(&wide));
        tarnvik::app::fitButtonText(&wide);
        QVERIFY(tarnvik::app::buttonTextFits(&wide));
        // The fitting may change the font but not the button.
        QCOMPARE(wide.size(), QSize(81, 25));
    }

    // A settings file written on the game's platform holds Windows-1252 text,
    // and an account folder's name need not be UTF-8: both are shown decoded,
    // found again by their bytes and written back unchanged.
    // LinuxOnly: Windows names are UTF-16 text; a name of bytes that are not
    // UTF-8 cannot be made there.
    void namesThatAreNotUtf8KeepTheirBytesLinuxOnly() {
#ifdef _WIN32
        QSKIP("LinuxOnly: Windows names are UTF-16 text");
#endif
        GameFixture g(*tree, "Spiel\xe9");       // the game folder too: paths stay bytes
        const std::string account = "Konto\xe9"; // "Kontoé" in Windows-1252
        // The accounts are made in the order the settings file below lists them. The scan finds
        // the same folders and has nothing to add, which the check of AccountCount confirms.
        g.account("acc2");
        g.character("acc2", "x1");
        g.account(account);
        g.character(account, "c1");
        g.character(account, "d\xfcrr"); // "dürr", no log
        g.log(account, "c1",
              "<div indent=wrapped>Bob bought a Nano for 100000 credits.</div>\r\n"
              "<div indent=wrapped>Ann bought a Gun for 66900 credits.</div>\r\n");
        // In the order the save writes the keys, so an unchanged state gives
        // back the same file.
        const std::string file = "[ProgrammIntern]\r\nFirstrun=0\r\n"
                                 "[AnarchyOnline]\r\nVerzeichnis=" +
                                 g.aoDir() +
                                 "\r\nOrgsteuer=0\r\n"
                                 "[Accounts]\r\nAccCount=2\r\n"
                                 "Account1Name=acc2\r\nAccount1Charcount=1\r\nAccount1Visible=1\r\n"
                                 "LastAcc=Konto\xe9\r\n"
                                 "Account1Char1ID=x1\r\nAccount1Char1Name=\r\n"
                                 "Account2Name=Konto\xe9\r\nAccount2Charcount=2\r\n"
                                 "Account2Visible=1\r\n"
                                 "Account2Char1ID=c1\r\nAccount2Char1Name=H\xe4ndler \x80\r\n"
                                 "Account2Char2ID=d\xfcrr\r\nAccount2Char2Name=\r\n";
        // Written byte for byte, so that the file read back at the end can be compared with the
        // same string.
        tree->write("TarnvikCfg.ini", file);

        TForm1& w = newWindow();
        w.FormCreate();
        QCOMPARE(dialogs->shown.size(), 0);
        QCOMPARE(w.state().AccountCount, 2); // the scan found nothing new
        QCOMPARE(items(w.ComboBox1), (QStringList{"acc2", "Kontoé"}));
        QCOMPARE(w.ComboBox1->currentText(), QStringLiteral("Kontoé")); // the last account
        // Byte 0xE4 is "ä", 0xFC is "ü" and 0x80 is the euro sign in Windows-1252. "dürr" has no
        // name of its own, so its id is shown.
        QCOMPARE(items(w.ListChars), (QStringList{"Händler €", "dürr", "Alle"}));
        QCOMPARE(selected(w.ListChars), QStringList{"Alle"});
        // 100000 + 66900 = 166900. The log was found although both the game folder and the account
        // folder have a byte that is not UTF-8.
        QCOMPARE(money(w.LEinnahmen), QStringLiteral("166,900 Credits"));

        pick(w, "acc2");
        QCOMPARE(items(w.ListChars), (QStringList{"x1", "Alle"}));
        pick(w, "Kontoé");
        // The box holds decoded text, while the state holds the bytes of the folder's name. The
        // two are joined again by the account's entry in the table.
        QCOMPARE(QString::fromStdString(w.state().ActualAccountName),
                 QString::fromStdString(w.state().Accounts[1].Name));
        choose(w, "Händler €");
        QCOMPARE(lines(w.MemoPlayershoplog), (QStringList{"Bob bought a Nano for 100000 credits.",
                                                          "Ann bought a Gun for 66900 credits."}));
        QCOMPARE(money(w.LEinnahmen), QStringLiteral("166,900 Credits"));
        QCOMPARE(w.edCharname->text(), QStringLiteral("Händler €"));
        w.btnCharname->click(); // the name as shown, unchanged: its bytes stay
        choose(w, "dürr");
        QCOMPARE(lines(w.MemoPlayershoplog), QStringList{"Der Char dürr hat nichts verkauft"});
        choose(w, "Händler €");
        QCOMPARE(money(w.LEinnahmen), QStringLiteral("166,900 Credits"));
        QCOMPARE(dialogs->shown.size(), 0);
        QVERIFY(w.close());
        form.reset();
        // The keys the file had come back byte for byte; what the program keeps
        // of its own goes into a section of its own behind them.
        QCOMPARE(beforeOwnSection(tree->read("TarnvikCfg.ini")), file);

        // A name the user types is stored as UTF-8; the other values keep their bytes.
        TForm1& again = newWindow();
        // The second window starts from the file the first one wrote, so the decoding is tested on
        // saved bytes too.
        again.FormCreate();
        QCOMPARE(again.ComboBox1->currentText(), QStringLiteral("Kontoé"));
        choose(again, "dürr");
        again.edCharname->setText(QStringLiteral("Zwölf"));
        again.btnCharname->click();
        QCOMPARE(items(again.ListChars), (QStringList{"Händler €", "Zwölf", "Alle"}));
        choose(again, "Zwölf");
        QCOMPARE(lines(again.MemoPlayershoplog), QStringList{"Der Char Zwölf hat nichts verkauft"});
        QVERIFY(again.close());
        form.reset();
        std::string renamed = file;
        const std::string oldLine = "Account2Char2Name=\r\n";
        // Only the line of "dürr" is expected to change. The typed "ö" is stored as the two bytes
        // C3 B6, while the names beside it stay in Windows-1252.
        renamed.replace(renamed.find(oldLine), oldLine.size(),
                        "Account2Char2Name=Zw\xc3\xb6lf\r\n");
        QCOMPARE(beforeOwnSection(tree->read("TarnvikCfg.ini")), renamed);
        QCOMPARE(dialogs->shown.size(), 0);
    }

    // On the game's platform a click below the last entry of the character
    // list changes nothing.
    void clickBelowTheCharacterEntriesChangesNothing_data() {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<bool>("doubleClick");
        // Decides where the click goes: on the entry already chosen, or below the last one.
        QTest::addColumn<bool>("onChosenEntry");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::newRow("left click") << Qt::LeftButton << false << false << Qt::KeyboardModifiers();
        QTest::newRow("right click")
            << Qt::RightButton << false << false << Qt::KeyboardModifiers();
        QTest::newRow("double click") << Qt::LeftButton << true << false << Qt::KeyboardModifiers();
        // The game's platform keeps the entry of a single-selection list
        // chosen when it is Ctrl+clicked.
        QTest::newRow("ctrl+click on the chosen entry")
            << Qt::LeftButton << false << true << Qt::KeyboardModifiers(Qt::ControlModifier);
    }

    void clickBelowTheCharacterEntriesChangesNothing() {
        QFETCH(Qt::MouseButton, button);
        QFETCH(bool, doubleClick);
        QFETCH(bool, onChosenEntry);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        GameFixture g = demoGame();
        TForm1& w = startOn(g);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        pick(w, "acc1");
        choose(w, "c1");
        // Drops the message of the first run, so that the check for no dialogs below is about the
        // click.
        dialogs->clear();
        const QString log = w.MemoPlayershoplog->toPlainText();
        const QString income = money(w.LEinnahmen);

        QListWidget* list = w.ListChars;
        // The last entry is "Alle". A point 20 pixels under its bottom edge lies in the empty part
        // of the list.
        const QRect last = list->visualItemRect(list->item(list->count() - 1));
        const QPoint below = onChosenEntry
                                 ? list->visualItemRect(list->selectedItems().front()).center()
                                 : QPoint(last.center().x(), last.bottom() + 20);
        QVERIFY(list->viewport()->rect().contains(below));
        // Makes sure that the point is where the row says, with no entry under it or with the
        // chosen one. Otherwise the test could pass without testing the case.
        QCOMPARE(list->indexAt(below).isValid(), onChosenEntry);
        if (doubleClick)
            QTest::mouseDClick(list->viewport(), button, modifiers, below);
        else
            QTest::mouseClick(list->viewport(), button, modifiers, below);

        QCOMPARE(selected(list), QStringList{"c1"});
        // The current row is checked besides the selection, because Qt can move the one and leave
        // the other.
        QCOMPARE(list->currentRow(), list->row(list->findItems("c1", Qt::MatchExactly).front()));
        QCOMPARE(dialogs->shown.size(), 0);
        QCOMPARE(w.MemoPlayershoplog->toPlainText(), log);
        QCOMPARE(money(w.LEinnahmen), income);
        // Entries still answer the mouse.
        choose(w, "c2");
        QCOMPARE(selected(list), QStringList{"c2"});
    }

    // At start the focus is in the first control of the focus order.
    void startPutsTheFocusInTheOrgPercentage() {
        GameFixture g = demoGame();
        TForm1& w = startOn(g);
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        // focusWidget can still be null right after the window became active, and the next line
        // uses it.
        QTRY_VERIFY(QApplication::focusWidget());
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("SpinOrgsteuer"));
    }

    // Tab moves along the focus order from every control, the log view
    // included, and comes back round to the first.
    void tabWalksTheFocusOrder() {
        GameFixture g = demoGame();
        TForm1& w = startOn(g);
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        pick(w, "acc1");
        // Hidden controls are skipped by Tab. With "Alle" chosen "Ok" and the name field would be
        // missing from the round.
        choose(w, "c1"); // the naming controls are shown
        auto* view = w.findChild<QWidget*>(QStringLiteral("MemoPlayershoplog"));
        QVERIFY(view);
        // Begins and ends with the percentage box, so the last step checks that the round closes.
        const QList<QWidget*> order{w.SpinOrgsteuer, w.btnCharname, w.edCharname,
                                    w.ComboBox1,     w.Button1,     w.btAktualisieren,
                                    w.ListChars,     view,          w.SpinOrgsteuer};
        order.front()->setFocus();
        QTRY_VERIFY(order.front()->hasFocus());
        for (qsizetype i = 1; i < order.size(); ++i) {
            // Sent to the window and not to a widget: Qt then passes the key to whatever has the
            // focus, as it does with a real one.
            QTest::keyClick(w.windowHandle(), Qt::Key_Tab);
            QVERIFY2(order[i]->hasFocus(),
                     qPrintable(QStringLiteral("step %1: focus in %2")
                                    .arg(i)
                                    .arg(QApplication::focusWidget()
                                             ? QApplication::focusWidget()->objectName()
                                             : QStringLiteral("nothing"))));
        }
        // Shift+Tab goes the same way back: from the percentage box to the log view, then to the
        // list.
        QTest::keyClick(w.windowHandle(), Qt::Key_Backtab, Qt::ShiftModifier);
        QVERIFY(view->hasFocus());
        QTest::keyClick(w.windowHandle(), Qt::Key_Backtab, Qt::ShiftModifier);
        QVERIFY(w.ListChars->hasFocus());
    }

    // Accounts and characters past the 100 slots are listed up to 20 names,
    // then counted.
    void overflowMessageListsAtMostTwentyNames_data() {
        QTest::addColumn<int>("extraAccounts");
        QTest::addColumn<int>("extraChars");
        QTest::newRow("none") << 0 << 0;
        // 20 and 21 lie on both sides of the limit: 20 names are listed in full, while 21 bring
        // the count of the rest.
        QTest::newRow("20 accounts") << 20 << 0;
        QTest::newRow("21 accounts") << 21 << 0;
        QTest::newRow("21 characters") << 0 << 21;
        QTest::newRow("many of both") << 150 << 120;
    }

    void overflowMessageListsAtMostTwentyNames() {
        QFETCH(int, extraAccounts);
        QFETCH(int, extraChars);
        GameFixture g(*tree, "AO");
        // 100 accounts fill the table, and `extraAccounts` more do not fit.
        for (int i = 0; i < 100 + extraAccounts; ++i)
            g.account("a" + std::to_string(i));
        // The first account found gets the characters.
        const std::string first = g.listed("", true).front();
        for (int i = 0; i < 100 + extraChars; ++i)
            g.character(first, "c" + std::to_string(i));

        // Builds one part of the expected message. Entries 0 to 99 have a place; from entry 100 on
        // up to 20 names are listed, and what lies beyond 120 is counted. With 121 entries the
        // text ends in "… und 1 weitere".
        const auto listing = [](const QString& heading, const std::vector<std::string>& all) {
            if (all.size() <= 100)
                return QString();
            QStringList shown;
            for (std::size_t i = 100; i < all.size() && shown.size() < 20; ++i)
                shown << QString::fromStdString(all[i]);
            QString text = heading + shown.join(QStringLiteral(", "));
            if (all.size() > 120)
                text += QStringLiteral(" … und %1 weitere").arg(all.size() - 120);
            return text;
        };
        std::vector<std::string> chars;
        // Characters are named with their account in front, as the same name can occur in several
        // accounts.
        for (const std::string& c : g.listed(first, true))
            chars.push_back(first + tarnvik::PathDelim + c);
        QString expected;
        if (extraAccounts > 0 || extraChars > 0)
            expected = QStringLiteral("Tarnvik kennt höchstens 100 Accounts und 100 Chars je "
                                      "Account. Nicht aufgenommen wurden:") +
                       listing(QStringLiteral("\nAccounts: "), g.listed("", true)) +
                       listing(QStringLiteral("\nChars: "), chars);

        startOn(g);
        // The prompt of the first run comes first and is taken off; what remains is the one
        // message about the overflow, or nothing in the row "none".
        QStringList messages = dialogs->texts("message");
        QCOMPARE(messages.takeFirst(), FirstRunPrompt);
        QCOMPARE(messages, expected.isEmpty() ? QStringList{} : QStringList{expected});
        QCOMPARE(dialogs->texts("error"), QStringList{});
    }
};

// Supplies main() with the QApplication the windows need and runs the private slots in the order
// they are declared.
QTEST_MAIN(WindowTest)
#include "window_test.moc"
