// SPDX-License-Identifier: GPL-3.0-or-later
// Command-line driver of the window's "Alle" through the core, to time as a
// whole process: finds every sale log of the account in the game folder,
// reads, cleans and sums them, and prints files, lines and sum.
//
// Usage: alle_driver <game folder> [account]   (account "Big" by default)
#include "alle_pipeline.h"

#include <cstdio>
#include <exception>
#include <string>

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s <game folder> [account]\n", argv[0]);
        return 2;
    }
    try {
        std::string folder = argv[1];
        if (folder.empty() || folder.back() != '/')
            folder += '/';
        const auto result = tarnvik::bench::coreAlle(folder, argc > 2 ? argv[2] : "Big");
        std::printf("%zu files, %zu lines, %zu bytes, sum %lld\n", result.files, result.lines,
                    result.textBytes, static_cast<long long>(result.sum));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
