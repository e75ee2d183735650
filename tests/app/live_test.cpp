// SPDX-License-Identifier: GPL-3.0-or-later
// The window while the game runs: logs that change on disk, the automatic
// refresh switch and its settings, and the search for new characters.

#include "app/Unit1.h"
#include "app/characterlist.h"
#include "app/findbar.h"
#include "app/logview.h"
#include "app/logwatcher.h"
#include "app/notifier.h"
// GCC 12 takes the optional answer the fake dialog copies for uninitialised
// when it inlines it here; it is not. Clang has no such warning and would
// warn about the unknown name instead.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include "fake_dialogs.h"
#include "window_helpers.h"
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#include "support/game_fixture.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <cstdio>
#include <memory>

using tarnvik::testing::TempTree;

namespace {

constexpr int Deadline = 5000; // the refresh comes within a second; this is only the limit

// Gives the indices as int so that a test can compare them with a plain QList<int> literal. A view
// without marks gives an empty list, which the tests use as "nothing new".
QList<int> marked(const LogView* view) {
    QList<int> out;
    for (std::size_t i = 0; i < view->lineCount(); ++i)
        if (view->isMarked(i))
            out << static_cast<int>(i);
    return out;
}

// Opens in append mode, so the bytes already in the log stay, and a file that does not exist yet
// is created as long as its folder is there. Closing flushes the bytes to disk before the window
// gets a chance to look. A failed QVERIFY leaves this helper but not the test that called it.
void append(const std::string& path, const std::string& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "ab");
    QVERIFY(f);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// The head line gives no line in the view, so this log shows as two lines, index 0 for Bob and
// index 1 for Ann, with an income of 1000 + 2500 = 3,500 credits. Many expected numbers below
// start from these.
const std::string C1Log = "<html><head></head>\r\n"
                          "<div indent=wrapped>Bob bought a Nano for 1000 credits.</div>\r\n"
                          "<div indent=wrapped>Ann bought a Gun for 2500 credits.</div>\r\n";
const std::string Sale = "<div indent=wrapped>Eve bought a Hat for 500 credits.</div>\r\n";
// C1Head + C1Nano + C1Gun is C1Log byte for byte. The pieces let a test shorten the log or swap
// its two sales without changing its size.
const std::string C1Head = "<html><head></head>\r\n";
const std::string C1Nano = "<div indent=wrapped>Bob bought a Nano for 1000 credits.</div>\r\n";
const std::string C1Gun = "<div indent=wrapped>Ann bought a Gun for 2500 credits.</div>\r\n";
// Has no price, so it is a new line that must not count as a sale.
const std::string Looked = "<div indent=wrapped>Eve looked at the shop.</div>\r\n";
const std::string BigSale = "<div indent=wrapped>Kim bought a Suit for 33000 credits.</div>\r\n";

// Records the notifications the window asks for, each as its summary and
// body on two lines; a click is played by the test.
class FakeNotifier final : public Notifier {
  public:
    void notify(const QString& summary, const QString& body) override {
        shown << summary + QLatin1Char('\n') + body;
    }
    // Emits the signal the base class declares, so the window reacts as it would to a click on a
    // real notification.
    void click() { emit activated(); }
    QStringList shown;
};

// Has to join the two parts just as FakeNotifier::notify() does, since the tests compare the
// strings whole.
QString notice(const QString& summary, const QString& body) {
    return summary + QLatin1Char('\n') + body;
}

} // namespace

// Qt Test runs each private slot as a test, once for each row of the slot with the same name plus
// _data. init() and cleanup() run around every row, so no row sees the files, settings or window
// of another, and a second session has to be played within one test.
class LiveTest : public QObject {
    Q_OBJECT

  private:
    // The order of these members matters: they are destroyed from last to first, so the window
    // goes before the dialogs it was built with and before the folder that holds its files.
    // cleanup() keeps the same order.
    std::unique_ptr<TempTree> tree;
    std::unique_ptr<FakeDialogs> dialogs;
    std::unique_ptr<TForm1> form;
    // Path of c1's log, set by demoGame(); the tests append to it behind the window's back.
    std::string c1Log;

    QString settingsFile() const { return QString::fromStdString(tree->path("TarnvikCfg.ini")); }

    // Does not own the notifier. It dangles as soon as the window that owns the notifier is gone,
    // which is why cleanup() sets it back to null.
    FakeNotifier* notifier = nullptr; // the window's, once given

    // The window gets a notifier of the test's.
    void giveNotifier(TForm1& w) {
        auto fake = std::make_unique<FakeNotifier>();
        // The plain pointer has to be taken before the move, because the unique_ptr is empty
        // afterwards.
        notifier = fake.get();
        w.setNotifier(std::move(fake));
    }

    // Waits until the window really is active, as activation may come from the window system with
    // a delay. If the wait fails, the test is marked as failed but the caller carries on.
    void showActive(TForm1& w) {
        w.show();
        QApplication::setActiveWindow(&w);
        QVERIFY(QTest::qWaitForWindowActive(&w));
    }

    // Builds two accounts: acc1 with c1 and c2, and acc2 with x1. c1 alone gets a log, so c2
    // stands for a character without sales and "Alle" of acc1 shows the same lines as c1.
    GameFixture demoGame() {
        GameFixture g(*tree, "AO");
        g.account("acc1");
        g.character("acc1", "c1");
        g.character("acc1", "c2");
        c1Log = g.log("acc1", "c1", C1Log);
        g.account("acc2");
        g.character("acc2", "x1");
        return g;
    }

    // Does not call FormCreate(), so a test can still hand over a notifier or queue an answer
    // before the window starts up. Every window of one test gets the same settings file, so a
    // later one finds what an earlier one saved. The new window is built before the old one is
    // dropped, so tests that play a second session reset form first.
    TForm1& newWindow() {
        form = std::make_unique<TForm1>(settingsFile(), *dialogs);
        return *form;
    }

    // First run on the game folder, then "acc1" and its character "c1".
    TForm1& startOnC1(const GameFixture& g) {
        // The answer has to be queued before FormCreate(), which asks for the game on a first run.
        dialogs->answerOpen(QString::fromStdString(g.exe()));
        TForm1& w = newWindow();
        w.FormCreate();
        w.ComboBox1->setCurrentIndex(w.ComboBox1->findText("acc1"));
        // A combo box does not emit activated() when its index is set from code, so the signal a
        // user's choice would send is emitted by hand.
        emit w.ComboBox1->activated(w.ComboBox1->currentIndex());
        w.ListChars->setCurrentItem(w.ListChars->findItems("c1", Qt::MatchExactly).front());
        // QCOMPARE returns without a value when it fails, which does not compile in a function
        // that returns a reference; the lambda gives it a void function to leave.
        [&] { QCOMPARE(lines(w.MemoPlayershoplog).size(), 2); }();
        // Forgets the dialogs of the first run, so a test that expects no dialog counts from here.
        dialogs->clear();
        return w;
    }

  private slots:
    void init() {
        tree = std::make_unique<TempTree>();
        dialogs = std::make_unique<FakeDialogs>();
    }
    // Runs after a failed test as well. The window goes first, while the dialogs and the folder
    // still exist. If the check for unexpected dialogs fails, the two resets below it are skipped
    // and the next init() replaces both objects.
    void cleanup() {
        form.reset();
        notifier = nullptr;
        QVERIFY2(!dialogs->unexpected, "a file dialog was shown with no answer queued");
        dialogs.reset();
        tree.reset();
    }

    void appendedLogRefreshesTheView_data() {
        QTest::addColumn<bool>("edited");
        QTest::newRow("view as read") << false;
        QTest::newRow("view edited by the user") << true;
    }
    // The same change on disk has two outcomes: a view as read takes the new line in by itself,
    // while an edited one keeps the user's text and shows a note instead.
    void appendedLogRefreshesTheView() {
        QFETCH(bool, edited);
        GameFixture g = demoGame();
        TForm1& w = startOnC1(g);
        QVERIFY(w.Automatischaktualisieren1->isChecked());
        w.MemoPlayershoplog->setCaret({1, 4});
        // The second call keeps the anchor and moves the caret, which selects columns 4 to 10 of
        // the second line, the word "bought". A refresh must not lose this selection.
        w.MemoPlayershoplog->setCaret({1, 10}, true);
        if (edited) {
            // Typing is what turns the view into an edited one. Moving to the end first drops the
            // selection, so the keys add text and replace nothing.
            w.MemoPlayershoplog->moveCaretToEnd();
            QTest::keyClicks(w.MemoPlayershoplog, " mine");
        }
        // Taken after the typing, so the comparison further down also covers the user's own words.
        const QString before = w.MemoPlayershoplog->toPlainText();

        append(c1Log, Sale);

        if (!edited) {
            // Polls while events are handled, because the refresh comes from the watcher and needs
            // the event loop. The two old lines and the sale make three.
            QTRY_COMPARE_WITH_TIMEOUT(lines(w.MemoPlayershoplog).size(), 3, Deadline);
            QCOMPARE(lines(w.MemoPlayershoplog).back(),
                     QStringLiteral("Eve bought a Hat for 500 credits."));
            // 1000 + 2500 + 500 credits: the total was worked out again together with the lines.
            QCOMPARE(money(w.LEinnahmen), QStringLiteral("4,000 Credits"));
            const LogView::ViewState kept = w.MemoPlayershoplog->viewState();
            QCOMPARE(kept.anchor, (LogView::Position{1, 4}));
            QCOMPARE(kept.caret, (LogView::Position{1, 10}));
            QVERIFY(!w.LLogGeaendert->isVisibleTo(&w));
        } else {
            // The window is never shown in this test, so isVisible() would be false for everything
            // in it. isVisibleTo() asks whether the label would show if the window did.
            QTRY_VERIFY_WITH_TIMEOUT(w.LLogGeaendert->isVisibleTo(&w), Deadline);
            QCOMPARE(w.LLogGeaendert->text(),
                     QStringLiteral("Das Log hat sich geändert – „Aktualisieren“ liest es neu."));
            QCOMPARE(w.MemoPlayershoplog->toPlainText(), before);
            // Still 1000 + 2500: the total belongs to the text in the view and must not run ahead
            // of it.
            QCOMPARE(money(w.LEinnahmen), QStringLiteral("3,500 Credits"));
            // "Aktualisieren" reads the log again and takes the note away.
            w.btAktualisieren->click();
            QCOMPARE(lines(w.MemoPlayershoplog).size(), 3);
            QVERIFY(!w.LLogGeaendert->isVisibleTo(&w));
        }
        QCOMPARE(selected(w.ListChars), QStringList{QStringLiteral("c1")});
        QCOMPARE(dialogs->shown.size(), 0);
    }

    // A session shows c1 and closes; the log changes; the next session marks
    // what came since, and keeps marking against that close while it runs.
    void newLinesSinceTheLastClose_data() {
        // The whole content of the log when the second session starts, not just what was added to
        // it.
        QTest::addColumn<QByteArray>("logNow");
        QTest::addColumn<bool>("appendWhileOpen");
        QTest::addColumn<QList<int>>("marks");
        QTest::addColumn<QString>("note");
        const auto bytes = [](const std::string& s) {
            return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
        };
        QTest::newRow("unchanged")
            << bytes(C1Log) << false << QList<int>{} << QStringLiteral("Keine neuen Verkäufe");
        // The first two lines were seen at the last close, so the marks start at index 2.
        QTest::newRow("appended") << bytes(C1Log + Sale) << false << QList<int>{2}
                                  << QStringLiteral("1 neuer Verkauf, 500 Credits");
        // The log is now shorter than it was at the last close, so no part of it counts as seen
        // and even the old first line is marked: one sale, 1,000 credits.
        QTest::newRow("truncated: wholly new") << bytes(C1Head + C1Nano) << false << QList<int>{0}
                                               << QStringLiteral("1 neuer Verkauf, 1,000 Credits");
        // The two sales have changed places, so the size is the same and comparing sizes would
        // find nothing new. Both lines have to be marked: 2500 + 1000 = 3,500 credits.
        QTest::newRow("replaced, same size: wholly new")
            << bytes(C1Head + C1Gun + C1Nano) << false << QList<int>{0, 1}
            << QStringLiteral("2 neue Verkäufe, 3,500 Credits");
        QTest::newRow("unchanged, then appended while open")
            << bytes(C1Log) << true << QList<int>{2}
            << QStringLiteral("1 neuer Verkauf, 500 Credits");
        QTest::newRow("appended, and again while open")
            << bytes(C1Log + Sale) << true << QList<int>{2, 3}
            << QStringLiteral("2 neue Verkäufe, 1,000 Credits");
    }
    void newLinesSinceTheLastClose() {
        QFETCH(QByteArray, logNow);
        QFETCH(bool, appendWhileOpen);
        QFETCH(QList<int>, marks);
        QFETCH(QString, note);
        GameFixture g = demoGame();
        {
            TForm1& first = startOnC1(g);
            // Never looked at before: the whole log is new.
            QCOMPARE(marked(first.MemoPlayershoplog), (QList<int>{0, 1}));
            // The first session has to be closed and gone before the log is rewritten, so that
            // what it stored describes the old two-line log.
            QVERIFY(first.close());
            form.reset();
        }
        g.log("acc1", "c1", logNow.toStdString());

        // No answer is queued this time: the second session has to find the game through the
        // settings. A file dialog here would make cleanup() fail the test.
        TForm1& w = newWindow();
        w.FormCreate();
        w.ComboBox1->setCurrentIndex(w.ComboBox1->findText("acc1"));
        emit w.ComboBox1->activated(w.ComboBox1->currentIndex());
        w.ListChars->setCurrentItem(w.ListChars->findItems("c1", Qt::MatchExactly).front());
        if (appendWhileOpen) {
            // Counted before the append, since the rows start with two or three lines; the wait is
            // for exactly one more.
            const std::size_t before = w.MemoPlayershoplog->lineCount();
            append(c1Log, Sale);
            QTRY_COMPARE_WITH_TIMEOUT(w.MemoPlayershoplog->lineCount(), before + 1, Deadline);
        }
        QCOMPARE(marked(w.MemoPlayershoplog), marks);
        QCOMPARE(w.MemoPlayershoplog->markNote(), note);
        // The menu is created for the caller, who has to delete it. Its first entry is the note,
        // disabled because it informs and does nothing when chosen.
        std::unique_ptr<QMenu> menu(w.MemoPlayershoplog->createStandardContextMenu());
        QCOMPARE(menu->actions().front()->text(), note);
        QVERIFY(!menu->actions().front()->isEnabled());

        // Another character and back: the marks still count from the last close.
        w.ListChars->setCurrentItem(w.ListChars->findItems("c2", Qt::MatchExactly).front());
        // c2 has no log, so marks left over from c1 would show up here.
        QCOMPARE(marked(w.MemoPlayershoplog), QList<int>{});
        w.ListChars->setCurrentItem(w.ListChars->findItems("c1", Qt::MatchExactly).front());
        QCOMPARE(marked(w.MemoPlayershoplog), marks);

        // "Alle" shows the same lines of c1 (its only log) as new.
        w.ListChars->setCurrentItem(w.ListChars->item(w.ListChars->count() - 1));
        QCOMPARE(marked(w.MemoPlayershoplog), marks);
        QCOMPARE(w.MemoPlayershoplog->markNote(), note);
        QCOMPARE(dialogs->shown.size(), 0);
    }

    // The find bar's count and sum, over the log's bytes and, once the user
    // has edited the view, over its text; the money labels stay the view's.
    void findBarCountsAndSums_data() {
        QTest::addColumn<QString>("typed"); // added to the view by the user first
        QTest::addColumn<QString>("needle");
        QTest::addColumn<QList<int>>("found");
        QTest::addColumn<QString>("result");
        QTest::newRow("two lines") << QString() << QStringLiteral("bought") << QList<int>{0, 1}
                                   << QStringLiteral("2 Treffer, Summe 3,500 Credits");
        QTest::newRow("letter case ignored") << QString() << QStringLiteral("nANO") << QList<int>{0}
                                             << QStringLiteral("1 Treffer, Summe 1,000 Credits");
        QTest::newRow("none") << QString() << QStringLiteral("Hat") << QList<int>{}
                              << QStringLiteral("Keine Treffer");
        // The arrow does not exist in Windows-1252, so it cannot occur in the bytes of an unedited
        // log. The search must find nothing, rather than match on "Bob" or on a substitute
        // character.
        QTest::newRow("character outside the code page")
            << QString() << QStringLiteral("Bob→") << QList<int>{}
            << QStringLiteral("Keine Treffer");
        // The count has the credits' thousands separator.
        QList<int> thousand;
        for (int i = 2; i < 1002; ++i)
            thousand << i;
        QTest::newRow("a thousand lines")
            << QStringLiteral("\nZoe sold for 2 credits.").repeated(1000) << QStringLiteral("zoe")
            << thousand << QStringLiteral("1,000 Treffer, Summe 2,000 Credits");
        // Ë and ë have to match, so ignoring case must reach beyond ASCII once the text of the
        // view is searched.
        QTest::newRow("edited view")
            << QStringLiteral("\nZOË bought a Hat for 1234567 credits.") << QStringLiteral("zoë")
            << QList<int>{2} << QStringLiteral("1 Treffer, Summe 1,234,567 Credits");
        // The search over an edited view takes in the log's lines as well as the typed one: 1000 +
        // 2500 + 7 = 3,507 credits.
        QTest::newRow("edited view, old lines")
            << QStringLiteral("\nZOË bought a Hat for 7 credits.") << QStringLiteral("BOUGHT")
            << QList<int>{0, 1, 2} << QStringLiteral("3 Treffer, Summe 3,507 Credits");
    }
    void findBarCountsAndSums() {
        QFETCH(QString, typed);
        QFETCH(QString, needle);
        QFETCH(QList<int>, found);
        QFETCH(QString, result);
        GameFixture g = demoGame();
        TForm1& w = startOnC1(g);
        // Rows without typed text leave the view untouched, which keeps them on the search over
        // the log's bytes.
        if (!typed.isEmpty()) {
            w.MemoPlayershoplog->moveCaretToEnd();
            w.MemoPlayershoplog->insertPlainText(typed);
        }
        // Read after the typing, because the edit is not what is tested here: the search has to
        // leave the label as it finds it.
        const QString income = money(w.LEinnahmen);
        w.Find->open();
        auto* text = w.findChild<QLineEdit*>(QStringLiteral("findText"));
        auto* label = w.findChild<QLabel*>(QStringLiteral("findResult"));
        QVERIFY(text && label);
        // Typed as input, so letters outside Latin-1 come through too.
        text->insert(needle);
        QTRY_COMPARE(label->text(), result);
        QList<int> lit;
        for (std::size_t i = 0; i < w.MemoPlayershoplog->lineCount(); ++i)
            if (w.MemoPlayershoplog->isFound(i))
                lit << static_cast<int>(i);
        QCOMPARE(lit, found);
        QCOMPARE(money(w.LEinnahmen), income);
    }

    // Ctrl+F, F3 and Shift+F3 through the window's keys, Esc to close; an
    // edit of the view searches again.
    void findBarKeys() {
        GameFixture g = demoGame();
        TForm1& w = startOnC1(g);
        // Four lines with "nano" in the first and the last, so that stepping has two lines to skip
        // and an end to wrap around.
        g.log("acc1", "c1",
              C1Head + C1Nano + "<div indent=wrapped>Eve looked.</div>\r\n" + C1Gun + C1Nano);
        // Reads the new log at once instead of waiting for the watcher.
        w.btAktualisieren->click();
        QCOMPARE(w.MemoPlayershoplog->lineCount(), std::size_t{4});
        w.show();
        // Key shortcuts work in the active window, so Ctrl+F would go nowhere without this.
        QApplication::setActiveWindow(&w);
        QVERIFY(QTest::qWaitForWindowActive(&w));
        w.MemoPlayershoplog->setFocus();
        w.MemoPlayershoplog->setCaret({0, 0});

        QTest::keyClick(w.MemoPlayershoplog, Qt::Key_F, Qt::ControlModifier);
        QVERIFY(w.Find->isVisible());
        QLineEdit* text = w.Find->text();
        QCOMPARE(QApplication::focusWidget(), text);
        QTest::keyClicks(text, "nano");
        QTRY_COMPARE(w.Find->result()->text(), QStringLiteral("2 Treffer, Summe 2,000 Credits"));

        const auto at = [&] { return static_cast<int>(w.MemoPlayershoplog->caret().line); };
        QTest::keyClick(text, Qt::Key_F3);
        QCOMPARE(at(), 3);
        // The whole line is selected, not just the word that was searched for.
        QCOMPARE(w.MemoPlayershoplog->selectedText(),
                 QStringLiteral("Bob bought a Nano for 1000 credits."));
        QTest::keyClick(text, Qt::Key_F3); // round to the first
        QCOMPARE(at(), 0);
        QTest::keyClick(text, Qt::Key_F3, Qt::ShiftModifier); // back round to the last
        QCOMPARE(at(), 3);
        QTest::keyClick(text, Qt::Key_F3, Qt::ShiftModifier);
        QCOMPARE(at(), 0);

        // An edit that adds a matching line is searched again.
        w.MemoPlayershoplog->moveCaretToEnd();
        // Changes the view from code while the bar stays open and its text stays the same. The new
        // count must come from the edit alone: 1000 + 1000 + 5 = 2,005 credits.
        w.MemoPlayershoplog->insertPlainText(QStringLiteral("\nnano for 5"));
        QTRY_COMPARE(w.Find->result()->text(), QStringLiteral("3 Treffer, Summe 2,005 Credits"));

        QTest::keyClick(text, Qt::Key_Escape);
        QVERIFY(!w.Find->isVisible());
        QVERIFY(!w.MemoPlayershoplog->isFound(0));
        // A language switch (the event Qt sends to every widget) leaves the
        // closed bar's lines untinted.
        QEvent change(QEvent::LanguageChange);
        QApplication::sendEvent(w.Find, &change);
        QVERIFY(!w.MemoPlayershoplog->isFound(0));
        QVERIFY(!w.MemoPlayershoplog->isFound(3));
        QCOMPARE(dialogs->shown.size(), 0);
    }

    // The open find bar lies in a strip above the log's lines: no line, and
    // so no match, is ever under it, and no control of the window moves.
    void findBarLeavesEveryLineFree() {
        GameFixture g = demoGame();
        TForm1& w = startOnC1(g);
        w.show();
        QApplication::setActiveWindow(&w);
        QVERIFY(QTest::qWaitForWindowActive(&w));
        LogView* view = w.MemoPlayershoplog;
        // Both places are measured with the window shown and the bar closed. The view itself must
        // never move; the area of its lines may shrink while the bar is open and has to come back
        // exactly.
        const QRect viewPlace = view->geometry();
        const QRect allLines = view->viewport()->geometry();
        view->setFocus();
        view->setCaret({0, 0});

        QTest::keyClick(view, Qt::Key_F, Qt::ControlModifier);
        QVERIFY(w.Find->isVisible());
        QTest::keyClicks(w.Find->text(), "bob");
        QTRY_COMPARE(w.Find->result()->text(), QStringLiteral("1 Treffer, Summe 1,000 Credits"));
        QVERIFY(view->isFound(0));
        // The match is on the first line, which must still be the top one: opening the bar may
        // push the lines down but not scroll them.
        QCOMPARE(view->topLine(), std::size_t{0});
        // The bar within the view's frame, the lines below it.
        QVERIFY(view->contentsRect().contains(w.Find->geometry()));
        const QRect lines = view->viewport()->geometry();
        QVERIFY2(!w.Find->geometry().intersects(lines),
                 qPrintable(QStringLiteral("bar bottom %1, lines from %2")
                                .arg(w.Find->geometry().bottom())
                                .arg(lines.top())));
        // The room for the bar is taken from the top alone, so the bottom edge of the lines stays
        // where it was.
        QCOMPARE(lines.bottom(), allLines.bottom());
        QCOMPARE(view->geometry(), viewPlace);

        QTest::keyClick(w.Find->text(), Qt::Key_Escape);
        QVERIFY(!w.Find->isVisible());
        QCOMPARE(view->viewport()->geometry(), allLines);
        QCOMPARE(view->geometry(), viewPlace);
    }

    void switchAndLastLookAreStoredInTheirOwnSection() {
        GameFixture g = demoGame();
        TForm1& w = startOnC1(g);
        // trigger() acts like a click in the menu. setChecked() would change the tick without
        // emitting triggered().
        w.Automatischaktualisieren1->trigger();
        QVERIFY(!w.Automatischaktualisieren1->isChecked());
        QVERIFY(!w.Watcher->isEnabled());
        const auto& logs = w.records();
        const auto record = logs.find("acc1/c1/Playershoplog.html");
        QVERIFY(record != logs.end());
        // The record holds the size of the file in bytes, head line included, not the number of
        // lines shown.
        QCOMPARE(record->second.size, static_cast<std::uint64_t>(C1Log.size()));
        QVERIFY(w.close());
        form.reset();

        const QString saved = QString::fromStdString(tree->read("TarnvikCfg.ini"));
        // Compared with the line ends included: the section is written with CRLF and the switch is
        // its first entry.
        QVERIFY(saved.contains(QStringLiteral("[Zuletzt]\r\nAutoAktualisieren=0\r\n")));

        TForm1& again = newWindow();
        again.FormCreate();
        QVERIFY(!again.Automatischaktualisieren1->isChecked());
        QVERIFY(!again.Watcher->isEnabled());
        // The record of the log has to come back even though automatic refresh is off; the two
        // share a section but do not depend on each other.
        QVERIFY(again.records().count("acc1/c1/Playershoplog.html") == 1);
        // Switched on again, the watcher follows.
        again.Automatischaktualisieren1->trigger();
        QVERIFY(again.Watcher->isEnabled());
    }

    void newCharactersOfKnownAccounts_data() {
        QTest::addColumn<QStringList>("acc1New");
        QTest::addColumn<QStringList>("acc2New");
        QTest::addColumn<QString>("message");
        QTest::newRow("none") << QStringList{} << QStringList{}
                              << QStringLiteral("Keine neuen Chars gefunden");
        QTest::newRow("one, in a hidden account")
            << QStringList{} << QStringList{"y1"} << QStringLiteral("1 neuer Char gefunden");
        QTest::newRow("three") << QStringList{"c3", "c4"} << QStringList{"y1"}
                               << QStringLiteral("3 neue Chars gefunden");
    }
    void newCharactersOfKnownAccounts() {
        QFETCH(QStringList, acc1New);
        QFETCH(QStringList, acc2New);
        QFETCH(QString, message);
        GameFixture g = demoGame();
        TForm1& w = startOnC1(g);
        // The entries are c1, c2 and "Alle", in that order, with "Alle" last.
        const QStringList before = items(w.ListChars);
        const QString view = w.MemoPlayershoplog->toPlainText();
        // Created after the window has read the accounts, so they are on disk but unknown to it.
        for (const QString& id : acc1New)
            g.character("acc1", id.toStdString());
        for (const QString& id : acc2New)
            g.character("acc2", id.toStdString());

        w.NachneuenCharssuchen1->trigger();

        QCOMPARE(dialogs->texts("message"), QStringList{message});
        QCOMPARE(dialogs->texts("error"), QStringList{});
        // New characters belong between the old ones and "Alle". With "Alle" cut off, two entries
        // remain, so the new ones are read from index 2 on; in the row "three" that gives c3 and
        // c4.
        QStringList expected = before.mid(0, before.size() - 1);
        QStringList added = items(w.ListChars).mid(expected.size(), acc1New.size());
        // The order among the new characters is left open, so they are sorted before the
        // comparison.
        added.sort();
        QCOMPARE(added, acc1New);
        // Grows by the new characters of acc1 alone: those of acc2 count in the message but must
        // not appear in the list of the account shown.
        QCOMPARE(items(w.ListChars).size(), before.size() + acc1New.size());
        QCOMPARE(items(w.ListChars).back(), QStringLiteral("Alle"));
        QCOMPARE(selected(w.ListChars), QStringList{QStringLiteral("c1")});
        QCOMPARE(w.MemoPlayershoplog->toPlainText(), view);
        // acc2 is not on display, so its new characters are checked in the window's state: x1 plus
        // those just added.
        for (int i = 0; i < w.state().AccountCount; ++i)
            if (w.state().Accounts[i].Name == "acc2")
                QCOMPARE(w.state().Accounts[i].CharCount, 1 + acc2New.size());
    }

    void newCharactersBeforeAnyGameFolder() {
        // An empty answer plays a user who cancels the dialog, which leaves the window without a
        // game folder.
        dialogs->answerOpen(std::nullopt);
        TForm1& w = newWindow();
        w.FormCreate();
        dialogs->clear();
        w.NachneuenCharssuchen1->trigger();
        QCOMPARE(dialogs->texts("message"),
                 QStringList{QStringLiteral("Keine neuen Chars gefunden")});
    }

    // A sale the game writes while the window is in the background is told
    // once, by the refresh that shows it; not while the window is active, not
    // when switched off, and not for new lines that hold no sale.
    void newSalesAreNotified_data() {
        QTest::addColumn<bool>("active");
        QTest::addColumn<bool>("switchedOn");
        QTest::addColumn<QByteArray>("appended");
        QTest::addColumn<QStringList>("expected");
        const auto bytes = [](const std::string& s) {
            return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
        };
        const QStringList one{notice(QStringLiteral("Tarnvik: 1 neuer Verkauf, 500 Credits"),
                                     QStringLiteral("Eve bought a Hat for 500 credits."))};
        QTest::newRow("in the background") << false << true << bytes(Sale) << one;
        // The title sums both sales, 33000 + 500 credits, while the body quotes the first line
        // that is a sale, so Eve's look at the shop is skipped.
        QTest::newRow("sales after a line without one")
            << false << true << bytes(Looked + BigSale + Sale)
            << QStringList{notice(QStringLiteral("Tarnvik: 2 neue Verkäufe, 33,500 Credits"),
                                  QStringLiteral("Kim bought a Suit for 33000 credits."))};
        // UTF-8 bytes in a line: the notification reads as the view does,
        // in Windows-1252.
        QTest::newRow("UTF-8 bytes in the line")
            << false << true
            << bytes("<div indent=wrapped>S\xc3\xa9" "d\xc3\xa9" "n bought a Hat for 500 credits."
                     "</div>\r\n")
            << QStringList{notice(QStringLiteral("Tarnvik: 1 neuer Verkauf, 500 Credits"),
                                  QStringLiteral("SÃ©dÃ©n bought a Hat for 500 credits."))};
        // The last three rows each change one thing against the first: the window is active, the
        // switch is off, or the line is no sale. An empty list means no notification at all.
        QTest::newRow("window active") << true << true << bytes(Sale) << QStringList{};
        QTest::newRow("switched off") << false << false << bytes(Sale) << QStringList{};
        QTest::newRow("no sale") << false << true << bytes(Looked) << QStringList{};
    }
    void newSalesAreNotified() {
        QFETCH(bool, active);
        QFETCH(bool, switchedOn);
        QFETCH(QByteArray, appended);
        QFETCH(QStringList, expected);
        GameFixture g = demoGame();
        TForm1& w = startOnC1(g);
        giveNotifier(w);
        QVERIFY(w.Benachrichtigungen1->isChecked());
        if (!switchedOn)
            w.Benachrichtigungen1->trigger();
        if (active)
            showActive(w);
        // The first show and "Aktualisieren" tell nothing, also of a sale
        // that is new since the last close.
        QCOMPARE(notifier->shown.size(), 0);
        // This sale is read in by hand, so it must stay silent, and it must not be counted in the
        // notification that follows.
        append(c1Log, C1Gun);
        w.btAktualisieren->click();
        QCOMPARE(lines(w.MemoPlayershoplog).size(), 3);

        const std::size_t before = w.MemoPlayershoplog->lineCount();
        append(c1Log, appended.toStdString());
        // Waits for more lines rather than a fixed number, because the rows add one line or three.
        QTRY_VERIFY_WITH_TIMEOUT(w.MemoPlayershoplog->lineCount() > before, Deadline);
        // No further waiting here: the refresh that shows the lines has to be the one that
        // notifies.
        QCOMPARE(notifier->shown, expected);
        if (!expected.isEmpty())
            QVERIFY(
                lines(w.MemoPlayershoplog).contains(expected.back().section(QLatin1Char('\n'), 1)));
        // Nothing new since: a refresh tells nothing more.
        w.btAktualisieren->click();
        // Silence proves something only after a late refresh by the watcher has had time to run,
        // hence twice its delay.
        QTest::qWait(2 * LogWatcher::DefaultDebounceMs);
        QCOMPARE(notifier->shown, expected);
        QCOMPARE(dialogs->shown.size(), 0);
    }

    // One refresh of "Alle" that finds sales in two logs (one the first sale
    // of a character) tells them in one notification with the first sale of
    // the view; a click shows that account's "Alle" again after the user
    // went elsewhere, or the one character that sold.
    void oneNotificationPerRefreshAndItsClick() {
        GameFixture g = demoGame();
        dialogs->answerOpen(QString::fromStdString(g.exe()));
        TForm1& w = newWindow();
        // Given before FormCreate() here, so a notification for lines found during the start would
        // be recorded too.
        giveNotifier(w);
        w.FormCreate();
        dialogs->clear();
        w.ComboBox1->setCurrentIndex(w.ComboBox1->findText("acc1"));
        emit w.ComboBox1->activated(w.ComboBox1->currentIndex());
        QCOMPARE(selected(w.ListChars), QStringList{QStringLiteral("Alle")});

        // c2 has no log yet. The append below creates it, which is why it writes the head line
        // first.
        const std::string c2Log = tree->path("AO/Prefs/acc1/c2/Playershoplog.html");
        // No events are handled between the two appends, so the window gets to see both changes
        // together and can answer with one refresh.
        append(c1Log, BigSale);
        append(c2Log, C1Head + Sale);
        // c1's two old lines, Kim's sale and Eve's sale make four.
        QTRY_COMPARE_WITH_TIMEOUT(lines(w.MemoPlayershoplog).size(), 4, Deadline);
        // Both logs are read by then; give a second refresh its chance.
        QTest::qWait(2 * LogWatcher::DefaultDebounceMs);
        const QStringList shown = lines(w.MemoPlayershoplog);
        // Which of the two logs comes first in "Alle" is not fixed here, so the expected body is
        // taken from the view: the sale that stands higher up.
        const QString first =
            shown.indexOf(QStringLiteral("Eve bought a Hat for 500 credits.")) <
                    shown.indexOf(QStringLiteral("Kim bought a Suit for 33000 credits."))
                ? QStringLiteral("Eve bought a Hat for 500 credits.")
                : QStringLiteral("Kim bought a Suit for 33000 credits.");
        QCOMPARE(
            notifier->shown,
            QStringList{notice(QStringLiteral("Tarnvik: 2 neue Verkäufe, 33,500 Credits"), first)});

        // The user went to another account meanwhile.
        w.ComboBox1->setCurrentIndex(w.ComboBox1->findText("acc2"));
        emit w.ComboBox1->activated(w.ComboBox1->currentIndex());
        notifier->click();
        QVERIFY(w.isVisible());
        QTRY_VERIFY(w.isActiveWindow());
        QCOMPARE(w.ComboBox1->currentText(), QStringLiteral("acc1"));
        QCOMPARE(selected(w.ListChars), QStringList{QStringLiteral("Alle")});
        QCOMPARE(lines(w.MemoPlayershoplog).size(), 4);

        // One character sold: its log is shown. The window is put in the
        // background first, as it is when the game has the focus.
        w.hide();
        // A window that is still active would suppress the notification, so the test waits below
        // until no window is active.
        QApplication::setActiveWindow(nullptr);
        QTRY_VERIFY(!QApplication::activeWindow());
        append(c2Log, C1Gun);
        // The click brought back "Alle" of acc1, so the hidden window takes in c2's new sale as
        // line five.
        QTRY_COMPARE_WITH_TIMEOUT(lines(w.MemoPlayershoplog).size(), 5, Deadline);
        QCOMPARE(notifier->shown.size(), 2);
        QCOMPARE(notifier->shown.back(),
                 notice(QStringLiteral("Tarnvik: 1 neuer Verkauf, 2,500 Credits"),
                        QStringLiteral("Ann bought a Gun for 2500 credits.")));
        w.ComboBox1->setCurrentIndex(w.ComboBox1->findText("acc2"));
        emit w.ComboBox1->activated(w.ComboBox1->currentIndex());
        notifier->click();
        QVERIFY(w.isVisible());
        QCOMPARE(w.ComboBox1->currentText(), QStringLiteral("acc1"));
        QCOMPARE(selected(w.ListChars), QStringList{QStringLiteral("c2")});
        // c2's own log, in the order it was written, without c1's lines.
        QCOMPARE(lines(w.MemoPlayershoplog),
                 (QStringList{QStringLiteral("Eve bought a Hat for 500 credits."),
                              QStringLiteral("Ann bought a Gun for 2500 credits.")}));
        QCOMPARE(dialogs->shown.size(), 0);
    }

    void notificationSwitchIsStoredInItsOwnSection() {
        GameFixture g = demoGame();
        TForm1& w = startOnC1(g);
        QVERIFY(w.Benachrichtigungen1->isChecked());
        QVERIFY(w.Benachrichtigungen1->isCheckable());
        QCOMPARE(shownText(w.Benachrichtigungen1), QStringLiteral("Benachrichtigungen"));
        // The switch starts out on, so this turns it off, and the close has to write that down.
        w.Benachrichtigungen1->trigger();
        QVERIFY(w.close());
        form.reset();
        const QString saved = QString::fromStdString(tree->read("TarnvikCfg.ini"));
        QVERIFY2(saved.contains(QStringLiteral("[Benachrichtigungen]\r\nAktiv=0\r\n")),
                 qPrintable(saved));

        TForm1& again = newWindow();
        again.FormCreate();
        QVERIFY(!again.Benachrichtigungen1->isChecked());
        again.Benachrichtigungen1->trigger();
        QVERIFY(again.close());
        form.reset();
        // Switched on again, the stored value has to be replaced by 1, so the 0 of the session
        // before does not linger.
        QVERIFY(QString::fromStdString(tree->read("TarnvikCfg.ini"))
                    .contains(QStringLiteral("[Benachrichtigungen]\r\nAktiv=1\r\n")));
    }
};

// The class with Q_OBJECT is defined in this .cpp and not in a header, so the code moc generates
// for it has to be included below, after the class.
QTEST_MAIN(LiveTest)
#include "live_test.moc"
