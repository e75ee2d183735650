// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarnvik {

// The native path separator. Game paths are built by appending to a folder
// that always ends in it.
#ifdef _WIN32
inline constexpr char PathDelim = '\\';
#else
inline constexpr char PathDelim = '/';
#endif

// A path in the platform's own form: on Windows every "/" becomes "\" (Windows
// takes both, but the game folder's paths are built and split at "\");
// elsewhere the path as it is. Every folder the program takes in (the
// settings file, the folder dialog, the command line) goes through it.
std::string nativeSeparators(std::string_view path);

// The value of a hexadecimal digit (0-9, a-f, A-F); -1 for any other character.
int hexDigit(char c);

// Strict integer text: optional leading spaces (the space character only),
// one optional sign, then decimal digits, or a hexadecimal number after "$",
// "x", "X", "0x" or "0X"; nothing may follow. Decimal values must fit 32 bits;
// hexadecimal takes up to eight significant digits and wraps to negative from
// 80000000 hex. The text ends at its first NUL byte, if any ("12\0x" reads
// 12). Returns nothing for any other text.
std::optional<std::int32_t> tryStrToInt(std::string_view text);

// As tryStrToInt, but raises "'%s' is not a valid integer value".
std::int32_t StrToInt(std::string_view text);

// Plain decimal text, "-" in front of negative values.
std::string IntToStr(std::int64_t value);

// The folder of a path: the text up to its last path separator or ":"; that
// separator is dropped unless it directly follows ":" or is the first
// character ("/games/AO/Anarchy.Exe" gives "/games/AO", "/Anarchy.Exe" "/";
// on Windows 'C:\AO\Anarchy.Exe' gives 'C:\AO', 'D:\Anarchy.Exe' 'D:\', and "/"
// separates there too: "Z:/AO/Anarchy.Exe" gives "Z:/AO").
std::string ExtractFileDir(std::string_view path);

// The text an error box shows: a "." is appended when the last character
// comes after "." in character order (letters, digits, ":" and "?" get one;
// ".", ")", "!", quotes and blanks do not).
std::string errorBoxText(std::string_view message);

// Lower-cases ASCII letters only; other bytes stay as they are.
std::string asciiLower(std::string_view text);

// Whether the bytes are well-formed UTF-8: shortest forms only, no UTF-16
// surrogates (U+D800..U+DFFF), nothing above U+10FFFF. Names and values keep
// the bytes they were found with; this decides how they are shown, since
// settings files from the game's platform hold Windows-1252 text.
bool isValidUtf8(std::string_view bytes);

} // namespace tarnvik
