// SPDX-License-Identifier: GPL-3.0-or-later
// Writes a bench sale log of about 100 MB in one of two shapes (see
// shoplog_shapes.h), for the whole-process comparisons of
// bench/compare_drivers.sh.
//
// Usage: make_shoplog game|wrapped <path> [megabytes]
#include "shoplog_shapes.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string_view>

int main(int argc, char** argv) {
    using tarnvik::bench::LogShape;
    if (argc < 3 || argc > 4 ||
        (std::string_view(argv[1]) != "game" && std::string_view(argv[1]) != "wrapped")) {
        std::fprintf(stderr, "usage: %s game|wrapped <path> [megabytes]\n", argv[0]);
        return 2;
    }
    try {
        const LogShape shape =
            std::string_view(argv[1]) == "game" ? LogShape::Game : LogShape::Wrapped;
        std::size_t bytes = tarnvik::bench::LogShapeBytes;
        if (argc == 4)
            bytes = static_cast<std::size_t>(std::strtoull(argv[3], nullptr, 10)) << 20;
        tarnvik::bench::writeShopLog(argv[2], shape, bytes);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
