// Command-line driver of the log pipeline, to time as a whole process beside
// `wc -l`: reads and cleans the logs given into one text, as the window does,
// sums their sales in the same pass and prints lines and sum.
#include "shoplog/shoplog.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    try {
        tarnvik::shoplog::CleanedLog log;
        for (int i = 1; i < argc; ++i)
            tarnvik::shoplog::appendCleanedLogFile(argv[i], log);
        const std::int64_t sum = log.totals().sum;
        std::printf("%zu lines, sum %lld\n", log.lines, static_cast<long long>(sum));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
