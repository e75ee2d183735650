// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/profile_file.h"

#include "platform/code_page.h"
#include "platform/errors.h"
#include "platform/file_replace.h"
#include "platform/text.h"

#include <chrono>
#include <cstddef>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tarnvik {

namespace {

// A value is read up to this many characters, as a reader with a buffer of
// 2048 characters including the terminating zero gets it.
constexpr std::size_t MaxValueLength = MaxProfileValue;

// How long a save waits for another writer's save to end. A save takes
// milliseconds, but its syncs can take seconds on a disk busy with other
// work; a writer that holds the lock longer than this hangs, and the save
// then goes on without the lock, guarded by the stamp check alone, rather
// than failing.
constexpr std::chrono::milliseconds SaveLockWait{5000};

enum class LineEnd : unsigned char { None, CrLf, Lf, Cr };

std::string_view lineEndText(LineEnd end) {
    switch (end) {
    case LineEnd::CrLf:
        return "\r\n";
    case LineEnd::Lf:
        return "\n";
    case LineEnd::Cr:
        return "\r";
    case LineEnd::None:
        break;
    }
    return {};
}

// One line of the file as it stands there, so that lines nobody writes go back
// byte for byte. Only the last line of the file may lack a line end.
struct Line {
    std::string text;
    LineEnd end = LineEnd::CrLf;
};

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view trim(std::string_view s) {
    std::size_t begin = 0;
    std::size_t end = s.size();
    while (begin < end && isBlank(s[begin]))
        ++begin;
    while (end > begin && isBlank(s[end - 1]))
        --end;
    return s.substr(begin, end - begin);
}

enum class LineKind { Other, Section, Key };

// What a line means to the reader. `name` and `value` point into the text.
struct ParsedLine {
    LineKind kind = LineKind::Other;
    std::string_view name;
    std::string_view value;
};

ParsedLine parseLine(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    if (i == text.size() || text[i] == ';')
        return {};
    if (text[i] == '[') {
        // A "[" without a closing "]" makes no section header; such a line
        // is read like any other line below.
        const std::size_t close = text.find(']', i + 1);
        if (close != std::string_view::npos)
            return {LineKind::Section, trim(text.substr(i + 1, close - i - 1)), {}};
    }
    const std::size_t eq = text.find('=', i);
    if (eq == std::string_view::npos)
        return {};
    return {LineKind::Key, trim(text.substr(i, eq - i)), trim(text.substr(eq + 1))};
}

// The value as a reader gets it: one pair of matching quotes around it
// removed, and cut to the longest value a reader takes.
std::string readerValue(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return std::string(value.substr(0, MaxValueLength));
}

// The text written after "=" so that readerValue() gives `value` back: a value
// the reader would change (blanks or tabs at either end, or one matching pair
// of quotes around it) is wrapped in double quotes, which the reader removes
// again before anything else. CR and LF have become spaces before this.
std::string storedValue(std::string_view value) {
    const bool wrap =
        !value.empty() && (isBlank(value.front()) || isBlank(value.back()) ||
                           (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                            value.back() == value.front()));
    if (!wrap)
        return std::string(value);
    std::string out;
    out.reserve(value.size() + 2);
    out += '"';
    out += value;
    out += '"';
    return out;
}

// A default as the reader gives it back: without trailing blanks and tabs,
// and cut like a read value.
std::string defaultValue(std::string_view def) {
    while (!def.empty() && isBlank(def.back()))
        def.remove_suffix(1);
    return std::string(def.substr(0, MaxValueLength));
}

// One write as asked for, kept until it is on disk so that it can be applied
// again onto the file as another program left it.
struct PendingWrite {
    std::string section;
    std::string key;
    std::string value;
    ProfileFile::KeySpelling spelling;
};

// The lines before the first section header, or one section from its header
// line up to the next header.
struct Block {
    std::vector<Line> lines;
    // Lower-cased key name -> line of its first occurrence. Only sections
    // have keys; keys before the first header belong to no section.
    std::unordered_map<std::string, std::size_t> keys;
    // The last key line of the section, or its header line (0) when it has no
    // key. New keys go right after it. Inserting there moves only lines that
    // are no keys, so the line numbers in `keys` stay valid.
    std::size_t lastKey = 0;
};

} // namespace

// The file in memory, read once on first use and kept equal to what was last
// written (or is about to be written at commit()). Whenever a write fails the
// copy is dropped, so the next access reads the disk again. The stamp of the
// file as read or last written tells whether another program changed it
// since; if so, it is read again before the next write and the writes not yet
// on disk are applied to it, so that the other program's change is kept.
struct ProfileFile::Impl {
    bool loaded = false;
    bool batch = false;
    bool dirty = false;        // writes gathered in the batch that are not on disk yet
    std::vector<Block> blocks; // blocks[0] holds the lines before the first section
    // Lower-cased section name -> block of its first occurrence; a repeated
    // section is never looked at.
    std::unordered_map<std::string, std::size_t> sections;
    fileio::FileStamp stamp;           // the file as the memory copy was read or written
    std::vector<PendingWrite> pending; // writes in the memory copy that are not on disk

    void drop() {
        loaded = false;
        dirty = false;
        blocks.clear();
        sections.clear();
        pending.clear();
    }

    void addLine(Line line) {
        const ParsedLine parsed = parseLine(line.text);
        if (parsed.kind == LineKind::Section) {
            sections.try_emplace(asciiLower(parsed.name), blocks.size());
            blocks.emplace_back();
        } else if (parsed.kind == LineKind::Key && blocks.size() > 1) {
            Block& block = blocks.back();
            block.keys.try_emplace(asciiLower(parsed.name), block.lines.size());
            block.lastKey = block.lines.size();
        }
        blocks.back().lines.push_back(std::move(line));
    }

    // Replaces the memory copy with `content`; pending writes are not touched.
    void parse(std::string_view content) {
        blocks.clear();
        sections.clear();
        blocks.emplace_back();
        std::size_t pos = 0;
        while (pos < content.size()) {
            const std::size_t end = content.find_first_of("\r\n", pos);
            Line line;
            if (end == std::string_view::npos) {
                line.text = content.substr(pos);
                line.end = LineEnd::None;
                pos = content.size();
            } else {
                line.text = content.substr(pos, end - pos);
                if (content[end] == '\r' && end + 1 < content.size() && content[end + 1] == '\n') {
                    line.end = LineEnd::CrLf;
                    pos = end + 2;
                } else {
                    line.end = content[end] == '\r' ? LineEnd::Cr : LineEnd::Lf;
                    pos = end + 1;
                }
            }
            addLine(std::move(line));
        }
        loaded = true;
    }

    // Reads the file into memory; a missing file reads as empty. False when
    // the file is there but cannot be read.
    bool readDisk(const std::string& path) {
        std::string content;
        fileio::FileStamp read;
        if (fileio::readWholeFile(path, content, read) == fileio::ReadResult::Failed)
            return false;
        parse(content);
        stamp = read;
        return true;
    }

    // Reads the file unless it is in memory already.
    bool load(const std::string& path) {
        if (loaded)
            return true;
        pending.clear();
        return readDisk(path);
    }

    const Line* find(std::string_view section, std::string_view key) const {
        const auto s = sections.find(asciiLower(trim(section)));
        if (s == sections.end())
            return nullptr;
        const Block& block = blocks[s->second];
        const auto k = block.keys.find(asciiLower(trim(key)));
        if (k == block.keys.end())
            return nullptr;
        return &block.lines[k->second];
    }

    // The line that ends the file gets a line end before anything follows it.
    void endLastLine() {
        for (auto b = blocks.rbegin(); b != blocks.rend(); ++b) {
            if (!b->lines.empty()) {
                if (b->lines.back().end == LineEnd::None)
                    b->lines.back().end = LineEnd::CrLf;
                return;
            }
        }
    }

    // Names are stored trimmed, as the reader compares them, so that a later
    // write of the same name with or without blanks finds the same line.
    void apply(const PendingWrite& write) {
        const std::string_view section = trim(write.section);
        const std::string_view key = trim(write.key);
        // CR and LF would end the line and make the rest of the value a line
        // of its own.
        std::string clean(write.value);
        for (char& c : clean)
            if (c == '\r' || c == '\n')
                c = ' ';
        const std::string value = storedValue(clean);

        std::string lowerSection = asciiLower(section);
        const auto s = sections.find(lowerSection);
        if (s == sections.end()) {
            endLastLine();
            Block block;
            block.lines.push_back({"[" + std::string(section) + "]", LineEnd::CrLf});
            block.lines.push_back({std::string(key) + "=" + value, LineEnd::CrLf});
            block.keys.emplace(asciiLower(key), 1);
            block.lastKey = 1;
            sections.emplace(std::move(lowerSection), blocks.size());
            blocks.push_back(std::move(block));
            return;
        }

        Block& block = blocks[s->second];
        std::string lowerKey = asciiLower(key);
        const auto k = block.keys.find(lowerKey);
        if (k != block.keys.end()) {
            Line& line = block.lines[k->second];
            std::string text(
                write.spelling == ProfileFile::KeySpelling::Keep ? parseLine(line.text).name : key);
            text += '=';
            text += value;
            line.text = std::move(text);
            line.end = LineEnd::CrLf;
            return;
        }

        Line& after = block.lines[block.lastKey];
        if (after.end == LineEnd::None)
            after.end = LineEnd::CrLf;
        const std::size_t at = block.lastKey + 1;
        block.lines.insert(block.lines.begin() + static_cast<std::ptrdiff_t>(at),
                           Line{std::string(key) + "=" + value, LineEnd::CrLf});
        block.keys.emplace(std::move(lowerKey), at);
        block.lastKey = at;
    }

    std::string serialize() const {
        std::size_t size = 0;
        for (const Block& block : blocks)
            for (const Line& line : block.lines)
                size += line.text.size() + lineEndText(line.end).size();
        std::string out;
        out.reserve(size);
        for (const Block& block : blocks)
            for (const Line& line : block.lines) {
                out += line.text;
                out += lineEndText(line.end);
            }
        return out;
    }

    // Brings the memory copy up to date with a file another program changed:
    // its content, with the pending writes applied on top.
    bool refresh(const std::string& path) {
        fileio::FileStamp now;
        if (!fileio::currentStamp(path, now))
            return false;
        if (now == stamp)
            return true;
        if (!readDisk(path))
            return false;
        for (const PendingWrite& write : pending)
            apply(write);
        return true;
    }

    // Puts the memory copy on disk; on failure the copy is dropped and the
    // error raised. The lock keeps other writers from renaming their file
    // over the file between the re-read and the rename, which would lose
    // their change; without it the stamp check narrows that gap only.
    void store(const std::string& path) {
        dirty = false;
        const fileio::WriteLock lock(path, SaveLockWait);
        fileio::FileStamp written;
        if (!refresh(path) || !fileio::replaceFile(path, serialize(), written)) {
            drop();
            throw Error("Unable to write to " + path);
        }
        stamp = written;
        pending.clear();
    }
};

ProfileFile::ProfileFile(std::string path)
    : path_(std::move(path)), impl_(std::make_unique<Impl>()) {}

// An unfinished batch is dropped: its writes never reach the disk.
ProfileFile::~ProfileFile() = default;

std::string ProfileFile::ReadString(std::string_view section, std::string_view key,
                                    std::string_view def) {
    // A file that exists but cannot be read gives the defaults; it is tried
    // again on the next access.
    if (!impl_->load(path_))
        return defaultValue(def);
    const Line* line = impl_->find(section, key);
    if (!line)
        return defaultValue(def);
    return profileTextIn(readerValue(parseLine(line->text).value));
}

void ProfileFile::WriteString(std::string_view section, std::string_view key,
                              std::string_view value, KeySpelling spelling) {
    // Writing over a file that could not be read would lose its content.
    if (!impl_->load(path_))
        throw Error("Unable to write to " + path_);
    impl_->pending.push_back(
        {std::string(section), std::string(key), profileTextOut(value), spelling});
    impl_->apply(impl_->pending.back());
    if (impl_->batch)
        impl_->dirty = true;
    else
        impl_->store(path_);
}

// A second beginUpdate() before commit() or rollback() continues the batch
// already open.
void ProfileFile::beginUpdate() {
    impl_->batch = true;
}

void ProfileFile::commit() {
    if (!impl_->batch)
        return;
    impl_->batch = false;
    if (impl_->dirty)
        impl_->store(path_);
}

void ProfileFile::rollback() {
    if (!impl_->batch)
        return;
    impl_->batch = false;
    // The memory copy holds the dropped writes; the disk still has the file
    // as it was.
    if (impl_->dirty)
        impl_->drop();
}

} // namespace tarnvik
