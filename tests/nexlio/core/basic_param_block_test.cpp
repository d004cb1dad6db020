/*
 * Checks the choice among five stored copies of a parameter block that lie back to back in one
 * buffer. The expected answer is the lowest copy that equals at least two others, or copy 0 when
 * there is none. Test buffers are built from letters, one letter per copy, then altered byte by
 * byte where a single difference matters.
 */
#include "nexlio/core/basic_param_block.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using nexlio::PickBasicParamCopy;

// Five copies whose every byte is the letter given for the copy.
std::vector<uint8_t> Copies(const char (&letters)[6], size_t copyBytes) {
    std::vector<uint8_t> bytes;
    // With ABCCC and 15 bytes a copy, the buffer is 75 bytes long and bytes 30 to 74 are C.
    for (int i = 0; i < 5; ++i) bytes.insert(bytes.end(), copyBytes, static_cast<uint8_t>(letters[i]));
    return bytes;
}

TEST(BasicParamBlockTest, MajorityVoteOfTheFiveCopies) {
    struct Case {
        const char letters[6];
        int expected;
    };
    const Case cases[] = {
        {"AAAAA", 0},                              // all agree
        {"ABCCC", 2},                              // copies 0 and 1 damaged
        {"ABBCB", 1}, {"AABBA", 0}, {"ABCDE", 0},  // no majority: copy 0
        {"ABABC", 0},                              // two pairs: no copy equals two others
        {"ABCBB", 1}, {"ABCDD", 0},
    };
    for (size_t bytes : {nexlio::kBasicParamBytes, nexlio::kBasicParamSeikoBytes}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.letters) + " of " + std::to_string(bytes));
            EXPECT_EQ(PickBasicParamCopy(Copies(c.letters, bytes), bytes), c.expected);
        }
    }
}

TEST(BasicParamBlockTest, OneDifferingByteMakesADifferentCopy) {
    auto copies = Copies("AAAAA", 15);
    // The index is copy x 15 + offset: the last byte of copy 0 here, the first of copy 2 next,
    // which leaves copies 1, 3 and 4 equal.
    copies[0 * 15 + 14] = 'X';
    copies[2 * 15 + 0] = 'X';
    EXPECT_EQ(PickBasicParamCopy(copies, 15), 1);
    copies[3 * 15 + 7] = 'X';
    EXPECT_EQ(PickBasicParamCopy(copies, 15), 0);  // copy 1 now equals copy 4 alone
}

TEST(BasicParamBlockTest, ShortInputPicksCopyZero) {
    // Four copies make 60 bytes, short of the 75 needed.
    EXPECT_EQ(PickBasicParamCopy(std::vector<uint8_t>(4 * 15), 15), 0);
    EXPECT_EQ(PickBasicParamCopy({}, 0), 0);
}

TEST(BasicParamBlockTest, CopiesLieBackToBack) {
    EXPECT_EQ(nexlio::BasicParamCopyAddress(4, nexlio::kBasicParamBytes), 60);
    EXPECT_EQ(nexlio::BasicParamCopyAddress(4, nexlio::kBasicParamSeikoBytes), 64);
}

}  // namespace
