// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/logview.h"

#include "app/accessible.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextLayout>
#include <QWheelEvent>

#include <algorithm>

using tarnvik::logtext::Position;

namespace {

// Space between the frame and the text, as a plain text edit keeps it.
constexpr int Margin = 4;
// Layouts kept for lines that scrolled away before they are all dropped.
constexpr std::size_t MaxLayouts = 4096;

// QChar and char16_t are both one UTF-16 unit, so the units are copied as they are. The result
// owns its data and may outlive `text`.
QString toQ(const std::u16string& text) {
    return QString(reinterpret_cast<const QChar*>(text.data()),
                   static_cast<qsizetype>(text.size()));
}
// Gives a view into the string's own buffer, not a copy: the QString must stay alive and unchanged
// for as long as the view is used.
std::u16string_view fromQ(const QString& text) {
    return {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())};
}

// Word moves and double clicks both ask here, so they agree on where a word ends: "foo_1" is one
// word, "foo-1" is two.
bool isWordChar(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// The context menu's texts are those of Qt's own text edits, so that Qt's
// translation gives them in the user's language.
QString menuText(const char* source, QKeySequence::StandardKey key) {
    QString text = QCoreApplication::translate("QWidgetTextControl", source);
    const QKeySequence sequence(key);
    // The text after the tab is shown in the menu's shortcut column. It is text alone and binds no
    // key; the keys themselves are handled in keyPressEvent().
    if (!sequence.isEmpty() && QGuiApplication::styleHints()->showShortcutsInContextMenus())
        text += QLatin1Char('\t') + sequence.toString(QKeySequence::NativeText);
    return text;
}

} // namespace

LogView::LogView(QWidget* parent) : QAbstractScrollArea(parent) {
    // The view scrolls by whole wrapped rows, with its place held in topLine_ and topRow_, so Qt's
    // scroll bars have no part in it.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    viewport()->setCursor(Qt::IBeamCursor);
    // With the fill switched on, the viewport is cleared to the base colour before paintEvent(),
    // which therefore paints just tints, text and caret.
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    tarnvik::app::installAccessibleInterfaces();
}

LogView::~LogView() = default;

// ---------------------------------------------------------------------------
// Text

void LogView::reset() {
    // The callers put the new text in first. Marks, found lines, caret and layouts are all line
    // numbers or positions in the old text, so they go together.
    marked_.clear();
    markNote_.clear();
    found_.clear();
    modified_ = false;
    caret_ = anchor_ = Position{};
    preferredX_ = -1;
    topLine_ = 0;
    topRow_ = 0;
    dropLayouts();
    viewport()->update();
    if (QAccessible::isActive()) {
        // The whole text is new; a reader asks for the lines it needs.
        QAccessibleTextUpdateEvent update(this, 0, QString(), QString());
        QAccessible::updateAccessibility(&update);
    }
    toldCaret_ = toldAnchor_ = Position{1, 0}; // told again below
    tellCaret();
    emit contentsChanged();
}

void LogView::setLogBytes(std::string&& cp1252) {
    text_.assign(std::move(cp1252));
    reset();
}

void LogView::setLog(std::shared_ptr<const tarnvik::shoplog::LogText> cp1252, std::size_t lines,
                     const tarnvik::shoplog::SaleTally& tally) {
    text_.assign(std::move(cp1252), lines, tally);
    reset();
}

void LogView::setPlainText(const QString& text) {
    text_.assign(fromQ(text));
    reset();
}

void LogView::clear() {
    text_.assign(std::u16string_view());
    reset();
}

QString LogView::toPlainText() const {
    return toQ(text_.text());
}

QString LogView::line(std::size_t index) const {
    // The string starts uninitialized at its final length and copyLine() writes straight into it,
    // so both calls must agree on the length of the line.
    QString out(static_cast<qsizetype>(text_.lineLength(index)), Qt::Uninitialized);
    text_.copyLine(index, reinterpret_cast<char16_t*>(out.data()));
    return out;
}

QString LogView::selectedText() const {
    return toQ(text_.text(anchor_, caret_));
}

void LogView::setCaret(Position position, bool select) {
    // Without `select` the anchor follows the caret and the selection is gone; with it the anchor
    // stays and the selection grows or shrinks. Clamping comes first, as scrolling and telling
    // need a position that exists in the text.
    caret_ = text_.clamp(position);
    if (!select)
        anchor_ = caret_;
    preferredX_ = -1;
    ensureCaretVisible();
    viewport()->update();
    tellCaret();
}

void LogView::setSelection(Position anchor, Position caret) {
    // The anchor is set first because setCaret() with `select` leaves it alone but already reports
    // the selection made of both.
    anchor_ = text_.clamp(anchor);
    setCaret(caret, true);
}

void LogView::replaceText(Position from, Position to, const QString& text) {
    // Caret and anchor are set directly rather than with setSelection(), so the range to be
    // replaced is neither scrolled to nor announced; afterEdit() does both for the result.
    anchor_ = text_.clamp(from);
    caret_ = text_.clamp(to);
    replaceSelection(text);
}

void LogView::tellCaret() {
    // Compares with what was last told, so callers may call this after any change of caret or
    // anchor and a screen reader hears of real moves alone.
    if (caret_ == toldCaret_ && anchor_ == toldAnchor_)
        return;
    const bool wasSelection = toldCaret_ != toldAnchor_;
    const bool caretMoved = caret_ != toldCaret_;
    // Remembered even when no reader is active, so one that starts later isn't told of a move it
    // never saw begin.
    toldCaret_ = caret_;
    toldAnchor_ = anchor_;
    if (!QAccessible::isActive())
        return;
    const int caret = static_cast<int>(text_.offsetOf(caret_));
    // A selection that has just ended is reported too. When 3 to 7 collapses to a caret at 7, the
    // event carries 7 to 7, an empty range.
    if (hasSelection() || wasSelection) {
        const int anchor = static_cast<int>(text_.offsetOf(anchor_));
        QAccessibleTextSelectionEvent selection(this, std::min(anchor, caret),
                                                std::max(anchor, caret));
        selection.setCursorPosition(caret);
        QAccessible::updateAccessibility(&selection);
    }
    if (caretMoved) {
        QAccessibleTextCursorEvent moved(this, caret);
        QAccessible::updateAccessibility(&moved);
    }
}

QRect LogView::characterRect(Position p) {
    // Gives the character's place on the screen, or an empty rectangle when it is off the page.
    // The row is counted from the page's top: with topRow_ 2, the third row of the top line is row
    // 0.
    p = text_.clamp(p);
    if (p.line < topLine_)
        return QRect();
    // Rows from the top of the page to the line, no further than the page.
    int rows = -topRow_;
    for (std::size_t l = topLine_; l < p.line; ++l) {
        rows += rowsOfLine(l);
        if (rows > fullRows())
            return QRect();
    }
    QTextLayout& layout = layoutOf(p.line);
    const QTextLine row = layout.lineForTextPosition(static_cast<int>(p.column));
    if (!row.isValid())
        return QRect();
    rows += row.lineNumber();
    // Rows 0 to fullRows() - 1 are wholly shown; row fullRows() is let through as it may be partly
    // visible at the bottom.
    if (rows < 0 || rows > fullRows())
        return QRect();
    const int column = static_cast<int>(p.column);
    const qreal x = row.cursorToX(column);
    // The width is the distance to the next character. At the row's end there is none, so it comes
    // out as 0 and is raised to 1 below.
    const qreal next = column < row.textStart() + row.textLength() ? row.cursorToX(column + 1) : x;
    const QRect local(static_cast<int>(Margin + x), Margin + rows * rowHeight(),
                      std::max(1, static_cast<int>(next - x)), rowHeight());
    return QRect(viewport()->mapToGlobal(local.topLeft()), local.size());
}

Position LogView::positionAtGlobal(QPoint point) {
    return positionAt(viewport()->mapFromGlobal(point));
}

void LogView::showPosition(Position p) {
    const Position caret = caret_;
    // ensureCaretVisible() works on caret_, so the position is lent to it and the caret put back
    // afterwards. tellCaret() isn't called, since the caret hasn't moved for the user.
    caret_ = text_.clamp(p);
    ensureCaretVisible();
    caret_ = caret;
    viewport()->update();
}

void LogView::restoreViewState(const ViewState& state) {
    anchor_ = text_.clamp(state.anchor);
    caret_ = text_.clamp(state.caret);
    preferredX_ = -1;
    // The state may come from a longer text or another width. The line is limited here, the row by
    // clampTop(), which knows how many rows the line has now.
    topLine_ = std::min(state.topLine, text_.lineCount() - 1);
    topRow_ = std::max(0, state.topRow);
    dropLayouts();
    clampTop();
    viewport()->update();
    tellCaret();
}

// ---------------------------------------------------------------------------
// Marks and find

void LogView::setMarkedLines(LineRanges ranges) {
    // Kept sorted and disjoint, so a line is looked up by one binary search.
    std::sort(ranges.begin(), ranges.end());
    marked_.clear();
    for (const auto& range : ranges) {
        // Ranges are half open, so one whose end isn't past its start holds no line.
        if (range.second <= range.first)
            continue;
        // Overlapping and touching ranges become one: 2-5, 4-6 and 5-8 end up as 2-8. That works
        // in a single pass because the ranges are sorted by their start.
        if (!marked_.empty() && range.first <= marked_.back().second)
            marked_.back().second = std::max(marked_.back().second, range.second);
        else
            marked_.push_back(range);
    }
    viewport()->update();
}

bool LogView::isMarked(std::size_t line) const {
    const auto it =
        std::upper_bound(marked_.begin(), marked_.end(), line,
                         [](std::size_t l, const auto& range) { return l < range.first; });
    return it != marked_.begin() && line < std::prev(it)->second;
}

void LogView::setMarkNote(const QString& note) {
    markNote_ = note;
}

tarnvik::shoplog::FindResult LogView::findLines(const QString& needle) {
    return text_.find(fromQ(needle));
}

// The lines must come in ascending order, as isFound() searches them by halves and they are stored
// as given.
void LogView::setFoundLines(std::vector<std::size_t> lines) {
    found_ = std::move(lines);
    viewport()->update();
}

bool LogView::isFound(std::size_t line) const {
    return std::binary_search(found_.begin(), found_.end(), line);
}

void LogView::selectLine(std::size_t line) {
    // A number past the end means the last line.
    line = std::min(line, text_.lineCount() - 1);
    anchor_ = Position{line, 0};
    caret_ = Position{line, text_.lineLength(line)};
    preferredX_ = -1;
    ensureCaretVisible();
    viewport()->update();
    tellCaret();
}

void LogView::setTopStrip(int height) {
    height = std::max(height, 0);
    if (height == topStrip_)
        return;
    // Whether the caret is on the page before the page gets smaller.
    bool caretShown =
        caret_.line > topLine_ || (caret_.line == topLine_ && rowOf(caret_) >= topRow_);
    if (caretShown) {
        // Counts from the page's top row to the caret's row and stops after a page, so a caret far
        // below doesn't cause the lines in between to be laid out.
        int rows = -topRow_;
        for (std::size_t l = topLine_; l < caret_.line && rows < fullRows(); ++l)
            rows += rowsOfLine(l);
        caretShown = rows + rowOf(caret_) < fullRows();
    }
    topStrip_ = height;
    // The new margin changes the viewport's height, and resizeEvent() then moves the top to the
    // start of its line. That is why the caret was looked up before, and why it is brought back
    // after.
    setViewportMargins(0, height, 0, 0);
    if (caretShown)
        ensureCaretVisible();
    viewport()->update();
}

void LogView::afterEdit(Position caret, std::size_t linesBefore) {
    // Found lines may no longer match once the text has changed. Marks are line numbers and stay
    // right as long as the number of lines does, so typing within a line keeps them.
    found_.clear();
    if (text_.lineCount() != linesBefore)
        marked_.clear();
    modified_ = true;
    caret_ = anchor_ = caret;
    preferredX_ = -1;
    // Layouts are kept by line number and hold the old text, so they have to go before clampTop()
    // and ensureCaretVisible() count rows.
    dropLayouts();
    clampTop();
    ensureCaretVisible();
    viewport()->update();
    tellCaret();
    emit contentsChanged();
}

void LogView::replaceSelection(const QString& text, bool typing) {
    const std::size_t lines = text_.lineCount();
    // The start, its offset and the removed text are read before the replacement, as they describe
    // the old text. Without an active reader the copying is skipped.
    const Position from = std::min(anchor_, caret_);
    const bool told = QAccessible::isActive();
    const int start = told ? static_cast<int>(text_.offsetOf(from)) : 0;
    const QString removed = told ? toQ(text_.text(anchor_, caret_)) : QString();
    const Position caret = text_.replace(anchor_, caret_, fromQ(text), typing);
    if (told) {
        // What went and what came, as the text holds it (line breaks as '\n').
        if (!removed.isEmpty()) {
            QAccessibleTextRemoveEvent gone(this, start, removed);
            QAccessible::updateAccessibility(&gone);
        }
        // Read back from the text instead of taken from `text`. It relies on replace() returning
        // the position just after what was inserted.
        const QString inserted = toQ(text_.text(text_.clamp(from), caret));
        if (!inserted.isEmpty()) {
            QAccessibleTextInsertEvent came(this, start, inserted);
            QAccessible::updateAccessibility(&came);
        }
    }
    afterEdit(caret, lines);
}

void LogView::insertPlainText(const QString& text) {
    replaceSelection(text);
}

void LogView::deleteSelection() {
    if (hasSelection())
        replaceSelection(QString());
}

void LogView::undo() {
    Position caret;
    // The count is taken before the text changes, so that afterEdit() can tell whether the marks
    // still fit. When there is nothing to undo, nothing is touched, not even modified_.
    const std::size_t lines = text_.lineCount();
    if (text_.undo(caret))
        afterEdit(caret, lines);
}

void LogView::redo() {
    Position caret;
    const std::size_t lines = text_.lineCount();
    if (text_.redo(caret))
        afterEdit(caret, lines);
}

void LogView::copy() {
    if (hasSelection())
        QGuiApplication::clipboard()->setText(selectedText());
}

void LogView::cut() {
    if (!hasSelection())
        return;
    // Copied first, as the deletion ends the selection.
    copy();
    deleteSelection();
}

void LogView::paste() {
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    // Empty text is turned away, because replacing the selection with it would delete the
    // selection.
    if (mime && mime->hasText() && !mime->text().isEmpty())
        replaceSelection(mime->text());
}

void LogView::selectAll() {
    // The page stays where it is: ensureCaretVisible() is left out, although the caret goes to the
    // end of the text.
    anchor_ = Position{};
    caret_ = text_.end();
    preferredX_ = -1;
    viewport()->update();
    tellCaret();
}

// ---------------------------------------------------------------------------
// Layout

int LogView::rowHeight() const {
    // At least 1, as fullRows() and positionAt() divide by it.
    return std::max(1, fontMetrics().lineSpacing());
}

int LogView::fullRows() const {
    // A height of 200 with rows of 16 gives (200 - 4) / 16 = 12. A viewport lower than one row
    // still counts as one, so paging always moves and clampTop() has a row to fill.
    return std::max(1, (viewport()->height() - Margin) / rowHeight());
}

void LogView::dropLayouts() {
    layouts_.clear();
}

QTextLayout& LogView::layoutOf(std::size_t index) {
    // Returns the line wrapped to the viewport's width, from layouts_ when it is there. The
    // reference holds until the layouts are dropped, which the next call for another line may do,
    // so don't keep it across calls.
    const int width = std::max(1, viewport()->width() - 2 * Margin);
    // The width is the one thing checked here. Changes of text or font must call dropLayouts()
    // themselves.
    if (width != layoutWidth_) {
        dropLayouts();
        layoutWidth_ = width;
    }
    auto found = layouts_.find(index);
    if (found != layouts_.end())
        return *found->second;
    if (layouts_.size() >= MaxLayouts)
        dropLayouts();
    auto layout = std::make_unique<QTextLayout>(line(index), font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout->setTextOption(option);
    // Keeps the shaped text after endLayout(), so drawing and caret lookups needn't shape the line
    // again.
    layout->setCacheEnabled(true);
    const int height = rowHeight();
    layout->beginLayout();
    // Rows are made until the line's text is used up. They stand exactly one row height apart,
    // which is what the row counting in scrolling, painting and mouse positions builds on.
    for (int row = 0;; ++row) {
        QTextLine textLine = layout->createLine();
        if (!textLine.isValid())
            break;
        textLine.setLineWidth(width);
        textLine.setPosition(QPointF(0, row * height));
    }
    layout->endLayout();
    return *layouts_.emplace(index, std::move(layout)).first->second;
}

int LogView::rowsOfLine(std::size_t index) {
    // At least one row, so the counting loops get ahead on each line and the limit rows - 1 used
    // for topRow_ is never negative.
    return std::max(1, layoutOf(index).lineCount());
}

int LogView::rowOf(Position p) {
    const QTextLine textLine = layoutOf(p.line).lineForTextPosition(static_cast<int>(p.column));
    return textLine.isValid() ? textLine.lineNumber() : 0;
}

// ---------------------------------------------------------------------------
// Scrolling

void LogView::scrollRows(int rows) {
    for (; rows > 0; --rows) {
        if (topRow_ + 1 < rowsOfLine(topLine_)) {
            ++topRow_;
        } else if (topLine_ + 1 < text_.lineCount()) {
            ++topLine_;
            topRow_ = 0;
        } else {
            break;
        }
    }
    for (; rows < 0; ++rows) {
        if (topRow_ > 0) {
            --topRow_;
        } else if (topLine_ > 0) {
            --topLine_;
            // topLine_ is already the line above here, so this is that line's last row.
            topRow_ = rowsOfLine(topLine_) - 1;
        } else {
            break;
        }
    }
    clampTop();
    viewport()->update();
}

void LogView::clampTop() {
    // The top goes no further than where the last row is the page's last.
    if (topLine_ >= text_.lineCount()) {
        topLine_ = text_.lineCount() - 1;
        topRow_ = 0;
    }
    // Fills a page from the last line upwards; `left` is the number of rows still free. With a
    // page of 10 and last lines of 5, 4 and 3 rows, it goes 10, 7, 3, and the 5-row line then
    // gives row 5 - 3 = 2 as the furthest top.
    std::size_t line = text_.lineCount() - 1;
    int left = fullRows();
    for (;;) {
        const int rows = rowsOfLine(line);
        if (rows >= left) {
            // Position serves here as a pair of line and row, for its ordering; the column is a
            // row, not a character.
            const Position last{line, static_cast<std::size_t>(rows - left)};
            const Position top{topLine_, static_cast<std::size_t>(topRow_)};
            if (last < top) {
                topLine_ = last.line;
                topRow_ = static_cast<int>(last.column);
            }
            break;
        }
        left -= rows;
        // The whole text is shorter than a page, so it is shown from its start.
        if (line == 0) {
            topLine_ = 0;
            topRow_ = 0;
            break;
        }
        --line;
    }
    // The top line may have fewer rows than before, for instance after a change of width or an
    // edit.
    topRow_ = std::clamp(topRow_, 0, rowsOfLine(topLine_) - 1);
}

void LogView::ensureCaretVisible() {
    const int caretRow = rowOf(caret_);
    // Scrolls as little as it can: a caret above the page becomes its top row, one on the page
    // moves nothing, one below becomes the last row.
    if (caret_.line < topLine_ || (caret_.line == topLine_ && caretRow < topRow_)) {
        topLine_ = caret_.line;
        topRow_ = caretRow;
        return;
    }
    // Rows from the top to the caret, counted no further than a page.
    const int page = fullRows();
    // topRow_ rows of the top line are above the page, so the count starts below zero. It ends
    // once a page is full, so a jump far down doesn't lay out the text in between.
    int rows = -topRow_;
    for (std::size_t l = topLine_; l < caret_.line && rows < page; ++l)
        rows += rowsOfLine(l);
    rows += caretRow;
    if (rows < page)
        return;
    // Below the page: the caret's row becomes the page's last.
    topLine_ = caret_.line;
    topRow_ = caretRow;
    // With a page of 20, going back 19 rows from the caret's row puts it at row 19, the last.
    // scrollRows() also clamps the top.
    scrollRows(-(page - 1));
}

void LogView::wheelEvent(QWheelEvent* event) {
    // A usual wheel notch is 120, positive when turned away from the user. A delta of -120 gives
    // -1 and so scrolls down by the system's number of lines; smaller deltas give 0 and are left
    // to the parent.
    const int steps = event->angleDelta().y() / 120;
    if (steps == 0) {
        event->ignore();
        return;
    }
    scrollRows(-steps * QApplication::wheelScrollLines());
    event->accept();
}

void LogView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // Lines wrap differently at a new width, so the old topRow_ says nothing any more. The top
    // line stays, shown from its first row, unless clampTop() has to move it up.
    dropLayouts();
    topRow_ = 0;
    clampTop();
}

void LogView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        // Layouts are made with the font of their time and layoutOf() doesn't notice a new one.
        dropLayouts();
        topRow_ = 0;
    }
    QAbstractScrollArea::changeEvent(event);
}

// ---------------------------------------------------------------------------
// Painting

void LogView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    const int height = rowHeight();
    // The caret may stand before the anchor, when the selection was made backwards.
    const Position from = std::min(anchor_, caret_);
    const Position to = std::max(anchor_, caret_);
    const bool showCaret = hasFocus() && !hasSelection();
    const QPalette& pal = palette();
    painter.setPen(pal.color(QPalette::Text));
    // Starts above the viewport when the top line is partly scrolled off: with topRow_ 2 and rows
    // of 16, y is 4 - 32 = -28, which puts the third row at 4.
    qreal y = Margin - topRow_ * height;
    for (std::size_t l = topLine_; l < text_.lineCount() && y < viewport()->height(); ++l) {
        QTextLayout& layout = layoutOf(l);
        QList<QTextLayout::FormatRange> selections;
        if (from.line <= l && l <= to.line && from != to) {
            const std::size_t start = l == from.line ? from.column : 0;
            const std::size_t end = l == to.line ? to.column : text_.lineLength(l);
            QTextLayout::FormatRange range;
            range.start = static_cast<int>(start);
            range.length = static_cast<int>(end - start);
            range.format.setBackground(pal.brush(QPalette::Highlight));
            range.format.setForeground(pal.brush(QPalette::HighlightedText));
            selections << range;
        }
        const QPointF origin(Margin, y);
        const int rows = std::max(1, layout.lineCount());
        if (isFound(l) || isMarked(l)) {
            // A tint of the selection colour over the base, lighter for new
            // lines than for found ones, so both stay apart from the selection.
            const QColor base = pal.color(QPalette::Base);
            const QColor tint = pal.color(QPalette::Highlight);
            // Found wins where a line is both. For a base of 255 and a tint of 55, mix() gives 165
            // for found and 215 for marked.
            const qreal share = isFound(l) ? 0.45 : 0.2;
            const auto mix = [&](int a, int b) { return static_cast<int>(a + (b - a) * share); };
            painter.fillRect(QRectF(0, y, viewport()->width(), rows * height),
                             QColor(mix(base.red(), tint.red()), mix(base.green(), tint.green()),
                                    mix(base.blue(), tint.blue())));
        }
        // Drawn after the tint, so the text and the selection's own background lie on top of it.
        layout.draw(&painter, origin, selections);
        if (showCaret && l == caret_.line)
            layout.drawCursor(&painter, origin, static_cast<int>(caret_.column));
        y += std::max(1, layout.lineCount()) * height;
    }
}

// ---------------------------------------------------------------------------
// Keyboard

bool LogView::event(QEvent* event) {
    // Keep the editing keys for the view, before any shortcut of the window.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::Copy) || key->matches(QKeySequence::Cut) ||
            key->matches(QKeySequence::Paste) || key->matches(QKeySequence::Undo) ||
            key->matches(QKeySequence::Redo) || key->matches(QKeySequence::SelectAll) ||
            key->matches(QKeySequence::Delete)) {
            // Accepting this event makes Qt send the key on as an ordinary key press, which
            // keyPressEvent() handles, instead of triggering a shortcut with the same keys.
            event->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

void LogView::moveRows(int rows, bool select) {
    // The x to aim for is taken at the first vertical move and kept for the following ones, so
    // passing through a short line doesn't pull the caret left for good. Below zero means it isn't
    // set.
    if (preferredX_ < 0) {
        const QTextLine textLine =
            layoutOf(caret_.line).lineForTextPosition(static_cast<int>(caret_.column));
        preferredX_ = textLine.isValid() ? textLine.cursorToX(static_cast<int>(caret_.column)) : 0;
    }
    std::size_t line = caret_.line;
    int row = rowOf(caret_);
    for (; rows > 0; --rows) {
        if (row + 1 < rowsOfLine(line))
            ++row;
        else if (line + 1 < text_.lineCount())
            ++line, row = 0;
        else
            break;
    }
    for (; rows < 0; ++rows) {
        if (row > 0)
            --row;
        else if (line > 0)
            --line, row = rowsOfLine(line) - 1;
        else
            break;
    }
    const QTextLine textLine = layoutOf(line).lineAt(row);
    const int column = textLine.isValid() ? textLine.xToCursor(preferredX_) : 0;
    // setCaret() forgets the x, as it does for other moves, so it is saved and put back around the
    // call.
    const qreal keepX = preferredX_;
    setCaret(Position{line, static_cast<std::size_t>(column)}, select);
    preferredX_ = keepX;
}

void LogView::keyPressEvent(QKeyEvent* event) {
    const auto is = [event](QKeySequence::StandardKey key) { return event->matches(key); };
    const Position end = text_.end();
    // A word boundary left or right of the caret, across lines.
    const auto wordMove = [this](Position p, bool forward) {
        const QString text = line(p.line);
        auto c = static_cast<qsizetype>(p.column);
        // Forward goes past the word and then what follows it: in "foo  bar" from 0 to 5. Backward
        // goes past the gap and then the word: from 5 to 0. At a line's edge the move just crosses
        // to the neighbouring line.
        if (forward) {
            if (c == text.size())
                return p.line + 1 < text_.lineCount() ? Position{p.line + 1, 0} : p;
            while (c < text.size() && isWordChar(text[c]))
                ++c;
            while (c < text.size() && !isWordChar(text[c]))
                ++c;
        } else {
            if (c == 0)
                return p.line > 0 ? Position{p.line - 1, text_.lineLength(p.line - 1)} : p;
            while (c > 0 && !isWordChar(text[c - 1]))
                --c;
            while (c > 0 && isWordChar(text[c - 1]))
                --c;
        }
        return Position{p.line, static_cast<std::size_t>(c)};
    };
    const auto charMove = [this](Position p, bool forward) {
        // At a line's edge the step crosses the break, and at the text's edge the position comes
        // back unchanged. The deletions below rely on both.
        if (forward) {
            if (p.column < text_.lineLength(p.line))
                return Position{p.line, p.column + 1};
            return p.line + 1 < text_.lineCount() ? Position{p.line + 1, 0} : p;
        }
        if (p.column > 0)
            return Position{p.line, p.column - 1};
        return p.line > 0 ? Position{p.line - 1, text_.lineLength(p.line - 1)} : p;
    };
    const auto rowEdge = [this](Position p, bool last) {
        const QTextLine row = layoutOf(p.line).lineForTextPosition(static_cast<int>(p.column));
        if (!row.isValid())
            return p;
        // The column after a wrapped row is also the first one of the next row, where the caret
        // would be shown. A row of 10 characters in a longer line therefore gives 9; the line's
        // last row gives its true end.
        int column = last ? row.textStart() + row.textLength() : row.textStart();
        // A wrapped row ends before the blank it wrapped at.
        if (last && column > row.textStart() &&
            static_cast<std::size_t>(column) < text_.lineLength(p.line))
            --column;
        return Position{p.line, static_cast<std::size_t>(column)};
    };

    // The first match wins, so order counts. Left and right without selecting go to that edge of
    // an existing selection rather than one character on from the caret.
    if (is(QKeySequence::Undo))
        undo();
    else if (is(QKeySequence::Redo))
        redo();
    else if (is(QKeySequence::Copy))
        copy();
    else if (is(QKeySequence::Cut))
        cut();
    else if (is(QKeySequence::Paste))
        paste();
    else if (is(QKeySequence::SelectAll))
        selectAll();
    else if (is(QKeySequence::MoveToNextChar) || is(QKeySequence::SelectNextChar))
        setCaret(hasSelection() && is(QKeySequence::MoveToNextChar) ? std::max(anchor_, caret_)
                                                                    : charMove(caret_, true),
                 is(QKeySequence::SelectNextChar));
    else if (is(QKeySequence::MoveToPreviousChar) || is(QKeySequence::SelectPreviousChar))
        setCaret(hasSelection() && is(QKeySequence::MoveToPreviousChar) ? std::min(anchor_, caret_)
                                                                        : charMove(caret_, false),
                 is(QKeySequence::SelectPreviousChar));
    else if (is(QKeySequence::MoveToNextWord) || is(QKeySequence::SelectNextWord))
        setCaret(wordMove(caret_, true), is(QKeySequence::SelectNextWord));
    else if (is(QKeySequence::MoveToPreviousWord) || is(QKeySequence::SelectPreviousWord))
        setCaret(wordMove(caret_, false), is(QKeySequence::SelectPreviousWord));
    else if (is(QKeySequence::MoveToNextLine) || is(QKeySequence::SelectNextLine))
        moveRows(1, is(QKeySequence::SelectNextLine));
    else if (is(QKeySequence::MoveToPreviousLine) || is(QKeySequence::SelectPreviousLine))
        moveRows(-1, is(QKeySequence::SelectPreviousLine));
    else if (is(QKeySequence::MoveToNextPage) || is(QKeySequence::SelectNextPage)) {
        // Page and caret move by the same number of rows, so the caret keeps its place on the
        // page. Near the end the page stops at its limit and the caret goes on alone.
        scrollRows(fullRows());
        moveRows(fullRows(), is(QKeySequence::SelectNextPage));
    } else if (is(QKeySequence::MoveToPreviousPage) || is(QKeySequence::SelectPreviousPage)) {
        scrollRows(-fullRows());
        moveRows(-fullRows(), is(QKeySequence::SelectPreviousPage));
    } else if (is(QKeySequence::MoveToStartOfLine) || is(QKeySequence::SelectStartOfLine))
        setCaret(rowEdge(caret_, false), is(QKeySequence::SelectStartOfLine));
    else if (is(QKeySequence::MoveToEndOfLine) || is(QKeySequence::SelectEndOfLine))
        setCaret(rowEdge(caret_, true), is(QKeySequence::SelectEndOfLine));
    else if (is(QKeySequence::MoveToStartOfDocument) || is(QKeySequence::SelectStartOfDocument))
        setCaret(Position{}, is(QKeySequence::SelectStartOfDocument));
    else if (is(QKeySequence::MoveToEndOfDocument) || is(QKeySequence::SelectEndOfDocument))
        setCaret(end, is(QKeySequence::SelectEndOfDocument));
    else if (is(QKeySequence::DeleteStartOfWord)) {
        // Without a selection, the deletions make one from the caret to where the move would go
        // and delete that. The word deletions are tested before the Backspace branch, which looks
        // at the key without its modifiers and would catch them.
        if (!hasSelection())
            anchor_ = wordMove(caret_, false);
        deleteSelection();
    } else if (is(QKeySequence::DeleteEndOfWord)) {
        if (!hasSelection())
            anchor_ = wordMove(caret_, true);
        deleteSelection();
    } else if (event->key() == Qt::Key_Backspace) {
        if (!hasSelection())
            anchor_ = charMove(caret_, false);
        deleteSelection();
    } else if (is(QKeySequence::Delete)) {
        // At the end of a line this selects the break, so deleting it joins the next line. At the
        // end of the text, anchor and caret stay equal and nothing is deleted.
        if (!hasSelection())
            anchor_ = charMove(caret_, true);
        deleteSelection();
    } else if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        replaceSelection(QStringLiteral("\n"));
    else if (event->key() == Qt::Key_Tab && (event->modifiers() & Qt::ControlModifier))
        replaceSelection(QStringLiteral("\t"), true);
    else {
        const QString typed = event->text();
        // Keys such as Escape carry control characters or no text. They are ignored and not
        // accepted, so the parent widget gets them.
        const bool printable = !typed.isEmpty() && typed.at(0).isPrint() &&
                               !(event->modifiers() & Qt::ControlModifier);
        if (!printable) {
            event->ignore();
            return;
        }
        replaceSelection(typed, true);
    }
    event->accept();
}

void LogView::inputMethodEvent(QInputMethodEvent* event) {
    // Just committed text goes in; an event that carries only text still being composed changes
    // nothing.
    if (!event->commitString().isEmpty())
        replaceSelection(event->commitString(), true);
    event->accept();
}

// ---------------------------------------------------------------------------
// Mouse

Position LogView::positionAt(QPoint point) {
    const int height = rowHeight();
    // Rows from the top row of the top line down to the point.
    int row = (point.y() - Margin) / height + topRow_;
    // Above the text the division would give a negative row: y -30 with rows of 16 gives -34 / 16
    // = -2. Such points count as the page's top row.
    if (point.y() < Margin)
        row = topRow_;
    std::size_t l = topLine_;
    for (;;) {
        const int rows = rowsOfLine(l);
        // Takes off each line's rows until the rest lies within a line: row 5 over lines of 2, 2
        // and 4 rows is row 1 of the third. Below the text it ends at the last line's last row.
        if (row < rows || l + 1 == text_.lineCount()) {
            QTextLayout& layout = layoutOf(l);
            const QTextLine textLine = layout.lineAt(std::min(row, rows - 1));
            const int column = textLine.isValid() ? textLine.xToCursor(point.x() - Margin) : 0;
            return Position{l, static_cast<std::size_t>(column)};
        }
        row -= rows;
        ++l;
    }
}

void LogView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    // Shift keeps the anchor, so the selection reaches from there to the click.
    setCaret(positionAt(event->position().toPoint()),
             (event->modifiers() & Qt::ShiftModifier) != 0);
}

void LogView::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton))
        return;
    const QPoint point = event->position().toPoint();
    // Dragging past the top or bottom edge scrolls on.
    if (point.y() < 0)
        scrollRows(-1);
    else if (point.y() > viewport()->height())
        scrollRows(1);
    // The point is brought back into the viewport, so the selection follows the row at the edge
    // and grows with each scrolled row instead of running ahead of the page.
    const Position p = positionAt(
        QPoint(point.x(), std::clamp(point.y(), 0, std::max(0, viewport()->height() - 1))));
    // Set without setCaret(), whose ensureCaretVisible() would scroll as soon as the pointer
    // touched a partly shown bottom row.
    caret_ = p;
    preferredX_ = -1;
    viewport()->update();
    tellCaret();
}

void LogView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    const Position p = positionAt(event->position().toPoint());
    const QString text = line(p.line);
    auto from = static_cast<qsizetype>(p.column);
    auto to = from;
    // Widens both ways from the click: in "a foo_1 b" a click inside the middle word selects
    // columns 2 to 7. Between two characters that belong to no word, the selection stays empty.
    while (from > 0 && isWordChar(text[from - 1]))
        --from;
    while (to < text.size() && isWordChar(text[to]))
        ++to;
    anchor_ = Position{p.line, static_cast<std::size_t>(from)};
    caret_ = Position{p.line, static_cast<std::size_t>(to)};
    viewport()->update();
    tellCaret();
}

// ---------------------------------------------------------------------------
// Context menu and focus

QMenu* LogView::createStandardContextMenu() {
    auto* menu = new QMenu(this);
    // The menu deletes itself once closed, so whoever calls this mustn't keep the pointer beyond
    // that.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (!markNote_.isEmpty()) {
        QAction* note = menu->addAction(markNote_);
        note->setEnabled(false);
        note->setObjectName(QStringLiteral("new-lines-note"));
        menu->addSeparator();
    }
    const auto add = [&](const char* text, QKeySequence::StandardKey key, bool enabled,
                         void (LogView::*slot)(), const char* name) {
        QAction* action = menu->addAction(menuText(text, key), this, slot);
        action->setEnabled(enabled);
        action->setObjectName(QLatin1String(name));
    };
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    // The same test as in paste(), so the entry is enabled just when pasting would do something.
    // The states are those at the time the menu is made.
    const bool canPaste = mime && mime->hasText() && !mime->text().isEmpty();
    add("&Undo", QKeySequence::Undo, text_.canUndo(), &LogView::undo, "edit-undo");
    add("&Redo", QKeySequence::Redo, text_.canRedo(), &LogView::redo, "edit-redo");
    menu->addSeparator();
    add("Cu&t", QKeySequence::Cut, hasSelection(), &LogView::cut, "edit-cut");
    add("&Copy", QKeySequence::Copy, hasSelection(), &LogView::copy, "edit-copy");
    add("&Paste", QKeySequence::Paste, canPaste, &LogView::paste, "edit-paste");
    add("Delete", QKeySequence::UnknownKey, hasSelection(), &LogView::deleteSelection,
        "edit-delete");
    menu->addSeparator();
    add("Select All", QKeySequence::SelectAll, text_.end() != Position{}, &LogView::selectAll,
        "select-all");
    return menu;
}

void LogView::contextMenuEvent(QContextMenuEvent* event) {
    // popup() returns at once while the menu is still open; it isn't deleted here because it does
    // that itself on closing.
    createStandardContextMenu()->popup(event->globalPos());
}

void LogView::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    // paintEvent() draws the caret only while the view has the focus, so gaining it, like losing
    // it below, needs a repaint.
    viewport()->update();
}

void LogView::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}
