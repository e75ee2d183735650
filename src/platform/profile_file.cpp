#include "platform/profile_file.h"

#include "platform/errors.h"
#include "platform/text.h"

#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnvik {

namespace {

// A value is read up to this many characters, as a reader with a buffer of
// 2048 characters including the terminating zero gets it.
constexpr std::size_t MaxValueLength = 2047;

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

// Writes all of `data`, retrying after interruptions and partial writes.
bool writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0)
            return false;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Makes a rename in the folder of `path` durable. Best effort: a file system
// that cannot sync folders still has the new file in place.
void syncFolderOf(const std::string& path) {
    std::string folder = std::filesystem::path(path).parent_path().string();
    if (folder.empty())
        folder = ".";
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

// Replaces the file with `data` through the temporary file <path>.tmp beside
// it: written and synced completely first, then renamed over the file, so the
// file holds either the old or the new content, never a mix. A temporary file
// left over from an interrupted write is replaced; anything else of that name
// (a folder, say) makes the write fail.
bool writeAtomically(const std::string& path, std::string_view data) {
    const std::string temp = path + ".tmp";
    struct stat old {};
    const bool hadFile = ::stat(path.c_str(), &old) == 0;

    // Remove a leftover temporary file first, so that O_EXCL below guarantees
    // the file written is one this call created (and never a link planted
    // under that name). unlink() leaves folders alone; the open then fails.
    ::unlink(temp.c_str());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    // The renamed file takes the temporary file's permissions; keep those the
    // user gave the file.
    if (hadFile)
        ::fchmod(fd, old.st_mode & 07777);

    bool ok = writeAll(fd, data) && ::fsync(fd) == 0;
    if (::close(fd) != 0)
        ok = false;
    if (ok && ::rename(temp.c_str(), path.c_str()) != 0)
        ok = false;
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    syncFolderOf(path);
    return true;
}

enum class ReadResult { Ok, Missing, Failed };

ReadResult readWholeFile(const std::string& path, std::string& content) {
    content.clear();
    // Opened without waiting, and only a regular file is read: a pipe, socket
    // or device in the file's place cannot hold up the program.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return errno == ENOENT ? ReadResult::Missing : ReadResult::Failed;
    struct stat st {};
    const int flags = ::fcntl(fd, F_GETFL);
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || flags < 0 ||
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return ReadResult::Failed;
    }
    if (st.st_size > 0)
        content.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[65536];
    ReadResult result = ReadResult::Ok;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            result = ReadResult::Failed;
            break;
        }
        if (n == 0)
            break;
        content.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return result;
}

} // namespace

// The file in memory, read once on first use and kept equal to what was last
// written (or is about to be written at commit()). Whenever a write fails the
// copy is dropped, so the next access reads the disk again.
struct ProfileFile::Impl {
    bool loaded = false;
    bool batch = false;
    bool dirty = false;        // writes gathered in the batch that are not on disk yet
    std::vector<Block> blocks; // blocks[0] holds the lines before the first section
    // Lower-cased section name -> block of its first occurrence; a repeated
    // section is never looked at.
    std::unordered_map<std::string, std::size_t> sections;

    void drop() {
        loaded = false;
        dirty = false;
        blocks.clear();
        sections.clear();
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

    void parse(std::string_view content) {
        drop();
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

    // Reads the file unless it is in memory already. A missing file reads as
    // empty; false when the file is there but cannot be read.
    bool load(const std::string& path) {
        if (loaded)
            return true;
        std::string content;
        const ReadResult result = readWholeFile(path, content);
        if (result == ReadResult::Failed)
            return false;
        parse(content);
        return true;
    }

    const Line* find(std::string_view section, std::string_view key) const {
        const auto s = sections.find(asciiLower(section));
        if (s == sections.end())
            return nullptr;
        const Block& block = blocks[s->second];
        const auto k = block.keys.find(asciiLower(key));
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

    void set(std::string_view section, std::string_view key, std::string_view value,
             ProfileFile::KeySpelling spelling) {
        // CR and LF would end the line and make the rest of the value a line
        // of its own.
        std::string clean(value);
        for (char& c : clean)
            if (c == '\r' || c == '\n')
                c = ' ';

        std::string lowerSection = asciiLower(section);
        const auto s = sections.find(lowerSection);
        if (s == sections.end()) {
            endLastLine();
            Block block;
            block.lines.push_back({"[" + std::string(section) + "]", LineEnd::CrLf});
            block.lines.push_back({std::string(key) + "=" + clean, LineEnd::CrLf});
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
            std::string text(spelling == ProfileFile::KeySpelling::Keep ? parseLine(line.text).name
                                                                        : key);
            text += '=';
            text += clean;
            line.text = std::move(text);
            line.end = LineEnd::CrLf;
            return;
        }

        Line& after = block.lines[block.lastKey];
        if (after.end == LineEnd::None)
            after.end = LineEnd::CrLf;
        const std::size_t at = block.lastKey + 1;
        block.lines.insert(block.lines.begin() + static_cast<std::ptrdiff_t>(at),
                           Line{std::string(key) + "=" + clean, LineEnd::CrLf});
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

    // Puts the memory copy on disk; on failure the copy is dropped and the
    // error raised.
    void store(const std::string& path) {
        dirty = false;
        if (!writeAtomically(path, serialize())) {
            drop();
            throw Error("Unable to write to " + path);
        }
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
        return std::string(def);
    const Line* line = impl_->find(section, key);
    if (!line)
        return std::string(def);
    return readerValue(parseLine(line->text).value);
}

void ProfileFile::WriteString(std::string_view section, std::string_view key,
                              std::string_view value, KeySpelling spelling) {
    // Writing over a file that could not be read would lose its content.
    if (!impl_->load(path_))
        throw Error("Unable to write to " + path_);
    impl_->set(section, key, value, spelling);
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
