// The library state's load and unload and its state-word operations, seen through the exports.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "library_fixture.h"
#include "nexlio/core/prn_stream_builder.h"

namespace {

using namespace nexlio;
using nexlio_testing::LibraryFixture;

using LibraryTest = LibraryFixture;

TEST_F(LibraryTest, AttachGivesTheLoadStateAndDetachLetsTheExportsGo) {
    // No instance: the printer counts as not connected and nothing else is done.
    EXPECT_EQ(Library::Current(), nullptr);
    EXPECT_EQ(GetCurrentFlag(), 1);
    EXPECT_EQ(SetJobPaused(1), 0);
    EXPECT_EQ(SetPrintColor(4), 0);
    EXPECT_EQ(EndPrint(0, 0), 0);

    Make();
    EXPECT_EQ(Library::Current(), library_.get());
    EXPECT_EQ(GetCurrentFlag(), 1);
    EXPECT_EQ(GetCurrentExtraFlag(), 0);
    EXPECT_EQ(IsJobPaused(), 0);
    ASSERT_NE(library_->CleanBeganEvent(), nullptr);
    ASSERT_NE(library_->CleanOverEvent(), nullptr);
    ASSERT_NE(library_->CleanFinishedEvent(), nullptr);
    // The handshake events wake one waiter and clear themselves.
    EXPECT_FALSE(library_->CleanFinishedEvent()->IsSet());
    library_->CleanFinishedEvent()->Set();
    EXPECT_TRUE(library_->CleanFinishedEvent()->Wait(0));
    EXPECT_FALSE(library_->CleanFinishedEvent()->IsSet());

    EXPECT_EQ(SetJobPaused(1), 1);
    EXPECT_EQ(IsJobPaused(), 1);
    EXPECT_EQ(SetJobPaused(0), 1);
    EXPECT_EQ(IsJobPaused(), 0);

    EXPECT_EQ(library_->Detach(), 1);
    EXPECT_EQ(Library::Current(), nullptr);
    EXPECT_EQ(library_->CleanBeganEvent(), nullptr);
    EXPECT_EQ(IsJobPaused(), 0);
    // A fresh attach starts from the load state again.
    library_->SetPanelFlags(0x40);
    EXPECT_EQ(library_->Attach(), 1);
    EXPECT_EQ(GetCurrentFlag(), 1);
    library_.reset();
    EXPECT_EQ(Library::Current(), nullptr);
}

TEST_F(LibraryTest, StateWordOperationsShowInTheExports) {
    Make();
    library_->ClearPanelFlags(FlagNotConnected);
    EXPECT_EQ(GetCurrentFlag(), 0);
    library_->SetPanelFlags(0x80000080);
    EXPECT_EQ(static_cast<uint32_t>(GetCurrentFlag()), 0x80000000u);
    EXPECT_EQ(GetCurrentExtraFlag(), 0x80);
    EXPECT_TRUE(library_->TestPanelFlag(0x80000080));
    library_->ClearPanelFlags(0x80000080);
    EXPECT_EQ(GetCurrentFlag(), 0);
    EXPECT_EQ(GetCurrentExtraFlag(), 0);

    library_->SetPanelFlags(FlagPrinting | FlagPrintTimeMenu);
    library_->ClearPanelFlags(FlagPrinting);
    EXPECT_EQ(GetCurrentFlag(), 0);
}

// The job globals are shared by threads: counts kept by several of them lose nothing.
TEST_F(LibraryTest, JobGlobalsAndWordsTakeConcurrentUpdates) {
    Make();
    library_->ClearPanelFlags(FlagNotConnected);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([this, t] {
            const uint32_t bit = 0x100u << t;
            for (int i = 0; i < 5000; ++i) {
                library_->globals().sentLineCount.fetch_add(1);
                library_->SetPanelFlags(bit);
                library_->ClearPanelFlags(bit);
            }
            library_->SetPanelFlags(bit);
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(library_->globals().sentLineCount.load(), 20000);
    EXPECT_EQ(GetCurrentFlag(), 0xF00);
}

// The print-file reader's parameter commands set the job up through the job exports' values.
TEST_F(LibraryTest, PrintFileParametersReachTheJobSetUp) {
    Make();
    const auto stream =
        prn_test::StreamBuilder().Header(8, 8, 1000, 500).VerticalPosition(0).RasterRaw(0, "ink").data();
    home_.dir().Write("page.prn", stream);
    CPrnReader& reader = library_->prnReader();
    ASSERT_EQ(reader.OpenFile(home_.dir().File("page.prn")), 1);
    ASSERT_EQ(reader.DetectOpenPrnType(), kPrnStream);
    RasterFileHeader record;
    ASSERT_EQ(reader.GetOpenPrnParams(kPrnStream, &record), 1);
    reader.CloseFile();
    const JobGlobals& g = library_->globals();
    EXPECT_EQ(g.xDpi.load(), 360);
    EXPECT_EQ(g.yDpi.load(), 360);
    EXPECT_EQ(g.colorCount.load(), 4);
    EXPECT_EQ(g.colorBits.load(), 1);
    EXPECT_EQ(g.paddedWidth.load(), (record.width + 127) / 128 * 128);
    EXPECT_GT(g.paddedWidth.load(), 0);
    EXPECT_EQ(Pic().ResolutionCode(), 1);
}

}  // namespace
