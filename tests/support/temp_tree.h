// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace tarnvik::testing {

// A temporary folder that is removed with everything below it when the object
// goes out of scope. Paths given to the helpers are relative to it.
// A path spelled with "/" in the platform's own spelling ("\" on Windows).
std::string nativePath(std::string_view slashed);

class TempTree {
  public:
    TempTree();
    ~TempTree();
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    // The folder, without a trailing separator.
    const std::string& root() const { return root_; }
    std::string path(std::string_view relative) const;

    // Creates the file (and its folders) with the given bytes.
    std::string write(std::string_view relative, std::string_view bytes = {}) const;
    std::string mkdir(std::string_view relative) const;
    std::string read(std::string_view relative) const;

  private:
    std::string root_;
};

} // namespace tarnvik::testing
