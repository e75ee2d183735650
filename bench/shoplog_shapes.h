// SPDX-License-Identifier: GPL-3.0-or-later
// Sale logs of about 100 MB in two shapes, for timing the log pipeline:
//
// - Game: one entry per line in the game's own form,
//   "<div indent=wrapped>... for <amount> credits.</div>" and CR LF, a sale
//   in every line;
// - Wrapped: the same entries in the shapes a log also takes: long lines
//   holding many "<div indent=wrapped>...</div>" entries of varied length,
//   entries broken over two lines, markup lines that add nothing, plain text
//   lines, CR LF, LF and lone CR line ends, Windows-1252 letters outside
//   ASCII, and few sales among many "for " that are none.
//
// Both are made from a fixed random source, so every run writes the same bytes.
#pragma once

#include "bench_text.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tarnvik::bench {

enum class LogShape { Game, Wrapped };

inline constexpr std::size_t LogShapeBytes = std::size_t{100} << 20;

namespace shapes {

inline constexpr const char* Days[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
inline constexpr const char* Months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Writes the chunk to the file whenever it has grown past a megabyte.
class ChunkedFile {
  public:
    explicit ChunkedFile(const std::string& path) : path_(path) {
        file_ = std::fopen(path.c_str(), "wb");
        if (!file_)
            throw std::runtime_error("cannot write " + path);
    }
    ~ChunkedFile() {
        if (file_)
            std::fclose(file_);
    }
    ChunkedFile(const ChunkedFile&) = delete;
    ChunkedFile& operator=(const ChunkedFile&) = delete;

    std::string chunk;
    std::size_t size() const { return written_ + chunk.size(); }
    void maybeFlush() {
        if (chunk.size() >= (1u << 20))
            flush();
    }
    void close() {
        flush();
        const int result = std::fclose(file_);
        file_ = nullptr;
        if (result != 0)
            throw std::runtime_error("cannot write " + path_);
    }

  private:
    void flush() {
        if (std::fwrite(chunk.data(), 1, chunk.size(), file_) != chunk.size())
            throw std::runtime_error("cannot write " + path_);
        written_ += chunk.size();
        chunk.clear();
    }

    std::string path_;
    std::FILE* file_ = nullptr;
    std::size_t written_ = 0;
};

inline void writeGame(ChunkedFile& out, std::size_t bytes) {
    static const char* const buyers[] = {"Somebody", "Ragnhild",  "Zyxwvut", "Ann-Kathrin",
                                         "Oberst",   "Tinkerbot", "Mistral", "Kalle"};
    static const char* const items[] = {
        "Nano Crystal (Foo)", "Sleeves of the Marksman", "Pistol",      "Eye Implant (Right)",
        "Health Stim",        "Old Circuit Board",       "Bar of Gold", "Reinforced Boots"};
    std::string& chunk = out.chunk;
    chunk += "<html>\r\n<head><title>Player shop log</title></head>\r\n<body>\r\n";
    Lcg rng;
    char line[512];
    while (out.size() < bytes) {
        const std::uint32_t kind = rng.next() % 10;
        const std::uint32_t amount = kind == 0  ? rng.next() % 100
                                     : kind < 7 ? rng.next() % 100000
                                                : rng.next() % 50000000;
        const int length = std::snprintf(
            line, sizeof line,
            "<div indent=wrapped>%s %s %02u 20%02u %02u:%02u:%02u: %s bought a %s from your "
            "shop for %u credits.</div>\r\n",
            rng.pick(Days), rng.pick(Months), rng.next() % 28 + 1, rng.next() % 20 + 5,
            rng.next() % 24, rng.next() % 60, rng.next() % 60, rng.pick(buyers), rng.pick(items),
            amount);
        chunk.append(line, static_cast<std::size_t>(length));
        out.maybeFlush();
    }
    chunk += "</body>\r\n</html>\r\n";
}

inline void writeWrapped(ChunkedFile& out, std::size_t bytes) {
    // Names and items with Windows-1252 letters, the euro sign and curly quotes.
    static const char* const buyers[] = {"J\xF6rmungand",
                                         "Zo\xEB",
                                         "M\xE4rtha",
                                         "Ulfhe\xF0inn",
                                         "Fran\xE7ois",
                                         "Stra\xDF"
                                         "enk\xE4mpfer",
                                         "Kalle",
                                         "\x80uroTrader"};
    static const char* const items[] = {"\x84Nano Crystal\x93 (Superior Heal)",
                                        "\xC4sir\x92s Ring",
                                        "Combined Sharpshooter\x92s Vest of the Marksman",
                                        "Ql 200 Implant: Eye",
                                        "Kyr\x92Ozch Bio-Material \x96 Type 76",
                                        "Notum Chip",
                                        "Bar of Gold",
                                        "Reinforced Boots for the Swamp"};
    // Text around the entries that holds "for " and "f" + three bytes + " "
    // without being a sale.
    static const char* const chatter[] = {"waiting for the buyer",
                                          "for a while",
                                          "offer for nothing",
                                          "Your shop terminal has been restocked for now.",
                                          "fee: for    credits",
                                          "Info: for x credits, see 'fore 12'",
                                          "<b>Note</b> for: the <i>org</i>",
                                          "from your shop"};
    static const char* const breaks[] = {"\r\n", "\r\n", "\r\n", "\r\n", "\r\n",
                                         "\r\n", "\r\n", "\n",   "\n",   "\r"};
    std::string& chunk = out.chunk;
    chunk += "<html>\r\n<head><meta charset=windows-1252><title>Player shop log</title>"
             "</head>\r\n<body>\r\n";
    Lcg rng;
    char text[512];
    // One entry's text: a sale now and then, else chatter or a purchase
    // without an amount; of varied length.
    const auto entry = [&] {
        const std::uint32_t kind = rng.next() % 10;
        int length;
        if (kind < 2) {
            length = std::snprintf(text, sizeof text,
                                   "%s %s %02u: %s bought %s from your shop for %u credits.",
                                   rng.pick(Days), rng.pick(Months), rng.next() % 28 + 1,
                                   rng.pick(buyers), rng.pick(items), rng.next() % 5000000);
        } else if (kind < 6) {
            length = std::snprintf(text, sizeof text, "%s: %s looked at %s, %s", rng.pick(Days),
                                   rng.pick(buyers), rng.pick(items), rng.pick(chatter));
        } else {
            length = std::snprintf(text, sizeof text, "%s", rng.pick(chatter));
        }
        std::string_view piece(text, static_cast<std::size_t>(length));
        // Cut to a varied length, now and then down to nothing.
        piece = piece.substr(0, rng.next() % (piece.size() + 8));
        chunk += piece;
    };
    while (out.size() < bytes) {
        const std::uint32_t kind = rng.next() % 20;
        if (kind < 9) {
            // A long line of many entries.
            for (std::uint32_t n = rng.next() % 40 + 2; n > 0; --n) {
                chunk += "<div indent=wrapped>";
                entry();
                chunk += "</div>";
            }
        } else if (kind < 12) {
            // An entry broken over two lines: only its second half is shown.
            chunk += "<div indent=wrapped>";
            entry();
            chunk += rng.pick(breaks);
            entry();
            chunk += "</div>";
        } else if (kind < 14) {
            // Markup without an entry.
            chunk += "<p class=shop><span>";
            entry();
            chunk += "</span><br></p>";
        } else if (kind < 16) {
            // Plain text of up to a few hundred bytes, or an empty line.
            for (std::uint32_t n = rng.next() % 4; n > 0; --n)
                entry();
        } else {
            chunk += "<div indent=wrapped>";
            entry();
            chunk += "</div>";
        }
        chunk += rng.pick(breaks);
        out.maybeFlush();
    }
    chunk += "</body>\r\n</html>\r\n";
}

} // namespace shapes

// Writes a log of the shape of at least `bytes` bytes to `path` (through a
// temporary file beside it, so a stopped run leaves no half log behind).
inline void writeShopLog(const std::string& path, LogShape shape,
                         std::size_t bytes = LogShapeBytes) {
    const std::string temp = path + ".part";
    {
        shapes::ChunkedFile out(temp);
        if (shape == LogShape::Game)
            shapes::writeGame(out, bytes);
        else
            shapes::writeWrapped(out, bytes);
        out.close();
    }
    std::filesystem::rename(temp, path);
}

} // namespace tarnvik::bench
