// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/code_page.h"

#include "platform/text.h"
#include "platform/wide_text.h"

#include <windows.h>

#include <algorithm>

namespace tarnvik {

namespace {

bool isAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::wstring fromAnsi(std::string_view ansi) {
    const int n =
        ::MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), nullptr, 0);
    if (n <= 0)
        return {};
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), out.data(), n);
    return out;
}

} // namespace

std::string profileTextIn(std::string_view stored) {
    if (isValidUtf8(stored))
        return std::string(stored);
    return win::narrow(fromAnsi(stored));
}

std::string profileTextOut(std::string_view text) {
    if (isAscii(text) || !isValidUtf8(text))
        return std::string(text);
    const std::wstring wide = win::widen(text);
    // No best-fit letters: "Ж" must not become "?" or "Z" silently. With the
    // UTF-8 code page the call refuses these arguments, and the text stays
    // UTF-8, which is then the code page's own form.
    BOOL lossy = FALSE;
    const int n = ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(),
                                        static_cast<int>(wide.size()), nullptr, 0, nullptr, &lossy);
    if (n <= 0 || lossy)
        return std::string(text);
    std::string ansi(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()),
                          ansi.data(), n, nullptr, &lossy);
    // Bytes that read back as something else (well-formed UTF-8, or a
    // double-byte code page that maps them to other letters) stay UTF-8.
    if (lossy || isValidUtf8(ansi) || fromAnsi(ansi) != wide)
        return std::string(text);
    return ansi;
}

} // namespace tarnvik
