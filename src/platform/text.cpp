// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/text.h"

#include "platform/errors.h"

#include <charconv>

namespace tarnvik {

Error listIndexError(int index) {
    return Error("List index out of bounds (" + std::to_string(index) + ")");
}

Error conversionError(const std::string& text) {
    // The message is read as a zero-terminated text; a NUL in the value would
    // cut it there, so it is shown as "\0" and the whole value shows.
    std::string shown;
    shown.reserve(text.size());
    for (const char c : text) {
        if (c == '\0')
            shown += "\\0";
        else
            shown += c;
    }
    return Error("'" + shown + "' is not a valid integer value");
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::optional<std::int32_t> tryStrToInt(std::string_view text) {
    // The platform converts a zero-terminated string: a NUL ends the text.
    text = text.substr(0, text.find('\0'));
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    bool hex = false;
    if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
        hex = true;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' &&
               (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }
    if (i >= text.size())
        return std::nullopt;

    if (hex) {
        // Up to eight significant hex digits; leading zeros do not count.
        std::uint32_t value = 0;
        int significant = 0;
        for (; i < text.size(); ++i) {
            const int d = hexDigit(text[i]);
            if (d < 0)
                return std::nullopt;
            if (value != 0 || d != 0)
                ++significant;
            if (significant > 8)
                return std::nullopt;
            value = value * 16u + static_cast<std::uint32_t>(d);
        }
        if (negative)
            value = 0u - value;
        return static_cast<std::int32_t>(value);
    }

    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
        if (value > 2147483648LL)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value > 2147483647LL)
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

std::int32_t StrToInt(std::string_view text) {
    if (auto v = tryStrToInt(text))
        return *v;
    throw conversionError(std::string(text));
}

std::string IntToStr(std::int64_t value) {
    return std::to_string(value);
}

// The separator and the drive colon.
#ifdef _WIN32
// Windows takes "/" as a separator too, and file dialogs hand paths over in
// that form ("Z:/games/AO/Anarchy.Exe").
constexpr std::string_view PathSeparators{"\\/:"};
constexpr bool isFolderSeparator(char c) {
    return c == PathDelim || c == '/';
}
#else
constexpr std::string_view PathSeparators{"/:"};
constexpr bool isFolderSeparator(char c) {
    return c == PathDelim;
}
#endif

std::string ExtractFileDir(std::string_view path) {
    const auto pos = path.find_last_of(PathSeparators);
    if (pos == std::string_view::npos)
        return {};
    if (isFolderSeparator(path[pos]) && pos > 0 && path[pos - 1] != ':')
        return std::string(path.substr(0, pos));
    return std::string(path.substr(0, pos + 1));
}

std::string nativeSeparators(std::string_view path) {
    std::string out(path);
    if constexpr (PathDelim != '/') {
        for (char& c : out)
            if (c == '/')
                c = PathDelim;
    }
    return out;
}

std::string errorBoxText(std::string_view message) {
    std::string text(message);
    if (!text.empty() && static_cast<unsigned char>(text.back()) > static_cast<unsigned char>('.'))
        text += '.';
    return text;
}

std::string asciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool isValidUtf8(std::string_view bytes) {
    // The well-formed byte sequences of the Unicode standard (its table of
    // UTF-8 byte ranges): the second byte's range depends on the first, which
    // rules out overlong forms, surrogates and values past U+10FFFF. The
    // standard library has no such check and the core links no text library.
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* const end = p + bytes.size();
    const auto inRange = [](unsigned char c, unsigned char low, unsigned char high) {
        return c >= low && c <= high;
    };
    while (p < end) {
        const unsigned char lead = *p;
        if (lead < 0x80) {
            ++p;
            continue;
        }
        std::size_t length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (inRange(lead, 0xC2, 0xDF)) {
            length = 2;
        } else if (inRange(lead, 0xE0, 0xEF)) {
            length = 3;
            if (lead == 0xE0)
                low = 0xA0;
            else if (lead == 0xED)
                high = 0x9F;
        } else if (inRange(lead, 0xF0, 0xF4)) {
            length = 4;
            if (lead == 0xF0)
                low = 0x90;
            else if (lead == 0xF4)
                high = 0x8F;
        } else {
            return false;
        }
        if (static_cast<std::size_t>(end - p) < length || !inRange(p[1], low, high))
            return false;
        for (std::size_t i = 2; i < length; ++i)
            if (!inRange(p[i], 0x80, 0xBF))
                return false;
        p += length;
    }
    return true;
}

} // namespace tarnvik
