// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Unit1.h"
#include "app/characterlist.h"
#include "app/logview.h"
#include "app/orgspinbox.h"
#include "app/overviewwindow.h"
#include "fake_dialogs.h"
#include "platform/system_error.h"
#include "support/game_fixture.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTableView>
#include <QTest>

#include <cstdio>
#include <memory>

using tarnvik::testing::TempTree;

class OverviewWindowTest : public QObject {
    Q_OBJECT

  private:
    std::unique_ptr<TempTree> tree;
    std::unique_ptr<FakeDialogs> dialogs;
    std::unique_ptr<TForm1> form;

    // acc1: c1 with two sales, c2 without a log; acc2: x1 with one sale.
    // `extraId`: one more character of acc2, without a log.
    TForm1& start(const std::string& extraId = {}) {
        GameFixture g(*tree, "AO");
        if (!extraId.empty())
            g.character("acc2", extraId);
        g.account("acc1");
        g.character("acc1", "c1");
        g.character("acc1", "c2");
        g.log("acc1", "c1",
              "<html>\r\n<div indent=wrapped>Bob bought a Nano for 1000 credits.</div>\r\n"
              "<div indent=wrapped>Ann bought a Gun for 2500 credits.</div>\r\n");
        g.account("acc2");
        g.character("acc2", "x1");
        g.log("acc2", "x1", "<div indent=wrapped>Cy bought Ore for 70 credits.</div>\r\n");
        dialogs->answerOpen(QString::fromStdString(g.exe()));
        form = std::make_unique<TForm1>(QString::fromStdString(tree->path("TarnvikCfg.ini")),
                                        *dialogs);
        form->FormCreate();
        form->show();
        QApplication::setActiveWindow(form.get());
        return *form;
    }

    // Opens the overview with its shortcut and waits for the table.
    OverviewWindow& openOverview(TForm1& w, int rows = 6) {
        [&] { QVERIFY(QTest::qWaitForWindowActive(&w)); }();
        QTest::keyClick(&w, Qt::Key_U, Qt::ControlModifier);
        [&] {
            QTRY_VERIFY(w.Overview != nullptr);
            QTRY_VERIFY(!w.Overview->isReading());
            QTRY_COMPARE(w.Overview->Model->rowCount(), rows);
        }();
        return *w.Overview;
    }

    // The row of a character; the order of accounts is the folder listing's.
    static int rowOf(const OverviewWindow& o, const QString& id) {
        for (int r = 0; r < o.Model->rowCount(); ++r)
            if (cell(o, r, tarnvik::overview::Column::Id) == id)
                return r;
        return -1;
    }

    static QString cell(const OverviewWindow& o, int row, tarnvik::overview::Column c) {
        return o.Model->index(row, static_cast<int>(c)).data().toString();
    }

  private slots:
    void init() {
        tree = std::make_unique<TempTree>();
        dialogs = std::make_unique<FakeDialogs>();
    }

    void cleanup() {
        form.reset();
        QVERIFY2(!dialogs->unexpected, "a file dialog was shown with no answer queued");
        dialogs.reset();
        tree.reset();
    }

    void ctrlUOpensTheOverviewAndItFills() {
        using tarnvik::overview::Column;
        TForm1& w = start();
        QCOMPARE(w.Uebersicht1->text(), QStringLiteral("Ü&bersicht…"));
        OverviewWindow& o = openOverview(w);
        QCOMPARE(o.windowTitle(), QStringLiteral("Übersicht"));
        QVERIFY(o.isVisible());
        QVERIFY(!o.isModal());
        // c2 has no log: two logs were read, not three characters.
        QCOMPARE(o.Progress->value(), 2);
        QCOMPARE(o.Progress->maximum(), 2);
        QCOMPARE(o.Progress->text(), QStringLiteral("2 von 2 Logs gelesen"));
        const int c1 = rowOf(o, QStringLiteral("c1"));
        QVERIFY(c1 >= 0 && c1 < 3);
        const QString sep = QString::fromStdString(w.thousandsSeparator());
        QCOMPARE(cell(o, c1, Column::Income), QStringLiteral("3") + sep + QStringLiteral("500"));
        QCOMPARE(cell(o, rowOf(o, QStringLiteral("c2")), Column::Changed), QStringLiteral("—"));
        QCOMPARE(cell(o, 5, Column::Account), QStringLiteral("Gesamt"));
        QCOMPARE(cell(o, 5, Column::Income), QStringLiteral("3") + sep + QStringLiteral("570"));
        const auto align = o.Model->index(c1, static_cast<int>(Column::Income))
                               .data(Qt::TextAlignmentRole)
                               .value<Qt::Alignment>();
        QVERIFY(align & Qt::AlignRight);

        // A header click sorts; the totals stay at the bottom.
        o.Table->sortByColumn(static_cast<int>(Column::Income), Qt::AscendingOrder);
        QCOMPARE(cell(o, 0, Column::Id), QStringLiteral("c2"));
        QCOMPARE(cell(o, 2, Column::Id), QStringLiteral("c1"));
        QCOMPARE(cell(o, 5, Column::Account), QStringLiteral("Gesamt"));

        // Hidden accounts only with the check box; "Aktualisieren" reads
        // again, from the cache for unchanged logs.
        w.ComboBox1->setCurrentIndex(w.ComboBox1->findText(QStringLiteral("acc1")));
        emit w.ComboBox1->activated(w.ComboBox1->currentIndex());
        w.Button1Click(); // hides acc1, the account in view
        o.btRefresh->click();
        QTRY_COMPARE(o.Model->rowCount(), 3);
        o.cbHidden->setChecked(true);
        QTRY_COMPARE(o.Model->rowCount(), 6);
        QCOMPARE(o.cache().size(), 2u);
    }

    // The window starts with the focus in the org percentage, a text field
    // whose own Ctrl+U would delete its text: the menu's shortcut wins.
    void shortcutOpensTheOverviewFromTheOrgPercentage() {
        TForm1& w = start();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        w.SpinOrgsteuer->setFocus();
        QTRY_VERIFY(w.SpinOrgsteuer->hasFocus());
        const QString before = w.SpinOrgsteuer->text();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_U, Qt::ControlModifier);
        QTRY_VERIFY(w.Overview != nullptr && w.Overview->isVisible());
        QCOMPARE(w.SpinOrgsteuer->text(), before);
    }

    // A double click asks for the character through characterChosen, with the
    // account's and the character's folder names; the main window shows it,
    // or the overview says that it cannot.
    void doubleClickSelectsTheCharacterInTheMainWindow() {
        TForm1& w = start();
        OverviewWindow& o = openOverview(w);
        QVERIFY(QTest::qWaitForWindowExposed(&o));
        QSignalSpy chosen(&o, &OverviewWindow::characterChosen);
        const auto doubleClick = [&](int row) {
            const QRect r = o.Table->visualRect(o.Model->index(row, 1));
            // The first click of a double click, then the second.
            QTest::mouseClick(o.Table->viewport(), Qt::LeftButton, {}, r.center());
            QTest::mouseDClick(o.Table->viewport(), Qt::LeftButton, {}, r.center());
        };

        // acc1 hidden in the main window, listed here with the check box.
        w.ComboBox1->setCurrentIndex(w.ComboBox1->findText(QStringLiteral("acc1")));
        emit w.ComboBox1->activated(w.ComboBox1->currentIndex());
        w.Button1Click();
        QCOMPARE(w.ComboBox1->currentText(), QStringLiteral("acc2"));
        o.cbHidden->setChecked(true);
        QTRY_VERIFY(!o.isReading());
        QTRY_COMPARE(o.Model->rowCount(), 6);
        const QString shown = w.MemoPlayershoplog->toPlainText();
        doubleClick(rowOf(o, QStringLiteral("c1")));
        QTRY_COMPARE(chosen.size(), 1);
        QCOMPARE(chosen[0][0].value<std::string>(), std::string("acc1"));
        QCOMPARE(chosen[0][1].value<std::string>(), std::string("c1"));
        QCOMPARE(
            o.Status->text(),
            QStringLiteral("Der Account acc1 ist versteckt und im Hauptfenster nicht wählbar."));
        QCOMPARE(w.ComboBox1->currentText(), QStringLiteral("acc2"));
        QCOMPARE(w.MemoPlayershoplog->toPlainText(), shown);

        // A total row chooses nothing.
        doubleClick(o.Model->rowCount() - 1);
        QCOMPARE(chosen.size(), 1);

        doubleClick(rowOf(o, QStringLiteral("x1")));
        QTRY_COMPARE(chosen.size(), 2);
        QCOMPARE(chosen[1][0].value<std::string>(), std::string("acc2"));
        QCOMPARE(chosen[1][1].value<std::string>(), std::string("x1"));
        QCOMPARE(o.Status->text(), QString());
        QTRY_COMPARE(w.ComboBox1->currentText(), QStringLiteral("acc2"));
        QCOMPARE(w.ListChars->selectedItems().size(), 1);
        QCOMPARE(w.ListChars->selectedItems().front()->text(), QStringLiteral("x1"));
        QCOMPARE(w.MemoPlayershoplog->toPlainText(),
                 QStringLiteral("Cy bought Ore for 70 credits."));
        QVERIFY(w.edCharname->isVisible());
        QCOMPARE(w.edCharname->text(), QStringLiteral("x1"));
        QCOMPARE(w.LEinnahmen->text().trimmed(), QStringLiteral("70 Credits"));
    }


    // A double click on a row, or Enter on it, shows its character.
    void doubleClickOrEnterSelectsTheCharacterInTheMainWindow_data() {
        QTest::addColumn<int>("key"); // 0: a double click
        QTest::newRow("double click") << 0;
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Enter on the keypad") << int(Qt::Key_Enter);
    }
    void doubleClickOrEnterSelectsTheCharacterInTheMainWindow() {
        QFETCH(int, key);
        TForm1& w = start();
        OverviewWindow& o = openOverview(w);
        QVERIFY(QTest::qWaitForWindowExposed(&o));
        const QModelIndex row = o.Model->index(rowOf(o, QStringLiteral("x1")), 1);
        const QRect r = o.Table->visualRect(row);
        if (key == 0) {
            // The first click of a double click, then the second.
            QTest::mouseClick(o.Table->viewport(), Qt::LeftButton, {}, r.center());
            QTest::mouseDClick(o.Table->viewport(), Qt::LeftButton, {}, r.center());
        } else {
            o.activateWindow();
            o.Table->setFocus();
            QTRY_VERIFY(o.Table->hasFocus());
            o.Table->setCurrentIndex(row);
            QTest::keyClick(o.Table, static_cast<Qt::Key>(key),
                            key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        }
        QTRY_COMPARE(w.ComboBox1->currentText(), QStringLiteral("acc2"));
        QCOMPARE(w.ListChars->selectedItems().size(), 1);
        QCOMPARE(w.ListChars->selectedItems().front()->text(), QStringLiteral("x1"));
        QCOMPARE(w.MemoPlayershoplog->toPlainText(),
                 QStringLiteral("Cy bought Ore for 70 credits."));
        QVERIFY(w.edCharname->isVisible());
        QCOMPARE(w.edCharname->text(), QStringLiteral("x1"));
        QCOMPARE(w.LEinnahmen->text().trimmed(), QStringLiteral("70 Credits"));
    }

    // Tab and Shift+Tab leave the table; the arrows move within it.
    void tabLeavesTheTable() {
        TForm1& w = start();
        OverviewWindow& o = openOverview(w);
        QVERIFY(QTest::qWaitForWindowExposed(&o));
        o.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&o));
        for (const auto modifier : {Qt::NoModifier, Qt::ShiftModifier}) {
            o.Table->setFocus();
            QTRY_VERIFY(o.Table->hasFocus());
            o.Table->setCurrentIndex(o.Model->index(0, 0));
            QTest::keyClick(o.Table, modifier ? Qt::Key_Backtab : Qt::Key_Tab, modifier);
            QVERIFY2(!o.Table->hasFocus(), modifier ? "Shift+Tab" : "Tab");
        }
    }

    void csvAndCopyWriteTheRowsAsShown() {
        TForm1& w = start();
        OverviewWindow& o = openOverview(w);
        tree->mkdir("Export");
        const QString path = QString::fromStdString(tree->path("Export/out.csv"));
        dialogs->answerSave(path);
        o.btCsv->click();
        QCOMPARE(dialogs->texts("save"), QStringList{QStringLiteral("CSV-Dateien (*.csv)")});
        // The first save starts in the player's documents, the next one in
        // the folder saved into (remembered in the settings file).
        QCOMPARE(dialogs->lastSaveOptions.folder,
                 QDir::toNativeSeparators(
                     QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray csv = file.readAll();
        QVERIFY(csv.startsWith("\xEF\xBB\xBF"
                               "Account;Char;ID;"));
        // The window's CSV has "Neu"; a first start has seen no log, so all is new.
        QVERIFY(csv.contains("Einnahmen;Neu;Letzte"));
        QVERIFY(csv.contains("\r\nacc1;c1;c1;2;2;3500;3500;"));
        QVERIFY(csv.contains("\r\nGesamt;;;3;3;3570;3570;"));

        // A cancelled dialog writes nothing; a failed write shows the error.
        dialogs->answerSave(std::nullopt);
        o.btCsv->click();
        QCOMPARE(dialogs->lastSaveOptions.folder, QString::fromStdString(tree->path("Export")));
        dialogs->answerSave(QString::fromStdString(tree->path("missing/out.csv")));
        o.btCsv->click();
        // In German, with the system's reason (and the error box's period).
        // Windows words a missing folder itself.
#ifdef _WIN32
        const QString reason = QString::fromStdString(tarnvik::systemErrorText(3));
#else
        const QString reason = QStringLiteral("Datei oder Ordner nicht gefunden");
#endif
        QCOMPARE(dialogs->texts("error"),
                 QStringList{QStringLiteral("Die Datei ") +
                             QString::fromStdString(tree->path("missing/out.csv")) +
                             QStringLiteral(" konnte nicht gespeichert werden: ") + reason +
                             QStringLiteral(".")});

        // The copy starts with the header line; its amounts are plain digits
        // as in the CSV, while the table shows them grouped ("3,500").
        const int c1 = rowOf(o, QStringLiteral("c1"));
        const int x1 = rowOf(o, QStringLiteral("x1"));
        QVERIFY(!w.thousandsSeparator().empty());
        QCOMPARE(cell(o, c1, tarnvik::overview::Column::Income),
                 QStringLiteral("3") + QString::fromStdString(w.thousandsSeparator()) +
                     QStringLiteral("500"));
        o.Table->selectRow(x1);
        o.Table->selectionModel()->select(o.Model->index(c1, 0),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
        o.Table->setFocus();
        o.Table->findChild<QAction*>(QStringLiteral("CopyAction"))->trigger();
        const QStringList copied = QApplication::clipboard()->text().split(QLatin1Char('\n'));
        QCOMPARE(copied.size(), 4);
        QCOMPARE(copied[0], QStringLiteral("Account\tChar\tID\tZeilen\tVerkäufe\tEinnahmen\tNeu\t"
                                           "Letzte Änderung\tFehler"));
        // The rows in the table's order.
        const int c1Line = c1 < x1 ? 1 : 2;
        QCOMPARE(copied[c1Line].section(QLatin1Char('\t'), 0, 6),
                 QStringLiteral("acc1\tc1\tc1\t2\t2\t3500\t3500"));
        QCOMPARE(copied[3 - c1Line].section(QLatin1Char('\t'), 0, 4),
                 QStringLiteral("acc2\tx1\tx1\t1\t1"));
        QCOMPARE(copied[3], QString());
    }

    // The window opens over the main window and within the screen's
    // available area, whatever its own size would be; Esc closes it.
    void opensOverTheMainWindowOnScreenAndEscCloses() {
        TForm1& w = start();
        w.move(120, 90);
        OverviewWindow& o = openOverview(w);
        QVERIFY(QTest::qWaitForWindowExposed(&o));
        const QRect area = o.screen()->availableGeometry();
        QTRY_VERIFY2(area.contains(o.frameGeometry()),
                     qPrintable(QStringLiteral("%1,%2 %3x%4 on %5x%6")
                                    .arg(o.frameGeometry().x())
                                    .arg(o.frameGeometry().y())
                                    .arg(o.frameGeometry().width())
                                    .arg(o.frameGeometry().height())
                                    .arg(area.width())
                                    .arg(area.height())));
        QVERIFY(o.frameGeometry().contains(w.frameGeometry().center()));
        QVERIFY(o.btCsv->geometry().right() < o.width());
        QVERIFY(o.btCopy->geometry().right() < o.width());

        o.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&o));
        o.Table->setFocus();
        QTest::keyClick(o.Table, Qt::Key_Escape);
        QTRY_VERIFY(!o.isVisible());
        QVERIFY(w.isVisible());
    }

    // The cells the user reads: counts with the credits' separator, dates in
    // one German form whatever the locale.
    // A very long id widens its column only so far: the text is cut with "…"
    // and its tooltip holds it whole.
    void longTextsAreElidedWithTheWholeTextAsTooltip() {
        using tarnvik::overview::Column;
        const std::string id(230, 'q');
        TForm1& w = start(id);
        OverviewWindow& o = openOverview(w, 7);
        const int r = rowOf(o, QString::fromStdString(id));
        QVERIFY(r >= 0);
        const QModelIndex index = o.Model->index(r, static_cast<int>(Column::Id));
        QCOMPARE(o.Model->data(index, Qt::ToolTipRole).toString(), QString::fromStdString(id));
        const int full = o.Table->fontMetrics().horizontalAdvance(QString::fromStdString(id));
        QVERIFY2(o.Table->columnWidth(static_cast<int>(Column::Id)) < full / 2,
                 "the id column grew to the whole id");
        QCOMPARE(o.Table->textElideMode(), Qt::ElideRight);
    }

    void countsAndDatesAsTheCreditsAndInGerman() {
        using tarnvik::overview::Column;
        TForm1& w = start();
        std::string many;
        for (int i = 0; i < 1234; ++i)
            many += "<div indent=wrapped>Bob bought a Nano for 1 credits.</div>\r\n";
        const std::string log = tree->path("AO/Prefs/acc2/x1/Playershoplog.html");
        {
            std::FILE* f = std::fopen(log.c_str(), "wb");
            QVERIFY(f);
            std::fwrite(many.data(), 1, many.size(), f);
            std::fclose(f);
        }
        const QDateTime when(QDate(2026, 12, 15), QTime(16, 22, 5));
        {
            QFile file(QString::fromStdString(log));
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(when, QFileDevice::FileModificationTime));
        }
        OverviewWindow& o = openOverview(w);
        const QString sep = QString::fromStdString(w.thousandsSeparator());
        QVERIFY(!sep.isEmpty());
        const int x1 = rowOf(o, QStringLiteral("x1"));
        QCOMPARE(cell(o, x1, Column::Lines), QStringLiteral("1") + sep + QStringLiteral("234"));
        QCOMPARE(cell(o, x1, Column::Sales), QStringLiteral("1") + sep + QStringLiteral("234"));
        QCOMPARE(cell(o, x1, Column::Income), QStringLiteral("1") + sep + QStringLiteral("234"));
        QCOMPARE(cell(o, x1, Column::Changed), QStringLiteral("15.12.2026 16:22"));
        QCOMPARE(cell(o, 5, Column::Lines), QStringLiteral("1") + sep + QStringLiteral("236"));
    }

    // The table follows the logs as they change; with the main window's
    // automatic refresh switched off it says it is out of date instead, and
    // switching it on reads again.
    void followsChangedLogsOrSaysItIsStale() {
        using tarnvik::overview::Column;
        TForm1& w = start();
        QVERIFY(w.Automatischaktualisieren1->isChecked());
        OverviewWindow& o = openOverview(w);
        const std::string log = tree->path("AO/Prefs/acc2/x1/Playershoplog.html");
        const auto append = [&](const std::string& line) {
            std::FILE* f = std::fopen(log.c_str(), "ab");
            QVERIFY(f);
            std::fwrite(line.data(), 1, line.size(), f);
            std::fclose(f);
        };
        const int x1 = rowOf(o, QStringLiteral("x1"));
        append("<div indent=wrapped>Di bought Ore for 30 credits.</div>\r\n");
        QTRY_COMPARE(cell(o, x1, Column::Income), QStringLiteral("100"));
        QCOMPARE(o.Status->text(), QString());
        // Seen at no close before this first start: the grown log is new as
        // a whole, not the figures kept for it before it grew.
        QCOMPARE(cell(o, x1, Column::New), QStringLiteral("100"));

        w.Automatischaktualisieren1->trigger();
        QVERIFY(!w.Automatischaktualisieren1->isChecked());
        append("<div indent=wrapped>Di bought Ore for 900 credits.</div>\r\n");
        QTRY_COMPARE(o.Status->text(), OverviewWindow::staleText());
        QCOMPARE(cell(o, x1, Column::Income), QStringLiteral("100"));
        w.Automatischaktualisieren1->trigger();
        QTRY_COMPARE(cell(o, x1, Column::Income),
                     QStringLiteral("1") + QString::fromStdString(w.thousandsSeparator()) +
                         QStringLiteral("000"));
        QTRY_COMPARE(o.Status->text(), QString());
        QCOMPARE(cell(o, x1, Column::New), cell(o, x1, Column::Income));

        // A log that appears for a character without one counts too.
        const std::string c2 = tree->path("AO/Prefs/acc1/c2/Playershoplog.html");
        {
            std::FILE* f = std::fopen(c2.c_str(), "wb");
            QVERIFY(f);
            std::fputs("<div indent=wrapped>Fay bought Ore for 5 credits.</div>\r\n", f);
            std::fclose(f);
        }
        QTRY_COMPARE(cell(o, rowOf(o, QStringLiteral("c2")), Column::Income), QStringLiteral("5"));
        QTRY_COMPARE(o.Progress->text(), QStringLiteral("3 von 3 Logs gelesen"));
    }
};

QTEST_MAIN(OverviewWindowTest)
#include "overview_window_test.moc"
