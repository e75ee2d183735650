// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace tarnvik {

// The longest value a read gives back whole; longer values are cut to it.
inline constexpr std::size_t MaxProfileValue = 2047;

// A settings file in the INI format, read and written the way the Windows
// profile-file service does it, so that files written there or edited by hand
// read the same here.
//
// Reading: sections and keys are found without regard to ASCII letter case;
// names in the file and names asked for are compared with surrounding spaces
// and tabs removed; values are read with surrounding spaces and tabs removed;
// a value enclosed in one matching pair of double or single quotes is read
// without them; the first "=" separates key and value; lines without "=" are
// no keys; lines whose first non-blank character is ";" are comments; of two
// equal keys in a section the first counts; CR LF, LF and lone CR line ends
// all read; a value is read up to 2047 characters. A default that is given
// back loses its trailing spaces and tabs and is cut to 2047 characters too.
//
// Writing: names are written with surrounding spaces and tabs removed; an
// existing key is replaced in place and keeps the spelling of its name; a new
// key goes after the last entry of its section; a new section goes at the end
// of the file; written lines end in CR LF; every other line stays byte for
// byte. CR and LF inside a value are written as spaces, so one key always
// stays one line. A value the reader would change (spaces or tabs at either
// end, or a matching pair of quotes around it) is written inside double
// quotes, which the reader removes again.
//
// What a write guarantees: after WriteString(s, k, v), this object and any
// fresh object on the file read exactly v for (s, k), byte for byte, and every
// other key reads as before, when
// - v holds no CR or LF and has at most 2047 bytes (longer values are cut on
//   reading, CR and LF come back as spaces);
// - the section name, trimmed, holds no "]", CR or LF;
// - the key name, trimmed, holds no "=", CR or LF and does not begin with ";"
//   or "[".
// Names are compared trimmed and without regard to ASCII letter case, so " A "
// and "a" name the same key.
//
// Values pass through profileTextIn and profileTextOut (platform/code_page.h):
// on Windows the file holds them in the system's ANSI code page, where it can.
//
// Each write reaches the disk at once (or at commit() in a batch), through a
// temporary file of its own beside the file that is synced and renamed over
// it, so the file holds its old or its new content and never a mix, also
// when several programs write it at once or the program is killed; a killed
// write can leave its temporary file behind, which a later write removes. A
// write holds an advisory lock on "<file>.lock" beside the file (created and
// left there) from its re-read to its rename, so that two programs writing at
// once take turns; one that cannot get the lock within five seconds writes all
// the same, guarded by the file's stamp alone. A symbolic link is written
// through to its target and stays a link. A file in a folder that lets us
// write the file but not create files is written in place. When another
// program changed the file since this object read or wrote it, the file is
// read again before the next write and the writes not yet on disk are applied
// to it, so the other program's change stays. A failed write (a file we may
// not write, a full disk, a folder sync that fails) raises "Unable to write
// to <path>" and the file keeps its previous content, except that a failed
// folder sync comes after the new content is in place.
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
