// SPDX-License-Identifier: GPL-3.0-or-later
#include "logtext/linetext.h"

#include "platform/errors.h"
#include "shoplog/shoplog.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tarnvik::logtext {

namespace {

// Reads the amount of the first sale in the line, for bytes and UTF-16 alike. A line without a
// sale returns the default LineAmount; an amount above 2147483647 returns value 0 with overflow
// set, so callers must look at the flag first.
template <class CharT> LineAmount amountIn(const CharT* p, const CharT* end) noexcept {
    constexpr std::int64_t Int32Max = 2147483647;
    const CharT* const sale = shoplog::detail::PlainScan::findSale(p, end);
    LineAmount amount;
    if (sale == end)
        return amount;
    for (const CharT* q = sale + 4; q != end && shoplog::detail::isDigit(*q); ++q) {
        // Once the value is past the limit, further digits are skipped. It therefore stays below
        // 21474836480 and cannot overflow 64 bits, however many digits follow.
        if (amount.value <= Int32Max)
            amount.value = amount.value * 10 + static_cast<std::int64_t>(*q - CharT('0'));
    }
    if (amount.value > Int32Max) {
        amount.value = 0;
        amount.overflow = true;
    }
    return amount;
}

// The parts of `text` between its line breaks ('\n', "\r\n" or '\r').
std::vector<std::u16string_view> splitLines(std::u16string_view text) {
    // The result has at least one part: empty text gives one empty part, and "a\r\n" gives "a" and
    // an empty one. The parts are views, so the caller's text has to outlive them.
    std::vector<std::u16string_view> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != u'\n' && text[i] != u'\r')
            continue;
        parts.push_back(text.substr(start, i - start));
        // Steps over the '\n' of "\r\n", which would otherwise count as a second break and add an
        // empty line.
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    parts.push_back(text.substr(start));
    return parts;
}

} // namespace

LineAmount lineAmount(std::string_view line) noexcept {
    return amountIn(line.data(), line.data() + line.size());
}
LineAmount lineAmount(std::u16string_view line) noexcept {
    return amountIn(line.data(), line.data() + line.size());
}

LineText::LineText() {
    // There is at least one line even in an empty text; end() relies on this when it subtracts one
    // from the line count.
    lines_.push_back(Piece{0, 0});
}

// Takes over new bytes and resets all that depended on the old ones, except lines_, whose pieces
// are stale until the caller rebuilds them. original_ is only a view; owner_ keeps its bytes
// alive.
void LineText::adopt(std::shared_ptr<const void> owner, std::string_view bytes) {
    owner_ = std::move(owner);
    original_ = bytes;
    // One code unit per byte, a '\n' between lines.
    length_ = original_.size();
    starts_.clear();
    // Swapping with a temporary gives the old buffer's memory back, which clear() need not do.
    std::u16string().swap(added_);
    // The steps hold pieces that point into the text just dropped, so they cannot outlive it.
    history_.clear();
    done_ = 0;
    sum_ = 0;
    overflowLines_ = 0;
}

// Splits at '\n' alone; a '\r' before it stays part of the line. `lines` only sizes the
// reservation, and a wrong count does not change the index.
void LineText::indexOriginal(std::size_t lines) {
    const char* const first = original_.data();
    const char* const last = first + original_.size();
    lines_.clear();
    // Reserved for the expected count, so that the index is made in one
    // allocation.
    lines_.reserve(std::max<std::size_t>(lines, 1));
    const char* lineStart = first;
    const auto endLine = [&](const char* lineEnd) {
        lines_.push_back(Piece{static_cast<std::uint64_t>(lineStart - first),
                               static_cast<std::uint64_t>(lineEnd - lineStart)});
        lineStart = lineEnd + 1;
    };
    const char* p = first;
#if defined(__SSE2__)
    // Sixteen bytes at a time: a call per line (memchr) costs more than the
    // scan of a line of a hundred bytes.
    const __m128i lineFeed = _mm_set1_epi8('\n');
    // Stops when fewer than sixteen bytes are left, so that the load does not read past the text.
    for (; last - p >= 16; p += 16) {
        // Bit k of the mask is set when byte k of the block is a '\n'.
        auto breaks = static_cast<unsigned>(_mm_movemask_epi8(
            _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), lineFeed)));
        // Takes the breaks from the lowest bit up, clearing each one, so lines are added in text
        // order. Breaks at bytes 2 and 5 give the mask 36: first 2, then 36 & 35 = 32 and so 5.
        for (; breaks != 0; breaks &= breaks - 1)
            endLine(p + __builtin_ctz(breaks));
    }
#endif
    // The last bytes, up to fifteen, or the whole text without SSE2.
    for (; p != last; ++p)
        if (*p == '\n')
            endLine(p);
    // The last line has no break of its own. Text that ends in '\n' gets an empty last line here,
    // and empty text its single line.
    endLine(last);
}

void LineText::accountAll() noexcept {
    sum_ = 0;
    overflowLines_ = 0;
    for (const Piece& piece : lines_)
        account(piece, 1);
}

void LineText::assign(std::string&& cp1252) {
    auto owned = std::make_shared<const std::string>(std::move(cp1252));
    // Taken before `owned` is moved away. The string itself stays where it is in the shared block,
    // so the view remains valid.
    const std::string_view bytes = *owned;
    adopt(std::move(owned), bytes);
    // Counted with memchr, which scans many bytes at a time, so that the index
    // is made in one allocation.
    std::size_t breaks = 0;
    const char* const last = bytes.data() + bytes.size();
    for (const char* at = bytes.data();
         at != last && (at = static_cast<const char*>(
                            std::memchr(at, '\n', static_cast<std::size_t>(last - at)))) != nullptr;
         ++at)
        ++breaks;
    indexOriginal(breaks + 1);
    try {
        // The vectorised scan over the whole text gives the same sum as the
        // lines one by one: the first amount after a line start is that line's.
        sum_ = shoplog::sumAmounts(original_);
    } catch (const Error&) {
        // After an error there is no sum of the whole text, so the lines are added one by one.
        // Those that do not fit are counted apart, and sum() works again once edits have removed
        // them.
        accountAll();
    }
}

void LineText::assign(std::shared_ptr<const shoplog::LogText> cp1252, std::size_t lines,
                      const shoplog::SaleTally& tally) {
    // A null pointer gives an empty text. The view has to be read before the pointer is moved into
    // adopt.
    const std::string_view bytes = cp1252 ? cp1252->view() : std::string_view();
    adopt(std::move(cp1252), bytes);
    indexOriginal(lines);
    // `lines` must be the text's own line count; 0 is accepted for an empty text, which still has
    // one line.
    assert(lines_.size() == std::max<std::size_t>(lines, 1) && "lines are the text's");
    if (tally.overflowed)
        accountAll(); // the lines that do not fit are counted, to raise the first one's error
    else
        sum_ = tally.totals.sum;
}

void LineText::assign(std::u16string_view text) {
    adopt(nullptr, std::string_view());
    lines_.clear();
    starts_.clear();
    length_ = 0;
    // Each line is stored in added_ without its break, so "\r\n" and '\r' come back as '\n' from
    // text().
    for (std::u16string_view part : splitLines(text)) {
        lines_.push_back(addLine(part));
        account(lines_.back(), 1);
        // Each line counts one unit for a break, which is one too many in the end: "ab\r\nc" gives
        // 3 + 2 - 1 = 4.
        length_ += part.size() + 1;
    }
    --length_; // no '\n' after the last line
}

// added_ only grows until the next adopt, so pieces kept in the undo history stay valid. They hold
// offsets rather than pointers, and a reallocation does not harm them. The offset is the size
// before the append.
LineText::Piece LineText::addLine(std::u16string_view text) {
    const Piece piece{static_cast<std::uint64_t>(added_.size()) | Piece::AddedBit,
                      static_cast<std::uint64_t>(text.size())};
    added_.append(text);
    return piece;
}

// Returns line indexes in ascending order and adds up the sums of the single searches. An empty
// needle finds nothing.
shoplog::FindResult LineText::find(std::u16string_view needle) const {
    shoplog::FindResult out;
    if (needle.empty())
        return out;
    std::size_t l = 0;
    while (l < lines_.size()) {
        const Piece& piece = lines_[l];
        const auto offset = static_cast<std::size_t>(piece.offset());
        // An added line is searched alone, as its neighbours in the text need not be its
        // neighbours in added_.
        if (piece.added()) {
            const shoplog::FindResult r = shoplog::findLines(
                std::u16string_view(added_.data() + offset, static_cast<std::size_t>(piece.length)),
                needle);
            if (r.count() != 0) {
                out.lines.push_back(l);
                out.sum += r.sum;
            }
            ++l;
            continue;
        }
        // Original lines stay whole lines of the bytes; those that follow one
        // another there are one '\n'-separated text.
        std::size_t next = l + 1;
        std::size_t end = offset + static_cast<std::size_t>(piece.length);
        // A next line that starts at end + 1 has just the '\n' between. Pieces {0, 3} and {4, 2}
        // join to the bytes 0 to 6; where an edit took lines out, the offsets no longer meet and
        // the run ends.
        while (next < lines_.size() && !lines_[next].added() && lines_[next].offset() == end + 1) {
            end = static_cast<std::size_t>(lines_[next].offset() + lines_[next].length);
            ++next;
        }
        const shoplog::FindResult r = shoplog::findLinesCp1252(
            std::string_view(original_.data() + offset, end - offset), needle);
        // The search counts lines from the start of the run, so the run's first line is added.
        for (const std::size_t k : r.lines)
            out.lines.push_back(l + k);
        out.sum += r.sum;
        l = next;
    }
    return out;
}

// `out` needs room for lineLength(line) units. One cp1252 byte decodes to one unit, so a piece's
// length holds for both stores.
void LineText::copyLine(std::size_t line, char16_t* out) const {
    const Piece& piece = lines_[line];
    const auto offset = static_cast<std::size_t>(piece.offset());
    const auto length = static_cast<std::size_t>(piece.length);
    if (piece.added())
        std::copy_n(added_.data() + offset, length, out);
    else
        shoplog::decodeCp1252(std::string_view(original_.data() + offset, length), out);
}

std::u16string LineText::line(std::size_t line) const {
    std::u16string out(lineLength(line), u'\0');
    copyLine(line, out.data());
    return out;
}

Position LineText::end() const noexcept {
    return Position{lines_.size() - 1, lineLength(lines_.size() - 1)};
}

// A line past the end gives the end of the text, whatever the column; a column too large gives the
// end of its own line.
Position LineText::clamp(Position p) const noexcept {
    if (p.line >= lines_.size())
        return end();
    p.column = std::min(p.column, lineLength(p.line));
    return p;
}

std::u16string LineText::text(Position from, Position to) const {
    from = clamp(from);
    to = clamp(to);
    if (to < from)
        std::swap(from, to);
    // An upper bound for the reservation: it counts the first and last line whole.
    std::size_t size = 0;
    for (std::size_t l = from.line; l <= to.line; ++l)
        size += lineLength(l) + 1;
    std::u16string out;
    out.reserve(size);
    std::u16string scratch;
    for (std::size_t l = from.line; l <= to.line; ++l) {
        scratch.resize(lineLength(l));
        copyLine(l, scratch.data());
        // Only the first line starts at from.column and only the last ends at to.column. Within
        // one line both apply: columns 1 to 4 append three units.
        const std::size_t a = l == from.line ? from.column : 0;
        const std::size_t b = l == to.line ? to.column : scratch.size();
        out.append(scratch, a, b - a);
        if (l != to.line)
            out.push_back(u'\n');
    }
    return out;
}

std::u16string LineText::text() const {
    return text(Position{}, end());
}

LineAmount LineText::amountOf(const Piece& piece) const noexcept {
    const auto offset = static_cast<std::size_t>(piece.offset());
    const auto length = static_cast<std::size_t>(piece.length);
    if (piece.added())
        return lineAmount(std::u16string_view(added_.data() + offset, length));
    return lineAmount(std::string_view(original_.data() + offset, length));
}

// Adds a line with sign 1 and takes it off with -1. A piece's text does not change, so the same
// amount leaves that once came in. Amounts that do not fit stay out of sum_ and are only counted.
void LineText::account(const Piece& piece, int sign) noexcept {
    const LineAmount amount = amountOf(piece);
    if (amount.overflow) {
        if (sign > 0)
            ++overflowLines_;
        else
            --overflowLines_;
    } else {
        sum_ += sign * amount.value;
    }
}

std::int64_t LineText::sum() const {
    if (overflowLines_ == 0)
        return sum_;
    // Rare: find the first line that does not fit and raise its error.
    for (std::size_t l = 0; l < lines_.size(); ++l) {
        if (amountOf(lines_[l]).overflow)
            return shoplog::sumAmounts(std::u16string_view(line(l)));
    }
    return sum_;
}

// replace, undo and redo change lines_ through here, which keeps sum_, overflowLines_, length_ and
// starts_ in step with it. `with` must not be part of lines_ itself.
void LineText::replaceLines(std::size_t first, std::size_t count, const std::vector<Piece>& with) {
    const auto at = lines_.begin() + static_cast<std::ptrdiff_t>(first);
    // The old lines have to be taken off before they are overwritten below.
    for (auto it = at; it != at + static_cast<std::ptrdiff_t>(count); ++it) {
        account(*it, -1);
        // The 1 is the line's break. Joining lines of 3 and 4 units into one of 7 gives -9 + 8 =
        // -1, the break that went away.
        length_ -= it->length + 1;
    }
    for (const Piece& piece : with) {
        account(piece, 1);
        length_ += piece.length + 1;
    }
    // The lines up to `first` keep their offsets.
    if (starts_.size() > first + 1)
        starts_.resize(first + 1);
    const std::size_t common = std::min(count, with.size());
    // Overwrites in place and then inserts or erases only the difference, so an edit within one
    // line moves no other lines.
    std::copy_n(with.begin(), common, at);
    if (with.size() > count)
        lines_.insert(at + static_cast<std::ptrdiff_t>(common),
                      with.begin() + static_cast<std::ptrdiff_t>(common), with.end());
    else
        lines_.erase(at + static_cast<std::ptrdiff_t>(common),
                     at + static_cast<std::ptrdiff_t>(count));
}

Position LineText::replace(Position from, Position to, std::u16string_view text, bool joinTyping) {
    from = clamp(from);
    to = clamp(to);
    if (to < from)
        std::swap(from, to);
    const std::vector<std::u16string_view> parts = splitLines(text);

    // Both are copies in UTF-16, whichever store the line comes from. Every touched line is
    // written anew to added_; the old pieces stay as they were for undo.
    const std::u16string head = line(from.line).substr(0, from.column);
    const std::u16string tail = line(to.line).substr(to.column);
    std::vector<Piece> inserted;
    inserted.reserve(parts.size());
    Position after;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        std::u16string piece;
        if (i == 0)
            piece = head;
        piece.append(parts[i]);
        if (i + 1 == parts.size()) {
            after = Position{from.line + i, piece.size()};
            piece.append(tail);
        }
        inserted.push_back(addLine(piece));
    }

    const std::size_t count = to.line - from.line + 1;
    // Copies the old pieces before replaceLines overwrites them; the step holds pieces, not text.
    // It counts as typing only when nothing was selected and the new text has no line break.
    Step step{from.line,
              std::vector<Piece>(lines_.begin() + static_cast<std::ptrdiff_t>(from.line),
                                 lines_.begin() + static_cast<std::ptrdiff_t>(from.line + count)),
              inserted,
              to,
              after,
              joinTyping && from == to && parts.size() == 1};
    replaceLines(from.line, count, inserted);

    // A new edit drops the undone steps, so they can no longer be redone.
    history_.resize(done_);
    if (step.typing && done_ > 0) {
        Step& last = history_[done_ - 1];
        // Typing joins the last step only where that step left the caret.
        if (last.typing && last.caretAfter == from && last.first == from.line &&
            last.inserted.size() == 1) {
            // The new piece already holds the whole line, so it replaces the previous one while
            // last.removed stays. Typing "a", "b", "c" after "x" leaves one step from "x" to
            // "xabc", and a single undo takes it back.
            last.inserted = std::move(step.inserted);
            last.caretAfter = after;
            return after;
        }
    }
    history_.push_back(std::move(step));
    ++done_;
    return after;
}

// Extends the cached line starts as far as `line`, which must be an existing line. Lines of 3 and
// 2 units give the starts 0, 4 and 7, one unit being the break.
void LineText::indexStarts(std::size_t line) const {
    if (starts_.empty()) {
        starts_.reserve(lines_.size());
        starts_.push_back(0);
    }
    while (starts_.size() <= line) {
        const std::size_t l = starts_.size() - 1;
        starts_.push_back(starts_[l] + lines_[l].length + 1);
    }
}

std::size_t LineText::offsetOf(Position p) const {
    p = clamp(p);
    indexStarts(p.line);
    return starts_[p.line] + p.column;
}

Position LineText::positionAt(std::size_t offset) const {
    if (offset >= length_)
        return end();
    // Indexed on until a line starts past the offset.
    while (starts_.empty() || (starts_.back() <= offset && starts_.size() < lines_.size()))
        indexStarts(starts_.size());
    const auto after = std::upper_bound(starts_.begin(), starts_.end(), offset);
    const auto line = static_cast<std::size_t>(after - starts_.begin()) - 1;
    return clamp(Position{line, offset - starts_[line]});
}

bool LineText::undo(Position& caret) {
    if (!canUndo())
        return false;
    // The step stays in history_ behind done_, where redo finds it.
    const Step& step = history_[--done_];
    // The inserted lines make way for the removed ones. No text is copied, as both sets of pieces
    // still point into original_ or added_.
    replaceLines(step.first, step.inserted.size(), step.removed);
    caret = clamp(step.caretBefore);
    return true;
}

bool LineText::redo(Position& caret) {
    if (!canRedo())
        return false;
    const Step& step = history_[done_++];
    replaceLines(step.first, step.removed.size(), step.inserted);
    // Clamped only after the lines are back, since the position belongs to the text as it is after
    // the step.
    caret = clamp(step.caretAfter);
    return true;
}

} // namespace tarnvik::logtext
