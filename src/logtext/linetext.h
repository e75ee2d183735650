// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The log view's text: lines over the cleaned log's bytes, with edits.
//
// The cleaned log stays as the Windows-1252 bytes it was read as, shared and
// never written (others may read the same bytes meanwhile); a line index (one
// piece per line) points into it. An edit replaces a run of whole lines
// by new ones whose text goes to an append-only UTF-16 buffer, so no line is
// ever moved or copied but those an edit touches. The sum of the lines' sale
// amounts is kept up to date by each edit: it takes off the amounts of the
// lines it removes and adds those of the lines it puts in. Every edit can be
// undone and redone.

#include "shoplog/find.h"
#include "shoplog/shoplog.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tarnvik::logtext {

// A place in the text: a line and a column in UTF-16 code units within it.
struct Position {
    std::size_t line = 0;
    std::size_t column = 0;
    friend bool operator==(const Position&, const Position&) = default;
    friend auto operator<=>(const Position&, const Position&) = default;
};

// The amount of one line: the digit run after its first "for " that a digit
// follows. `overflow` is set when the run does not fit 32 bits.
struct LineAmount {
    std::int64_t value = 0;
    bool overflow = false;
};
LineAmount lineAmount(std::string_view line) noexcept;
LineAmount lineAmount(std::u16string_view line) noexcept;

class LineText {
  public:
    LineText();

    // Replaces everything by the lines of `cp1252`, separated by '\n' (as the
    // cleaned log holds them); the text is taken over, not copied. An empty
    // text is one empty line. Clears the undo history.
    void assign(std::string&& cp1252);
    // The same for a cleaned log whose line count and sales the cleaning has
    // kept (CleanedLog::lines and ::tally, for exactly this text): the lines
    // are indexed in one pass and the sum is the tally's, so the text is not
    // counted or summed again. The bytes are shared, not copied, and only
    // read, here and by whoever else holds them. `lines` 0 is the empty text.
    void assign(std::shared_ptr<const shoplog::LogText> cp1252, std::size_t lines,
                const shoplog::SaleTally& tally);
    // The same from UTF-16 text; line breaks are '\n', "\r\n" or '\r'.
    void assign(std::u16string_view text);

    // Always at least one line.
    std::size_t lineCount() const noexcept { return lines_.size(); }
    std::size_t lineLength(std::size_t line) const noexcept { return lines_[line].length; }
    // Writes the line's lineLength() code units to `out`.
    void copyLine(std::size_t line, char16_t* out) const;
    std::u16string line(std::size_t line) const;
    // The text between two positions, lines joined by '\n'.
    std::u16string text(Position from, Position to) const;
    // The whole text, lines joined by '\n'.
    std::u16string text() const;
    Position end() const noexcept;
    // The lines that hold `needle` ignoring letter case, with the sum of
    // their amounts (shoplog::findLines). Searched where the lines lie: each
    // run of original lines that still follow one another in the bytes in one
    // pass over those bytes, each added line in its UTF-16 text, so nothing
    // is copied however large the text.
    shoplog::FindResult find(std::u16string_view needle) const;

    // The sum of the amounts of all lines, kept as edits go. Raises the
    // conversion error of the first line (in line order) whose amount does not
    // fit 32 bits, as the sum over the lines would.
    std::int64_t sum() const;

    // Replaces the text between `from` and `to` (in either order) by `text`,
    // whose line breaks may be '\n', "\r\n" or '\r'. Returns the position right
    // after the inserted text. A typed character that follows the previous
    // typed one in the same line joins its undo step when `joinTyping` is set.
    Position replace(Position from, Position to, std::u16string_view text, bool joinTyping = false);

    bool canUndo() const noexcept { return done_ > 0; }
    bool canRedo() const noexcept { return done_ < history_.size(); }
    // Undo or redo one step; returns where the caret goes, or nothing to do.
    bool undo(Position& caret);
    bool redo(Position& caret);

    // A position moved into the text: its line and column clamped.
    Position clamp(Position p) const noexcept;

    // Offsets into the whole text as text() gives it (lines joined by '\n'),
    // in UTF-16 code units, for callers that count the text as one string (a
    // screen reader's view of it). The line starts are indexed lazily: an edit
    // drops the index from its first line on, and a question builds it no
    // further than the line it needs, so no call builds the whole text.
    std::size_t length() const noexcept { return length_; }
    std::size_t offsetOf(Position p) const;
    // The position of an offset; offsets past the end give end().
    Position positionAt(std::size_t offset) const;

  private:
    // A line: `length` code units at `offset` in the original bytes, or in
    // the added UTF-16 text when `added` is set.
    struct Piece {
        static constexpr std::uint64_t AddedBit = std::uint64_t{1} << 63;
        std::uint64_t where; // offset, with AddedBit for the added text
        std::uint64_t length;
        bool added() const noexcept { return (where & AddedBit) != 0; }
        std::uint64_t offset() const noexcept { return where & ~AddedBit; }
    };
    struct Step {
        std::size_t first = 0;
        std::vector<Piece> removed;
        std::vector<Piece> inserted;
        Position caretBefore;
        Position caretAfter;
        bool typing = false;
    };

    LineAmount amountOf(const Piece& piece) const noexcept;
    void account(const Piece& piece, int sign) noexcept;
    Piece addLine(std::u16string_view text);
    // Puts `with` in the place of `count` lines from `first`, keeping the sum.
    void replaceLines(std::size_t first, std::size_t count, const std::vector<Piece>& with);
    // Takes `bytes`, kept alive by `owner`, as the original text, with no
    // lines yet and no undo history.
    void adopt(std::shared_ptr<const void> owner, std::string_view bytes);
    // The line index of the original text; `lines` is the expected count.
    void indexOriginal(std::size_t lines);
    // The sum of the original lines, one by one (the rare text with an amount
    // that does not fit 32 bits).
    void accountAll() noexcept;
    // Extends the line-start index to hold `line`.
    void indexStarts(std::size_t line) const;

    std::shared_ptr<const void> owner_; // keeps original_ alive
    std::string_view original_;
    std::u16string added_;
    std::vector<Piece> lines_;
    std::int64_t sum_ = 0;
    std::size_t overflowLines_ = 0;
    std::vector<Step> history_;
    std::size_t done_ = 0;
    std::size_t length_ = 0;
    // starts_[l]: the offset of line l; valid for every entry it holds.
    mutable std::vector<std::size_t> starts_;
};

} // namespace tarnvik::logtext
