// SPDX-License-Identifier: GPL-3.0-or-later
// Command-line driver of the log pipeline, to time as a whole process beside
// `wc -l`: reads and cleans the logs given block by block, counts their lines
// and sums their sales in the same pass, keeping no text (as the overview and
// the summary do), and prints lines and sum. With --keep-text the cleaned
// lines are kept in one text, as the window does.
//
// Usage: pipeline_driver [--keep-text] <log>...
#include "shoplog/shoplog.h"

#include <cstdio>
#include <cstring>
#include <exception>

int main(int argc, char** argv) {
    using namespace tarnvik::shoplog;
    int first = 1;
    const bool keepText = argc > 1 && std::strcmp(argv[1], "--keep-text") == 0;
    if (keepText)
        ++first;
    try {
        std::size_t lines = 0;
        std::int64_t sum = 0;
        if (keepText) {
            CleanedLog log;
            for (int i = first; i < argc; ++i)
                appendCleanedLogFile(argv[i], log);
            sum = log.totals().sum;
            lines = log.lines;
        } else {
            TalliedLog log;
            for (int i = first; i < argc; ++i)
                tallyCleanedLogFile(argv[i], log);
            sum = log.totals().sum;
            lines = log.lines;
        }
        std::printf("%zu lines, sum %lld\n", lines, static_cast<long long>(sum));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
