// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <stdexcept>
#include <string>

namespace tarnvik {

// The one error type of the program. Its text is what the error box shows
// (before the closing period rule is applied).
class Error : public std::runtime_error {
  public:
    explicit Error(const std::string& message) : std::runtime_error(message) {}
};

// "List index out of bounds (%d)"
Error listIndexError(int index);

// "'%s' is not a valid integer value"; a NUL in the text is shown as "\0".
Error conversionError(const std::string& text);

} // namespace tarnvik
