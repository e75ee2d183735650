// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "logtext/linetext.h"
#include "shoplog/find.h"

#include <QAbstractScrollArea>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class QMenu;
class QTextLayout;

// The log view: an editable multi-line text over the core's LineText. It lays
// out and paints only the rows on screen, so a million lines fill as fast as
// their bytes can be indexed. Long lines wrap at the view's width for display
// only; the lines, not the rows, are the text and what the sum counts.
//
// The view has no scroll bars; the wheel, the arrow and page keys, Ctrl+Home
// and Ctrl+End scroll it. Its place is kept as a top line and a row within
// that line, so it never needs the row count of the whole text. Tab moves the
// focus on; Ctrl+Tab inserts a tab.
class LogView : public QAbstractScrollArea {
    Q_OBJECT
  public:
    using Position = tarnvik::logtext::Position;

    explicit LogView(QWidget* parent = nullptr);
    ~LogView() override;

    // Shows the cleaned log's lines (Windows-1252, separated by '\n'); the
    // bytes are taken over. Clears the undo history.
    void setLogBytes(std::string&& cp1252);
    // The same for a cleaned log whose line count and sales the cleaning has
    // kept (CleanedLog::lines and ::tally): the lines are indexed once and
    // the sum is the tally's. The bytes are shared, and only read.
    void setLog(std::shared_ptr<const tarnvik::shoplog::LogText> cp1252, std::size_t lines,
                const tarnvik::shoplog::SaleTally& tally);
    void setPlainText(const QString& text);
    void clear();

    QString toPlainText() const;
    std::size_t lineCount() const { return text_.lineCount(); }
    QString line(std::size_t index) const;
    // The sum of the lines' sale amounts; raises the conversion error of the
    // first line whose amount does not fit 32 bits.
    std::int64_t sum() const { return text_.sum(); }

    // The text as the core keeps it (for the screen reader's interface).
    const tarnvik::logtext::LineText& lineText() const { return text_; }

    Position caret() const { return caret_; }
    Position anchor() const { return anchor_; }
    // Selects from `anchor` to `caret` (the caret where the selection ends).
    void setSelection(Position anchor, Position caret);
    // Replaces the text between two positions as typing over a selection would.
    void replaceText(Position from, Position to, const QString& text);
    // The rectangle of the character at `p` on the screen (global
    // coordinates); empty when its line is not on the page.
    QRect characterRect(Position p);
    // The position under a point of the screen (global coordinates).
    Position positionAtGlobal(QPoint point);
    // Scrolls so that `p` is on the page; the caret stays.
    void showPosition(Position p);
    // Moves the caret; with `select` the selection runs from the old anchor.
    void setCaret(Position position, bool select = false);
    void moveCaretToEnd() { setCaret(text_.end()); }
    bool hasSelection() const { return caret_ != anchor_; }
    QString selectedText() const;
    // Inserts at the caret, in place of the selection; line breaks split lines.
    void insertPlainText(const QString& text);

    // Whether the user changed the text since it was last set (or the flag cleared).
    bool isModified() const { return modified_; }
    void setModified(bool modified) { modified_ = modified; }

    // Where the user is in the text: selection and scroll position, so that a
    // refill from the files can put them back as far as the new text allows.
    struct ViewState {
        Position anchor;
        Position caret;
        std::size_t topLine = 0;
        int topRow = 0;
    };
    ViewState viewState() const { return {anchor_, caret_, topLine_, topRow_}; }
    void restoreViewState(const ViewState& state);

    // Lines painted as new: ranges [first, end) of line numbers. Setting the
    // text clears them, and so does an edit that changes the number of lines
    // (the numbers would point at other lines then); other edits keep them.
    using LineRanges = std::vector<std::pair<std::size_t, std::size_t>>;
    void setMarkedLines(LineRanges ranges);
    const LineRanges& markedLines() const { return marked_; }
    bool isMarked(std::size_t line) const;
    // A line of text at the top of the context menu (what the marks stand
    // for); none when empty. Setting the text clears it.
    void setMarkNote(const QString& note);
    const QString& markNote() const { return markNote_; }

    // The lines that hold `needle` ignoring letter case, with the sum of
    // their amounts, searched where the text lies (LineText::find): no copy
    // of the lines is made for a keystroke, edited or not.
    tarnvik::shoplog::FindResult findLines(const QString& needle);
    // Lines painted as found (ascending line numbers), until the next call or
    // the next change of the text.
    void setFoundLines(std::vector<std::size_t> lines);
    const std::vector<std::size_t>& foundLines() const { return found_; }
    bool isFound(std::size_t line) const;
    // Scrolls to the line and selects it whole.
    void selectLine(std::size_t line);

    // Keeps a strip of `height` pixels free above the lines, inside the
    // frame (for a bar lying there); 0 gives the lines the whole view. A caret
    // on the page stays on it.
    void setTopStrip(int height);

    // The display rows a line takes at the current width.
    int rowsOfLine(std::size_t index);
    // The first line on screen and the row of it at the top.
    std::size_t topLine() const { return topLine_; }
    int topRow() const { return topRow_; }

  public slots:
    void undo();
    void redo();
    void cut();
    void copy();
    void paste();
    void selectAll();
    void deleteSelection();

  signals:
    // Any change of the text, typed or set.
    void contentsChanged();

  public:
    // The context menu with the usual entries of a text field; the caller owns it.
    QMenu* createStandardContextMenu();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

  private:
    QTextLayout& layoutOf(std::size_t index);
    void dropLayouts();
    int rowHeight() const;
    int fullRows() const;
    // The row of the caret within its line.
    int rowOf(Position p);
    // Moves the top by `rows` display rows (negative: up), within the text.
    void scrollRows(int rows);
    void clampTop();
    void ensureCaretVisible();
    Position positionAt(QPoint point);
    // Moves the caret by display rows, keeping its horizontal place.
    void moveRows(int rows, bool select);
    void replaceSelection(const QString& text, bool typing = false);
    // After an edit of the text that had `linesBefore` lines.
    void afterEdit(Position caret, std::size_t linesBefore);
    void reset();
    // Tells screen readers where the caret and the selection went, when
    // they moved since they were last told.
    void tellCaret();

    tarnvik::logtext::LineText text_;
    bool modified_ = false;
    Position caret_;
    Position anchor_;
    qreal preferredX_ = -1;
    std::size_t topLine_ = 0;
    int topRow_ = 0;
    int layoutWidth_ = -1;
    int topStrip_ = 0;
    std::unordered_map<std::size_t, std::unique_ptr<QTextLayout>> layouts_;
    LineRanges marked_;
    QString markNote_;
    std::vector<std::size_t> found_;
    Position toldCaret_;
    Position toldAnchor_;
};
