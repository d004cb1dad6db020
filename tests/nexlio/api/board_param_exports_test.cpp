// The parameters in board memory, the heater and fan power and the vertical calibration, through the
// exports on the simulated board.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "library_fixture.h"

namespace {

using namespace nexlio;
using nexlio_testing::ExpectRefused;
using nexlio_testing::LibraryFixture;

// Board memory words are little-endian. The top byte is cast before its shift because a value of
// 0x80 or more shifted by 24 would not fit a signed int. The caller must have read at least word *
// 4 + 4 bytes.
uint32_t Word(const std::vector<uint8_t>& bytes, size_t word) {
    const uint8_t* b = &bytes[word * 4];
    return b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
}

// The tests set param_ first, then call Ready(), then use the exports. Results are read back from
// the simulated board or from a fresh FileParam(), so a value held only in the library's memory
// would not pass.
class BoardParamTest : public LibraryFixture {
  protected:
    // The record is cleared last, so whatever building the library sends to the board does not
    // enter a test's request counts.
    void Ready() {
        Make();
        library_->ClearPanelFlags(FlagNotConnected);
        board_.ClearRecord();
    }
    // Each 0xB7 request carries one 32-bit word, with the byte offset in its value field, so this
    // count is also the number of words moved. A request made to fail is counted too.
    size_t MemoryRequests(boardsim::Request::Kind kind) const {
        size_t n = 0;
        for (const auto& r : board_.Requests())
            if (r.request == 0xB7 && r.kind == kind) ++n;
        return n;
    }
    // Writes word 0 = count and words 1.. = 1000 + k into board memory through the export's own format.
    void PutCopy(uint32_t count) {
        // The board gets a copy that differs from the test's own parameters: key k holds 1000 + k.
        // The file must be saved before the export runs, because the export sends what the file
        // holds. Word 0 is then overwritten with the wanted count, leaving the keys in place, and
        // the record is cleared so that a test sees only its own requests.
        CPrintParam file;
        for (int k = 0; k < 277; ++k) file.SetParamByIndex(k, 1000 + k);
        ASSERT_EQ(file.SaveConfig(), 1);
        ASSERT_EQ(SaveConfigToBoard(), 1);
        ASSERT_EQ(Pic().SaveConfigToBoard(0, count), 1);
        ASSERT_EQ(param_.SaveConfig(), 1);  // "config.ini" back as the test set it
        board_.ClearRecord();
    }
};

// The copy is one count word followed by 277 keys, 278 writes in all. Key k lies in word k + 1, so
// key 0 is word 1 and key 276 is word 277.
TEST_F(BoardParamTest, SaveWritesTheCountAndKeysZeroTo276) {
    param_.SetParamByIndex(0, 17);
    param_.SetParamByIndex(276, -5);
    Ready();
    ASSERT_EQ(SaveConfigToBoard(), 1);
    EXPECT_EQ(MemoryRequests(boardsim::Request::Kind::Write), 278u);
    // One word more than the copy is read, so that a write past its end would show.
    const auto memory = board_.Memory(0, 278 * 4 + 4);
    EXPECT_EQ(Word(memory, 0), 277u);
    EXPECT_EQ(Word(memory, 1), 17u);
    EXPECT_EQ(Word(memory, 1 + K_MachineTotalSteps), 13275u);
    EXPECT_EQ(static_cast<int32_t>(Word(memory, 277)), -5);
    EXPECT_EQ(Word(memory, 278), 0u);  // nothing beyond

    // A failed write stops the copy there.
    board_.ClearRecord();
    // Byte offset 40 is word 10, which is key 9. Words 0 to 9 succeed and the failing write is
    // counted as well, hence 11 writes.
    board_.FailRequests([](const boardsim::Request& r) { return r.request == 0xB7 && r.value == 40; });
    ExpectRefused("SaveConfigToBoard", "key 9", [] { return SaveConfigToBoard(); });
    EXPECT_EQ(MemoryRequests(boardsim::Request::Kind::Write), 11u);
}

struct LoadCase {
    const char* name;
    uint32_t count;  // word 0
    int loaded;      // keys taken from the board; -1: refused
};

class BoardParamLoadTest : public BoardParamTest, public ::testing::WithParamInterface<LoadCase> {};

// The file starts with 3 and 276 in keys 3 and 276, while the board holds 1003 and 1276, so each
// value read at the end tells which source it came from.
TEST_P(BoardParamLoadTest, LoadsTheKeysWordZeroCounts) {
    const LoadCase& c = GetParam();
    param_.SetParamByIndex(3, 3);
    param_.SetParamByIndex(276, 276);
    Ready();
    PutCopy(c.count);
    if (c.loaded < 0) {
        ExpectRefused("LoadConfigToBoard", "no parameter copy", [] { return LoadConfigToBoard(); });
        // The count is checked before any key is read, so a refused copy costs the single read of
        // word 0.
        EXPECT_EQ(MemoryRequests(boardsim::Request::Kind::Read), 1u);
    } else {
        EXPECT_EQ(LoadConfigToBoard(), 1);
        // One read for the count and one for each key it announces: a count of 5 gives 6 reads.
        EXPECT_EQ(MemoryRequests(boardsim::Request::Kind::Read), 1u + c.loaded);
    }
    const CPrintParam file = FileParam();
    // A count of 5 brings keys 0 to 4, so key 3 changes and key 276 keeps the file's value. A
    // refused load, with loaded at -1, leaves both as they were.
    EXPECT_EQ(file.GetParamByIndex(3), c.loaded > 3 ? 1003 : 3);
    EXPECT_EQ(file.GetParamByIndex(276), c.loaded == 277 ? 1276 : 276);
}

// The accepted counts run from 1 to 277; 0 and 278 are the nearest values outside.
INSTANTIATE_TEST_SUITE_P(Counts, BoardParamLoadTest,
                         ::testing::Values(LoadCase{"Zero", 0, -1}, LoadCase{"Above277", 278, -1},
                                           LoadCase{"Five", 5, 5}, LoadCase{"All", 277, 277}),
                         [](const ::testing::TestParamInfo<LoadCase>& info) {
                             return std::string(info.param.name);
                         });

// Byte offset 800 is word 200, which is key 199. Key 3 has been read by then, yet the file still
// holds 3: a load must save only after the last key has arrived, or a broken transfer would leave
// a mixture of two parameter sets.
TEST_F(BoardParamTest, LoadWithAFailedReadSavesNothing) {
    param_.SetParamByIndex(3, 3);
    Ready();
    PutCopy(277);
    board_.FailRequests([](const boardsim::Request& r) { return r.request == 0xB7 && r.value == 4 * 200; });
    ExpectRefused("LoadConfigToBoard", "key 199", [] { return LoadConfigToBoard(); });
    EXPECT_EQ(FileParam().GetParamByIndex(3), 3);
}

TEST_F(BoardParamTest, BasicParamBlocksRefuseANullBlock) {
    Ready();
    uint8_t block[16];
    // The fill differs from the zeros the board returns, so a zero afterwards proves that the byte
    // was written.
    std::fill(std::begin(block), std::end(block), 0xEE);
    EXPECT_EQ(SetUsbBasicParam(block, 15), 1);
    EXPECT_EQ(GetUsbBasicParamSeiko(block, 16), 1);
    // The block transfers are empty on this board: every copy reads zero.
    EXPECT_EQ(block[0], 0);
    // The last of the 16 bytes shows that the whole block was filled, not just its start.
    EXPECT_EQ(block[15], 0);
    ExpectRefused("GetUsbBasicParam", "a null parameter block", [] { return GetUsbBasicParam(nullptr, 15); });
    ExpectRefused("SetUsbBasicParamSeiko", "a null parameter block",
                  [] { return SetUsbBasicParamSeiko(nullptr, 16); });
}

// ---- heater and fan power

class PowerTest : public BoardParamTest {
  protected:
    // Register 131 takes the three set points as text, two digits each, in the order front,
    // middle, back: 50, 40 and 30 become "504030".
    std::string SetPoints() const {
        const auto bytes = board_.RegisterBytes(131);
        return std::string(bytes.begin(), bytes.end());
    }
    // The kept set points are read from the file, since they have to outlast the library object.
    std::vector<int> SavedSetPoints() const {
        const CPrintParam file = FileParam();
        return {file.GetParamByIndex(K_save_front_set_heat_tempreture),
                file.GetParamByIndex(K_save_mid_set_heat_tempreture),
                file.GetParamByIndex(K_save_back_set_heat_tempreture)};
    }
};

// Switching off saves the present set points and then writes zeros. A second switch-off finds only
// zeros and must not save them, or the next switch-on would have nothing to restore.
TEST_F(PowerTest, HeatersOffTwiceAndOnAgainKeepTheSetPoints) {
    Ready();
    // Heaters at 0: switching on takes the kept set points (50, 40, 30 by default).
    EXPECT_EQ(OpenHeatPower(), 1);
    EXPECT_EQ(SetPoints(), "504030");
    ASSERT_EQ(Pic().SetHeaterTemps(45, 35, 28), 1);
    EXPECT_EQ(CloseHeatPower(), 1);
    EXPECT_EQ(SetPoints(), "000000");
    EXPECT_EQ(SavedSetPoints(), (std::vector<int>{45, 35, 28}));
    EXPECT_EQ(CloseHeatPower(), 1);  // already off: the kept ones stay
    EXPECT_EQ(SavedSetPoints(), (std::vector<int>{45, 35, 28}));
    EXPECT_EQ(OpenHeatPower(), 1);
    EXPECT_EQ(SetPoints(), "453528");

    // A failed read changes nothing.
    board_.FailRequests([](const boardsim::Request& r) { return r.request == 0xB8 && r.value == 132; });
    // Switching off depends on this read. When it fails there are no set points to keep, so
    // neither the register nor the file may change.
    ExpectRefused("CloseHeatPower", "could not be read", [] { return CloseHeatPower(); });
    EXPECT_EQ(SetPoints(), "453528");
    EXPECT_EQ(SavedSetPoints(), (std::vector<int>{45, 35, 28}));
}

// SetFanPower passes its level on as given, while OpenFanPower picks a level from the speed
// setting, where 1 gives 220.
TEST_F(PowerTest, FanLevelsAndTimes) {
    param_.SetParamByIndex(K_Fan_Speed_Setting, 1);
    Ready();
    EXPECT_EQ(SetFanPower(120), 1);
    EXPECT_EQ(CloseFanPower(), 1);
    EXPECT_EQ(OpenFanPower(), 1);  // the middle speed
    const std::vector<std::vector<uint8_t>> expected = {{120}, {0}, {220}};
    EXPECT_EQ(board_.WritesTo(18), expected);

    struct Case {
        int minutes;
        int ticks;
    };
    // A minute is 600 ticks, so 10 minutes give 6000. A negative time gives 0, and 4,000,000
    // minutes would be 2,400,000,000 ticks, beyond 32 bits, so the result stops at the largest
    // int32_t. The library is not rebuilt between cases: the export takes the time from the file
    // at each call.
    for (const Case& c :
         {Case{10, 6000}, Case{-5, 0}, Case{4'000'000, std::numeric_limits<int32_t>::max()}}) {
        CPrintParam file;
        file.SetParamByIndex(K_FanCloseTime, c.minutes);
        ASSERT_EQ(file.SaveConfig(), 1);
        EXPECT_EQ(GetFanCloseTime(), c.ticks) << c.minutes;
    }
    // The export returns the port it was given, not the usual 1 for success.
    EXPECT_EQ(SetPrinterServerPort(9200), 9200);
    EXPECT_EQ(library_->panel().panelServerPort.load(), 9200);
}

// ---- vertical calibration

class VertCalibrationTest : public BoardParamTest {
  protected:
    float FileDpi() const { return FileParam().Get_Adjust_Vert_Motor_Move_Device_Dpi(); }
};

struct DpiCase {
    const char* name;
    double distance;
    int counts;
};

// The resolution is counts * 25.4 / distance. Zero, negative or non-finite inputs give no usable
// value, and the last case passes each input on its own but gives about 2.5e12.
class CountVertDpiRefusalTest : public VertCalibrationTest, public ::testing::WithParamInterface<DpiCase> {};

TEST_P(CountVertDpiRefusalTest, SavesNothing) {
    const DpiCase& c = GetParam();
    Ready();
    const float before = FileDpi();
    ExpectRefused("CountVertDpi", "", [&] { return CountVertDpi(c.distance, c.counts); });
    // Exact comparison of floats is right here, because the stored value must not have been
    // touched at all.
    EXPECT_EQ(FileDpi(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Garbage, CountVertDpiRefusalTest,
    ::testing::Values(DpiCase{"ZeroDistance", 0.0, 5000}, DpiCase{"NegativeDistance", -3.0, 5000},
                      DpiCase{"NotANumber", std::nan(""), 5000},
                      DpiCase{"Infinite", std::numeric_limits<double>::infinity(), 5000},
                      DpiCase{"ZeroCounts", 100.0, 0}, DpiCase{"NegativeCounts", 100.0, -40},
                      DpiCase{"TooFine", 1e-6, 100000}),
    [](const ::testing::TestParamInfo<DpiCase>& info) { return std::string(info.param.name); });

TEST_F(VertCalibrationTest, MeasuredCountsGiveTheResolution) {
    // Half a count for each motor step: the 40000 steps of the test move give 20000 counts.
    board_.SetFeedEncoder(0.5);
    Ready();
    int counts = 0;
    ASSERT_EQ(VertDpiTestBegin(&counts), 1);
    EXPECT_EQ(counts, 20000);
    // The counters restart first: 0x10, then 0x20 (which the board clears), then the knife up again.
    const std::vector<std::vector<uint8_t>> outputs = {{0x10}, {0x30}, {0x00}};
    EXPECT_EQ(board_.WritesTo(5), outputs);
    int steps = 0, encoder = 0;
    EXPECT_EQ(GetVertMotorSystemData(&steps, &encoder), 1);
    EXPECT_EQ(steps, 40000);
    EXPECT_EQ(encoder, 20000);
    // 254 mm is 10 inches, so 20000 counts give 2000 counts an inch.
    EXPECT_EQ(CountVertDpi(254.0, counts), 1);
    EXPECT_FLOAT_EQ(FileDpi(), 2000.0f);

    // Step length: 40000 steps over 20000 counts at 2000 counts a turn of 360: 4 steps a degree.
    CPrintParam file;
    // This save must keep the resolution just stored by CountVertDpi, because the expected step
    // length is worked out from 2000.
    file.SetParamByIndex(K_Is_Adjust_Vert_Motor_Move, 1);
    ASSERT_EQ(file.SaveConfig(), 1);
    ASSERT_EQ(AutoAdjustVertOneStepLength(), 1);
    const CPrintParam after = FileParam();
    // 40000 steps over 20000 counts is 2 steps a count; times 2000 and divided by 360 this is
    // about 11.11.
    EXPECT_NEAR(after.Get_VertMotorOneStepLength(), 40000.0 / 3600.0, 1e-4);
    // The pulse factor follows from the step length: 11.11 / 360 * 1016 is about 31.36.
    EXPECT_NEAR(after.Get_keziji_x_step_to_mulse(), 40000.0 / 3600.0 / 360.0 * 1016.0, 1e-4);
}

TEST_F(VertCalibrationTest, EncoderThatDoesNotMoveSavesNothing) {
    param_.SetParamByIndex(K_Is_Adjust_Vert_Motor_Move, 1);
    board_.SetFeedEncoder(0.0);
    Ready();
    // The start value of -1 tells an output left alone from a count of 0 written to it.
    int counts = -1;
    ExpectRefused("VertDpiTestBegin", "counted 0", [&] { return VertDpiTestBegin(&counts); });
    EXPECT_EQ(counts, -1);
    // Both values derived from the step length are noted, since a division by 0 counts would spoil
    // the two together.
    const float length = FileParam().Get_VertMotorOneStepLength();
    const double pulses = FileParam().Get_keziji_x_step_to_mulse();
    ExpectRefused("AutoAdjustVertOneStepLength", "0 encoder counts",
                  [] { return AutoAdjustVertOneStepLength(); });
    EXPECT_EQ(FileParam().Get_VertMotorOneStepLength(), length);
    EXPECT_EQ(FileParam().Get_keziji_x_step_to_mulse(), pulses);
}

// The selection is checked before the calibration, and both before the motor moves, so one saved
// file at a time leads through the refusals to a run that works.
TEST_F(VertCalibrationTest, StepLengthNeedsTheEncoderSelectedAndCalibrated) {
    Ready();
    ExpectRefused("AutoAdjustVertOneStepLength", "not selected",
                  [] { return AutoAdjustVertOneStepLength(); });
    CPrintParam file;
    file.SetParamByIndex(K_Is_Adjust_Vert_Motor_Move, 1);
    file.Set_Adjust_Vert_Motor_Move_Device_Dpi(1000.0f);
    ASSERT_EQ(file.SaveConfig(), 1);
    ExpectRefused("AutoAdjustVertOneStepLength", "not calibrated",
                  [] { return AutoAdjustVertOneStepLength(); });
    EXPECT_TRUE(board_.Moves().empty());
    // The default resolution of 1.0 runs.
    file.Set_Adjust_Vert_Motor_Move_Device_Dpi(1.0f);
    ASSERT_EQ(file.SaveConfig(), 1);
    EXPECT_EQ(AutoAdjustVertOneStepLength(), 1);
}

TEST_F(VertCalibrationTest, RefusedWhileAJobRuns) {
    Ready();
    SetUpJob();
    ASSERT_EQ(Begin(), 1);
    // Cleared after the begin, so that only what the refused calls do can appear in the record.
    board_.ClearRecord();
    int counts = 0;
    ExpectRefused("VertDpiTestBegin", "a print job is open", [&] { return VertDpiTestBegin(&counts); });
    ExpectRefused("ResetVertMotorSystem", "a print job is open", [] { return ResetVertMotorSystem(); });
    EXPECT_TRUE(board_.Moves().empty());
    // The refusal has to come before the counters are restarted through register 5, not just
    // before the move.
    EXPECT_TRUE(board_.WritesTo(5).empty());
    EXPECT_EQ(EndPrint(1, 0), 1);
}

}  // namespace
