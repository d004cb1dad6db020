// What every case of the table must show: the picture printed exactly (every drop once, in place, with
// its value), or the job refused at its set-up or begin with one line that names why and nothing sent.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "known_wrong.h"
#include "support/media_dots.h"
#include "table_cases.h"

namespace media_table {

// Skips a case of the known-wrong list, naming its faults, unless they are asked to run.
#define MEDIA_TABLE_SKIP_KNOWN_WRONG(name)                               \
    do {                                                                 \
        const std::string faults = KnownFaults(name);                    \
        if (!faults.empty() && !RunKnownWrong()) GTEST_SKIP() << faults; \
    } while (0)

inline void ExpectPrintedOrRefused(const TableCase& c, const testing_support::MediaPicture& picture,
                                   bool started, const std::string& said, int linesRefused, bool ended,
                                   const std::vector<testing_support::RecordedPass>& passes) {
    if (!started) {
        std::printf("MEDIA %s refused: %s", c.name.c_str(), said.c_str());
        EXPECT_EQ(said.rfind("nexlio: ", 0), 0u) << said;
        EXPECT_NE(said.find(" refused: "), std::string::npos) << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_TRUE(passes.empty()) << passes.size() << " passes sent by a refused job";
        return;
    }
    EXPECT_EQ(said, "") << "the begin of a job that started";
    EXPECT_EQ(linesRefused, 0);
    EXPECT_TRUE(ended);
    std::vector<testing_support::PassFit> fits;
    const auto report = testing_support::CheckMedia(MediaJobOf(c.s), picture, passes, &fits);
    std::printf("MEDIA %s %s\n", c.name.c_str(), report.Summary().c_str());
    if (!report.Exact()) {
        std::string compact;
        for (size_t p = 0; p < fits.size(); ++p) {
            const auto& f = fits[p];
            char one[96];
            std::snprintf(one, sizeof one, " %zu%c%d:%lld/%lld@%+d%+d=%lld", p, f.forward ? 'f' : 'r',
                          f.phase, static_cast<long long>(f.onInk), static_cast<long long>(f.drops),
                          f.bestLines, f.bestPixels, static_cast<long long>(f.onInkShifted));
            compact += one;
        }
        std::printf("FITS %s%s\n", c.name.c_str(), compact.c_str());
    }
    EXPECT_TRUE(report.Exact()) << report.Summary();
}

}  // namespace media_table
