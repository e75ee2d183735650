// SPDX-License-Identifier: GPL-3.0-or-later
// Command-line driver of the game-folder scan, to time as a whole process
// beside `find`: scans <game folder> and prints the accounts and characters found.
#include "gamedata/gamedata.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <game folder>\n", argv[0]);
        return 2;
    }
    tarnvik::GameState game;
    game.AODir = std::string(argv[1]) + "/";
    game.ensureTable();
    tarnvik::GetNewAccounts(game);
    std::size_t chars = 0;
    for (int i = 0; i < game.AccountCount; ++i)
        chars += static_cast<std::size_t>(game.Accounts[static_cast<std::size_t>(i)].CharCount);
    std::printf("%d accounts, %zu characters\n", game.AccountCount, chars);
    return 0;
}
