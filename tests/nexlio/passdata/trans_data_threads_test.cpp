// The transfer stream on one thread and on several: the same bytes, the same counters, over buffers that
// split columns, several passes in a row in both directions, windows and density rows on.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "conversion_test_support.h"
#include "nexlio/param/print_param.h"
#include "nexlio/passdata/trans_column.h"
#include "pack_test_support.h"
#include "support/temp_dir.h"
#include "trans_test_support.h"

namespace {

using trans_test::StreamConfig;

using conversion_test::ScopedThreads;

struct Job {
    std::string name;
    StreamConfig config;
};

void PrintTo(const Job& job, std::ostream* os) {
    *os << job.name;
}

std::vector<Job> Jobs() {
    struct Row {
        const char* name;
        int type, mask, colorBits, headPosition;
    };
    const Row rows[] = {{"Type22Windows", 22, 3, 1, 1},
                        {"Type23", 23, 1, 1, 1},
                        {"Type24TwoBitBackward", 24, 15, 2, 0},
                        {"Type26", 26, 1, 2, 1},
                        {"Type9", 9, 15, 1, 1}};
    std::vector<Job> jobs;
    for (const Row& row : rows) {
        StreamConfig c;
        c.type = row.type;
        c.mask = row.mask;
        c.colorBits = row.colorBits;
        c.headPosition = row.headPosition;
        if (row.type == 22) {
            // Density rows and column windows: each column's row, blanking and patch differ.
            c.densityOff = 0;
            c.windowCount = 3;
            c.printLength = 97;
            c.noPrintLength = 11;
            c.rowUnit = 40;
        }
        jobs.push_back({row.name, c});
    }
    return jobs;
}

// Four passes in a row, alternating direction, then one without a table; the bytes of all and the
// stream's counters.
struct Outcome {
    std::vector<std::vector<uint8_t>> passes;
    int64_t unpacked = 0;
    int counter = 0;
};

Outcome RunJob(const StreamConfig& c, int threads, int bufferBytes, int dataColumns) {
    ScopedThreads scoped(threads);
    auto t = trans_test::MakeStream(c);
    const int hcb = nexlio::TransferHeadColumnBytes(c.type, c.colorBits);
    const int columns =
        nexlio::TransferHalvesDataColumns(c.type, c.colorBits) ? dataColumns / 2 : dataColumns;
    pack_test::TestPlanes p(static_cast<size_t>(hcb) * nexlio::CountOpenHeadGroups(c.mask) * columns + 64);
    p.Randomise(static_cast<uint32_t>(c.type), 3);
    Outcome outcome;
    for (int pass = 0; pass < 4; ++pass) {
        outcome.passes.push_back(trans_test::StreamPass(*t, &p.table, 5, dataColumns, 3, bufferBytes, pass,
                                                        pass % 2 == 0 ? 1 : 0));
    }
    outcome.passes.push_back(trans_test::StreamPass(*t, nullptr, 2, dataColumns, 1, bufferBytes, 4, 1));
    outcome.unpacked = t->unpackedColumns();
    outcome.counter = t->columnCounter();
    return outcome;
}

class TransDataThreads : public ::testing::TestWithParam<Job> {
  protected:
    testing_support::ScopedDataHome home_;
    nexlio::ScopedPackSettings settings_{nexlio::PackSettings{}};
};

TEST_P(TransDataThreads, SameBytesOnOneAndTwoThreads) {
    const StreamConfig& c = GetParam().config;
    const int block = nexlio::TransferBlockBytes(c.type);
    // Buffers that hold several parts' worth of whole columns and split one at their end.
    for (int bufferBytes : {300 * 1024 + 77, 2 * 1024 * 1024 - 3 * block / 2}) {
        SCOPED_TRACE("buffer " + std::to_string(bufferBytes));
        const int dataColumns = 2 * 901;
        const Outcome one = RunJob(c, 1, bufferBytes, dataColumns);
        for (int threads : {2, 3}) {
            const Outcome more = RunJob(c, threads, bufferBytes, dataColumns);
            ASSERT_EQ(more.passes.size(), one.passes.size());
            for (size_t i = 0; i < one.passes.size(); ++i) {
                ASSERT_EQ(more.passes[i], one.passes[i]) << "pass " << i << " threads " << threads;
            }
            EXPECT_EQ(more.unpacked, one.unpacked);
            EXPECT_EQ(more.counter, one.counter);
        }
        const int columns =
            nexlio::TransferHalvesDataColumns(c.type, c.colorBits) ? dataColumns / 2 : dataColumns;
        EXPECT_EQ(one.passes[0].size(), static_cast<size_t>(block) * (5 + columns + 3));
        // The pass without a table leaves its columns unpacked, less those a window blanks anyway.
        if (c.noPrintLength == 0) {
            EXPECT_EQ(one.unpacked, columns);
        } else {
            EXPECT_GT(one.unpacked, columns / 2);
            EXPECT_LT(one.unpacked, columns);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Jobs, TransDataThreads, ::testing::ValuesIn(Jobs()),
                         [](const ::testing::TestParamInfo<Job>& info) { return info.param.name; });

}  // namespace
