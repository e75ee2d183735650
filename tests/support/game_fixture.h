// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/filesystem.h"
#include "platform/text.h"
#include "support/temp_tree.h"

#include <string>
#include <vector>

// A game folder inside a temporary tree: "<root>/<name>/Anarchy.Exe" and its
// "Prefs" tree, with helpers that add accounts, characters and sale logs.
struct GameFixture {
    tarnvik::testing::TempTree& tree;
    std::string name;

    GameFixture(tarnvik::testing::TempTree& t, std::string folder)
        : tree(t), name(std::move(folder)) {
        tree.write(name + "/Anarchy.Exe");
        tree.mkdir(name + "/Prefs");
    }
    std::string exe() const { return tree.path(name + "/Anarchy.Exe"); }
    std::string aoDir() const { return tree.path(name) + tarnvik::PathDelim; }
    std::string prefs(const std::string& rest) const { return name + "/Prefs/" + rest; }

    void account(const std::string& acc) const { tree.write(prefs(acc + "/login.cfg")); }
    void character(const std::string& acc, const std::string& id) const {
        tree.write(prefs(acc + "/" + id + "/char.cfg"));
    }
    std::string log(const std::string& acc, const std::string& id, const std::string& bytes) const {
        return tree.write(prefs(acc + "/" + id + "/Playershoplog.html"), bytes);
    }
    // Folder names in the order the file system lists them.
    std::vector<std::string> listed(const std::string& relative, bool folders) const {
        std::vector<std::string> out;
        for (const auto& e : tarnvik::fs::listFolder(tree.path(prefs(relative))))
            if (e.folder == folders)
                out.push_back(e.name);
        return out;
    }
};
