// SPDX-License-Identifier: GPL-3.0-or-later
// The "Alle" choice of the window through the core alone: every sale log of
// an account found, read, cleaned into one text and summed. The reference the
// window's own "Alle" is measured against.
#pragma once

#include "gamedata/gamedata.h"
#include "gamedata/tables.h"
#include "platform/filesystem.h"
#include "shoplog/shoplog.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tarnvik::bench {

struct AlleResult {
    std::size_t files = 0;
    std::size_t lines = 0;
    std::size_t textBytes = 0;
    std::int64_t sum = 0;
};

// Every sale log of the account found, read and cleaned into one text;
// `files` gets their number. `gameFolder` ends in the path separator, as
// GameState::AODir does.
inline shoplog::CleanedLog coreAlleLog(const std::string& gameFolder, const std::string& account,
                                       std::size_t& files) {
    GameState game;
    game.AODir = gameFolder;
    const std::vector<std::string> paths = allShopLogs(game, account);
    shoplog::CleanedLog log;
    shoplog::reserveForLogFiles(paths, log);
    for (const std::string& path : paths)
        shoplog::appendCleanedLogFile(path, log);
    files = paths.size();
    return log;
}

// The same, summed.
inline AlleResult coreAlle(const std::string& gameFolder, const std::string& account) {
    AlleResult result;
    const shoplog::CleanedLog log = coreAlleLog(gameFolder, account, result.files);
    result.lines = log.lines;
    result.textBytes = log.text.size();
    result.sum = log.totals().sum;
    return result;
}

} // namespace tarnvik::bench
