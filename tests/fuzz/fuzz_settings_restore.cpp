// SPDX-License-Identifier: GPL-3.0-or-later
// Settings restore: any file content. The restore and the other reads at
// start may raise the program's error for text that is not a number, but
// never crash, and every count they leave stays within the table's slots.

#include "platform/errors.h"
#include "platform/profile_file.h"
#include "settings/settings.h"

#include "fuzz_file.h"

#include <cstddef>
#include <cstdint>
#include <string>

using namespace tarnvik::fuzz;

namespace {

bool inSlots(std::int32_t count) {
    return count >= 0 && count <= tarnvik::TableSlots;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = processFile("TarnvikCfg.ini");
    writeFile(path, data, size);

    tarnvik::ProfileFile ini(path);
    tarnvik::GameState state;
    try {
        (void)tarnvik::settings::readFirstRun(ini);
        (void)tarnvik::settings::readGameFolder(ini);
        (void)tarnvik::settings::readLastAccount(ini);
        tarnvik::settings::restoreTables(ini, state);
    } catch (const tarnvik::Error&) {
        // A count that is not a number: the restore stops there.
    }
    try {
        (void)tarnvik::settings::readOrgTax(ini);
    } catch (const tarnvik::Error&) {
    }

    if (state.Accounts.size() != static_cast<std::size_t>(tarnvik::TableSlots))
        fail("account table size");
    if (!inSlots(state.AccountCount))
        fail("account count");
    for (std::int32_t n = 0; n < state.AccountCount; ++n) {
        const tarnvik::TAccount& account = state.Accounts[static_cast<std::size_t>(n)];
        if (!inSlots(account.CharCount) ||
            account.Chars.size() < static_cast<std::size_t>(account.CharCount) ||
            account.Chars.size() > static_cast<std::size_t>(tarnvik::TableSlots))
            fail("character count");
    }
    return 0;
}
