#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace tarnvik {

// A settings file in the INI format, read and written the way the Windows
// profile-file service does it, so that files written there or edited by hand
// read the same here.
//
// Reading: sections and keys are found without regard to ASCII letter case;
// names and values are read with surrounding spaces and tabs removed; a value
// enclosed in one matching pair of double or single quotes is read without
// them; the first "=" separates key and value; lines without "=" are no keys;
// lines whose first non-blank character is ";" are comments; of two equal keys
// in a section the first counts; CR LF, LF and lone CR line ends all read; a
// value is read up to 2047 characters.
//
// Writing: an existing key is replaced in place and keeps the spelling of its
// name; a new key goes after the last entry of its section; a new section goes
// at the end of the file; written lines end in CR LF; every other line stays
// byte for byte. CR and LF inside a value are written as spaces, so one key
// always stays one line. Each write reaches the disk at once, through a
// temporary file beside the file that is renamed over it, so the file is never
// left half-written. A failed write raises "Unable to write to <path>" and the
// file keeps its previous content.
class ProfileFile {
  public:
    // Records the file name only; the disk is not touched.
    explicit ProfileFile(std::string path);
    ~ProfileFile();
    ProfileFile(const ProfileFile&) = delete;
    ProfileFile& operator=(const ProfileFile&) = delete;

    const std::string& path() const { return path_; }

    // A missing file, section or key gives `def`.
    std::string ReadString(std::string_view section, std::string_view key, std::string_view def);
    // How a write names a key that already exists in another letter case.
    enum class KeySpelling { Keep, AsWritten };
    void WriteString(std::string_view section, std::string_view key, std::string_view value,
                     KeySpelling spelling = KeySpelling::Keep);

    // Between beginUpdate() and commit(), writes are gathered in memory and
    // reach the disk in one atomic write at commit(). If that write fails, the
    // gathered writes are dropped (the file on disk keeps its content) and the
    // error is raised.
    void beginUpdate();
    void commit();
    // Drops gathered writes without touching the disk.
    void rollback();

  private:
    struct Impl;
    std::string path_;
    std::unique_ptr<Impl> impl_;
};

} // namespace tarnvik
