// The dialog models without a display: the keyword's OK, the encoder dpi measurement with the distance
// it refuses and the one it saves, and the step-length calibration's questions and answers.
#include "zelvane/engineer/engineer_dialogs.h"

#include <gtest/gtest.h>

#include "platform/message_box.h"
#include "support/temp_dir.h"
#include "zelvane/support/engineer_device.h"

namespace zelvane {
namespace {

class DialogModelTest : public ::testing::Test {
  protected:
    DialogModelTest() {
        device.SetPresent(true);
        device.SetFlags(0);
    }
    // Caption and text are joined, so one comparison checks the wording, the order and the number
    // of boxes shown so far in the test.
    std::vector<std::string> Boxes() const {
        std::vector<std::string> texts;
        for (const auto& box : boxes->Messages()) texts.push_back(box.caption + ": " + box.text);
        return texts;
    }

    testing_support::EngineerDevice device;
    JobListModel rows;
    // Built from references to device and rows, so it stands after them: members are destroyed in
    // reverse order, and this one goes first.
    EngineerFunctions functions{device, rows};
    std::shared_ptr<platform::RecordingPresenter> boxes = std::make_shared<platform::RecordingPresenter>();
    platform::ScopedMessagePresenter scoped{boxes};
};

TEST_F(DialogModelTest, AWrongKeywordKeepsTheDialogWithItsMessage) {
    testing_support::TempDir dir;
    EngineerKeyword keyword(dir.path());
    KeywordDialogModel model(keyword);
    // The two tries differ only in the case of the last letter, so the comparison has to respect
    // case.
    EXPECT_FALSE(model.Ok("GARNETWILDOx"));
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Zelvane: Password Error, Engineer Mode Can't be Open"});
    EXPECT_TRUE(model.Ok("GARNETWILDOX"));
    // Still the one box of the failed try: a right keyword is accepted without a message.
    EXPECT_EQ(boxes->Count(), 1u);
}

TEST_F(DialogModelTest, TheCountWaitsForASuccessfulTest) {
    VertDpiDialogModel model(device, &functions);
    EXPECT_FALSE(model.countEnabled());
    // Refused without a box, as the comparison after the failed test shows: it finds the encoder
    // error alone.
    EXPECT_FALSE(model.Count("100"));

    device.SetResult("VertDpiTestBegin", 0);
    EXPECT_FALSE(model.TestBegin());
    EXPECT_FALSE(model.countEnabled());
    EXPECT_EQ(Boxes(),
              std::vector<std::string>{"ERROR: Get vert step count error, Please check encoder system"});

    device.SetResult("VertDpiTestBegin", 1);
    device.SetMeasuredCount(25400);
    EXPECT_TRUE(model.TestBegin());
    EXPECT_TRUE(model.countEnabled());
    EXPECT_EQ(model.measuredCount(), 25400);
    // Measuring stores nothing by itself, and the early Count was stopped before the export.
    EXPECT_EQ(device.EngineerCount("CountVertDpi"), 0);
    EXPECT_FALSE(functions.Busy());  // the flag is held only while it measures
}

struct DistanceCase {
    const char* name;
    const char* text;
};

class RefusedDistanceTest : public DialogModelTest, public ::testing::WithParamInterface<DistanceCase> {};

TEST_P(RefusedDistanceTest, NothingIsStored) {
    VertDpiDialogModel model(device);
    device.SetMeasuredCount(25400);
    // The measurement succeeds first, so the distance text is the only reason left for a refusal.
    ASSERT_TRUE(model.TestBegin());
    EXPECT_FALSE(model.Count(GetParam().text));
    EXPECT_EQ(device.EngineerCount("CountVertDpi"), 0);
    EXPECT_EQ(Boxes(), std::vector<std::string>{
                           "ERROR: The vert move distance must be a number of millimetres above 0."});
}

// Several cases pass a careless check: "-0" is not below 0, "nan" makes every ordered comparison
// false, "12mm" begins with a valid number, "1e40" exceeds the range of a float or a 64-bit
// integer, and "1e-50" is above 0 but becomes 0 in thousandths of a millimetre.
INSTANTIATE_TEST_SUITE_P(Distance, RefusedDistanceTest,
                         ::testing::Values(DistanceCase{"Zero", "0"}, DistanceCase{"NegativeZero", "-0"},
                                           DistanceCase{"Negative", "-12.5"}, DistanceCase{"Empty", ""},
                                           DistanceCase{"Letters", "abc"}, DistanceCase{"Trailing", "12mm"},
                                           DistanceCase{"NotANumber", "nan"}, DistanceCase{"Infinite", "inf"},
                                           DistanceCase{"TooLarge", "1e40"},
                                           DistanceCase{"TooSmall", "1e-50"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DialogModelTest, AMeasurementThatGivesNoDpiIsRefused) {
    VertDpiDialogModel model(device);
    // A count of 0 still lets the test succeed; Count refuses it later, with a message other than
    // the one for a bad distance.
    device.SetMeasuredCount(0);
    ASSERT_TRUE(model.TestBegin());
    EXPECT_FALSE(model.Count("100"));
    EXPECT_EQ(device.EngineerCount("CountVertDpi"), 0);
    EXPECT_EQ(Boxes(),
              std::vector<std::string>{"ERROR: The measured distance and count give no encoder dpi."});
}

TEST_F(DialogModelTest, AGoodDistanceIsSaved) {
    VertDpiDialogModel model(device);
    device.SetMeasuredCount(25400);
    ASSERT_TRUE(model.TestBegin());
    // Blanks around the number are accepted. The export takes thousandths of a millimetre: 254.5 *
    // 1000 = 254500, followed by the measured count 25400 unchanged.
    EXPECT_TRUE(model.Count(" 254.5 "));
    EXPECT_EQ(device.EngineerCalls(),
              (std::vector<std::string>{"VertDpiTestBegin()", "CountVertDpi(254500,25400)"}));
    EXPECT_EQ(Boxes(),
              std::vector<std::string>{
                  "PROMOTE: Count encoder dpi Param Success,will be reset software after push \"OK\""});
    // The library refusing it: no success box.
    device.SetResult("CountVertDpi", 0);
    EXPECT_FALSE(model.Count("100"));
    EXPECT_EQ(boxes->Count(), 1u);
}

TEST_F(DialogModelTest, NoMeasurementWhileAnotherActionMovesThePrinter) {
    VertDpiDialogModel model(device, &functions);
    // Claims the flag by hand to play the other action; Release at the end gives it back, as
    // nothing here does so by scope.
    ASSERT_TRUE(functions.TryClaim());
    EXPECT_FALSE(model.TestBegin());
    EXPECT_FALSE(AdjustVertOneStepLength(device, &functions));
    EXPECT_EQ(device.EngineerCount("VertDpiTestBegin"), 0);
    EXPECT_EQ(device.EngineerCount("AutoAdjustVertOneStepLength"), 0);
    functions.Release();
}

TEST_F(DialogModelTest, TheTimerShowsTheCounters) {
    VertDpiDialogModel model(device);
    // 40000 does not fit a signed 16-bit number and -17 needs its sign, so the texts show that
    // neither is lost.
    device.SetVertData(40000, -17);
    model.Refresh();
    EXPECT_EQ(model.stepsText(), "40000");
    EXPECT_EQ(model.countsText(), "-17");
}

TEST_F(DialogModelTest, StepLengthAskedAnsweredAndReported) {
    // No: nothing.
    boxes->QueueAnswer(platform::MessageAnswer::No);
    EXPECT_FALSE(AdjustVertOneStepLength(device, &functions));
    EXPECT_EQ(device.EngineerCount("AutoAdjustVertOneStepLength"), 0);
    // Yes and refused: the error, no restart.
    device.SetResult("AutoAdjustVertOneStepLength", 0);
    boxes->QueueAnswer(platform::MessageAnswer::Yes);
    EXPECT_FALSE(AdjustVertOneStepLength(device, &functions));
    // Yes and done: the success, then the restart.
    device.SetResult("AutoAdjustVertOneStepLength", 1);
    boxes->QueueAnswer(platform::MessageAnswer::Yes);
    EXPECT_TRUE(AdjustVertOneStepLength(device, &functions));
    // One call for each Yes; the No never reached the export.
    EXPECT_EQ(device.EngineerCount("AutoAdjustVertOneStepLength"), 2);
    EXPECT_EQ(
        Boxes(),
        (std::vector<std::string>{
            "Promote: Re-count VertOneStepLength Param Again?",
            "Promote: Re-count VertOneStepLength Param Again?",
            "ERROR: encode dpi error or not select vert adjust system param",
            "Promote: Re-count VertOneStepLength Param Again?",
            "PROMOTE: Count VertOneStepLength Param Success, will be reset software after push \"OK\""}));
    // The flag is back after the last call. Had the refused calibration kept it, the next one
    // would have returned false without calling the export.
    EXPECT_FALSE(functions.Busy());
}

}  // namespace
}  // namespace zelvane
