// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/logview.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <memory>
#include <optional>

using Position = LogView::Position;

namespace {

// Goes by the view's logical lines, so a line wrapped over several rows still gives one entry. An
// emptied view gives a list with one empty string, as the delete in the menu test shows, not an
// empty list.
QStringList lines(const LogView& view) {
    QStringList out;
    for (std::size_t i = 0; i < view.lineCount(); ++i)
        out << view.line(i);
    return out;
}

// One editing path: what the user does from a caret in the log below, the
// lines it leaves and their sum.
struct EditPath {
    // Also the name of the data row, so a failure report shows which path broke.
    const char* tag;
    Position caret;
    // Called once the log is loaded and the caret is set, so an action sends just the keys or
    // events of its path.
    std::function<void(LogView&)> act;
    QStringList lines;
    std::int64_t sum;
    // Left empty where the path checks text and sum alone; the test then skips the caret
    // comparison.
    std::optional<Position> caretAfter = {}; // where a text field leaves the caret
};

// A composed character as an input method (a dead key) delivers it.
void commit(LogView& v, const QString& text) {
    // The commit string carries the text without any key event, so this reaches the view by
    // another route than QTest::keyClicks. sendEvent delivers before it returns, and the caller
    // can compare the text at once.
    QInputMethodEvent event;
    event.setCommitString(text);
    QApplication::sendEvent(&v, &event);
}

// The view narrowed until "sold for 1000 credits" wraps at both its blanks
// before the digits and after them: rows "sold for ", "1000 ", "credits".
void narrow(LogView& v) {
    // Resizes the window and not the view, because the layout decides the view's size. The width
    // shrinks in small steps since the font's widths differ between machines; 40 ends the loop if
    // three rows never come up.
    for (int width = 400; width > 40 && v.rowsOfLine(0) < 3; width -= 2)
        v.window()->resize(width, 200);
    // A width step that jumps past three rows, or a loop that runs out, is reported here. The
    // macro returns from this helper alone, so the calling action still goes on.
    QCOMPARE(v.rowsOfLine(0), 3);
}

const QString Log = QStringLiteral("sold for 1000 credits\nsold for 500");

// The expected sums follow from what counts as an amount: digits after "for" and one blank, and
// just the first such amount of a line. Two joined lines therefore give 1000, not 1500, and "for7
// 1000" or "for", a tab, a blank and 500 give nothing. Splitting 1000 after its second digit
// leaves "for 10", so 10 + 500 = 510.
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
         // Mixes both line endings on purpose: "\r\n" must become one break, with no stray "\r"
         // and no extra empty line. The sum grows by 1 and 2 to 1503.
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
         // On a mismatch this leaves the lambda, not the test; the failure is recorded and the
         // test function goes on to its own comparisons.
         QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("sold for 1000 credits\n"));
         QTest::keyClick(&v, Qt::Key_End, Qt::ControlModifier);
         // Gives the pasted line a row of its own; without it the text would join "sold for 500".
         // The break inside the pasted text then leaves the empty last line.
         QTest::keyClick(&v, Qt::Key_Return);
         QTest::keyClick(&v, Qt::Key_V, Qt::ControlModifier);
     },
     {"sold for 500", "sold for 1000 credits", ""},
     1500},
    {"typing undone in one step",
     {1, 12},
     [](LogView& v) {
         // Eleven key presses that must merge into one undo step. On the way the line reads "for
         // 5000", so the sum must come back to 500 for this line as well as the text.
         QTest::keyClicks(&v, "0 and for 7");
         QTest::keyClick(&v, Qt::Key_Z, Qt::ControlModifier);
     },
     {"sold for 1000 credits", "sold for 500"},
     1500},
    {"undo then redo",
     {1, 9},
     [](LogView& v) {
         // Takes the 5 out of 500. After undo and redo the line reads "for 00", which adds 0 and
         // leaves a sum of 1000.
         QTest::keyClick(&v, Qt::Key_Delete);
         QTest::keyClick(&v, Qt::Key_Z, Qt::ControlModifier);
         QTest::keyClick(&v, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
     },
     {"sold for 1000 credits", "sold for 00"},
     1000},
    {"select all and type",
     {0, 3},
     [](LogView& v) {
         // The first typed character replaces the whole selection and the others follow it, so
         // both lines collapse into one.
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
    {"word moves right, then typing",
     {0, 0},
     [](LogView& v) {
         // The two moves stop at the starts of words, at 5 and then at 9, past the blank. The 9
         // typed there lands in front of the digits and makes 91000; a stop before the blank would
         // break the amount instead.
         QTest::keyClick(&v, Qt::Key_Right, Qt::ControlModifier);
         QTest::keyClick(&v, Qt::Key_Right, Qt::ControlModifier);
         QTest::keyClicks(&v, "9");
     },
     {"sold for 91000 credits", "sold for 500"},
     91500,
     Position{0, 10}},
    {"word moves left across the line break, then typing",
     {1, 0},
     [](LogView& v) {
         // Three presses, though just two word starts, 14 and 9, lie on the way: crossing the line
         // break takes a press of its own.
         for (int i = 0; i < 3; ++i)
             QTest::keyClick(&v, Qt::Key_Left, Qt::ControlModifier);
         QTest::keyClicks(&v, "2");
     },
     {"sold for 21000 credits", "sold for 500"},
     21500,
     Position{0, 10}},
    {"Ctrl+Backspace deletes the amount before the caret",
     {0, 13},
     [](LogView& v) { QTest::keyClick(&v, Qt::Key_Backspace, Qt::ControlModifier); },
     {"sold for  credits", "sold for 500"},
     500,
     Position{0, 9}},
    {"Ctrl+Delete deletes the amount and its blank",
     {0, 9},
     [](LogView& v) { QTest::keyClick(&v, Qt::Key_Delete, Qt::ControlModifier); },
     {"sold for credits", "sold for 500"},
     500,
     Position{0, 9}},
    {"Ctrl+Backspace at line start joins the lines",
     {1, 0},
     [](LogView& v) { QTest::keyClick(&v, Qt::Key_Backspace, Qt::ControlModifier); },
     {"sold for 1000 creditssold for 500"},
     1000,
     Position{0, 21}},
    {"Ctrl+Delete at line end joins the lines",
     {0, 21},
     [](LogView& v) { QTest::keyClick(&v, Qt::Key_Delete, Qt::ControlModifier); },
     {"sold for 1000 creditssold for 500"},
     1000,
     Position{0, 21}},
    {"word selected by keys and typed over",
     {0, 13},
     [](LogView& v) {
         // Selects 9 to 13, the digits without the blank on either side, so the typed 7 still
         // stands as an amount: 7 + 500 = 507.
         QTest::keyClick(&v, Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier);
         QTest::keyClicks(&v, "7");
     },
     {"sold for 7 credits", "sold for 500"},
     507,
     Position{0, 10}},
    {"Shift+Page Up selects up to the first line, Delete removes it",
     {1, 12},
     [](LogView& v) {
         QTest::keyClick(&v, Qt::Key_PageUp, Qt::ShiftModifier);
         QTest::keyClick(&v, Qt::Key_Delete);
     },
     {"sold for 100"},
     100,
     Position{0, 12}},
    {"End on a wrapped row stops before the blank it wrapped at",
     {0, 0},
     [](LogView& v) {
         // Must come before the key: End works on the visible row, and unwrapped it would go to
         // column 21. Here it stops at 8, before the blank, so the 7 sticks to "for" and 1000 no
         // longer counts.
         narrow(v);
         QTest::keyClick(&v, Qt::Key_End);
         QTest::keyClicks(&v, "7");
     },
     {"sold for7 1000 credits", "sold for 500"},
     500,
     Position{0, 9}},
    {"Home on a wrapped row goes to the row's start",
     {0, 11},
     [](LogView& v) {
         // With the line wrapped, column 11 lies in the row "1000 ", whose start is 9. Unwrapped,
         // Home would go to column 0 and the 2 would land before "sold".
         narrow(v);
         QTest::keyClick(&v, Qt::Key_Home);
         QTest::keyClicks(&v, "2");
     },
     {"sold for 21000 credits", "sold for 500"},
     21500,
     Position{0, 10}},
    {"a dead key's character typed into an amount",
     {0, 9},
     [](LogView& v) { commit(v, QStringLiteral("\u00e9")); },
     {"sold for \u00e91000 credits", "sold for 500"},
     500,
     Position{0, 10}},
    {"a dead key's character over a selected amount",
     {1, 12},
     [](LogView& v) {
         // Selects 500, so the commit has to remove the selection before it inserts. The caret
         // ends at 10, one past the new character.
         QTest::keyClick(&v, Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier);
         commit(v, QStringLiteral("\u00e8"));
     },
     {"sold for 1000 credits", "sold for \u00e8"},
     1000,
     Position{1, 10}},
};

// What the view tells screen readers, recorded as an update handler sees it.
struct TextEvent {
    QAccessible::Event type;
    int offset; // the caret, or where text went or came
    QString text;
    // Compares all three fields, which lets the event test check each recorded event with a single
    // ==.
    friend bool operator==(const TextEvent&, const TextEvent&) = default;
};
// Kept at namespace scope because Qt takes the update handler as a plain function pointer, which
// can't carry an object to record into.
std::vector<TextEvent> told;
// Copies what it needs out of the event, which is just on loan for the call. The event type
// decides which subclass the cast may assume; other kinds of event are dropped so that they don't
// disturb the expected sequence.
void recordEvent(QAccessibleEvent* event) {
    switch (event->type()) {
    case QAccessible::TextCaretMoved:
        told.push_back(
            {event->type(), static_cast<QAccessibleTextCursorEvent*>(event)->cursorPosition(), {}});
        break;
    case QAccessible::TextInserted:
        told.push_back({event->type(),
                        static_cast<QAccessibleTextInsertEvent*>(event)->changePosition(),
                        static_cast<QAccessibleTextInsertEvent*>(event)->textInserted()});
        break;
    case QAccessible::TextRemoved:
        told.push_back({event->type(),
                        static_cast<QAccessibleTextRemoveEvent*>(event)->changePosition(),
                        static_cast<QAccessibleTextRemoveEvent*>(event)->textRemoved()});
        break;
    default:
        break;
    }
}

} // namespace

class LogViewTest : public QObject {
    Q_OBJECT
    std::unique_ptr<QWidget> window;
    // Both widgets belong to the window through Qt's parent link, so these pointers hold from
    // init() to cleanup() and must not be deleted here.
    LogView* view = nullptr;
    QLineEdit* next = nullptr;

  private slots:
    // Qt Test runs this before each test function and again for each data row, so no path sees the
    // text, undo steps or size left by another.
    void init() {
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        view = new LogView(window.get());
        next = new QLineEdit(window.get());
        layout->addWidget(view);
        layout->addWidget(next);
        window->resize(300, 200);
        window->show();
        // Waits until the window is really on screen, since layout, wrapping and focus depend on
        // it.
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        view->setFocus();
    }
    // Deletes the view and the line edit along with the window.
    void cleanup() { window.reset(); }

    void editingPathsKeepTheSum_data() {
        // The rows carry an index into the table rather than the entry, because QFETCH needs a
        // type known to Qt's meta-type system and int already is one.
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
        // Set up after the text and caret are in place, so the signals it counts come from the
        // action alone.
        QSignalSpy changed(view, &LogView::contentsChanged);
        p.act(*view);
        QCOMPARE(lines(*view), p.lines);
        QCOMPARE(view->sum(), p.sum);
        if (p.caretAfter)
            QCOMPARE(view->caret(), *p.caretAfter);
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
        // Ranges are half-open and may come unsorted, overlapping or empty: {3, 5} gives 3 and 4,
        // {1, 2} gives 1, {4, 5} repeats 4 and {2, 2} marks nothing. The result is 1, 3, 4.
        view->setMarkedLines({{3, 5}, {1, 2}, {4, 5}, {2, 2}});
        view->setMarkNote(QStringLiteral("2 neue Verkäufe, 3 Credits"));
        QCOMPARE(marks(), (QList<int>{1, 3, 4}));
        view->setCaret({0, 1});
        QTest::keyClicks(view, "x");
        QCOMPARE(marks(), (QList<int>{1, 3, 4}));
        QTest::keyClick(view, Qt::Key_Return);
        QCOMPARE(marks(), QList<int>{});
        // Marks a line again so that the undo has something to clear: taking back the Return
        // changes the line count too. The note outlives both edits and goes with the new text.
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
        // The 200 letters without a blank force breaks inside a word as well, and put the amount
        // far behind the first row.
        view->setPlainText(text);
        window->resize(60, 200);
        // "for " and its digits do not fit one row: they wrap apart.
        QVERIFY(view->fontMetrics().horizontalAdvance(QStringLiteral("for 1234567")) >
                view->viewport()->width() - 8);
        // Wrapping adds rows but no lines, and the sum goes by lines.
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
        // Each line adds 1, so the sum equals the number of lines.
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
        // The key must move the focus without also leaving a tab in the text; Ctrl+Tab is the way
        // to insert one.
        QCOMPARE(lines(*view), Log.split(QLatin1Char('\n')));
    }

    void mouseSelectsAndTheMenuOffersTheEdits() {
        view->setPlainText(Log);
        QWidget* port = view->viewport();
        const int rowHeight = view->fontMetrics().lineSpacing();
        QTest::mousePress(port, Qt::LeftButton, {}, QPoint(4, 4 + rowHeight / 2));
        // One row further down and close to the right edge, beyond the end of the short second
        // line, so the selection runs to that line's end. This needs the first line to fit one row
        // at the window's width.
        QTest::mouseMove(port, QPoint(port->width() - 2, 4 + rowHeight + rowHeight / 2));
        QTest::mouseRelease(port, Qt::LeftButton, {},
                            QPoint(port->width() - 2, 4 + rowHeight + rowHeight / 2));
        QCOMPARE(view->selectedText(), Log);

        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5),
                                port->mapToGlobal(QPoint(5, 5)));
        // Sent to the viewport, as a real right click would be. The call has to come back with the
        // menu still open, which rules out a menu that blocks until it is closed.
        QApplication::sendEvent(port, &event);
        auto* menu = view->findChild<QMenu*>();
        QVERIFY(menu);
        QStringList texts;
        for (QAction* action : menu->actions())
            if (!action->isSeparator())
                texts << action->text().section(QLatin1Char('\t'), 0, 0);
        QCOMPARE(texts, (QStringList{"&Undo", "&Redo", "Cu&t", "&Copy", "&Paste", "Delete",
                                     "Select All"}));
        // Acts on the selection made by the drag, which must have survived the opening of the
        // menu. trigger() has no effect on a disabled action, so this also shows that Delete is
        // enabled.
        menu->findChild<QAction*>(QStringLiteral("edit-delete"))->trigger();
        QCOMPARE(lines(*view), QStringList{QString()});
        QCOMPARE(view->sum(), 0);
        menu->close();
    }

    // A screen reader reads the view as one text: lines by offset, words and
    // characters within them, the caret and the selection, and follows the
    // caret and the edits through events.
    void screenReaderReadsLinesCaretAndEdits() {
        view->setPlainText(QStringLiteral("sold for 1000 credits\n\nsold for 500"));
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(view);
        QVERIFY(iface);
        QCOMPARE(iface->role(), QAccessible::EditableText);
        QVERIFY(iface->state().multiLine);
        QAccessibleTextInterface* text = iface->textInterface();
        QVERIFY(text);
        QVERIFY(iface->editableTextInterface());
        // Line breaks count as characters: 21 + 1 for the first line, 1 for the empty one and 12
        // for the last make 35. The lines thus start at offsets 0, 22 and 23.
        QCOMPARE(text->characterCount(), 35);
        QCOMPARE(text->text(5, 13), QStringLiteral("for 1000"));

        struct Unit {
            const char* tag;
            int offset;
            QAccessible::TextBoundaryType boundary;
            int step; // -1 before, 0 at, +1 after
            QString text;
            int start;
            // One past the last character, so an empty result has start equal to end.
            int end;
        };
        // A break belongs to the line and the word before it, which is why "credits\n" covers 14
        // to 22 and the empty line is "\n" at 22. Offset 35, past the last character, still reads
        // the last line, while the line after that is empty at 35.
        const Unit units[] = {
            {"line at the start", 0, QAccessible::LineBoundary, 0, "sold for 1000 credits\n", 0,
             22},
            {"line at its break", 21, QAccessible::LineBoundary, 0, "sold for 1000 credits\n", 0,
             22},
            {"empty line", 22, QAccessible::LineBoundary, 0, "\n", 22, 23},
            {"line after", 22, QAccessible::LineBoundary, 1, "sold for 500", 23, 35},
            {"line before", 23, QAccessible::LineBoundary, -1, "\n", 22, 23},
            {"last line at the end", 35, QAccessible::LineBoundary, 0, "sold for 500", 23, 35},
            {"nothing after the last line", 30, QAccessible::LineBoundary, 1, "", 35, 35},
            {"word", 10, QAccessible::WordBoundary, 0, "1000 ", 9, 14},
            {"word after", 10, QAccessible::WordBoundary, 1, "credits\n", 14, 22},
            {"word before across the empty line", 23, QAccessible::WordBoundary, -1, "\n", 22, 23},
            {"character", 9, QAccessible::CharBoundary, 0, "1", 9, 10},
            {"character before", 9, QAccessible::CharBoundary, -1, " ", 8, 9},
        };
        for (const Unit& u : units) {
            // Starts from values that no row expects, so a call that leaves the offsets unset
            // fails.
            int start = -2;
            int end = -2;
            const QString got =
                u.step < 0   ? text->textBeforeOffset(u.offset, u.boundary, &start, &end)
                : u.step > 0 ? text->textAfterOffset(u.offset, u.boundary, &start, &end)
                             : text->textAtOffset(u.offset, u.boundary, &start, &end);
            QVERIFY2(
                got == u.text && start == u.start && end == u.end,
                qPrintable(QStringLiteral("%1: %2 [%3, %4)").arg(u.tag, got).arg(start).arg(end)));
        }
    }

    // The caret and the edits reach a screen reader as events. Qt sends them
    // only where a platform's accessibility is active, which the offscreen
    // platform has not; the Orca check follows them on the real desktop.
    void screenReaderFollowsCaretAndEdits() {
        view->setPlainText(QStringLiteral("sold for 1000 credits\n\nsold for 500"));
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(view);
        QAccessibleTextInterface* text = iface->textInterface();
        // The list outlives a single test, so it is emptied before recording starts.
        told.clear();
        QAccessible::installUpdateHandler(&recordEvent);
        QAccessible::setActive(true);
        if (!QAccessible::isActive()) {
            QAccessible::installUpdateHandler(nullptr);
            QSKIP("no accessibility on this platform");
        }
        view->setCaret(Position{2, 0});
        QCOMPARE(text->cursorPosition(), 23);
        QTest::keyClick(view, Qt::Key_Up);
        QTest::keyClick(view, Qt::Key_Up);
        QTest::keyClicks(view, "x");
        QTest::keyClick(view, Qt::Key_Backspace);
        // Leaves the caret at the end of the selection, so the event reports 13, not 9.
        text->setSelection(0, 9, 13);
        QCOMPARE(view->selectedText(), QStringLiteral("1000"));
        int start = 0;
        int end = 0;
        text->selection(0, &start, &end);
        QCOMPARE(std::pair(start, end), std::pair(9, 13));
        // The edit comes in through the accessibility interface but must run like a typed one: the
        // line, the sum (20 + 500 = 520) and the events all follow. It is told as a removal, an
        // insertion and a caret move to 9 + 2 = 11.
        iface->editableTextInterface()->replaceText(9, 13, QStringLiteral("20"));
        // Ends the recording before the results are compared.
        QAccessible::installUpdateHandler(nullptr);
        QAccessible::setActive(false);
        QCOMPARE(view->line(0), QStringLiteral("sold for 20 credits"));
        QCOMPARE(view->sum(), 520);
        // The order matters: for each edit the text change is told before the caret that results
        // from it.
        const std::vector<TextEvent> expected{
            {QAccessible::TextCaretMoved, 23, {}}, {QAccessible::TextCaretMoved, 22, {}},
            {QAccessible::TextCaretMoved, 0, {}},  {QAccessible::TextInserted, 0, "x"},
            {QAccessible::TextCaretMoved, 1, {}},  {QAccessible::TextRemoved, 0, "x"},
            {QAccessible::TextCaretMoved, 0, {}},  {QAccessible::TextCaretMoved, 13, {}},
            {QAccessible::TextRemoved, 9, "1000"}, {QAccessible::TextInserted, 9, "20"},
            {QAccessible::TextCaretMoved, 11, {}},
        };
        // Comes before the loop because a mismatch returns here, which keeps expected[i] within
        // bounds.
        QCOMPARE(told.size(), expected.size());
        for (std::size_t i = 0; i < told.size(); ++i)
            QVERIFY2(told[i] == expected[i], qPrintable(QStringLiteral("event %1: %2 at %3 %4")
                                                            .arg(i)
                                                            .arg(told[i].type)
                                                            .arg(told[i].offset)
                                                            .arg(told[i].text)));
    }
};

// Creates a QApplication, which the widgets need, and runs the private slots as tests. The moc
// file has to be included below since the Q_OBJECT class is defined in this source and not in a
// header.
QTEST_MAIN(LogViewTest)
#include "logview_test.moc"
