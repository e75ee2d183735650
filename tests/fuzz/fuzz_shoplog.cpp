// SPDX-License-Identifier: GPL-3.0-or-later
// The log path: any file bytes -> cleaned lines -> sum of the sales.
//
// Checks, for every input:
// - whole-file cleaning at the plain scan level equals a model written
//   straight from the cleaning rule (text ends at NUL; lines end at CR LF, LF
//   or CR; delete every "<div indent=wrapped>", cut at every "</div>", keep
//   all pieces but the last);
// - every scan level cleans and sums exactly as the plain one (one level per
//   input, taken in turn);
// - the block reader gives the same log as the whole-file cleaning, at a
//   tiny, a middling or a whole-file block size taken in turn from input to
//   input, so lines and CR LF pairs straddle block ends everywhere; also
//   when joined behind a log that already has lines;
// - the sum of the cleaned text equals the sum of its UTF-16 form as the
//   window gets it (decodeCp1252), including the out-of-range error;
// - the sales added up in the cleaning pass (the log's tally) equal the sum
//   of the cleaned text, error included, whole-file and block by block;
// - the streamed reader, which keeps no text, counts the same lines and
//   tallies the same sales as the block reader.

#include "platform/errors.h"
#include "shoplog/shoplog.h"
#include "support/cleaning_model.h"

#include "fuzz_file.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using namespace tarnvik::fuzz;

namespace {

using namespace tarnvik::shoplog;

// The cleaning rule, one step after the other, as plainly as it can be put.
CleanedLog model(std::string_view bytes) {
    CleanedLog out;
    for (const std::string& line : tarnvik::testing::modelCleanedLines(bytes)) {
        if (out.lines > 0)
            out.text.push_back('\n');
        out.text.append(line);
        ++out.lines;
    }
    return out;
}

bool same(const CleanedLog& a, const CleanedLog& b) {
    return a.lines == b.lines && a.text == b.text;
}

template <class CharT> std::optional<std::int64_t> sumOrError(std::basic_string_view<CharT> text) {
    try {
        return sumAmounts(text);
    } catch (const tarnvik::Error&) {
        return std::nullopt;
    }
}

template <class Log> std::optional<std::int64_t> tallied(const Log& log) {
    try {
        return log.totals().sum;
    } catch (const tarnvik::Error&) {
        return std::nullopt;
    }
}

constexpr detail::ScanLevel Levels[] = {detail::ScanLevel::Plain, detail::ScanLevel::Sse2,
                                        detail::ScanLevel::Avx2};
// Each input is read with one tiny, one middling and the program's own block
// size, picked from the input so that over a run every size meets every kind
// of input while an input costs only a few reads.
constexpr std::size_t TinyBlocks[] = {1, 2, 3, 7};
constexpr std::size_t MiddleBlocks[] = {16, 33, 64, 255};

std::size_t pick(const std::uint8_t* data, std::size_t size) {
    return size == 0 ? 0 : size * 31u + data[0] * 7u + data[size - 1];
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static MemoryFile file;
    static const detail::ScanLevel widest = detail::scanLevel();
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string& path = file.hold(bytes);

    if (readLogFile(path) != bytes)
        fail("read bytes against the file");

    detail::setScanLevel(detail::ScanLevel::Plain);
    CleanedLog plain;
    appendCleanedLog(bytes, plain);
    if (!same(plain, model(bytes)))
        fail("plain cleaning against the model");
    const std::optional<std::int64_t> plainSum = sumOrError<char>(plain.text);
    if (tallied(plain) != plainSum)
        fail("plain tally against the sum of the text");

    // One scan level per input, in turn from input to input: every level
    // meets every kind of input over a run, while an input costs a third of
    // the passes over its bytes that checking all levels would.
    const std::size_t choice = pick(data, size);
    const std::size_t levels = static_cast<std::size_t>(widest) + 1;
    const detail::ScanLevel level = Levels[choice % levels];
    detail::setScanLevel(level);
    CleanedLog whole;
    appendCleanedLog(bytes, whole);
    if (!same(whole, plain))
        fail("scan level against the plain cleaning");
    if (sumOrError<char>(whole.text) != plainSum)
        fail("scan level sum against the plain sum");
    if (tallied(whole) != plainSum)
        fail("scan level tally against the plain sum");

    // Some five reads per file at most keep the runs fast (a read is a system
    // call, the dearest part of a run): a block too small for that grows to
    // size / 5. Lines and CR LF pairs still straddle the block ends.
    const std::size_t fewest = size / 5 + 1;
    const std::size_t tiny = std::max(TinyBlocks[(choice / 3) % 4], fewest);
    const std::size_t middle = std::max(MiddleBlocks[(choice / 12) % 4], fewest);
    // The program's own block size reads any file up to that size in one
    // block; a block just large enough does the same without allocating and
    // clearing 120 KiB for every read.
    const std::size_t wholeBlock = std::min(LogBlockSize, size + 1);
    const std::size_t blockSizes[] = {tiny, middle, wholeBlock};
    const std::size_t blockSize = blockSizes[(choice / 48) % 3];
    CleanedLog blocks;
    appendCleanedLogFile(path, blocks, blockSize);
    if (!same(blocks, plain))
        fail("block reader against the whole-file cleaning");
    if (tallied(blocks) != plainSum)
        fail("block reader tally against the plain sum");

    // The streamed reader, which keeps no text, counts and tallies as the
    // block reader does.
    TalliedLog streamed;
    tallyCleanedLogFile(path, streamed, blockSize);
    if (streamed.lines != plain.lines || tallied(streamed) != plainSum ||
        (plainSum && streamed.totals().sales != blocks.totals().sales))
        fail("streamed reader against the block reader");

    // A log that already holds lines, as when "Alle" joins several files.
    CleanedLog joinedPlain{"x", 1};
    appendCleanedLog(bytes, joinedPlain);
    CleanedLog joined{"x", 1};
    appendCleanedLogFile(path, joined, choice % 2 ? tiny : middle);
    if (!same(joined, joinedPlain))
        fail("block reader joined behind a log");
    if (tallied(joined) != plainSum)
        fail("block reader tally behind a log against the plain sum");

    std::u16string wide(plain.text.size(), u'\0');
    decodeCp1252(plain.text, wide.data());
    if (sumOrError<char16_t>(wide) != plainSum)
        fail("UTF-16 sum against the byte sum");

    detail::setScanLevel(widest);
    return 0;
}
