// "PrintFile.ini": the record of a file print, and the question that offers to continue it.
#include "nexlio/api/job_record.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>

#include "nexlio/api/nexlio.h"
#include "nexlio/core/print_pass_count.h"
#include "nexlio/param/print_param.h"
#include "platform/message_box.h"
#include "support/temp_dir.h"

namespace {

using namespace nexlio;

// The engine's counter write, as a file print that owns the record makes it.
void SetCounter(int32_t count) {
    ScopedJobRecordOwner owner;
    ASSERT_EQ(SavePrintPassCount(count), PassCountResult::Written);
}

class JobRecordTest : public ::testing::Test {
  protected:
    JobRecordTest() {
        // The defaults: distance_carriage_paper 156.6333 mm, a fraction the record cannot hold.
        EXPECT_EQ(param_.SaveConfig(), 1);
        for (int i = 0; i < 14; ++i) resume_[i] = 100 + i;
    }

    // The record a test print of `path` with job value `value` writes under the settings now.
    int Write(const std::string& path, int value = 4) {
        const JobRecordSettings s = CurrentJobRecordSettings();
        return WriteJobRecord(path.c_str(), s.distanceCarriagePaper, value, 10, s.channelEnable,
                              s.colorBlockWidth, s.colorBlockDistance, s.groupHeadsOpen, resume_.data());
    }
    int Ask(const std::string& path, int value, std::array<int, 14>& out) {
        return AdjustFileIsContinue(path.c_str(), value, out.data());
    }

    testing_support::ScopedDataHome home_;
    std::shared_ptr<platform::RecordingPresenter> messages_ =
        std::make_shared<platform::RecordingPresenter>();
    platform::ScopedMessagePresenter presenter_{messages_};
    CPrintParam param_;
    std::array<int, 14> resume_{};
};

TEST_F(JobRecordTest, LayoutOfTheWrittenRecord) {
    ASSERT_EQ(Write("/jobs/a.prn"), 0);
    const std::string bytes = home_.dir().Read(kJobRecordFileName);
    ASSERT_EQ(bytes.size(), 352u);
    EXPECT_EQ(bytes.substr(0, 12), std::string("/jobs/a.prn\0", 12));
    EXPECT_EQ(bytes.substr(260, 8), std::string("\1\0\0\0\0\0\0\0", 8));
    EXPECT_EQ(bytes.substr(268, 4), std::string("\x9c\0\0\0", 4));  // 156 mm
    EXPECT_EQ(bytes.substr(272, 4), std::string("\4\0\0\0", 4));
    EXPECT_EQ(bytes.substr(296, 4), std::string("\x64\0\0\0", 4));  // resume 1
    EXPECT_EQ(bytes.substr(348, 4), std::string("\x71\0\0\0", 4));  // resume 14
    int counter = -1;
    EXPECT_EQ(ReadJobRecord(&counter), 1);
    EXPECT_EQ(counter, 0);
}

TEST_F(JobRecordTest, AnInterruptedPrintWithTheDefaultFractionalDistanceIsOffered) {
    ASSERT_EQ(Write("/jobs/a.prn"), 0);
    SetCounter(40);
    messages_->QueueAnswer(platform::MessageAnswer::Yes);
    std::array<int, 14> out{};
    out.fill(-1);
    EXPECT_EQ(Ask("/jobs/a.prn", 4, out), 1);
    ASSERT_EQ(messages_->Count(), 1u);
    EXPECT_EQ(messages_->Messages()[0].text, "prn file stop because some reason, is continue print? ");
    EXPECT_EQ(messages_->Messages()[0].caption, "promote");
    EXPECT_EQ(messages_->Messages()[0].buttons, platform::MessageButtons::YesNo);
    EXPECT_EQ(out, resume_);
    int counter = 0;
    EXPECT_EQ(ReadJobRecord(&counter), 1);
    EXPECT_EQ(counter, 40);
}

TEST_F(JobRecordTest, RecordsThatAreNotOfferedAskNothing) {
    struct Case {
        const char* name;
        void (*change)();
        const char* path;
        int value;
    };
    const Case cases[] = {
        {"finished", []() { MarkJobRecordDone(); }, "/jobs/a.prn", 4},
        {"no pass yet", []() { SetCounter(0); }, "/jobs/a.prn", 4},
        {"other head groups",
         []() {
             CPrintParam p;
             p.SetParamByIndex(K_group_heads_open, 3);
             p.SaveConfig();
         },
         "/jobs/a.prn", 4},
        {"other distance",
         []() {
             CPrintParam p;
             p.Set_distance_carriage_paper(157.2);
             p.SaveConfig();
         },
         "/jobs/a.prn", 4},
        {"other file", []() {}, "/jobs/A.prn", 4},
        {"other job value", []() {}, "/jobs/a.prn", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CPrintParam().SaveConfig();
        param_.SaveConfig();
        ASSERT_EQ(Write("/jobs/a.prn"), 0);
        SetCounter(7);
        c.change();
        std::array<int, 14> out{};
        EXPECT_EQ(Ask(c.path, c.value, out), 0);
        EXPECT_EQ(messages_->Count(), 0u);
    }
}

TEST_F(JobRecordTest, AnswerNoAndTheValuesThatKeepTheCallers) {
    resume_[1] = 0;   // the window's end byte
    resume_[3] = -2;  // the window's end line
    ASSERT_EQ(Write("/jobs/a.prn"), 0);
    SetCounter(3);
    std::array<int, 14> out{};
    out.fill(-1);
    messages_->QueueAnswer(platform::MessageAnswer::No);
    EXPECT_EQ(Ask("/jobs/a.prn", 4, out), 0);
    EXPECT_EQ(out[0], -1);
    messages_->QueueAnswer(platform::MessageAnswer::Yes);
    EXPECT_EQ(Ask("/jobs/a.prn", 4, out), 1);
    EXPECT_EQ(out[0], 100);
    EXPECT_EQ(out[1], -1);
    EXPECT_EQ(out[2], 102);
    EXPECT_EQ(out[3], -1);
    EXPECT_EQ(out[13], 113);
}

// WriteJobRecord gives 0, written or not; what it could not write it says on standard error.
TEST_F(JobRecordTest, APathTooLongForTheRecordWritesNoneAndRemovesTheOldOne) {
    ASSERT_EQ(Write("/jobs/a.prn"), 0);
    SetCounter(5);
    testing::internal::CaptureStderr();
    EXPECT_EQ(Write("/" + std::string(258, 'p')), 0);  // 259 bytes and its NUL fit
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(home_.dir().Exists(kJobRecordFileName));
    testing::internal::CaptureStderr();
    EXPECT_EQ(Write("/" + std::string(259, 'p')), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "nexlio: WriteJobRecord refused: the path of 260 bytes does not fit the record's 259\n");
    EXPECT_FALSE(home_.dir().Exists(kJobRecordFileName));
    int counter = -1;
    EXPECT_EQ(ReadJobRecord(&counter), 0);
    EXPECT_EQ(counter, -1);
}

TEST_F(JobRecordTest, AShortFileIsNoRecord) {
    ASSERT_EQ(Write("/jobs/a.prn"), 0);
    SetCounter(5);
    const std::string whole = home_.dir().Read(kJobRecordFileName);
    home_.dir().Write(kJobRecordFileName, whole.substr(0, 351));
    int counter = -1;
    EXPECT_EQ(ReadJobRecord(&counter), 0);
    std::array<int, 14> out{};
    EXPECT_EQ(Ask("/jobs/a.prn", 4, out), 0);
    EXPECT_EQ(MarkJobRecordDone(), 1);
    EXPECT_EQ(home_.dir().Read(kJobRecordFileName), whole.substr(0, 351));
    EXPECT_EQ(messages_->Count(), 0u);
}

TEST_F(JobRecordTest, MarkDoneWithoutARecordCreatesNone) {
    EXPECT_EQ(MarkJobRecordDone(), 1);
    EXPECT_FALSE(home_.dir().Exists(kJobRecordFileName));
}

}  // namespace
