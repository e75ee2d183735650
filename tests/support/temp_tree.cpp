// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/temp_tree.h"

#include "platform/text.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace tarnvik::testing {

// Gives a test its own folder on disk, which lives as long as the object. The constructor creates
// it and keeps its name in root_ without a trailing separator; path() relies on that when it joins
// root_ and a relative path, and write(), mkdir() and read() all go through path(). The destructor
// removes the tree.
TempTree::TempTree() {
#ifdef _WIN32
    // No mkdtemp: a random name, created only if it is new.
    std::random_device seed;
    for (int attempt = 0; attempt < 100 && root_.empty(); ++attempt) {
        const auto dir =
            std::filesystem::temp_directory_path() / ("tarnvik-test-" + std::to_string(seed()));
        std::error_code ec;
        // False without an error means the name is already taken, so the loop draws another number
        // and never adopts a folder it did not create.
        if (std::filesystem::create_directory(dir, ec))
            root_ = dir.string();
    }
    if (root_.empty())
        throw std::runtime_error("cannot create a temporary folder");
    while (!root_.empty() && root_.back() == tarnvik::PathDelim)
        root_.pop_back();
#else
    std::string templ = (std::filesystem::temp_directory_path() / "tarnvik-test-XXXXXX").string();
    // mkdtemp overwrites the six X in place, so it needs a writable buffer, which then holds the
    // real name.
    if (!mkdtemp(templ.data()))
        throw std::runtime_error("cannot create a temporary folder");
    root_ = templ;
#endif
}

TempTree::~TempTree() {
    // Errors go into ec because a destructor must not throw.
    std::error_code ec;
    // Make everything writable again so that tests which took rights away
    // still clean up.
    for (auto it = std::filesystem::recursive_directory_iterator(
             root_, std::filesystem::directory_options::skip_permission_denied, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // Setting rights follows links, so a link is skipped lest its target outside the tree
        // change. A folder gets its rights before increment() tries to enter it.
        if (!it->is_symlink(ec))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
    }
    std::filesystem::remove_all(root_, ec);
}

std::string nativePath(std::string_view slashed) {
    std::string native(slashed);
    for (char& c : native)
        if (c == '/')
            c = tarnvik::PathDelim;
    return native;
}

std::string TempTree::path(std::string_view relative) const {
    if (relative.empty())
        return root_;
    // Tests spell relative paths with "/"; the platform's separator goes in.
    return root_ + tarnvik::PathDelim + nativePath(relative);
}

namespace {

// Paths are UTF-8 text; on Windows std::filesystem would take a char string
// in the ANSI code page.
std::filesystem::path fsPath(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

} // namespace

// An existing file is replaced; without bytes the file ends up empty.
std::string TempTree::write(std::string_view relative, std::string_view bytes) const {
    const std::string p = path(relative);
    std::filesystem::create_directories(fsPath(p).parent_path());
    std::ofstream out(fsPath(p), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + p);
    return p;
}

std::string TempTree::mkdir(std::string_view relative) const {
    const std::string p = path(relative);
    std::filesystem::create_directories(fsPath(p));
    return p;
}

// A file that cannot be opened yields an empty string, just as an empty file does.
std::string TempTree::read(std::string_view relative) const {
    std::ifstream in(fsPath(path(relative)), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace tarnvik::testing
