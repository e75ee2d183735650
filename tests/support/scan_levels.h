// SPDX-License-Identifier: GPL-3.0-or-later
// The log scans work 1, 16 or 32 bytes at a time, whatever the processor has.
// A test on this fixture runs once per level it is given, at that level, so
// faults at vector edges show on any machine that has the level; a level the
// processor lacks is skipped.
#pragma once

#include "shoplog/shoplog.h"

#include <gtest/gtest.h>

#include <string>

namespace tarnvik::testing {

class AtScanLevel : public ::testing::TestWithParam<shoplog::detail::ScanLevel> {
  protected:
    void SetUp() override {
        saved_ = shoplog::detail::scanLevel();
        shoplog::detail::setScanLevel(GetParam());
        if (shoplog::detail::scanLevel() != GetParam())
            GTEST_SKIP() << "this processor cannot scan at this level";
    }
    void TearDown() override { shoplog::detail::setScanLevel(saved_); }

  private:
    shoplog::detail::ScanLevel saved_ = shoplog::detail::ScanLevel::Plain;
};

// The name of a row of such a test: its level.
inline std::string scanLevelName(const ::testing::TestParamInfo<shoplog::detail::ScanLevel>& row) {
    switch (row.param) {
    case shoplog::detail::ScanLevel::Plain:
        return "Plain";
    case shoplog::detail::ScanLevel::Sse2:
        return "Sse2";
    case shoplog::detail::ScanLevel::Avx2:
        return "Avx2";
    }
    return "Unknown";
}

} // namespace tarnvik::testing
