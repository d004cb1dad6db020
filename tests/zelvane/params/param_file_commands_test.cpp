// The frame's two parameter-file commands with the file choice answered by the test: what the user is
// told, and that only an import that was written closes the program.
#include "zelvane/params/param_file_commands.h"

#include <gtest/gtest.h>

#include "nexlio/param/print_param.h"
#include "platform/message_box.h"
#include "support/temp_dir.h"
#include "zelvane/app/texts.h"

namespace zelvane {
namespace {

// Leaving answer empty plays the user who cancels. Both questions share the answer and the
// counter, so a test sets the path for the command it is about to call.
class AnsweringChooser : public ParamFileChooser {
  public:
    std::optional<std::string> answer;
    int asked = 0;
    // The comma counts the question first and then returns a copy, so the answer stays set for the
    // next call.
    std::optional<std::string> ChooseExportPath() override { return ++asked, answer; }
    std::optional<std::string> ChooseImportPath() override { return ++asked, answer; }
};

// The order of the members matters: scoped_ takes boxes_ and commands_ takes chooser_, so each
// must be built after what it uses. The test shares ownership of boxes_ and can read the messages
// after a command returns.
class ParamFileCommandsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        nexlio::CPrintParam param;
        param.Set_pass_num(6);
        ASSERT_EQ(param.SaveConfig(), 1);
        saved_ = home_.dir().Read("config.ini");
    }

    testing_support::ScopedDataHome home_;
    testing_support::TempDir elsewhere_;
    std::shared_ptr<platform::RecordingPresenter> boxes_ = std::make_shared<platform::RecordingPresenter>();
    platform::ScopedMessagePresenter scoped_{boxes_};
    AnsweringChooser chooser_;
    ParamFileCommands commands_{chooser_};
    std::string saved_;
};

// The count of 2 shows that both commands did ask, so the missing messages come from the empty
// answer and not from a command that returned early.
TEST_F(ParamFileCommandsTest, ACancelledChoiceDoesNothing) {
    EXPECT_FALSE(commands_.OnImportConfigFile());
    commands_.OnExportConfigFile();
    EXPECT_EQ(chooser_.asked, 2);
    EXPECT_EQ(boxes_->Count(), 0u);
    EXPECT_EQ(home_.dir().Read("config.ini"), saved_);
}

TEST_F(ParamFileCommandsTest, AWrittenImportTellsTheUserAndCloses) {
    elsewhere_.Write("in.ini", "pass_num = 2\n");
    chooser_.answer = elsewhere_.File("in.ini");
    // True is the caller's signal to close the program. A record made before the import still
    // holds the old values, and a save from it would write them back.
    EXPECT_TRUE(commands_.OnImportConfigFile());
    ASSERT_EQ(boxes_->Count(), 1u);
    EXPECT_EQ(boxes_->Messages()[0].text,
              "You Have Changed Config File, Software will be Close Automatical, Please Open Software Again");
    EXPECT_EQ(boxes_->Messages()[0].caption, "Promote");
    EXPECT_EQ(nexlio::CPrintParam().Get_pass_num(), 2);
}

// The text is put together from the chosen path, the reason the transfer gave and a closing
// sentence. The key "nothing" is unknown, which gives the reason.
TEST_F(ParamFileCommandsTest, ARefusedImportIsReportedAndTheProgramStays) {
    elsewhere_.Write("in.ini", "nothing = 2\n");
    chooser_.answer = elsewhere_.File("in.ini");
    EXPECT_FALSE(commands_.OnImportConfigFile());
    ASSERT_EQ(boxes_->Count(), 1u);
    EXPECT_EQ(boxes_->Messages()[0].caption, "ERROR");
    EXPECT_EQ(boxes_->Messages()[0].text,
              "The parameters were not imported from \"" + elsewhere_.File("in.ini") +
                  "\": it sets no printer parameter. The printer's parameters stay "
                  "as they were.");
    EXPECT_EQ(home_.dir().Read("config.ini"), saved_);
}

TEST_F(ParamFileCommandsTest, AnExportIsSilentUnlessItFails) {
    chooser_.answer = elsewhere_.File("out.ini");
    commands_.OnExportConfigFile();
    EXPECT_EQ(boxes_->Count(), 0u);
    EXPECT_EQ(elsewhere_.Read("out.ini"), saved_);

    // No message has been shown up to here, so the single one counted below belongs to this
    // failing export.
    chooser_.answer = elsewhere_.File("absent/out.ini");
    commands_.OnExportConfigFile();
    ASSERT_EQ(boxes_->Count(), 1u);
    EXPECT_EQ(boxes_->Messages()[0].caption, "ERROR");
    EXPECT_EQ(boxes_->Messages()[0].text, "The parameters were not exported to \"" +
                                              elsewhere_.File("absent/out.ini") +
                                              "\": it cannot be written.");
}

}  // namespace
}  // namespace zelvane
