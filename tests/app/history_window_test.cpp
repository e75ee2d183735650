// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Unit1.h"
#include "app/exportfolder.h"
#include "app/historywindow.h"
#include "app/incomechart.h"
#include "fake_dialogs.h"
#include "history/history.h"
#include "platform/profile_file.h"
#include "support/game_fixture.h"
#include "window_helpers.h"

#include "support/history_look.h"
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTest>
#include <QToolTip>

#include <algorithm>
#include <ctime>
#include <memory>

using tarnvik::history::Seen;
using tarnvik::history::Store;
using tarnvik::history::Time;
using tarnvik::testing::HistoryLook;
using tarnvik::testing::TempTree;

namespace {

// Local time, as the store buckets it.
Time at(int year, int month, int day, int hour) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_isdst = -1;
    return static_cast<Time>(std::mktime(&tm));
}

std::string sale(const char* amount) {
    return std::string("<div indent=wrapped>Bob bought a Nano for ") + amount +
           " credits.</div>\r\n";
}

// One row of the table as its cells read.
QStringList row(const QTableWidget* table, int r) {
    QStringList cells;
    for (int c = 0; c < table->columnCount(); ++c)
        cells << (table->item(r, c) ? table->item(r, c)->text() : QString());
    return cells;
}

// The index of the row whose first cell starts with `when`; -1 when none does.
// Whether the table shows its last row (the total) and the one above it
// (the newest bucket) whole.
bool newestRowInView(const HistoryWindow& w) {
    const int last = w.Table->rowCount() - 1;
    const QRect view = w.Table->viewport()->rect();
    return last > 0 && view.contains(w.Table->visualItemRect(w.Table->item(last, 0))) &&
           view.contains(w.Table->visualItemRect(w.Table->item(last - 1, 0)));
}

int rowOf(const QTableWidget* table, const QString& when) {
    for (int r = 0; r < table->rowCount(); ++r)
        if (table->item(r, 0) && table->item(r, 0)->text().startsWith(when))
            return r;
    return -1;
}

} // namespace

class HistoryWindowTest : public QObject {
    Q_OBJECT

  private:
    std::unique_ptr<TempTree> tree;
    std::unique_ptr<FakeDialogs> dialogs;
    std::unique_ptr<Store> store;
    tarnvik::GameState state;
    std::unique_ptr<HistoryWindow> window;
    std::unique_ptr<tarnvik::ProfileFile> settingsFile;
    std::unique_ptr<ExportFolder> exportFolder;
    // Tuesday, 15 December 2026, noon: the present of the window.
    const Time now = at(2026, 12, 15, 12);

    // Writes a log's whole text and has the store look at it.
    void look(const std::string& account, const std::string& id, const std::string& text, Seen seen,
              Time when) {
        HistoryLook l;
        l.account = account;
        l.charId = id;
        l.logKey = account + "/" + id;
        l.path = tree->write("Prefs/" + account + "/" + id + "/Playershoplog.html", text);
        l.seen = seen;
        l.now = when;
        tarnvik::testing::record(*store, l);
    }

    // acc1/c1 ("Bob" in the main window): 700 on Fri 20.11.; 40,000 found at
    // the start on Sat 12.12. after three weeks without a look (spanning);
    // 1,000 on Mon 14.12.; 2,500 and 500 on Tue 15.12.
    // acc2/x1: 9 on Mon 5.10.; 1,234,567 on Tue 15.12.
    void prepare() {
        const std::string head = "<html>\r\n";
        std::string c1 = head;
        look("acc1", "c1", c1, Seen::Live, at(2026, 11, 1, 10));
        c1 += sale("700");
        look("acc1", "c1", c1, Seen::Live, at(2026, 11, 20, 15));
        c1 += sale("40000");
        look("acc1", "c1", c1, Seen::Between, at(2026, 12, 12, 8));
        c1 += sale("1000");
        look("acc1", "c1", c1, Seen::Live, at(2026, 12, 14, 9));
        c1 += sale("2500") + sale("500");
        look("acc1", "c1", c1, Seen::Live, at(2026, 12, 15, 10));

        std::string x1 = head;
        look("acc2", "x1", x1, Seen::Live, at(2026, 9, 1, 10));
        x1 += sale("9");
        look("acc2", "x1", x1, Seen::Live, at(2026, 10, 5, 12));
        x1 += sale("1234567");
        look("acc2", "x1", x1, Seen::Live, at(2026, 12, 15, 11));

        // The main window knows c1 by the name the user gave it.
        state.ensureTable();
        state.AccountCount = 2;
        state.Accounts[0].Name = "acc1";
        tarnvik::ensureCharTable(state.Accounts[0]);
        state.Accounts[0].CharCount = 1;
        state.Accounts[0].Chars[0].ID = "c1";
        state.Accounts[0].Chars[0].Name = "Bob";
        state.Accounts[1].Name = "acc2";
    }

    HistoryWindow& open(Store* history) {
        HistoryWindow::Sources sources;
        sources.store = history;
        sources.state = [this]() -> const tarnvik::GameState& { return state; };
        sources.separator = [] { return std::string("."); };
        sources.now = [this] { return now; };
        // Where "Als CSV speichern…" starts, remembered in a settings file.
        settingsFile = std::make_unique<tarnvik::ProfileFile>(tree->path("TarnvikCfg.ini"));
        exportFolder = std::make_unique<ExportFolder>([this] { return settingsFile.get(); });
        sources.exportFolder = exportFolder.get();
        window = std::make_unique<HistoryWindow>(std::move(sources), *dialogs);
        window->reload(true);
        window->show();
        return *window;
    }

    HistoryWindow& openPrepared() {
        prepare();
        return open(store.get());
    }

  private slots:
    void init() {
        tree = std::make_unique<TempTree>();
        dialogs = std::make_unique<FakeDialogs>();
        store = Store::open(tree->path("Verlauf.sqlite"));
        state = {};
    }

    void cleanup() {
        window.reset();
        exportFolder.reset();
        settingsFile.reset();
        store.reset();
        QVERIFY2(!dialogs->unexpected, "a dialog was shown with no answer queued");
        QCOMPARE(dialogs->texts("error"), QStringList());
        dialogs.reset();
        tree.reset();
    }

    // Each period: the rows in view, some of their cells, the total, and the
    // chart's bars and labels beside them. A bucket with sales found at the
    // start over several days is marked and drawn in the second set.
    void periodsShowTableAndChart_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("covered");
        QTest::addColumn<int>("buckets");
        QTest::addColumn<QList<QStringList>>("rows");
        QTest::addColumn<QStringList>("total");
        QTest::addColumn<QString>("firstLabel");
        QTest::addColumn<QString>("spanningLabel");

        QTest::newRow("Tag") << "rbTag"
                             << "16.11.2026 – 15.12.2026" << 30
                             << QList<QStringList>{{"Mo 16.11.2026", "0", "0", ""},
                                                   {"Fr 20.11.2026", "1", "700", ""},
                                                   {"Sa 12.12.2026 *", "1", "40.000", "1"},
                                                   {"Mo 14.12.2026", "1", "1.000", ""},
                                                   {"Di 15.12.2026", "3", "1.237.567", ""}}
                             << QStringList{"Gesamt", "6", "1.279.267", "1"} << "Mo 16.11."
                             << "Sa 12.12.";
        QTest::newRow("Woche")
            << "rbWoche"
            << "28.09.2026 – 20.12.2026" << 12
            << QList<QStringList>{{"KW 40/2026 (28.09.–04.10.)", "0", "0", ""},
                                  {"KW 41/2026 (05.10.–11.10.)", "1", "9", ""},
                                  {"KW 47/2026 (16.11.–22.11.)", "1", "700", ""},
                                  {"KW 50/2026 (07.12.–13.12.) *", "1", "40.000", "1"},
                                  {"KW 51/2026 (14.12.–20.12.)", "4", "1.238.567", ""}}
            << QStringList{"Gesamt", "7", "1.279.276", "1"} << "KW 40"
            << "KW 50";
        QTest::newRow("Monat") << "rbMonat"
                               << "01.01.2026 – 31.12.2026" << 12
                               << QList<QStringList>{{"Januar 2026", "0", "0", ""},
                                                     {"Oktober 2026", "1", "9", ""},
                                                     {"November 2026", "1", "700", ""},
                                                     {"Dezember 2026 *", "5", "1.278.567", "1"}}
                               << QStringList{"Gesamt", "7", "1.279.276", "1"} << "Jan 2026"
                               << "Dez 2026";
    }

    void periodsShowTableAndChart() {
        QFETCH(QString, button);
        QFETCH(QString, covered);
        QFETCH(int, buckets);
        QFETCH(QList<QStringList>, rows);
        QFETCH(QStringList, total);
        QFETCH(QString, firstLabel);
        QFETCH(QString, spanningLabel);

        HistoryWindow& w = openPrepared();
        QCOMPARE(w.windowTitle(), QStringLiteral("Verlauf"));
        QVERIFY(w.rbTag->isChecked());
        w.findChild<QRadioButton*>(button)->click();
        QCOMPARE(w.LZeitraum->text(), covered);
        QCOMPARE(w.Table->rowCount(), buckets + 1);
        for (const QStringList& expected : rows) {
            const int r = rowOf(w.Table, expected.front());
            QVERIFY2(r >= 0, qPrintable(expected.front()));
            QCOMPARE(row(w.Table, r), expected);
        }
        QCOMPARE(row(w.Table, buckets), total);
        QVERIFY(w.Table->item(buckets, 0)->font().bold());

        // One bar per bucket; the bucket with sales found at the start over
        // several days is marked, the others not.
        const QStringList labels = w.Chart->labels();
        const QList<qreal> values = w.Chart->values();
        QCOMPARE(labels.size(), buckets);
        QCOMPARE(labels.front(), firstLabel);
        QCOMPARE(labels.filter(QStringLiteral("*")),
                 QStringList{spanningLabel + QStringLiteral(" *")});
        QCOMPARE(values.size(), buckets);
        qreal sum = 0;
        for (const qreal v : values)
            sum += v;
        QCOMPARE(sum, QString(total[2]).remove(QLatin1Char('.')).toDouble());
        const int spanning = static_cast<int>(labels.indexOf(spanningLabel + QStringLiteral(" *")));
        const auto marked = std::find_if(rows.begin(), rows.end(), [](const QStringList& r) {
            return r.front().endsWith(QStringLiteral(" *"));
        });
        QVERIFY(marked != rows.end());
        QCOMPARE(values[spanning], QString((*marked)[2]).remove(QLatin1Char('.')).toDouble());
        // The newest bucket is the last bar.
        QCOMPARE(values[buckets - 1], QString(rows.back()[2]).remove(QLatin1Char('.')).toDouble());
        QVERIFY(w.Legend->isVisible());
        QVERIFY(w.Legend->text().startsWith(QStringLiteral("* Beim Start gefunden")));
    }

    // The value axis is labelled at round amounts with the money text's digit groups.
    void valueAxisGroupsDigits() {
        HistoryWindow& w = openPrepared();
        QCOMPARE(w.Chart->axisLabels(),
                 (QStringList{"0", "250.000", "500.000", "750.000", "1.000.000", "1.250.000"}));
        QCOMPARE(w.Chart->axisTop(), 1250000.0);
    }

    // "Zurück" moves the period by its length, "Weiter" comes back and stops
    // at the present; a switch of the period keeps the last day in view.
    void backAndForward() {
        HistoryWindow& w = openPrepared();
        QVERIFY(!w.btWeiter->isEnabled());
        w.btZurueck->click();
        QCOMPARE(w.LZeitraum->text(), QStringLiteral("17.10.2026 – 15.11.2026"));
        QCOMPARE(row(w.Table, 30), (QStringList{"Gesamt", "0", "0", ""}));
        QVERIFY(w.btWeiter->isEnabled());
        w.btZurueck->click();
        QCOMPARE(w.LZeitraum->text(), QStringLiteral("17.09.2026 – 16.10.2026"));
        QCOMPARE(row(w.Table, rowOf(w.Table, "Mo 05.10.2026")),
                 (QStringList{"Mo 05.10.2026", "1", "9", ""}));
        QCOMPARE(row(w.Table, 30), (QStringList{"Gesamt", "1", "9", ""}));

        // Weeks up to the one holding 16.10.
        w.rbWoche->click();
        QCOMPARE(w.LZeitraum->text(), QStringLiteral("27.07.2026 – 18.10.2026"));
        QVERIFY(w.btWeiter->isEnabled());
        w.btWeiter->click();
        QCOMPARE(w.LZeitraum->text(), QStringLiteral("28.09.2026 – 20.12.2026"));
        QVERIFY(!w.btWeiter->isEnabled());

        w.rbTag->click();
        w.btZurueck->click();
        w.btWeiter->click();
        QCOMPARE(w.LZeitraum->text(), QStringLiteral("16.11.2026 – 15.12.2026"));
        QVERIFY(!w.btWeiter->isEnabled());
        // Opened again from the menu, the window starts at the present.
        w.btZurueck->click();
        w.reload(true);
        QCOMPARE(w.LZeitraum->text(), QStringLiteral("16.11.2026 – 15.12.2026"));
    }

    // "Heute" comes back to the period that ends today from any period in
    // the past, in each period length, and is off at the present; the table
    // then shows its newest rows.
    void todayComesBackToThePresent_data() {
        QTest::addColumn<QString>("button");
        QTest::newRow("days") << "rbTag";
        QTest::newRow("weeks") << "rbWoche";
        QTest::newRow("months") << "rbMonat";
    }
    void todayComesBackToThePresent() {
        QFETCH(QString, button);
        HistoryWindow& w = openPrepared();
        w.findChild<QRadioButton*>(button)->click();
        QVERIFY(!w.btHeute->isEnabled());
        const QString today = w.LZeitraum->text();
        for (int i = 0; i < 3; ++i)
            w.btZurueck->click();
        QVERIFY(w.btHeute->isEnabled());
        QVERIFY(w.LZeitraum->text() != today);
        w.Table->scrollToTop();
        w.btHeute->click();
        QCOMPARE(w.LZeitraum->text(), today);
        QVERIFY(!w.btHeute->isEnabled());
        QVERIFY(!w.btWeiter->isEnabled());
        QVERIFY(newestRowInView(w));
    }

    // Opened, the table shows its newest rows (the present and the total),
    // also after the window was made to fit the screen.
    void opensAtTheNewestRow() {
        HistoryWindow& w = openPrepared();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTRY_VERIFY(newestRowInView(w));
        QVERIFY(w.Table->verticalScrollBar()->maximum() > 0);
    }

    // Opened from the menu the window lies over the main window and within
    // the available area of the screen, also where the screen is smaller
    // than the window would be (a high scale factor: the test runs again
    // with QT_SCALE_FACTOR=2 on a small screen).
    void opensOverTheMainWindowWithinTheScreen() {
        GameFixture g(*tree, "AO");
        g.account("acc1");
        g.character("acc1", "c1");
        g.log("acc1", "c1", sale("1500"));
        dialogs->answerOpen(QString::fromStdString(g.exe()));
        TForm1 form(QString::fromStdString(tree->path("TarnvikCfg.ini")), *dialogs);
        form.FormCreate();
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.Verlauf1->trigger();
        HistoryWindow* w = form.Verlauf;
        QVERIFY(w);
        QVERIFY(QTest::qWaitForWindowExposed(w));
        const QRect area = w->screen()->availableGeometry();
        const auto where = [&] {
            const QRect f = w->frameGeometry();
            return QStringLiteral("%1,%2 %3x%4 on %5x%6")
                .arg(f.x())
                .arg(f.y())
                .arg(f.width())
                .arg(f.height())
                .arg(area.width())
                .arg(area.height());
        };
        QTRY_VERIFY2(area.contains(w->frameGeometry()), qPrintable(where()));
        QVERIFY2(w->frameGeometry().contains(form.frameGeometry().center()), qPrintable(where()));
        QVERIFY(w->btCsv->geometry().right() < w->width());
        QVERIFY(w->Legend->geometry().bottom() < w->height());
        // Shown again, it stays where the user left it, on the screen.
        w->close();
        w->move(area.right() - 20, area.bottom() - 20);
        form.Verlauf1->trigger();
        QTRY_VERIFY2(area.contains(w->frameGeometry()), qPrintable(where()));
        dialogs->clear();
    }

    // All accounts, one account, one character: the character by the name the
    // main window shows, the scope kept when the owners are read again.
    void scopeChoosesTheSales() {
        HistoryWindow& w = openPrepared();
        QCOMPARE(items(w.cbScope),
                 (QStringList{"Alle Accounts", "acc1", "acc1 – Bob", "acc2", "acc2 – x1"}));
        QCOMPARE(w.cbScope->currentText(), QStringLiteral("Alle Accounts"));
        const struct {
            const char* scope;
            const char* income;
            const char* sales;
        } cases[] = {{"acc1", "44.700", "5"},
                     {"acc1 – Bob", "44.700", "5"},
                     {"acc2", "1.234.567", "1"},
                     {"acc2 – x1", "1.234.567", "1"},
                     {"Alle Accounts", "1.279.267", "6"}};
        for (const auto& c : cases) {
            const QString scope = QString::fromUtf8(c.scope);
            w.cbScope->setCurrentIndex(w.cbScope->findText(scope));
            emit w.cbScope->activated(w.cbScope->currentIndex());
            QCOMPARE(row(w.Table, 30)[2], QString::fromUtf8(c.income));
            QCOMPARE(row(w.Table, 30)[1], QString::fromUtf8(c.sales));
        }
        w.cbScope->setCurrentIndex(w.cbScope->findText(QStringLiteral("acc2 – x1")));
        emit w.cbScope->activated(w.cbScope->currentIndex());
        w.reload(false);
        QCOMPARE(w.cbScope->currentText(), QStringLiteral("acc2 – x1"));
        QCOMPARE(row(w.Table, 30)[2], QStringLiteral("1.234.567"));
    }

    void csvHoldsTheFiguresInView() {
        HistoryWindow& w = openPrepared();
        w.rbWoche->click();
        const QString path = QString::fromStdString(tree->path("verlauf.csv"));
        dialogs->answerSave(path);
        w.btCsv->click();
        QCOMPARE(dialogs->texts("save"), QStringList{QStringLiteral("CSV-Dateien (*.csv)")});
        QCOMPARE(dialogs->lastSaveOptions.fileName, QStringLiteral("Tarnvik-Verlauf.csv"));
        QCOMPARE(dialogs->lastSaveOptions.folder,
                 QDir::toNativeSeparators(
                     QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = file.readAll().split('\n');
        QCOMPARE(lines.size(), 12 + 3); // header, buckets, total, nothing after the last CR LF
        QCOMPARE(lines[0], QByteArray("\xEF\xBB\xBFZeitraum;Beginn;Verkäufe;Einnahmen;"
                                      "davon über mehrere Tage\r"));
        QCOMPARE(lines[1], QByteArray("KW 40/2026 (28.09.–04.10.);2026-09-28;0;0;0\r"));
        QCOMPARE(lines[10], QByteArray("KW 49/2026 (30.11.–06.12.);2026-11-30;0;0;0\r"));
        QCOMPARE(lines[11], QByteArray("KW 50/2026 (07.12.–13.12.);2026-12-07;1;40000;1\r"));
        QCOMPARE(lines[12], QByteArray("KW 51/2026 (14.12.–20.12.);2026-12-14;4;1238567;0\r"));
        QCOMPARE(lines[13], QByteArray("Gesamt;;7;1279276;1\r"));
        QCOMPARE(lines[14], QByteArray());

        // A cancelled dialog writes nothing; a failed write is shown in German.
        dialogs->answerSave(std::nullopt);
        w.btCsv->click();
        QCOMPARE(dialogs->lastSaveOptions.folder, QString::fromStdString(tree->root()));
        const QString missing = QString::fromStdString(tree->path("missing/verlauf.csv"));
        dialogs->answerSave(missing);
        w.btCsv->click();
        const QStringList errors = dialogs->texts("error");
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors[0].startsWith(QStringLiteral("Die Datei ") + missing +
                                      QStringLiteral(" konnte nicht gespeichert werden")),
                 qPrintable(errors[0]));
        dialogs->clear();
    }

    // Back in front after another window, the window reads the history
    // again: the main window may have recorded sales meanwhile.
    void readsAgainWhenActivatedAgain() {
        HistoryWindow& w = openPrepared();
        QWidget other;
        other.show();
        QApplication::setActiveWindow(&w);
        QTRY_VERIFY(w.isActiveWindow());
        QCOMPARE(row(w.Table, 30)[2], QStringLiteral("1.279.267"));
        std::string x1 = "<html>\r\n" + sale("9") + sale("1234567") + sale("33");
        look("acc2", "x1", x1, Seen::Live, at(2026, 12, 15, 11) + 60);
        QApplication::setActiveWindow(&other);
        QTRY_VERIFY(!w.isActiveWindow());
        QCOMPARE(row(w.Table, 30)[2], QStringLiteral("1.279.267"));
        QApplication::setActiveWindow(&w);
        QTRY_VERIFY(w.isActiveWindow());
        QCOMPARE(row(w.Table, 30)[2], QStringLiteral("1.279.300"));
    }

    // The pointer over a bar shows that bucket's figures; the chart's axis
    // labels use the money text's separator.
    void hoverShowsTheBucket() {
        HistoryWindow& w = openPrepared();
        w.rbWoche->click();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTRY_VERIFY(!w.Chart->plotArea().isEmpty());
        const QRectF plot = w.Chart->plotArea();
        const int count = static_cast<int>(w.Chart->values().size());
        QCOMPARE(count, 12);
        // Low in the bar of KW 51, the last one, which reaches almost to the top.
        const QPointF inChart(plot.left() + plot.width() * (count - 0.5) / count,
                              plot.bottom() - plot.height() / 4);
        QWidget* canvas = w.Chart->canvas();
        const QPoint at = canvas->mapFrom(w.Chart, inChart.toPoint());
        QTest::mouseMove(canvas, at - QPoint(0, 5));
        QTest::mouseMove(canvas, at);
        QTRY_COMPARE(QToolTip::text(),
                     QStringLiteral("KW 51/2026 (14.12.–20.12.): 1.238.567 Credits, 4 Verkäufe"));
    }

    // Without a history the window says so instead of showing a chart.
    void withoutHistoryTheWindowSaysSo() {
        HistoryWindow& w = open(nullptr);
        QVERIFY(w.Unavailable->isVisible());
        QCOMPARE(w.Unavailable->text(), HistoryWindow::unavailableText());
        QVERIFY(!w.Chart->isVisible());
        QVERIFY(!w.btCsv->isEnabled());
        QVERIFY(!w.btZurueck->isEnabled());
    }

    // "Verlauf…" is the last item of "Optionen"; it opens one window that is
    // not modal, and raises it again.
    void menuOpensOneWindow() {
        GameFixture g(*tree, "AO");
        g.account("acc1");
        g.character("acc1", "c1");
        g.log("acc1", "c1", sale("1500"));
        dialogs->answerOpen(QString::fromStdString(g.exe()));
        TForm1 form(QString::fromStdString(tree->path("TarnvikCfg.ini")), *dialogs);
        form.FormCreate();
        form.show();
        auto* optionen = form.menuBar()->findChild<QMenu*>(QStringLiteral("Optionen1"));
        QVERIFY(optionen);
        QCOMPARE(optionen->actions().back(), form.Verlauf1);
        QCOMPARE(shownText(form.Verlauf1), QStringLiteral("Verlauf…"));
        form.Verlauf1->trigger();
        QVERIFY(form.Verlauf);
        HistoryWindow* first = form.Verlauf;
        QTRY_VERIFY(first->isVisible());
        QVERIFY(!first->isModal());
        QCOMPARE(first->parentWidget(), &form);
        form.Verlauf1->trigger();
        QCOMPARE(form.Verlauf, first);
        QCOMPARE(form.findChildren<HistoryWindow*>().size(), 1);
        // The first look at a log the history had no record of: its sale
        // counts today, marked as found at the start.
        QVERIFY(form.history());
        QVERIFY(!first->Unavailable->isVisible());
        QCOMPARE(
            row(first->Table, 30),
            (QStringList{QStringLiteral("Gesamt"), QStringLiteral("1"),
                         QStringLiteral("1") + QString::fromStdString(form.thousandsSeparator()) +
                             QStringLiteral("500"),
                         QStringLiteral("1")}));
        QVERIFY(row(first->Table, 29)[0].endsWith(QStringLiteral(" *")));
        dialogs->clear();
    }
};

QTEST_MAIN(HistoryWindowTest)
#include "history_window_test.moc"
