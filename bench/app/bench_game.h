// SPDX-License-Identifier: GPL-3.0-or-later
// The game folders the window benchmarks and the start driver read: one
// account "Big" with 100 characters. Made once per size in /tmp and reused
// (a ".complete" marker says the folder was written whole).
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace tarnvik::bench {

inline constexpr int BenchCharacters = 100;
inline constexpr const char* BenchAccount = "Big";

// The folder of the game with `lines` log lines per character; the
// million-line game (10,000 per character) is the one without a suffix.
// $TARNVIK_BENCH_GAME replaces the base path. `lines` < 0 gives the same
// account and characters without any sale log: the window's start without
// logs to read.
inline std::string benchGamePath(int lines) {
    const char* env = std::getenv("TARNVIK_BENCH_GAME");
    std::string root = env ? env : "/tmp/tarnvik-bench-game";
    if (lines < 0)
        root += "-nologs";
    else if (lines != 10000)
        root += "-" + std::to_string(lines);
    return root;
}

// Makes the game folder of benchGamePath(lines) unless it is there already;
// returns its path.
inline std::string benchGame(int lines) {
    const std::string root = benchGamePath(lines);
    if (std::filesystem::exists(root + "/.complete"))
        return root;
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root + "/Prefs/" + BenchAccount);
    std::ofstream(root + "/Anarchy.Exe");
    std::ofstream(root + "/Prefs/" + BenchAccount + "/login.cfg") << "x";
    for (int c = 0; c < BenchCharacters; ++c) {
        const std::string ch = root + "/Prefs/" + BenchAccount + "/Char" + std::to_string(c);
        std::filesystem::create_directories(ch);
        std::ofstream(ch + "/char.cfg") << "x";
        if (lines < 0)
            continue;
        std::ofstream log(ch + "/Playershoplog.html", std::ios::binary);
        log << "<html><head><title>Shop</title></head><body>\r\n";
        for (int i = 0; i < lines; ++i)
            log << "<div indent=wrapped>Mon Mar 04 2024 12:" << (i % 60)
                << ": Somebody bought a Nano Crystal (Ancient Healing) from your shop for "
                << (100 + (i * 7919) % 900000) << " credits.</div>\r\n";
        log << "</body></html>\r\n";
    }
    std::ofstream(root + "/.complete") << "ok";
    return root;
}

} // namespace tarnvik::bench
