#include "platform/exclusive_file.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/clock.h"
#include "support/temp_dir.h"

namespace {

using platform::ExclusiveFile;
using platform::OpenMode;
using platform::OpenStatus;

class ExclusiveFileTest : public ::testing::Test {
  protected:
    platform::ScaledClock fast_{1000.0};
    platform::ScopedClock clock_{fast_};
    testing_support::TempDir dir_;
};

TEST_F(ExclusiveFileTest, TellsMissingFromBusy) {
    OpenStatus status;
    EXPECT_FALSE(ExclusiveFile::TryOpen(dir_.File("none"), OpenMode::Read, &status).IsOpen());
    EXPECT_EQ(status, OpenStatus::Missing);

    dir_.Write("held", "x");
    ExclusiveFile holder = ExclusiveFile::TryOpen(dir_.File("held"), OpenMode::Read, &status);
    ASSERT_EQ(status, OpenStatus::Opened);
    EXPECT_FALSE(ExclusiveFile::TryOpen(dir_.File("held"), OpenMode::Write, &status).IsOpen());
    EXPECT_EQ(status, OpenStatus::Busy);

    // The retrying open gives up after its bound instead of waiting for ever.
    EXPECT_FALSE(ExclusiveFile::Open(dir_.File("held"), OpenMode::Read, &status, {10, 2000}).IsOpen());
    EXPECT_EQ(status, OpenStatus::Busy);
    holder.Close();
    EXPECT_TRUE(ExclusiveFile::TryOpen(dir_.File("held"), OpenMode::Read, &status).IsOpen());
}

TEST_F(ExclusiveFileTest, RetryingOpenSucceedsWhenTheHolderLetsGo) {
    dir_.Write("f", "abc");
    OpenStatus status;
    ExclusiveFile holder = ExclusiveFile::TryOpen(dir_.File("f"), OpenMode::Read, &status);
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        holder.Close();
    });
    ExclusiveFile file = ExclusiveFile::Open(dir_.File("f"), OpenMode::Read, &status, {1, 1000000});
    release.join();
    ASSERT_TRUE(file.IsOpen());
    std::string content;
    ASSERT_TRUE(file.ReadAll(&content));
    EXPECT_EQ(content, "abc");
}

TEST_F(ExclusiveFileTest, WriteModeCreatesButNeverTruncatesAtOpen) {
    OpenStatus status;
    {
        ExclusiveFile created = ExclusiveFile::TryOpen(dir_.File("new"), OpenMode::Write, &status);
        ASSERT_EQ(status, OpenStatus::Opened);
        EXPECT_EQ(created.Size(), 0);
    }
    dir_.Write("keep", "content");
    ExclusiveFile file = ExclusiveFile::TryOpen(dir_.File("keep"), OpenMode::Write, &status);
    ASSERT_TRUE(file.IsOpen());
    EXPECT_EQ(file.Size(), 7);
    ASSERT_TRUE(file.Replace("ab"));
    file.Close();
    EXPECT_EQ(dir_.Read("keep"), "ab");
}

}  // namespace
