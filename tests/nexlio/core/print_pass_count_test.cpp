// The pass counter of "PrintFile.ini": written in place, four bytes, only into a record that is there.
#include "nexlio/core/print_pass_count.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/temp_dir.h"

namespace {

using namespace nexlio;

// Holding owner_ for the whole test makes the record count as owned; the owner test below runs
// without it and gets NotOwned. Members are built in order, so the data home is there before the
// owner and outlives it.
class PrintPassCountTest : public ::testing::Test {
  protected:
    const testing_support::TempDir& dir() const { return home_.dir(); }
    testing_support::ScopedDataHome home_;
    ScopedJobRecordOwner owner_;
};

TEST_F(PrintPassCountTest, WritesTheCounterInPlace) {
    std::string record(kJobRecordBytes, '\0');
    // Neighbouring bytes differ by 7, so data moved by a few bytes would show. Bytes 264 to 267
    // start as 38 3F 46 4D, none of which equals the byte written there.
    for (size_t i = 0; i < record.size(); ++i) record[i] = static_cast<char>(i * 7);
    dir().Write(kJobRecordFileName, record);
    EXPECT_EQ(SavePrintPassCount(0x01020304), PassCountResult::Written);
    std::string now = dir().Read(kJobRecordFileName);
    ASSERT_EQ(now.size(), record.size());
    // The counter sits at offset 264, low byte first: 0x01020304 becomes 04 03 02 01.
    EXPECT_EQ(now.substr(264, 4), std::string("\x04\x03\x02\x01", 4));
    EXPECT_EQ(now.substr(0, 264), record.substr(0, 264));
    EXPECT_EQ(now.substr(268), record.substr(268));
}

TEST_F(PrintPassCountTest, NoRecordNoFile) {
    EXPECT_EQ(SavePrintPassCount(5), PassCountResult::NoRecord);
    EXPECT_FALSE(dir().Exists(kJobRecordFileName));
}

TEST_F(PrintPassCountTest, AShortFileIsLeftAsItIs) {
    // The last size is one byte short of a full record, although the counter's own four bytes
    // would fit in it.
    for (size_t size : {size_t{0}, size_t{100}, size_t{kJobRecordBytes - 1}}) {
        const std::string shortRecord(size, 'x');
        dir().Write(kJobRecordFileName, shortRecord);
        EXPECT_EQ(SavePrintPassCount(5), PassCountResult::BadRecord) << size;
        EXPECT_EQ(dir().Read(kJobRecordFileName), shortRecord);
    }
}

TEST_F(PrintPassCountTest, SomethingElseInItsPlaceIsNotWritten) {
    // A plain write-only open of a pipe waits for a reader, and there is none here, so a blocking
    // open would hang the test.
    ASSERT_EQ(::mkfifo(dir().File(kJobRecordFileName).c_str(), 0600), 0);
    EXPECT_NE(SavePrintPassCount(5), PassCountResult::Written);  // and returns at once
    dir().Remove(kJobRecordFileName);
    ASSERT_EQ(::mkdir(dir().File(kJobRecordFileName).c_str(), 0700), 0);
    EXPECT_NE(SavePrintPassCount(5), PassCountResult::Written);
    ::rmdir(dir().File(kJobRecordFileName).c_str());
}

TEST(PrintPassCountOwnerTest, ARecordNoFilePrintOwnsIsLeftAsItIs) {
    testing_support::ScopedDataHome home;
    const std::string record(kJobRecordBytes, '\x11');
    home.dir().Write(kJobRecordFileName, record);
    EXPECT_EQ(SavePrintPassCount(5), PassCountResult::NotOwned);
    EXPECT_EQ(home.dir().Read(kJobRecordFileName), record);
}

}  // namespace
