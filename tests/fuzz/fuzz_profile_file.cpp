// SPDX-License-Identifier: GPL-3.0-or-later
// The settings file: any file content, then a series of reads, writes,
// batches and fresh instances driven by the input.
//
// Every key the run has seen (read or written) is remembered with its value
// or as missing. Checks:
// - a written key reads back exactly as written (values without CR/LF);
// - every other key keeps the value it was first read with, however many
//   other keys are written;
// - a rolled-back batch leaves everything as before it began;
// - outside a batch a fresh instance reads what the working one reads, so
//   memory and disk agree.

#include "platform/errors.h"
#include "platform/profile_file.h"

#include "fuzz_file.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

using namespace tarnvik::fuzz;

namespace {

// Whether the writer stores values with blanks or tabs at either end, or
// enclosed in a pair of matching quotes, so that they read back unchanged,
// and finds key and section names with blanks around them as trimmed names.
// While false, the run writes only values and names without such ends.
constexpr bool WriterKeepsBlanksAndQuotes = true;

// A value is read up to this many characters.
constexpr std::size_t MaxValueLength = 2047;

// Returned for keys that are not there; no key written here has this value.
constexpr std::string_view Missing = "\x01missing";

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string trimmed(std::string s) {
    while (!s.empty() && isBlank(s.back()))
        s.pop_back();
    std::size_t begin = 0;
    while (begin < s.size() && isBlank(s[begin]))
        ++begin;
    return s.substr(begin);
}

// A value the writer promises to give back unchanged.
std::string writableValue(std::string s) {
    for (char& c : s)
        if (c == '\r' || c == '\n')
            c = ' ';
    if (s.size() > MaxValueLength)
        s.resize(MaxValueLength);
    if (!WriterKeepsBlanksAndQuotes) {
        for (;;) {
            s = trimmed(std::move(s));
            if (s.size() < 2 || (s.front() != '"' && s.front() != '\'') || s.back() != s.front())
                break;
            s.pop_back();
        }
    }
    if (s == Missing)
        s += '!';
    return s;
}

// A section or key name a program can use: no line breaks, no characters the
// file format gives a meaning to. Mostly from a small pool, so that reads and
// writes meet the same keys in several spellings.
std::string name(FuzzedDataProvider& in) {
    static constexpr const char* Pool[] = {"Accounts",     "accounts", "ACCOUNTS", "AccCount",
                                           "Account1Name", "a",        "A",        "b",
                                           "Sec",          "x y",      ""};
    std::string s =
        in.ConsumeBool()
            ? Pool[in.ConsumeIntegralInRange<std::size_t>(0, sizeof Pool / sizeof *Pool - 1)]
            : in.ConsumeRandomLengthString(12);
    std::string out;
    for (char c : s)
        if (c != '\r' && c != '\n' && c != '=' && c != '[' && c != ']' && c != ';')
            out += c;
    return WriterKeepsBlanksAndQuotes ? out : trimmed(out);
}

using Key = std::pair<std::string, std::string>; // trimmed, lower-cased section and key

// Names are compared trimmed and without regard to letter case: " A " and "a"
// name the same key.
Key keyOf(const std::string& section, const std::string& key) {
    return {lower(trimmed(section)), lower(trimmed(key))};
}
using Known = std::map<Key, std::optional<std::string>>;

class Run {
  public:
    explicit Run(std::string path) : path_(std::move(path)), ini_(path_) {}

    void read(const std::string& section, const std::string& key) {
        const std::string got = ini_.ReadString(section, key, Missing);
        const std::optional<std::string> value =
            got == Missing ? std::nullopt : std::optional<std::string>(got);
        const auto [it, fresh] = known_.try_emplace(keyOf(section, key), value);
        if (!fresh && it->second != value)
            fail("[" + section + "] " + key + " reads \"" + got + "\", expected \"" +
                 it->second.value_or("<missing>") + "\"");
    }

    void write(const std::string& section, const std::string& key, const std::string& value) {
        ini_.WriteString(section, key, value);
        known_[keyOf(section, key)] = value;
        read(section, key);
    }

    // Reads every key seen so far again, here and, outside a batch, in a
    // fresh instance that reads the file from disk.
    void recheck() {
        const Known copy = known_;
        for (const auto& [key, value] : copy)
            read(key.first, key.second);
        if (batch_)
            return;
        tarnvik::ProfileFile fresh(path_);
        for (const auto& [key, value] : copy) {
            const std::string got = fresh.ReadString(key.first, key.second, Missing);
            if (got != value.value_or(std::string(Missing)))
                fail("a fresh instance reads [" + key.first + "] " + key.second + " as \"" + got +
                     "\"");
        }
    }

    void begin() {
        if (!batch_)
            beforeBatch_ = known_;
        batch_ = true;
        ini_.beginUpdate();
    }
    void commit() {
        batch_ = false;
        ini_.commit();
    }
    void rollback() {
        if (batch_)
            known_ = beforeBatch_;
        batch_ = false;
        ini_.rollback();
    }

  private:
    std::string path_;
    tarnvik::ProfileFile ini_;
    Known known_;
    Known beforeBatch_;
    bool batch_ = false;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const std::string& path = processFile("cfg.ini");
    const std::string content = in.ConsumeRandomLengthString(4096);
    writeFile(path, content.data(), content.size());

    // Six steps, with the commit and recheck that always follow, hold a batch
    // with writes, a recheck inside it, its end, and a write and a read after
    // it; longer runs of steps only repeat those at the cost of a whole save
    // (lock, re-read, temporary file, rename) per write.
    Run run(path);
    for (int step = 0; step < 6 && in.remaining_bytes() > 0; ++step) {
        switch (in.ConsumeIntegralInRange<int>(0, 9)) {
        case 0:
        case 1:
        case 2: {
            const std::string section = name(in);
            run.read(section, name(in));
            break;
        }
        case 3:
        case 4:
        case 5: {
            const std::string section = name(in);
            const std::string key = name(in);
            run.write(section, key, writableValue(in.ConsumeRandomLengthString(64)));
            break;
        }
        case 6:
            run.begin();
            break;
        case 7:
            run.commit();
            break;
        case 8:
            run.rollback();
            break;
        default:
            run.recheck();
            break;
        }
    }
    run.commit();
    run.recheck();
    return 0;
}
