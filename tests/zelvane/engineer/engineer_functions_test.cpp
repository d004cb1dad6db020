// The engineer's workers over a stand-in of the library: one cleaning at a time, one busy flag for the
// print and carriage actions that the job server sees, the adjustment print's own row, the picture each
// command prints, and the end that cancels a running print and joins within its bound.
#include "zelvane/engineer/engineer_functions.h"

#include <gtest/gtest.h>

#include "zelvane/app/frame_commands.h"
#include "zelvane/engineer/engineer_texts.h"
#include "zelvane/support/engineer_device.h"

namespace zelvane {
namespace {

// Starts engineer commands, whose library calls run on workers, and looks at them midway: Hold
// keeps a named export from returning, Inside tells how many calls are in progress, and Let
// releases the export. The usual order is therefore Hold, Command, a wait for Inside, the checks,
// Let, and Idle before the call log is read. Busy is true for a cleaning as well as for a print or
// carriage action, while cleaning() tells of the cleaning alone. An adjustment print also keeps a
// row in the job list shared with network jobs.
class EngineerFunctionsTest : public ::testing::Test {
  protected:
    EngineerFunctionsTest() {
        device.SetPresent(true);
        device.SetFlags(0);
    }
    // Runs before the members are destroyed, so the workers are asked to end while device and rows
    // still exist. Tests that call Shutdown themselves get a second call here.
    ~EngineerFunctionsTest() override { functions.Shutdown(5000); }

    // Waits for both kinds of work, cleaning included. Callers assert the result before they read
    // the log, since a worker that is still running could add to it.
    bool Idle() {
        return device.WaitFor([this] { return !functions.Busy(); });
    }

    testing_support::EngineerDevice device;
    JobListModel rows;
    EngineerFunctions functions{device, rows};
};

TEST_F(EngineerFunctionsTest, TwoQuickCleaningCommandsStartOneCleaning) {
    // Without the hold the first cleaning could end before the second command arrives, and that
    // command would then rightly start another.
    device.Hold("PrintHeadClearBeginOrReturn");
    EXPECT_TRUE(functions.Command(kCmdPrintheadClean));
    EXPECT_FALSE(functions.Command(kCmdPrintheadClean));
    EXPECT_TRUE(functions.Busy());
    device.Let("PrintHeadClearBeginOrReturn");
    ASSERT_TRUE(Idle());
    EXPECT_EQ(device.EngineerCalls(),
              (std::vector<std::string>{"BeginClearProgress()", "PrintHeadClearBeginOrReturn()"}));
    // Once it has ended, the next click cleans again.
    EXPECT_TRUE(functions.Command(kCmdPrintheadClean));
    ASSERT_TRUE(Idle());
    EXPECT_EQ(device.EngineerCount("PrintHeadClearBeginOrReturn"), 2);
}

TEST_F(EngineerFunctionsTest, ACleaningRunsBesideAPrintAndThePrintStaysSingle) {
    device.Hold("ParamStateAdjustPicture");
    device.Hold("PrintHeadClearBeginOrReturn");
    ASSERT_TRUE(functions.Command(kCmdPrintStatePic));
    // Command can return before its worker reaches the export; the wait makes sure the picture is
    // under way before the state word says so.
    ASSERT_TRUE(device.WaitFor([this] { return device.Inside() == 1; }));
    device.SetFlags(0x2);  // the picture prints
    EXPECT_TRUE(functions.Command(kCmdPrintheadClean));
    EXPECT_TRUE(functions.cleaning());
    device.Let("PrintHeadClearBeginOrReturn");
    ASSERT_TRUE(device.WaitFor([this] { return !functions.cleaning(); }));
    // The end of the cleaning must not clear the print's claim: the picture is still held in its
    // export, so Busy stays true.
    EXPECT_TRUE(functions.Busy());
    device.Let("ParamStateAdjustPicture");
    ASSERT_TRUE(Idle());
}

// While one of the three busy actions runs, none of the three starts, whatever the state word says.
struct BusyCase {
    const char* name;
    int first;
    // The export that the first action calls; holding it keeps that action running while the
    // others are tried.
    const char* firstExport;
};

class SharedBusyFlagTest : public EngineerFunctionsTest, public ::testing::WithParamInterface<BusyCase> {};

TEST_P(SharedBusyFlagTest, OneActionAtATime) {
    device.Hold(GetParam().firstExport);
    ASSERT_TRUE(functions.Command(GetParam().first));
    // The state word is still 0 before the worker's call has begun: the flag alone refuses.
    for (int command : {kCmdPrintSameColorPic, kCmdAutoCutPaper, kCmdAutoTestPaper, kCmdPrintVertPic})
        EXPECT_FALSE(functions.Command(command)) << command;
    EXPECT_TRUE(functions.Busy());
    device.Let(GetParam().firstExport);
    ASSERT_TRUE(Idle());
    // Only the first action's call is logged, so the four refused commands never reached the
    // library.
    EXPECT_EQ(device.EngineerCalls().size(), 1u);
    EXPECT_TRUE(functions.Command(kCmdAutoTestPaper));
    ASSERT_TRUE(Idle());
    // The last command adds one GetAdjustPaperDown. When the first action was the test paper too,
    // its own call makes 2; after a print or a cut the count is 1.
    EXPECT_EQ(device.EngineerCount("GetAdjustPaperDown"), GetParam().first == kCmdAutoTestPaper ? 2 : 1);
}

INSTANTIATE_TEST_SUITE_P(
    First, SharedBusyFlagTest,
    ::testing::Values(BusyCase{"AdjustPrint", kCmdPrintSameColorPic, "ParamPrintTongHeadAdjustPicture"},
                      BusyCase{"AutoCut", kCmdAutoCutPaper, "SetAutoCutPaper"},
                      BusyCase{"AutoTestPaper", kCmdAutoTestPaper, "GetAdjustPaperDown"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EngineerFunctionsTest, TheMenuRuleIsAppliedWhenTheCommandArrives) {
    device.SetFlags(0x2);  // a network job prints
    EXPECT_FALSE(functions.Command(kCmdPrintStatePic));
    EXPECT_FALSE(functions.Command(kCmdAutoCutPaper));
    EXPECT_FALSE(functions.Command(kCmdAutoTestPaper));
    EXPECT_TRUE(functions.Command(kCmdPrintheadClean));  // cleaning is allowed during a print
    ASSERT_TRUE(Idle());
    // Replaces the whole state word, so the printing bit 0x2 is gone as well and only the error
    // bit is left for the rule to judge.
    device.SetFlags(0x200000);  // LOAD PAPER ERROR: the test paper may be tried again
    EXPECT_TRUE(functions.Command(kCmdAutoTestPaper));
    ASSERT_TRUE(Idle());
    EXPECT_EQ(device.EngineerCalls(),
              (std::vector<std::string>{"BeginClearProgress()", "PrintHeadClearBeginOrReturn()",
                                        "GetAdjustPaperDown()"}));
}

TEST_F(EngineerFunctionsTest, NoDeviceNoAdjustmentPrint) {
    // The state word is still 0 from the fixture, so the absent device is the only reason for the
    // refusal.
    device.SetPresent(false);
    EXPECT_FALSE(functions.Command(kCmdPrintStatePic));
    EXPECT_FALSE(functions.Busy());
    EXPECT_TRUE(device.EngineerCalls().empty());
    EXPECT_EQ(rows.RowCount(), 0u);
}

TEST_F(EngineerFunctionsTest, TheRowIsThePrintsOwnAndOnlyItGoes) {
    device.Hold("ParamPrintTongHeadAdjustPicture");
    ASSERT_TRUE(functions.Command(kCmdPrintSameColorPic));
    // Once the export has been entered, the print's row is already listed, which fixes the order
    // of the two rows checked below.
    ASSERT_TRUE(device.WaitFor([this] { return device.Inside() == 1; }));
    // A network job's row comes after the print's.
    ASSERT_TRUE(rows.AddJobRow(5, "job-5"));
    auto listed = rows.Rows();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].name, "Same Adjust Print");
    EXPECT_EQ(listed[0].state, "Printing");
    device.Let("ParamPrintTongHeadAdjustPicture");
    ASSERT_TRUE(Idle());
    listed = rows.Rows();
    // The print's row was first and the job's last, so clearing the list or dropping its last row
    // would fail here: the print has to remove the row it added.
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].id, 5u);
    EXPECT_EQ(listed[0].name, "job-5");
}

struct PictureCase {
    const char* name;
    int command;
    const char* call;
    const char* label;
};

class AdjustPrintTest : public EngineerFunctionsTest, public ::testing::WithParamInterface<PictureCase> {};

TEST_P(AdjustPrintTest, PrintsItsPictureUnderItsLabel) {
    std::vector<std::string> seen;
    // Notes the names listed at each change. Adding the row gives its label once; removing it
    // leaves an empty list and adds nothing, so a single entry in seen means one row, listed under
    // the right label.
    rows.SetChangedCallback([&] {
        for (const auto& row : rows.Rows()) seen.push_back(row.name);
    });
    ASSERT_TRUE(functions.Command(GetParam().command));
    ASSERT_TRUE(Idle());
    // The callback holds a reference to the local seen, while rows belongs to the fixture and
    // outlives it, so it is taken off before the test returns.
    rows.SetChangedCallback(nullptr);
    EXPECT_EQ(device.EngineerCalls(), std::vector<std::string>{GetParam().call});
    EXPECT_EQ(seen, std::vector<std::string>{GetParam().label});
    EXPECT_EQ(rows.RowCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Command, AdjustPrintTest,
    ::testing::Values(
        PictureCase{"CutAdjust", kCmdCutAdjustPic, "ParamPrintKeziAdjustPicture()", "Cut Adjust Print"},
        PictureCase{"MachineLength", kCmdMachineLengthAdjust, "TestPrinterLength()", "Machine Length Adjust"},
        PictureCase{"State", kCmdPrintStatePic, "ParamStateAdjustPicture()", "State Adjust Print"},
        PictureCase{"HeadVert", kCmdPrintHeadVertPic, "ParamPrintHeaderVertAdjustPicture()",
                    "Head Vert Adjust Print"},
        PictureCase{"Same", kCmdPrintSameColorPic, "ParamPrintTongHeadAdjustPicture()", "Same Adjust Print"},
        PictureCase{"Different", kCmdPrintDifferentColorPic, "ParamPrintGeHeadAdjustPicture()",
                    "Diffrent Adjust Print"},
        // The bidirectional picture with the print mode every other picture uses.
        PictureCase{"DoubleDirection", kCmdPrintUnDirectionPic, "ParamHorzAdjustPicture(2)",
                    "Double Direction Adjust Print"},
        PictureCase{"Vert", kCmdPrintVertPic, "ParamVertAdjustPicture()", "Vert Adjust Print"},
        PictureCase{"HeadVert2", kCmdPrintheadVertAdjustment, "ParamPrintHeaderVert2AdjustPicture()",
                    "Head Vert2 Adjust Print"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EngineerFunctionsTest, AMissingExportLeavesItsCommandOut) {
    // A cleaning needs both of its exports: PrintHeadClearBeginOrReturn is still there, yet the
    // lack of BeginClearProgress alone makes the command unavailable.
    device.SetMissing({"ParamVertAdjustPicture", "BeginClearProgress"});
    EXPECT_FALSE(functions.Available(kCmdPrintVertPic));
    EXPECT_FALSE(functions.Available(kCmdPrintheadClean));
    EXPECT_TRUE(functions.Available(kCmdPrintStatePic));
    EXPECT_FALSE(functions.Command(kCmdPrintVertPic));
    EXPECT_FALSE(functions.Command(kCmdPrintheadClean));
    EXPECT_TRUE(device.EngineerCalls().empty());
}

TEST_F(EngineerFunctionsTest, TheEndCancelsARunningPrintAndJoins) {
    device.Hold("ParamStateAdjustPicture");
    ASSERT_TRUE(functions.Command(kCmdPrintStatePic));
    ASSERT_TRUE(device.WaitFor([this] { return device.Inside() == 1; }));
    // The export is held and Let is never called, so the worker can only come back because the end
    // cancels the print.
    EXPECT_TRUE(functions.Shutdown(5000));
    // At least one, not exactly one: the test leaves open how often the cancel is repeated while
    // the end waits.
    EXPECT_GE(device.FrameCount("CancelPrint"), 1);
    EXPECT_EQ(device.Inside(), 0);
    EXPECT_EQ(rows.RowCount(), 0u);
    // Nothing starts after the end.
    EXPECT_FALSE(functions.Command(kCmdPrintheadClean));
    EXPECT_FALSE(functions.Command(kCmdPrintStatePic));
}

TEST_F(EngineerFunctionsTest, TheEndWaitsNoLongerThanItsBound) {
    device.Hold("PrintHeadClearBeginOrReturn");
    ASSERT_TRUE(functions.Command(kCmdPrintheadClean));
    ASSERT_TRUE(device.WaitFor([this] { return device.Inside() == 1; }));
    // The held cleaning cannot finish, so the bound of 20 runs out and false reports a worker that
    // is still running.
    EXPECT_FALSE(functions.Shutdown(20));
    EXPECT_EQ(device.FrameCount("CancelPrint"), 0);  // no print to cancel
    // Frees the worker and waits for it, so that the Shutdown in the fixture's destructor does not
    // meet a call that is still held.
    device.Let("PrintHeadClearBeginOrReturn");
    ASSERT_TRUE(device.WaitFor([this] { return !functions.cleaning(); }));
}

}  // namespace
}  // namespace zelvane
