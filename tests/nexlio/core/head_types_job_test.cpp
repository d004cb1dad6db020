// Whole jobs of the head types with staggered head pairs, head type 6 and the packers of types 7 to 21 on
// the simulated board: every line of the job the same, so that every full band is the same band, and the
// data columns of the passes the board receives must be the bytes that the naive reference builder and
// the naive reference packer of the pass-data tests give for that band, forward and reverse.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "nexlio/passdata/trans_column.h"
#include "pic_print_fixture.h"

// The references are the pass-data tests' own, compiled into this program as they stand.
#include "../passdata/pack_reference.cpp"
#include "../passdata/reference_pass.cpp"

namespace {

using namespace nexlio;
using nexlio_testing::JobSetup;
using nexlio_testing::PicPrintFixture;

struct JobCase {
    const char* name;
    int type;
    int groups;
};

class HeadTypesJobTest : public PicPrintFixture, public testing::WithParamInterface<JobCase> {
  protected:
    static constexpr int kWidth = 96;
    static constexpr int kSeed = 5;

    // The data columns the board must receive for a full band of the job's line, in the direction of
    // pass `pass` (0 the first): the reference pass, then the reference packer column by column.
    std::vector<uint8_t> ExpectedData(const JobCase& c, int pass) {
        CSendData job;
        CPrintParam param;  // the record the job was made from
        job.SetBitsPerPixel(1);
        EXPECT_EQ(job.PrepareJob(param, kWidth, 1, 0, 0, 0, 1), 1);
        const int lines = job.passRows;
        job.SetBandLines(lines, lines);
        passdata_test::TestBand band(lines, job.lineBytes);
        for (int l = 0; l < lines; ++l) {
            PicLineSlot slot = band.Slots()[l];
            FillLine(&slot, kWidth, kSeed, 6);
            band.SetPlanes(l, 6);
        }
        for (int p = 0; p < pass; ++p) job.ToggleDirection();
        passdata_test::ReferenceState state;
        state.passCount = pass + 1;
        state.reverse = job.NextPassIsReverse();
        const std::vector<uint8_t> built = passdata_test::ReferencePass(
            job, std::vector<uint8_t>(static_cast<size_t>(job.passBufferBytes), 0), band.Slots(),
            job.lineBytes, PassBuildArgs{band.Slots(), kWidth}, state);
        reference::Planes planes;
        const int64_t first = state.reverse ? 8 : 0;
        for (int ch = 0; ch < 8; ++ch) {
            const auto from = built.begin() + (first + ch) * job.planeBytes;
            planes.plane[ch].assign(from, from + job.planeBytes);
        }
        reference::Request request;
        request.headType = c.type;
        request.width = reference::StreamWidth(c.type, 1);
        request.groupsMask = c.groups;
        request.headPosition = param.Get_PrintHeaderPosition();
        request.highToLow = param.Get_PrintHeaderHighToLowSelect();
        request.settings.reverse = state.reverse ? 0 : 1;
        const int block = reference::BlockBytes(c.type);
        std::vector<uint8_t> out;
        for (int i = 0; i < kWidth; ++i) {
            const int64_t offset = int64_t{CountOpenHeadGroups(c.groups)} * i * (request.width / 2);
            const reference::Column column = reference::Pack(request, planes, offset, nullptr);
            EXPECT_EQ(column.outcome, reference::Outcome::Packed);
            for (int w = 0; w < block / 4; ++w) {
                const uint32_t v = column.words[static_cast<size_t>(w)].value_or(0);
                for (int k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>(v >> (8 * k)));
            }
        }
        return out;
    }
};

TEST_P(HeadTypesJobTest, PassesCarryTheReferenceBytes) {
    const JobCase c = GetParam();
    param_.SetParamByIndex(K_Printer_type, c.type);
    param_.SetParamByIndex(K_group_heads_open, c.groups);
    param_.SetParamByIndex(K_is_clear_pass_touch, 0);
    Make();
    JobSetup job;
    job.width = kWidth;
    ASSERT_NE(Begin(job), nullptr) << static_cast<int>(print_->LastBeginRefusal());
    // Two bands and more of the same line.
    const int lines =
        print_->LineData().TotalSlots() - print_->LineData().FillIndex() + 2 * print_->LineData().Advance();
    for (int i = 0; i < lines && slot_ != nullptr; ++i) {
        FillLine(slot_, kWidth, kSeed, 6);
        slot_ = print_->SendLine();
    }
    ASSERT_NE(slot_, nullptr);
    ASSERT_TRUE(WaitEngineIdle());
    const auto transfers = board_.PassTransfers();
    ASSERT_GE(transfers.size(), 2u);
    const int block = TransferBlockBytes(c.type);
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(testing::Message() << "pass " << pass);
        const std::vector<uint8_t>& sent = transfers[static_cast<size_t>(pass)].bytes;
        const std::vector<uint8_t> want = ExpectedData(c, pass);
        ASSERT_GE(sent.size(), want.size());
        ASSERT_TRUE(std::any_of(want.begin(), want.end(), [](uint8_t b) { return b != 0; }));
        // The data columns stand behind the leading blank columns of the pass's window.
        bool found = false;
        for (size_t at = 0; at + want.size() <= sent.size() && !found; at += static_cast<size_t>(block)) {
            found = std::equal(want.begin(), want.end(), sent.begin() + static_cast<std::ptrdiff_t>(at));
        }
        EXPECT_TRUE(found) << "the pass's data columns are not the reference's";
    }
    EXPECT_EQ(print_->StopPrintJob(1, 0), 1);
}

INSTANTIATE_TEST_SUITE_P(HeadTypes, HeadTypesJobTest,
                         testing::Values(JobCase{"Type6", 6, 1}, JobCase{"Type7", 7, 3},
                                         JobCase{"Type10", 10, 3}, JobCase{"Type11", 11, 3},
                                         JobCase{"Type12", 12, 1}, JobCase{"Type13", 13, 3},
                                         JobCase{"Type14", 14, 15}, JobCase{"Type17", 17, 3},
                                         JobCase{"Type19", 19, 7}, JobCase{"Type21", 21, 3}),
                         [](const testing::TestParamInfo<JobCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
