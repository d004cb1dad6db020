/*
 * Exercises files held by one opener at a time, and the replacement of whole files. TryOpen
 * answers at once with Opened, Missing or Busy, while Open retries a busy file up to a bound. A
 * holder keeps the file until it is closed or goes out of scope. FileReplacement writes a .new
 * file beside the target and leaves the target alone until a commit; WriteFileReplacing does the
 * whole sequence in one call, and a hook can watch its steps.
 */
#include "platform/exclusive_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "support/temp_dir.h"

namespace {

using platform::ExclusiveFile;
using platform::OpenMode;
using platform::OpenStatus;

class ExclusiveFileTest : public ::testing::Test {
  protected:
    // Declared before clock_, which installs it: members are destroyed in reverse order, so the
    // former clock is back before this one goes.
    platform::ScaledClock fast_{1000.0};
    platform::ScopedClock clock_{fast_};
    testing_support::TempDir dir_;
};

TEST_F(ExclusiveFileTest, TellsMissingFromBusy) {
    OpenStatus status;
    EXPECT_FALSE(ExclusiveFile::TryOpen(dir_.File("none"), OpenMode::Read, &status).IsOpen());
    EXPECT_EQ(status, OpenStatus::Missing);

    dir_.Write("held", "x");
    // Reading is exclusive too: this read holder is enough to make both a write open and a second
    // read Busy.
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
        // This sleep is in real time: its 3 ms are 3000 ms on the clock at factor 1000, well
        // within the 1000000 given to the open below.
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        holder.Close();
    });
    ExclusiveFile file = ExclusiveFile::Open(dir_.File("f"), OpenMode::Read, &status, {1, 1000000});
    // Joined before the ASSERTs, which return on failure: destroying a std::thread that is still
    // joinable ends the whole program.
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
    // Seven bytes are the whole of "content", so the open cut nothing. Reading back only "ab"
    // later shows that Replace leaves no tail of the longer text.
    EXPECT_EQ(file.Size(), 7);
    ASSERT_TRUE(file.Replace("ab"));
    file.Close();
    EXPECT_EQ(dir_.Read("keep"), "ab");
}

TEST_F(ExclusiveFileTest, LockFileIsMadeWhenMissingAndHeldByOne) {
    OpenStatus status;
    ExclusiveFile first = platform::LockFile(dir_.File("group.lock"), &status, {10, 100});
    ASSERT_EQ(status, OpenStatus::Opened);
    EXPECT_TRUE(dir_.Exists("group.lock"));
    EXPECT_FALSE(platform::LockFile(dir_.File("group.lock"), &status, {10, 100}).IsOpen());
    EXPECT_EQ(status, OpenStatus::Busy);
    first.Close();
    EXPECT_TRUE(platform::LockFile(dir_.File("group.lock"), &status, {10, 100}).IsOpen());
    // A folder that does not exist has nothing to guard.
    EXPECT_FALSE(platform::LockFile(dir_.File("none/group.lock"), &status, {10, 100}).IsOpen());
    EXPECT_EQ(status, OpenStatus::Missing);
}

TEST_F(ExclusiveFileTest, ReadWholeFileTellsMissingFromRead) {
    // Starts non-empty, so that the check below proves that a missing file clears the string.
    std::string text = "left";
    EXPECT_EQ(platform::ReadWholeFile(dir_.File("none"), &text), OpenStatus::Missing);
    EXPECT_EQ(text, "");
    // The explicit length of 4 keeps the NUL inside the text; built from the literal alone, the
    // string would end after the "a".
    dir_.Write("f", std::string("a\0b\n", 4));
    EXPECT_EQ(platform::ReadWholeFile(dir_.File("f"), &text), OpenStatus::Opened);
    EXPECT_EQ(text, std::string("a\0b\n", 4));
}

TEST_F(ExclusiveFileTest, ReplacementTouchesTheTargetOnlyAtItsCommit) {
    const std::string target = dir_.File("data.ini");
    dir_.Write("data.ini", "old\n");
    // Set here so that the last check can tell that the replaced file still has the mode of the
    // old one.
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    // A longer file that a killed writer left is cut to the new text, not written over in part.
    dir_.Write("data.ini.new", "a much longer text that a killed writer left behind\n");
    {
        platform::FileReplacement replacement(target);
        ASSERT_TRUE(replacement.Write("new\n"));
        EXPECT_EQ(dir_.Read("data.ini.new"), "new\n");
        EXPECT_EQ(dir_.Read("data.ini"), "old\n");
    }
    // Never committed: the new file is gone and the target kept.
    EXPECT_FALSE(dir_.Exists("data.ini.new"));
    EXPECT_EQ(dir_.Read("data.ini"), "old\n");

    ASSERT_TRUE(platform::WriteFileReplacing(target, "new\n"));
    EXPECT_EQ(dir_.Read("data.ini"), "new\n");
    EXPECT_FALSE(dir_.Exists("data.ini.new"));
    struct stat st;
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// RecordStep has no parameter for a destination, so the test lends it a vector through this
// pointer. It is dereferenced unchecked, hence set before the hook goes in and cleared after the
// hook is out.
std::vector<std::pair<platform::FileStep, std::string>>* steps = nullptr;

void RecordStep(platform::FileStep step, const std::string& path) {
    // Keeps what follows the last slash, so the temporary folder does not matter to the
    // comparison. Without a slash, npos + 1 wraps to 0 and the whole path stays.
    steps->emplace_back(step, path.substr(path.rfind('/') + 1));
}

TEST_F(ExclusiveFileTest, StepsReachTheHookInTheirOrder) {
    std::vector<std::pair<platform::FileStep, std::string>> seen;
    steps = &seen;
    platform::FileStepHook previous = platform::SetFileStepHook(RecordStep);
    {
        ExclusiveFile lock = platform::LockFile(dir_.File("f.lock"), nullptr);
        ASSERT_TRUE(platform::WriteFileReplacing(dir_.File("f"), "text\n"));
    }
    platform::SetFileStepHook(previous);
    steps = nullptr;
    using platform::FileStep;
    // Synced before Renamed means that the name "f" moves to the new text only after that text was
    // flushed; the folder sync then makes the rename itself last.
    const std::vector<std::pair<FileStep, std::string>> expected = {
        {FileStep::Locked, "f.lock"}, {FileStep::Created, "f.new"}, {FileStep::Wrote, "f.new"},
        {FileStep::Synced, "f.new"},  {FileStep::Renamed, "f"},     {FileStep::FolderSynced, "f"},
    };
    EXPECT_EQ(seen, expected);
}

}  // namespace
