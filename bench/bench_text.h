// SPDX-License-Identifier: GPL-3.0-or-later
// Text for the benchmarks: a small fixed random source, so every run works on
// the same bytes, and the lines of a cleaned sale log.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tarnvik::bench {

struct Lcg {
    std::uint64_t state = 0x2545F4914F6CDD1DULL;
    std::uint32_t next() {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<std::uint32_t>(state >> 33);
    }
    template <std::size_t N> const char* pick(const char* const (&items)[N]) {
        return items[next() % N];
    }
};

// `lines` lines as the cleaning leaves them, in Windows-1252: buyer, item,
// price; now and then a line without a sale.
inline std::string cleanedSaleLines(std::size_t lines) {
    const char* const buyers[] = {"Bobfett",  "Annwyn",    "Zo\xEB",  "Krakatau", "Miramis",
                                  "Oldgrunt", "Nanofixer", "Tessaly", "Vexx",     "Ulfhednar"};
    const char* const items[] = {
        "Nano Crystal (Superior Heal)", "Ql 200 Implant: Eye",  "Bracer of Wisdom",
        "Combined Sharpshooter's Vest", "Health and Nano Stim", "Sparkling Sapphire",
        "Kyr'Ozch Bio-Material",        "Notum Chip",           "\xC4sir's Ring"};
    Lcg rng;
    std::string t;
    t.reserve(lines * 72);
    for (std::size_t i = 0; i < lines; ++i) {
        if (i != 0)
            t += '\n';
        if (rng.next() % 20 == 0) {
            t += "Your shop terminal has been restocked.";
            continue;
        }
        t += rng.pick(buyers);
        t += " bought ";
        t += rng.pick(items);
        t += " for ";
        t += std::to_string(rng.next() % 5'000'000);
        t += " credits.";
    }
    return t;
}

} // namespace tarnvik::bench
