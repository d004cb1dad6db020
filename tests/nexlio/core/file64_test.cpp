/*
 * Runs CFile64 against real files in a temporary folder that each test gets fresh, so no test
 * depends on another. Open reports failure through its result and an optional FileException, while
 * later calls throw one, and the tests check both paths. The rest covers offsets too large for 32
 * bits and byte-range locks between several opens of one file.
 */
#include "nexlio/core/file64.h"

#include <errno.h>
#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace {

using nexlio::CFile64;
using nexlio::FileException;

// The 64-bit type carries into products such as 5 * kGiB, which would overflow a 32-bit int.
constexpr int64_t kGiB = int64_t{1} << 30;

class File64Test : public ::testing::Test {
  protected:
    testing_support::TempDir dir_;
};

TEST_F(File64Test, PositionsAndLengthsPastFourGiB) {
    CFile64 file;
    ASSERT_TRUE(file.Open(dir_.File("big"), CFile64::modeCreate | CFile64::modeReadWrite));
    file.SetLength(5 * kGiB);  // sparse
    EXPECT_EQ(file.GetLength(), 5 * kGiB);
    EXPECT_EQ(file.Seek(4 * kGiB + 7, CFile64::begin), 4 * kGiB + 7);
    file.Write("abc", 3);
    EXPECT_EQ(file.GetPosition(), 4 * kGiB + 10);
    EXPECT_EQ(file.Seek(-3, CFile64::current), 4 * kGiB + 7);
    // The fourth byte stays zero and ends the string after a three-byte read.
    char back[4] = {};
    EXPECT_EQ(file.Read(back, 3), 3u);
    EXPECT_STREQ(back, "abc");
    // A read at the end gives what is there.
    EXPECT_EQ(file.Seek(-2, CFile64::end), 5 * kGiB - 2);
    char tail[8];
    EXPECT_EQ(file.Read(tail, sizeof tail), 2u);
    EXPECT_EQ(file.Read(tail, sizeof tail), 0u);
}

TEST_F(File64Test, OpenReportsFailureWithoutThrowing) {
    CFile64 file;
    // Starts with error 0 and no name, so the values checked below can only come from Open.
    FileException error(0, "");
    EXPECT_FALSE(file.Open(dir_.File("missing"), CFile64::modeRead, &error));
    EXPECT_EQ(error.osError(), ENOENT);
    EXPECT_EQ(error.fileName(), dir_.File("missing"));
    EXPECT_FALSE(file.IsOpen());

    dir_.Write("kept", "12345");
    // modeNoTruncate keeps the five bytes; the next open, without it, empties the file.
    ASSERT_TRUE(
        file.Open(dir_.File("kept"), CFile64::modeCreate | CFile64::modeNoTruncate | CFile64::modeWrite));
    EXPECT_EQ(file.GetLength(), 5);
    ASSERT_TRUE(file.Open(dir_.File("kept"), CFile64::modeCreate | CFile64::modeWrite));
    EXPECT_EQ(file.GetLength(), 0);
}

// Every failure after the open carries the system error and the file's name.
TEST_F(File64Test, FailuresThrowWithErrorAndName) {
    dir_.Write("f", "data");
    CFile64 file;
    ASSERT_TRUE(file.Open(dir_.File("f"), CFile64::modeRead | CFile64::shareDenyNone));
    try {
        file.Seek(-1, CFile64::begin);
        FAIL() << "no exception";
    } catch (const FileException& e) {
        EXPECT_EQ(e.osError(), EINVAL);
        EXPECT_EQ(e.fileName(), dir_.File("f"));
    }
    EXPECT_THROW(file.Write("x", 1), FileException);  // opened for reading
    EXPECT_THROW(file.SetLength(-1), FileException);

    CFile64 folder;
    // A folder opens for reading without error; the failure comes only with the first read.
    ASSERT_TRUE(folder.Open(dir_.path(), CFile64::modeRead));
    char byte;
    try {
        folder.Read(&byte, 1);
        FAIL() << "no exception";
    } catch (const FileException& e) {
        EXPECT_EQ(e.osError(), EISDIR);
    }

    file.Close();
    EXPECT_THROW(file.GetPosition(), FileException);
    EXPECT_THROW(file.Read(&byte, 1), FileException);
}

TEST_F(File64Test, RangeLocksKeepOtherOpensOut) {
    const std::string path = dir_.File("locked");
    CFile64 a;
    CFile64 b;
    ASSERT_TRUE(a.Open(path, CFile64::modeCreate | CFile64::modeReadWrite));
    // Both opens are in one process, so the lock must belong to the open: classic POSIX record
    // locks never conflict within a process.
    ASSERT_TRUE(b.Open(path, CFile64::modeReadWrite));
    a.LockRange(5 * kGiB, 100);
    // Bytes 50 to 149 past 5 GiB overlap the held 0 to 99.
    EXPECT_THROW(b.LockRange(5 * kGiB + 50, 100), FileException);
    b.LockRange(5 * kGiB + 100, 100);  // adjacent, free
    a.UnlockRange(5 * kGiB, 100);
    b.LockRange(5 * kGiB + 50, 10);
    EXPECT_THROW(a.LockRange(0, 0), FileException);  // an empty range is refused, not taken as "to the end"

    // A reader's lock is shared: readers pass, writers do not.
    CFile64 r1;
    CFile64 r2;
    ASSERT_TRUE(r1.Open(path, CFile64::modeRead));
    ASSERT_TRUE(r2.Open(path, CFile64::modeRead));
    r1.LockRange(0, 10);
    r2.LockRange(0, 10);
    EXPECT_THROW(a.LockRange(0, 10), FileException);
}

}  // namespace
