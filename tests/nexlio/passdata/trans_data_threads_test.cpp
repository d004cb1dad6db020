// The transfer stream on one thread and on several: the same bytes, the same counters, over buffers that
// split columns, several passes in a row in both directions, windows and density rows on.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "nexlio/param/print_param.h"
#include "nexlio/passdata/column_workers.h"
#include "nexlio/passdata/trans_column.h"
#include "pack_test_support.h"
#include "support/temp_dir.h"
#include "trans_test_support.h"

namespace {

using trans_test::StreamConfig;

class ScopedThreads {
  public:
    explicit ScopedThreads(int threads) : previous_(nexlio::ConversionThreads()) {
        nexlio::SetConversionThreads(threads);
    }
    ~ScopedThreads() { nexlio::SetConversionThreads(previous_); }

  private:
    int previous_;
};

struct Job {
    std::string name;
    StreamConfig config;
};

void PrintTo(const Job& job, std::ostream* os) {
    *os << job.name;
}

std::vector<Job> Jobs() {
    std::vector<Job> jobs;
    StreamConfig c22;  // density rows and column windows: each column's row, blanking and patch differ
    c22.type = 22;
    c22.mask = 3;
    c22.densityOff = 0;
    c22.windowCount = 3;
    c22.printLength = 97;
    c22.noPrintLength = 11;
    c22.rows = 360;
    c22.rowUnit = 40;
    jobs.push_back({"Type22Windows", c22});
    StreamConfig c23;
    jobs.push_back({"Type23", c23});
    StreamConfig c24;
    c24.type = 24;
    c24.mask = 15;
    c24.colorBits = 2;
    c24.headPosition = 0;
    jobs.push_back({"Type24TwoBit", c24});
    StreamConfig c26;
    c26.type = 26;
    c26.colorBits = 2;
    jobs.push_back({"Type26", c26});
    StreamConfig c9;
    c9.type = 9;
    c9.mask = 15;
    jobs.push_back({"Type9", c9});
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
