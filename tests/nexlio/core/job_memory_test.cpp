// What a job gives back at its end: the pages of its line store, its pass buffer and the transfer
// buffers it filled go back to the system, job after job, so that a host that prints wide jobs for days
// holds no more memory between jobs than before the first one.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "pic_print_fixture.h"
#include "support/resident_pages.h"

namespace {

using nexlio_testing::JobSetup;
using nexlio_testing::PicPrintFixture;
using testing_support::ResidentPages;

struct Held {
    std::string name;
    const uint8_t* data;
    size_t bytes;
};

class JobMemoryTest : public PicPrintFixture {
  protected:
    // The job's memory as it holds it now: the line store's planes, the pass buffer with its masks, and
    // the transfer buffers of both sets.
    std::vector<Held> JobMemory() {
        std::vector<Held> held;
        nexlio::CPicLineData& store = print_->LineData();
        const uint8_t* planes = store.Slots()[0].plane[0];
        for (int s = 0; s < store.TotalSlots(); ++s)
            for (const uint8_t* plane : store.Slots()[s].plane) planes = std::min(planes, plane);
        held.push_back(
            {"line store", planes, size_t(store.TotalSlots()) * nexlio::kLinePlanes * store.Stride()});
        const nexlio::CSendData& pass = print_->SendData();
        held.push_back({"pass buffer", pass.passBuffer.get(), size_t(pass.passBufferBytes)});
        held.push_back(
            {"pass-touch mask A", pass.passTouchMaskA.get(), size_t(std::max<int64_t>(pass.maskBytes, 1))});
        held.push_back(
            {"pass-touch mask B", pass.passTouchMaskB.get(), size_t(std::max<int64_t>(pass.maskBytes, 1))});
        for (int i = 0; i < print_->BuffersPerSet(); ++i) {
            held.push_back({"transfer buffer A" + std::to_string(i), print_->TransferSetA()[i],
                            nexlio::kTransferBufferBytes});
            held.push_back({"transfer buffer B" + std::to_string(i), print_->TransferSetB()[i],
                            nexlio::kTransferBufferBytes});
        }
        return held;
    }
};

TEST_F(JobMemoryTest, EveryJobGivesThePagesOfItsBuffersBackAtItsEnd) {
    Make(8);
    JobSetup setup;
    setup.width = 2048;
    for (int job = 1; job <= 3; ++job) {
        ASSERT_NE(Begin(setup), nullptr) << "job " << job;
        const int advance = print_->LineData().Advance();
        ASSERT_TRUE(
            SendInkLines(print_->LineData().TotalSlots() - print_->LineData().FillIndex() + 3 * advance))
            << "job " << job;
        ASSERT_TRUE(WaitEngineIdle());
        const std::vector<Held> held = JobMemory();
        // The job used them: its lines, its passes, and both sets of transfer buffers.
        for (const char* used : {"line store", "pass buffer", "transfer buffer A0", "transfer buffer B0"}) {
            auto it = std::find_if(held.begin(), held.end(), [&](const Held& h) { return h.name == used; });
            ASSERT_NE(it, held.end());
            EXPECT_GT(ResidentPages(it->data, it->bytes), 0u) << used << ", job " << job;
        }
        EXPECT_EQ(print_->EndPrintJob(), 1);
        ASSERT_EQ(print_->StopPrintJob(0, 0), 1);
        for (const Held& h : held) EXPECT_EQ(ResidentPages(h.data, h.bytes), 0u) << h.name << ", job " << job;
    }
    // The transfer buffers stay the library's: a job that prints after the discard finds them zeroed.
    for (int i = 0; i < print_->BuffersPerSet(); ++i) {
        EXPECT_EQ(print_->TransferSetA()[i][0], 0) << i;
        EXPECT_EQ(print_->TransferSetB()[i][nexlio::kTransferBufferBytes - 1], 0) << i;
    }
}

}  // namespace
