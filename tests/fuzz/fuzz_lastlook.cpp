// SPDX-License-Identifier: GPL-3.0-or-later
// The last look: a log as it is now, the record of what was shown of it, and
// the new part read from the file's end against a model over the whole bytes.
//
// The record is that of a prefix of the log (appended or unchanged), of a
// prefix with one byte changed (replaced, or appended when the change lies
// before the remembered tail), of other bytes, or none. A long run of one
// byte (no line break, line breaks, NUL bytes) can be put anywhere, so that
// logs reach past the remembered tail and lines start far before it.
//
// Checks, for every input:
// - the file's kind equals the kind findNewPart gives over the whole bytes;
// - for an appended log, the file's new lines equal newLinesFrom over the
//   whole bytes (the text ends at the first NUL byte), or both raise the
//   conversion error; for any other kind the file gives no lines;
// - the same at a block size picked from the input, tiny ones included;
// - the record read from the file equals the record of the bytes.

#include "platform/errors.h"
#include "shoplog/lastlook.h"
#include "shoplog/shoplog.h"

#include "fuzz_file.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

using namespace tarnvik::fuzz;
using namespace tarnvik::shoplog;

namespace {

constexpr std::size_t BlockSizes[] = {1, 2, 3, 7, 64, 4096, LogBlockSize};
constexpr char RunBytes[] = {'x', '\n', '\r', '\0', '<'};

// The new lines, or nothing when they raise the conversion error.
template <class F> std::optional<NewLines> linesOrError(F&& lines) {
    try {
        return lines();
    } catch (const tarnvik::Error&) {
        return std::nullopt;
    }
}

const char* kindName(NewPart::Kind kind) {
    switch (kind) {
    case NewPart::Kind::Unseen:
        return "unseen";
    case NewPart::Kind::Unchanged:
        return "unchanged";
    case NewPart::Kind::Appended:
        return "appended";
    case NewPart::Kind::Replaced:
        return "replaced";
    }
    return "?";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static MemoryFile file;
    FuzzedDataProvider in(data, size);
    const int recordKind = in.ConsumeIntegralInRange(0, 3);
    const std::size_t blockSize =
        BlockSizes[in.ConsumeIntegralInRange<std::size_t>(0, std::size(BlockSizes) - 1)];
    const auto cut = in.ConsumeIntegral<std::uint16_t>();
    const auto change = in.ConsumeIntegral<std::uint16_t>();
    // The run: none, a short one, or one about as long as the remembered tail.
    std::size_t runLength = 0;
    switch (in.ConsumeIntegralInRange(0, 3)) {
    case 1:
        runLength = in.ConsumeIntegralInRange<std::size_t>(1, 255);
        break;
    case 2:
        runLength = LookTailBytes - 16 + in.ConsumeIntegralInRange<std::size_t>(0, 400);
        break;
    default:
        break;
    }
    const char runByte =
        RunBytes[in.ConsumeIntegralInRange<std::size_t>(0, std::size(RunBytes) - 1)];
    const auto runAt = in.ConsumeIntegral<std::uint16_t>();
    std::string bytes = in.ConsumeRemainingBytesAsString();
    bytes.insert(std::min<std::size_t>(runAt, bytes.size()), runLength, runByte);

    // Where the shown part ended: counted from the start or from the end.
    const std::size_t half = cut >> 1;
    const std::size_t shownSize =
        (cut & 1) ? bytes.size() - std::min(bytes.size(), half) : std::min(bytes.size(), half);
    std::optional<LookRecord> seen;
    switch (recordKind) {
    case 1:
        seen = lookAt(std::string_view(bytes).substr(0, shownSize));
        break;
    case 2: {
        std::string shown = bytes.substr(0, shownSize);
        if (!shown.empty())
            shown[shown.size() - 1 - change % shown.size()] ^= static_cast<char>(1 + (change >> 8));
        seen = lookAt(shown);
        break;
    }
    case 3:
        seen = LookRecord{shownSize + (change & 3), change};
        break;
    default:
        break;
    }

    // Some sixteen reads per file at most keep the runs fast; tiny blocks
    // still meet every kind of small log.
    const std::size_t blocks = std::max(blockSize, bytes.size() / 16 + 1);

    const std::string& path = file.hold(bytes);
    if (lookAtFile(path) != lookAt(bytes))
        fail("record of the file against the record of the bytes");

    const NewPart model = findNewPart(seen, bytes);
    const bool appended = model.kind == NewPart::Kind::Appended;
    const std::optional<NewLines> modelLines =
        appended ? linesOrError([&] { return newLinesFrom(bytes, model.offset); })
                 : std::optional<NewLines>(NewLines{});

    FileNewPart got;
    const std::optional<NewLines> gotLines = linesOrError([&] {
        got = newPartOfFile(seen, path, blocks);
        return got.appended;
    });
    if (gotLines && got.kind != model.kind)
        fail(std::string("kind ") + kindName(got.kind) + ", the model says " +
             kindName(model.kind));
    if (gotLines != modelLines)
        fail(!gotLines ? "the file raised the conversion error, the model did not"
             : !modelLines
                 ? "the model raised the conversion error, the file did not"
                 : "new lines " + std::to_string(gotLines->lines) + "/" +
                       std::to_string(gotLines->sales) + "/" + std::to_string(gotLines->credits) +
                       ", the model says " + std::to_string(modelLines->lines) + "/" +
                       std::to_string(modelLines->sales) + "/" +
                       std::to_string(modelLines->credits));
    return 0;
}
