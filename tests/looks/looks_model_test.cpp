// SPDX-License-Identifier: GPL-3.0-or-later
// Sequences of steps on a few logs against the plain model (model.h): the
// disagreements the program once had, each a row, and seeded random runs.
#include "looks/model.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace tarnvik::testing::model {
namespace {

struct ModelCase {
    const char* name;
    std::vector<Step> steps;
};

const ModelCase ModelCases[] = {
    // A sale whose line break comes in a later write is told and booked once.
    {"SaleBeforeItsLineBreak",
     {{Op::AppendLines, 0, 1},
      {Op::Look},
      {Op::AppendUnfinished, 0, ~0u},
      {Op::Look},
      {Op::Finish, 0},
      {Op::Look},
      {Op::Restart},
      {Op::Look}}},
    {"SaleCutInsideItsTag",
     {{Op::AppendUnfinished, 0, 75}, {Op::Look}, {Op::Finish, 0}, {Op::Look}}},
    // A NUL over a line already seen: nothing is booked twice.
    {"NulInASeenLine",
     {{Op::AppendLines, 1, 2},
      {Op::Look},
      {Op::WriteNul, 1, 100},
      {Op::Look},
      {Op::AppendLines, 1, 1},
      {Op::Look},
      {Op::Restart},
      {Op::Look}}},
    {"NulAfterTheSeenEnd",
     {{Op::AppendLines, 1, 1},
      {Op::Look},
      {Op::AppendLines, 1, 1},
      {Op::WriteNul, 1, 0, true},
      {Op::AppendLines, 1, 1},
      {Op::Look}}},
    // An amount above 2147483647: refused by the sums, not booked, named once.
    {"AmountOutOfRange",
     {{Op::AppendLines, 2, 1, true}, {Op::Look}, {Op::Look}, {Op::AppendLines, 2, 1}, {Op::Look}}},
    {"ReplacedAndTruncated",
     {{Op::AppendLines, 0, 2},
      {Op::Look},
      {Op::Replace, 0, 2},
      {Op::Look},
      {Op::Truncate, 0, 20},
      {Op::AppendLines, 0, 1},
      {Op::Look},
      {Op::Restart},
      {Op::Look}}},
    // Changes while the program does not run are marked and booked at the start.
    {"GrownWhileClosed",
     {{Op::AppendLines, 0, 1},
      {Op::Look},
      {Op::Restart},
      {Op::AppendLines, 0, 2},
      {Op::AppendUnfinished, 1, ~0u},
      {Op::Look},
      {Op::Finish, 1},
      {Op::Look}}},
};

class LooksModel : public ::testing::TestWithParam<ModelCase> {};

TEST_P(LooksModel, AgreesAfterEveryLook) {
    Harness harness;
    int n = 0;
    for (const Step& step : GetParam().steps) {
        const std::string fault = harness.step(step);
        ASSERT_TRUE(fault.empty()) << "step " << n << ": " << fault;
        ++n;
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, LooksModel, ::testing::ValuesIn(ModelCases),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(LooksModelRandom, SeededRuns) {
    for (unsigned seed = 1; seed <= 60; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        Harness harness;
        for (int n = 0; n < 40; ++n) {
            Step step;
            const unsigned pick = random() % 16;
            step.op = pick < 5    ? Op::AppendLines
                      : pick < 7  ? Op::AppendUnfinished
                      : pick < 8  ? Op::Finish
                      : pick < 9  ? Op::WriteNul
                      : pick < 10 ? Op::Truncate
                      : pick < 11 ? Op::Replace
                      : pick < 12 ? Op::Restart
                                  : Op::Look;
            step.log = static_cast<int>(random() % Logs);
            step.value = static_cast<unsigned>(random());
            step.big = random() % 20 == 0;
            const std::string fault = harness.step(step);
            ASSERT_TRUE(fault.empty()) << "step " << n << ": " << fault;
        }
    }
}

} // namespace
} // namespace tarnvik::testing::model
