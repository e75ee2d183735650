// SPDX-License-Identifier: GPL-3.0-or-later
// Command-line driver of the folder walk over one deep tree, to time as a
// whole process (above all under Wine, where each call that names a path
// costs in proportion to its length):
//   deep_walk_driver make <folder> <levels>   makes <folder>/d/d/.../d, a
//                                             "char.cfg" in every tenth level
//   deep_walk_driver walk <folder>            finds every "char.cfg" below
#include "platform/filesystem.h"
#include "platform/text.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if ((mode != "make" || argc != 4) && (mode != "walk" || argc != 3)) {
        std::fprintf(stderr, "usage: %s make <folder> <levels> | walk <folder>\n", argv[0]);
        return 2;
    }
    const std::string root = argv[2];
    if (mode == "make") {
        // Level by level with relative names, so that making the tree does
        // not depend on the long path form under test.
        const int levels = std::atoi(argv[3]);
        std::filesystem::create_directories(root);
        const std::filesystem::path start = std::filesystem::current_path();
        std::filesystem::current_path(root);
        for (int level = 1; level <= levels; ++level) {
            std::filesystem::create_directory("d");
            std::filesystem::current_path("d");
            if (level % 10 == 0)
                std::ofstream("char.cfg") << level;
        }
        std::filesystem::current_path(start);
        return 0;
    }
    std::vector<std::string> found;
    tarnvik::fs::FindFiles(root + tarnvik::PathDelim + "char.cfg", found);
    std::printf("%zu files\n", found.size());
    return 0;
}
