// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/logview.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <memory>

using Position = LogView::Position;

namespace {

QStringList lines(const LogView& view) {
    QStringList out;
    for (std::size_t i = 0; i < view.lineCount(); ++i)
        out << view.line(i);
    return out;
}

// One editing path: what the user does from a caret in the log below, the
// lines it leaves and their sum.
struct EditPath {
    const char* tag;
    Position caret;
    std::function<void(LogView&)> act;
    QStringList lines;
    std::int64_t sum;
};

const QString Log = QStringLiteral("sold for 1000 credits\nsold for 500");

const EditPath Paths[] = {
    {"digit typed into an amount",
     {0, 10},
     [](LogView& v) { QTest::keyClicks(&v, "7"); },
     {"sold for 17000 credits", "sold for 500"},
     17500},
    {"Delete at line end joins the lines",
     {0, 21},
     [](LogView& v) { QTest::keyClick(&v, Qt::Key_Delete); },
     {"sold for 1000 creditssold for 500"},
     1000},
    {"Backspace at line start joins the lines",
     {1, 0},
     [](LogView& v) { QTest::keyClick(&v, Qt::Key_Backspace); },
     {"sold for 1000 creditssold for 500"},
     1000},
    {"Enter splits an amount",
     {0, 11},
     [](LogView& v) { QTest::keyClick(&v, Qt::Key_Return); },
     {"sold for 10", "00 credits", "sold for 500"},
     510},
    {"several lines pasted",
     {1, 12},
     [](LogView& v) {
         QGuiApplication::clipboard()->setText(QStringLiteral("\nfor 1\r\nx for 2"));
         QTest::keyClick(&v, Qt::Key_V, Qt::ControlModifier);
     },
     {"sold for 1000 credits", "sold for 500", "for 1", "x for 2"},
     1503},
    {"selection by keys cut and pasted back at the end",
     {0, 0},
     [](LogView& v) {
         QTest::keyClick(&v, Qt::Key_Down, Qt::ShiftModifier);
         QTest::keyClick(&v, Qt::Key_X, Qt::ControlModifier);
         QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("sold for 1000 credits\n"));
         QTest::keyClick(&v, Qt::Key_End, Qt::ControlModifier);
         QTest::keyClick(&v, Qt::Key_Return);
         QTest::keyClick(&v, Qt::Key_V, Qt::ControlModifier);
     },
     {"sold for 500", "sold for 1000 credits", ""},
     1500},
    {"typing undone in one step",
     {1, 12},
     [](LogView& v) {
         QTest::keyClicks(&v, "0 and for 7");
         QTest::keyClick(&v, Qt::Key_Z, Qt::ControlModifier);
     },
     {"sold for 1000 credits", "sold for 500"},
     1500},
    {"undo then redo",
     {1, 9},
     [](LogView& v) {
         QTest::keyClick(&v, Qt::Key_Delete);
         QTest::keyClick(&v, Qt::Key_Z, Qt::ControlModifier);
         QTest::keyClick(&v, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
     },
     {"sold for 1000 credits", "sold for 00"},
     1000},
    {"select all and type",
     {0, 3},
     [](LogView& v) {
         QTest::keyClick(&v, Qt::Key_A, Qt::ControlModifier);
         QTest::keyClicks(&v, "for 9");
     },
     {"for 9"},
     9},
    {"Ctrl+Tab inserts a tab",
     {1, 8},
     [](LogView& v) { QTest::keyClick(&v, Qt::Key_Tab, Qt::ControlModifier); },
     {"sold for 1000 credits", "sold for\t 500"},
     1000},
};

} // namespace

class LogViewTest : public QObject {
    Q_OBJECT
    std::unique_ptr<QWidget> window;
    LogView* view = nullptr;
    QLineEdit* next = nullptr;

  private slots:
    void init() {
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        view = new LogView(window.get());
        next = new QLineEdit(window.get());
        layout->addWidget(view);
        layout->addWidget(next);
        window->resize(300, 200);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        view->setFocus();
    }
    void cleanup() { window.reset(); }

    void editingPathsKeepTheSum_data() {
        QTest::addColumn<int>("path");
        for (int i = 0; i < static_cast<int>(std::size(Paths)); ++i)
            QTest::newRow(Paths[i].tag) << i;
    }
    void editingPathsKeepTheSum() {
        QFETCH(int, path);
        const EditPath& p = Paths[path];
        view->setPlainText(Log);
        QCOMPARE(view->sum(), 1500);
        view->setCaret(p.caret);
        QSignalSpy changed(view, &LogView::contentsChanged);
        p.act(*view);
        QCOMPARE(lines(*view), p.lines);
        QCOMPARE(view->sum(), p.sum);
        QVERIFY(!changed.isEmpty());
    }

    // Marks stay on their lines through edits that keep the line count,
    // go with an edit that shifts lines (and its undo), and with a new text.
    void markedLinesFollowTheText() {
        const auto marks = [&] {
            QList<int> out;
            for (std::size_t i = 0; i < view->lineCount(); ++i)
                if (view->isMarked(i))
                    out << static_cast<int>(i);
            return out;
        };
        view->setLogBytes("a\nb for 1\nc\nd for 2\ne");
        view->setMarkedLines({{3, 5}, {1, 2}, {4, 5}, {2, 2}});
        view->setMarkNote(QStringLiteral("2 neue Verkäufe, 3 Credits"));
        QCOMPARE(marks(), (QList<int>{1, 3, 4}));
        view->setCaret({0, 1});
        QTest::keyClicks(view, "x");
        QCOMPARE(marks(), (QList<int>{1, 3, 4}));
        QTest::keyClick(view, Qt::Key_Return);
        QCOMPARE(marks(), QList<int>{});
        view->setMarkedLines({{0, 1}});
        view->undo();
        QCOMPARE(marks(), QList<int>{});
        QCOMPARE(view->markNote(), QStringLiteral("2 neue Verkäufe, 3 Credits"));
        view->setMarkedLines({{0, 1}});
        view->setLogBytes("z");
        QCOMPARE(marks(), QList<int>{});
        QCOMPARE(view->markNote(), QString());
    }

    void wrappedAmountStillCounts() {
        // Narrow enough that the long line wraps, also between "for " and the digits.
        const QString text =
            QStringLiteral("x").repeated(200) + QStringLiteral(" for 1234567 credits");
        view->setPlainText(text);
        window->resize(60, 200);
        // "for " and its digits do not fit one row: they wrap apart.
        QVERIFY(view->fontMetrics().horizontalAdvance(QStringLiteral("for 1234567")) >
                view->viewport()->width() - 8);
        QCOMPARE(view->lineCount(), std::size_t{1});
        QVERIFY(view->rowsOfLine(0) > 2);
        QCOMPARE(view->sum(), 1234567);
        view->setCaret({0, static_cast<std::size_t>(text.size())});
        QTest::keyClicks(view, " for 5"); // a second amount in the line counts nothing
        QCOMPARE(view->sum(), 1234567);
    }

    void keysScrollALongText() {
        QStringList many;
        for (int i = 0; i < 1000; ++i)
            many << QStringLiteral("line %1 for 1").arg(i);
        view->setPlainText(many.join(QLatin1Char('\n')));
        QCOMPARE(view->sum(), 1000);
        QCOMPARE(view->topLine(), std::size_t{0});
        QTest::keyClick(view, Qt::Key_PageDown);
        QVERIFY(view->topLine() > 0);
        QVERIFY(view->caret().line > 0);
        QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(view->caret(), (Position{999, 14}));
        QVERIFY(view->topLine() > 900);
        const std::size_t bottom = view->topLine();
        QTest::keyClick(view, Qt::Key_PageDown); // no further than the last page
        QCOMPARE(view->topLine(), bottom);
        QTest::keyClick(view, Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(view->topLine(), std::size_t{0});
        QCOMPARE(view->caret(), (Position{0, 0}));
    }

    void tabMovesTheFocusOn() {
        view->setPlainText(Log);
        QTest::keyClick(view, Qt::Key_Tab);
        QVERIFY(next->hasFocus());
        QCOMPARE(lines(*view), Log.split(QLatin1Char('\n')));
    }

    void mouseSelectsAndTheMenuOffersTheEdits() {
        view->setPlainText(Log);
        QWidget* port = view->viewport();
        const int rowHeight = view->fontMetrics().lineSpacing();
        QTest::mousePress(port, Qt::LeftButton, {}, QPoint(4, 4 + rowHeight / 2));
        QTest::mouseMove(port, QPoint(port->width() - 2, 4 + rowHeight + rowHeight / 2));
        QTest::mouseRelease(port, Qt::LeftButton, {},
                            QPoint(port->width() - 2, 4 + rowHeight + rowHeight / 2));
        QCOMPARE(view->selectedText(), Log);

        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5),
                                port->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(port, &event);
        auto* menu = view->findChild<QMenu*>();
        QVERIFY(menu);
        QStringList texts;
        for (QAction* action : menu->actions())
            if (!action->isSeparator())
                texts << action->text().section(QLatin1Char('\t'), 0, 0);
        QCOMPARE(texts, (QStringList{"&Undo", "&Redo", "Cu&t", "&Copy", "&Paste", "Delete",
                                     "Select All"}));
        menu->findChild<QAction*>(QStringLiteral("edit-delete"))->trigger();
        QCOMPARE(lines(*view), QStringList{QString()});
        QCOMPARE(view->sum(), 0);
        menu->close();
    }
};

QTEST_MAIN(LogViewTest)
#include "logview_test.moc"
