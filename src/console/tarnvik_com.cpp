// SPDX-License-Identifier: GPL-3.0-or-later
// tarnvik.com: the console twin of the window program tarnvik.exe. cmd and
// PowerShell find "tarnvik" as tarnvik.com first (PATHEXT lists .COM before
// .EXE), and as a console program it keeps the prompt until the answer is
// there and hands back the exit code. It starts tarnvik.exe beside itself
// with the same arguments and waits for it: its output goes to the console in
// the console's own terms (UTF-16, so umlauts show whatever the code page),
// and to a file or pipe byte for byte as the program wrote it. Without
// arguments it only starts the window and returns at once.
#include <windows.h>

#include <string>

namespace {

// The command line after the program's own name, as it was typed (quotes
// and all), by the rules the C runtime splits argv[0] with.
const wchar_t* argumentsOf(const wchar_t* line) {
    if (*line == L'"') {
        ++line;
        while (*line && *line != L'"')
            ++line;
        if (*line == L'"')
            ++line;
    } else {
        while (*line && *line != L' ' && *line != L'\t')
            ++line;
    }
    while (*line == L' ' || *line == L'\t')
        ++line;
    return line;
}

bool isConsole(HANDLE h) {
    DWORD mode = 0;
    return h != nullptr && h != INVALID_HANDLE_VALUE && ::GetConsoleMode(h, &mode);
}

// Copies the UTF-8 bytes from `from` to the console `to`, keeping a
// character that a read cut in two for the next read.
void copyToConsole(HANDLE from, HANDLE to) {
    std::string pending;
    char buffer[4096];
    DWORD got = 0;
    while (::ReadFile(from, buffer, sizeof buffer, &got, nullptr) && got > 0) {
        pending.append(buffer, got);
        std::size_t whole = pending.size();
        // Back up over an unfinished sequence at the end (at most 3 bytes).
        for (std::size_t back = 1; back <= 3 && back <= pending.size(); ++back) {
            const auto c = static_cast<unsigned char>(pending[pending.size() - back]);
            if ((c & 0xC0) == 0x80)
                continue;
            const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
            if (length > back)
                whole = pending.size() - back;
            break;
        }
        const int n =
            ::MultiByteToWideChar(CP_UTF8, 0, pending.data(), static_cast<int>(whole), nullptr, 0);
        std::wstring text(static_cast<std::size_t>(n), L'\0');
        ::MultiByteToWideChar(CP_UTF8, 0, pending.data(), static_cast<int>(whole), text.data(), n);
        DWORD written = 0;
        ::WriteConsoleW(to, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        pending.erase(0, whole);
    }
}

struct Relay {
    HANDLE read = nullptr;
    HANDLE console = nullptr;
};

DWORD WINAPI relay(void* param) {
    const auto* r = static_cast<Relay*>(param);
    copyToConsole(r->read, r->console);
    return 0;
}

} // namespace

int main() {
    wchar_t self[MAX_PATH * 4] = {};
    const DWORD len = ::GetModuleFileNameW(nullptr, self, MAX_PATH * 4);
    std::wstring program(self, len);
    const std::size_t dot = program.find_last_of(L".\\/");
    if (dot != std::wstring::npos && program[dot] == L'.')
        program.erase(dot);
    program += L".exe";

    const wchar_t* arguments = argumentsOf(::GetCommandLineW());
    std::wstring line = L"\"" + program + L"\"";
    if (*arguments)
        line += L" " + std::wstring(arguments);

    const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
    const HANDLE err = ::GetStdHandle(STD_ERROR_HANDLE);
    // A console gets the program's output through a pipe of ours; a file or
    // pipe is handed to it as it is.
    Relay relays[2];
    HANDLE childOut = out;
    HANDLE childErr = err;
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const HANDLE streams[2] = {out, err};
    HANDLE* childSide[2] = {&childOut, &childErr};
    for (int i = 0; i < 2; ++i) {
        if (!isConsole(streams[i]))
            continue;
        HANDLE read = nullptr;
        HANDLE write = nullptr;
        if (!::CreatePipe(&read, &write, &inherit, 0))
            continue;
        ::SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
        relays[i] = {read, streams[i]};
        *childSide[i] = write;
    }

    STARTUPINFOW start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    start.hStdOutput = childOut;
    start.hStdError = childErr;
    PROCESS_INFORMATION child{};
    if (!::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                          &start, &child)) {
        const std::wstring message = L"tarnvik: " + program + L" l\u00E4sst sich nicht starten.\n";
        DWORD written = 0;
        if (isConsole(err))
            ::WriteConsoleW(err, message.data(), static_cast<DWORD>(message.size()), &written,
                            nullptr);
        return 1;
    }
    // Our copies of the pipes' writing ends go, so that the reads end with
    // the program.
    HANDLE threads[2] = {};
    int running = 0;
    for (int i = 0; i < 2; ++i) {
        if (!relays[i].read)
            continue;
        ::CloseHandle(*childSide[i]);
        threads[running++] = ::CreateThread(nullptr, 0, relay, &relays[i], 0, nullptr);
    }
    ::CloseHandle(child.hThread);
    if (!*arguments) {
        // The window alone: the prompt comes back at once.
        ::CloseHandle(child.hProcess);
        return 0;
    }
    ::WaitForSingleObject(child.hProcess, INFINITE);
    if (running > 0)
        ::WaitForMultipleObjects(static_cast<DWORD>(running), threads, TRUE, INFINITE);
    DWORD code = 1;
    ::GetExitCodeProcess(child.hProcess, &code);
    ::CloseHandle(child.hProcess);
    return static_cast<int>(code);
}
