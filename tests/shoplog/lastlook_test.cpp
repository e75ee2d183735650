// SPDX-License-Identifier: GPL-3.0-or-later
#include "shoplog/lastlook.h"

#include "gamedata/gamedata.h"
#include "gamedata/tables.h"
#include "support/game_fixture.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarnvik::shoplog {
namespace {

const std::string Head = "<html><head></head>\r\n";

TEST(LastLookChecksum, IsTheFixedFnv1a64) {
    // Stored in the settings file: the value must never change between builds.
    EXPECT_EQ(lookChecksum(""), 0xcbf29ce484222325u);
    EXPECT_EQ(lookChecksum("a"), 0xaf63dc4c8601ec8cu);
    EXPECT_EQ(lookChecksum("foobar"), 0x85944171f73967e8u);
}

TEST(LastLookKey, PathBelowThePrefsFolder) {
    GameState state;
    // Paths in the platform's spelling; the keys join their parts with "/"
    // everywhere, so a settings file keeps its records on either platform.
    using testing::nativePath;
    state.AODir = nativePath("/home/p/prefs/AO/");
    state.PrefsPos = 4; // "", home, p, prefs, AO, Prefs: "Prefs" at 5
    EXPECT_EQ(
        lastLookKey(state, nativePath("/home/p/prefs/AO/Prefs/acc1/50001/Playershoplog.html")),
        "acc1/50001/Playershoplog.html");
    // A log "Alle" finds deeper down keeps all its folders.
    EXPECT_EQ(lastLookKey(state, nativePath("/home/p/prefs/AO/Prefs/acc1/x/y/playershoplog.html")),
              "acc1/x/y/playershoplog.html");
    EXPECT_EQ(lastLookKey(state, nativePath("/short")), nativePath("/short"));
}

TEST(LastLookKey, OneKeyPerLogHoweverItWasFound) {
    // A character's own log, and the same log as "Alle" finds it with and
    // without an account chosen (with none, the search starts at
    // "Prefs" + the empty account name), from a game folder given with and
    // without a doubled final separator.
    for (const char* extra : {"", "/"}) {
        SCOPED_TRACE(std::string("game folder ends in \"/") + extra + '"');
        testing::TempTree tree;
        GameFixture game(tree, "AO");
        game.account("acc1");
        game.character("acc1", "c1");
        game.log("acc1", "c1", Head);
        GameState state;
        state.AODir = game.aoDir() + (*extra ? std::string(1, PathDelim) : "");
        GetNewAccounts(state);

        const std::string own = lastLookKey(state, shopLogPath(state, "acc1", "c1"));
        EXPECT_EQ(own, "acc1/c1/Playershoplog.html");
        for (const char* account : {"acc1", ""}) {
            const std::vector<std::string> found = allShopLogs(state, account);
            ASSERT_EQ(found.size(), 1u) << account;
            EXPECT_EQ(lastLookKey(state, found[0]), own) << account;
        }
    }
}

} // namespace
} // namespace tarnvik::shoplog
