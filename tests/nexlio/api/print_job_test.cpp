// A print job through the exports on the simulated board: begin, the line split into the line store's
// slots, the end, and the faults of refused and broken jobs.
#include <gtest/gtest.h>

#include <cstring>

#include "library_fixture.h"
#include "nexlio/api/plane_split.h"

namespace {

using namespace nexlio;
using nexlio_testing::LibraryFixture;

class PrintJobTest : public LibraryFixture {
  protected:
    // Freshly built, connected, and its ConfigFreqNum marked so that a change shows.
    void MakeReady() {
        param_.SetParamByIndex(K_ConfigFreqNum, 7);
        Make();
        library_->ClearPanelFlags(FlagNotConnected);
    }
    int FileFreq() { return FileParam().GetParamByIndex(K_ConfigFreqNum); }
};

TEST_F(PrintJobTest, BeginTakesTheInkThinningAndMarksTheJob) {
    param_.SetParamByIndex(K_pass_num, 4);
    MakeReady();
    SetUpJob();
    // pct6 is channel 0.
    ASSERT_EQ(BeginPrint(0, 0, 0, 0, 100, 100, 100, 100, 0, 50, 0, 0), 1);
    const PassJobSettings& thin = Pic().SendData().jobSettings;
    EXPECT_EQ(thin.inkThinCount[0], 16);
    EXPECT_EQ(thin.inkThinMask[0][0], 0x55);
    for (int k = 1; k < 8; ++k) EXPECT_EQ(thin.inkThinCount[k], 0) << k;
    EXPECT_EQ(thin.inkThinMask[1], (std::array<uint8_t, 8>{}));
    EXPECT_EQ(GetCurrentFlag(), FlagPrinting);
    EXPECT_EQ(library_->globals().jobPrinting.load(), 1);
    EXPECT_TRUE(Pic().TestJobFlag(JobOpen));
    // The job's resolution code is in the record while the job runs.
    EXPECT_EQ(FileFreq(), 1);
    // A second begin while the job runs changes nothing of it.
    EXPECT_EQ(Begin(), 0);
    EXPECT_EQ(Job().LastRefusal(), BeginPrintRefusal::JobOpen);
    EXPECT_EQ(GetCurrentFlag(), FlagPrinting);
    EXPECT_EQ(EndPrint(1, 0), 1);
    EXPECT_EQ(GetCurrentFlag(), 0);
    EXPECT_EQ(FileFreq(), 7);
}

TEST_F(PrintJobTest, PassCountBelowOneRefusesTheJobUntouched) {
    for (int passNum : {0, -3}) {
        param_.SetParamByIndex(K_pass_num, passNum);
        MakeReady();
        SetUpJob();
        EXPECT_EQ(Begin(50), 0) << passNum;
        EXPECT_EQ(Job().LastRefusal(), BeginPrintRefusal::PassCount);
        EXPECT_EQ(GetCurrentFlag(), 0);
        EXPECT_EQ(FileFreq(), 7);
        EXPECT_FALSE(Pic().TestJobFlag(JobOpen));
        EXPECT_EQ(SendALine(InkLine(128).data(), 1024, 0), 0);
    }
}

TEST_F(PrintJobTest, RefusedJobGivesTheRecordItsResolutionValueBack) {
    // Far too short a machine for the picture: the job controller refuses it at begin.
    param_.SetParamByIndex(K_MachineTotalSteps, 100);
    MakeReady();
    SetUpJob();
    EXPECT_EQ(Begin(), 0);
    EXPECT_EQ(Job().LastRefusal(), BeginPrintRefusal::JobController);
    EXPECT_EQ(GetCurrentFlag(), 0);
    EXPECT_EQ(FileFreq(), 7);
    EXPECT_EQ(library_->globals().jobPrinting.load(), 0);
    EXPECT_EQ(Job().CurrentSlot(), nullptr);
    EXPECT_FALSE(Job().SplitTables().Ready());
    EXPECT_EQ(SendALine(InkLine(128).data(), 1024, 0), 0);
    // The end afterwards has no job and keeps the value.
    EXPECT_EQ(EndPrint(0, 0), 1);
    EXPECT_EQ(FileFreq(), 7);
}

// Type 6 at 1440 dpi down puts 22 lines in a nozzle row: with 10 media steps a row (20 at the head's
// feed factor) two lines in each 22 would share a media position, so the job is refused at its begin,
// naming why; 11 steps a row (22) give every line a step of its own.
TEST_F(PrintJobTest, AJobWhoseLinesLieCloserThanAMediaStepIsRefused) {
    param_.SetParamByIndex(K_Printer_type, 6);
    MakeReady();
    SetUpJob(1000, 180, 1440);
    nexlio_testing::ExpectRefused(
        "BeginPrint", "its lines lie closer than one media step (22 lines to a nozzle row of 20 steps)",
        [] { return Begin(); });
    EXPECT_EQ(Job().LastRefusal(), BeginPrintRefusal::JobController);
    EXPECT_EQ(GetCurrentFlag(), 0);
    EXPECT_EQ(FileFreq(), 7);

    library_.reset();
    param_.Set_VertMotorOneStepLength(11.0f);
    MakeReady();
    SetUpJob(1000, 180, 1440);
    ASSERT_EQ(Begin(), 1);
    EXPECT_EQ(EndPrint(1, 0), 1);
}

TEST_F(PrintJobTest, MediaEdgesThatCannotBeFoundRefuseTheJob) {
    // No media under the carriage: the measurement at begin finds no edge.
    param_.SetParamByIndex(K_AutoAdjustPaperDown, 1);
    param_.SetParamByIndex(K_test_paper_finish_flag, 0);
    MakeReady();
    SetUpJob();
    EXPECT_EQ(Begin(), 0);
    EXPECT_EQ(Job().LastRefusal(), BeginPrintRefusal::MediaEdges);
    EXPECT_EQ(GetCurrentFlag(), static_cast<int>(FlagLoadPaperError));
    EXPECT_EQ(FileFreq(), 7);
    EXPECT_FALSE(Pic().TestJobFlag(JobOpen));
}

TEST_F(PrintJobTest, MeasuredMediaEdgesGoToTheJob) {
    param_.SetParamByIndex(K_AutoAdjustPaperDown, 1);
    param_.SetParamByIndex(K_test_paper_finish_flag, 1);
    param_.SetParamByIndex(K_test_paper_begin_pos, 900);
    param_.SetParamByIndex(K_test_paper_end_pos, 7000);
    MakeReady();
    SetUpJob();
    ASSERT_EQ(Begin(), 1) << static_cast<int>(Pic().LastBeginRefusal());
    EXPECT_EQ(library_->globals().mediaEdgeMode.load(), 1);
    EXPECT_EQ(library_->globals().mediaEdgeLeft.load(), 900);
    EXPECT_EQ(library_->globals().mediaEdgeRight.load(), 7000);
    EXPECT_EQ(EndPrint(1, 0), 1);
}

TEST_F(PrintJobTest, LineIsSplitIntoTheSlotPlanes) {
    MakeReady();
    SetUpJob(1000, 360, 360);  // W 1024, two planes per row on head type 23
    ASSERT_EQ(Begin(), 1);
    PicLineSlot* slot = Job().CurrentSlot();
    ASSERT_NE(slot, nullptr);
    const int fill = Pic().LineData().FillIndex();

    // Channel row 7 - i goes to plane i: ink in the first byte of channel 7, at byte 100 of channel 5.
    std::vector<uint8_t> line(1024, 0);
    const int rowBytes = 128;
    line[7 * rowBytes + 0] = 0xC3;
    line[5 * rowBytes + 100] = 0x81;
    line[5 * rowBytes + 3] = 0x5A;
    ASSERT_EQ(SendALine(line.data(), 1024, 0), 1);
    EXPECT_EQ(Pic().LineData().FillIndex(), fill + 1);
    EXPECT_EQ(library_->globals().sentLineCount.load(), 1);
    EXPECT_EQ(slot->planeCount, 3);
    EXPECT_EQ(slot->leftBlank, 0);
    EXPECT_EQ(slot->planeLength[0], 64);  // one byte of ink keeps its whole group of eight bytes
    EXPECT_EQ(slot->planeLength[1], 0);
    EXPECT_EQ(slot->planeLength[2], 832);  // 101 bytes rounded up to 104
    EXPECT_EQ(slot->rightBlank, 1024 - 832);

    PlaneSplitTables split;
    ASSERT_TRUE(split.Build(2, 1));
    for (int i = 0; i < 3; ++i) {
        std::vector<uint8_t> expected(rowBytes);
        split.Split(&line[(7 - i) * rowBytes], rowBytes, expected.data());
        EXPECT_EQ(std::memcmp(slot->plane[i], expected.data(), rowBytes), 0) << "plane " << i;
    }
    EXPECT_EQ(EndPrint(1, 0), 1);
}

TEST_F(PrintJobTest, RowsLongerOrShorterThanThePageStayInTheirPlanes) {
    MakeReady();
    SetUpJob(1000, 360, 360);
    ASSERT_EQ(Begin(), 1);
    // Rows of 200 bytes: ink past the page's 128 bytes is off the page.
    PicLineSlot* slot = Job().CurrentSlot();
    std::vector<uint8_t> wide(1600, 0);
    wide[7 * 200 + 127] = 1;
    wide[7 * 200 + 150] = 1;
    wide[6 * 200 + 160] = 1;  // channel 6 has ink off the page only
    ASSERT_EQ(SendALine(wide.data(), 1600, 0), 1);
    EXPECT_EQ(slot->planeCount, 1);
    EXPECT_EQ(slot->planeLength[0], 1024);

    // Rows of 16 bytes: the rest of the page is blank.
    slot = Job().CurrentSlot();
    std::vector<uint8_t> narrow(128, 0);
    narrow[7 * 16 + 15] = 0xFF;
    ASSERT_EQ(SendALine(narrow.data(), 128, 0), 1);
    EXPECT_EQ(slot->planeCount, 1);
    EXPECT_EQ(slot->planeLength[0], 128);
    for (int b = 8; b < 64; ++b) EXPECT_EQ(slot->plane[0][64 + b], 0) << b;
    EXPECT_EQ(EndPrint(1, 0), 1);
}

TEST_F(PrintJobTest, BlankLines) {
    MakeReady();
    SetUpJob();
    ASSERT_EQ(Begin(), 1);
    PicLineSlot* slot = Job().CurrentSlot();
    const int fill = Pic().LineData().FillIndex();
    const std::vector<uint8_t> blank(1024, 0);
    ASSERT_EQ(SendALine(blank.data(), 1024, 0), 1);
    EXPECT_EQ(Pic().LineData().FillIndex(), fill + 1);
    EXPECT_EQ(slot->planeCount, 0);
    ASSERT_EQ(SendALine(blank.data(), 0, 0), 1);  // an empty line is blank too
    EXPECT_EQ(Pic().LineData().FillIndex(), fill + 2);
    EXPECT_EQ(EndPrint(1, 0), 1);

    // Any machine but variant 4: every line is blank, ink or not.
    param_.SetParamByIndex(K_MachineFactorySetting, 0);
    MakeReady();
    SetUpJob();
    ASSERT_EQ(Begin(), 1);
    slot = Job().CurrentSlot();
    ASSERT_EQ(SendALine(InkLine(128).data(), 1024, 0), 1);
    EXPECT_EQ(slot->planeCount, 0);
    EXPECT_EQ(Pic().LineData().LastUsedLine(), 0);
    EXPECT_EQ(EndPrint(1, 0), 1);
}

TEST_F(PrintJobTest, LinesWithoutAJobWriteNothing) {
    MakeReady();
    SetUpJob();
    const auto line = InkLine(128);
    EXPECT_EQ(SendALine(line.data(), 1024, 0), 0);
    EXPECT_EQ(library_->globals().sentLineCount.load(), 0);
    ASSERT_EQ(Begin(), 1);
    EXPECT_EQ(SendALine(nullptr, 1024, 0), 0);
    EXPECT_EQ(SendALine(line.data(), -8, 0), 0);
    EXPECT_EQ(SendALine(line.data(), 1024, 0), 1);
    EXPECT_EQ(EndPrint(1, 0), 1);
    EXPECT_EQ(SendALine(line.data(), 1024, 0), 0);
    EXPECT_EQ(Job().CurrentSlot(), nullptr);
}

TEST_F(PrintJobTest, EndWithoutAJobClearsTheBitAndSavesTheRecord) {
    param_.SetParamByIndex(K_base_point_distance, 1800);
    param_.SetParamByIndex(K_vert_begin_length, 360);
    param_.SetParamByIndex(K_test_paper_begin_pos, 1234);
    param_.SetParamByIndex(K_PrintPosToColorBlockMinDistance, 60);
    param_.Set_color_block_picture_distance(25.4);  // 180 dots: 120 beyond the minimum
    param_.Set_distance_carriage_paper(1.0);
    MakeReady();
    library_->SetPanelFlags(FlagPrinting | FlagPrintTimeMenu);
    EXPECT_EQ(EndPrint(0, 0), 1);
    EXPECT_EQ(GetCurrentFlag(), 0);
    const CPrintParam file = FileParam();
    EXPECT_NEAR(file.Get_distance_carriage_paper(), 1800 / 180.0 * 25.4, 1e-3);
    EXPECT_EQ(file.GetParamByIndex(K_ConfigFreqNum), 7);  // no job kept a value to give back
    EXPECT_EQ(library_->panel().panelPosH.load(), 16);    // 120 dots = 16.9 mm
    EXPECT_EQ(library_->panel().panelPosV.load(), 50);
    EXPECT_EQ(library_->panel().mediaLeftEdge.load(), 1234);
    EXPECT_EQ(Pic().ResolutionCode(), 0);
}

TEST_F(PrintJobTest, EndAfterTheControllerLostItsJobStillEndsTheLibrarysJob) {
    MakeReady();
    SetUpJob();
    ASSERT_EQ(Begin(), 1);
    // The controller's job ends behind the library's back; its own stop then refuses.
    ASSERT_EQ(Pic().StopPrintJob(1, 0), 1);
    EXPECT_EQ(EndPrint(0, 0), 0);
    EXPECT_EQ(GetCurrentFlag(), 0);
    EXPECT_EQ(library_->globals().jobPrinting.load(), 0);
    EXPECT_EQ(FileFreq(), 7);
    // The next job is not refused.
    ASSERT_EQ(Begin(), 1);
    EXPECT_EQ(EndPrint(1, 0), 1);
}

TEST_F(PrintJobTest, JobThroughTheExportsPrintsAndEnds) {
    MakeReady();
    SetUpJob(1000, 360, 360);
    ASSERT_EQ(Begin(), 1);
    const int lines = LinesToFirstBand() + 2 * LinesPerBand() + 5;
    ASSERT_TRUE(SendLines(lines, InkLine(128)));
    EXPECT_EQ(library_->globals().sentLineCount.load(), lines);
    EXPECT_EQ(EndPrint(0, 0), 1);
    EXPECT_EQ(GetCurrentFlag(), 0);
    EXPECT_EQ(library_->globals().jobPrinting.load(), 0);
    EXPECT_EQ(Pic().JobFlags(), 0u);
    EXPECT_FALSE(Job().SplitTables().Ready());
    // At least the three bands sent and the flush of the held lines.
    EXPECT_GE(board_.PassTransfers().size(), 4u);
    EXPECT_EQ(FileFreq(), 7);
    EXPECT_EQ(messages_->Count(), 0u);
}

}  // namespace
