/*
 * Writes small hand-made mask files to a temporary folder and checks the result code and the rows
 * that ReadMaskFileRows gives back. Header() builds the 48-byte start of a file, and the tests
 * append row bytes to it or cut it short to reach one outcome at a time.
 */
#include "nexlio/passdata/trans_mask_file.h"

#include <gtest/gtest.h>

#include <cstring>

#include "support/temp_dir.h"

namespace {

using nexlio::MaskFileResult;
using nexlio::MaskFileRows;
using nexlio::ReadMaskFileRows;

// The two sizes go in at offsets 12 and 16 in the machine's own byte order; the row data follows
// at offset 48.
std::string Header(int32_t rowBytes, int32_t rowCount) {
    std::string text(48, 'x');  // the unread header bytes may hold anything
    std::memcpy(&text[12], &rowBytes, 4);
    std::memcpy(&text[16], &rowCount, 4);
    return text;
}

TEST(MaskFile, ReadsTheRows) {
    testing_support::TempDir dir;
    dir.Write("m.non", Header(2, 3) + "abcdef" + "trailing bytes are ignored");
    MaskFileRows rows;
    ASSERT_EQ(ReadMaskFileRows(dir.File("m.non"), 1024, &rows), MaskFileResult::Read);
    EXPECT_EQ(rows.rowBytes, 2);
    EXPECT_EQ(rows.rowCount, 3);
    EXPECT_EQ(std::string(rows.rows.begin(), rows.rows.end()), "abcdef");
}

TEST(MaskFile, RefusesWhatItCannotTrust) {
    testing_support::TempDir dir;
    struct Case {
        const char* what;
        std::string content;
        size_t limit;
        MaskFileResult result;
    };
    // The overflow case asks for 0x10000 x 0x10000 = 2^32 bytes, which wraps to 0 in 32 bits, so a
    // narrow product would accept the file. The limit case needs 4 x 4 = 16 bytes against a limit
    // of 15.
    const Case cases[] = {
        {"empty", "", 1024, MaskFileResult::BadHeader},
        {"short header", Header(2, 3).substr(0, 47), 1024, MaskFileResult::BadHeader},
        {"rows cut short", Header(2, 3) + "abcde", 1024, MaskFileResult::BadHeader},
        {"zero rows", Header(2, 0), 1024, MaskFileResult::BadHeader},
        {"zero row bytes", Header(0, 3) + "abc", 1024, MaskFileResult::BadHeader},
        {"negative", Header(-2, -3) + "abcdef", 1024, MaskFileResult::BadHeader},
        {"sizes that overflow 32 bits", Header(0x10000, 0x10000) + "abc", 1024, MaskFileResult::BadHeader},
        {"over the limit", Header(4, 4) + std::string(16, 'a'), 15, MaskFileResult::TooLarge},
    };
    for (const Case& c : cases) {
        dir.Write("m.non", c.content);
        MaskFileRows rows;
        // The stale count proves that a refused read resets the caller's rows.
        rows.rowCount = 99;
        EXPECT_EQ(ReadMaskFileRows(dir.File("m.non"), c.limit, &rows), c.result) << c.what;
        EXPECT_EQ(rows.rowCount, 0) << c.what;
        EXPECT_TRUE(rows.rows.empty()) << c.what;
    }
    MaskFileRows rows;
    EXPECT_EQ(ReadMaskFileRows(dir.File("none.non"), 1024, &rows), MaskFileResult::Missing);
    EXPECT_EQ(ReadMaskFileRows(dir.path(), 1024, &rows), MaskFileResult::Unreadable);  // a folder
}

}  // namespace
