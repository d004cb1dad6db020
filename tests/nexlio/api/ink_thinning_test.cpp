/*
 * Checks how an ink percentage becomes a step count, how that count becomes an eight-row dot mask,
 * and how eight channel percentages fill both into the job settings. Counts are compared with
 * fixed values and with a reference scan, masks with literal bytes.
 */
#include "nexlio/api/ink_thinning.h"

#include <gtest/gtest.h>

namespace {

using nexlio::ComputeInkThinning;
using nexlio::InkThinMask;
using nexlio::InkThinStepCount;

// The step count as a plain scan over every i.
int32_t ScanStepCount(int percent, int passNum) {
    const int steps = passNum * 8;
    for (int i = 0; i < steps; ++i) {
        // The result is the last step not above the percentage: 50 percent over 4 passes has 32
        // steps, 17/32 is the first above 0.5, so 16. A negative percentage already stops at step
        // 0 and gives -1.
        if (static_cast<float>(i) / static_cast<float>(steps) > static_cast<float>(percent) / 100.0f)
            return i - 1;
    }
    // Reached when even the last step is not above the percentage, as with 99 percent over one
    // pass, where 7/8 is below 0.99.
    return 0;
}

TEST(InkThinningTest, FullAndNoInkTakeNoStep) {
    for (int passNum : {1, 2, 4, 8}) {
        EXPECT_EQ(InkThinStepCount(100, passNum), 0);
        EXPECT_EQ(InkThinStepCount(0, passNum), 0);
        EXPECT_EQ(InkThinMask(0, passNum), (std::array<uint8_t, 8>{}));
    }
}

TEST(InkThinningTest, HalfInkOverFourPasses) {
    const int32_t count = InkThinStepCount(50, 4);
    EXPECT_EQ(count, 16);
    const auto mask = InkThinMask(count, 4);  // four dots of eight, every second one
    EXPECT_EQ(mask[0], 0x55);
    EXPECT_EQ(mask[1], 0xAA);
    EXPECT_EQ(mask[2], 0x55);
    EXPECT_EQ(mask[7], 0xAA);
}

TEST(InkThinningTest, MasksSpreadTheKeptDots) {
    struct Case {
        int32_t count;
        int passNum;
        std::array<uint8_t, 8> mask;
    };
    // Dots per row are count / passNum rounded up, so 9 over 4 gives 3. Each row is the one before
    // rotated left by one bit: 0xA8 becomes 0x51.
    const Case cases[] = {
        {1, 4, {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80}},   // one dot of eight
        {5, 4, {0x11, 0x22, 0x44, 0x88, 0x11, 0x22, 0x44, 0x88}},   // two dots, four apart
        {9, 4, {0x15, 0x2A, 0x54, 0xA8, 0x51, 0xA2, 0x45, 0x8A}},   // three dots, two apart
        {30, 4, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},  // eight dots
        {6, 1, {0x3F, 0x7E, 0xFC, 0xF9, 0xF3, 0xE7, 0xCF, 0x9F}},   // six dots, one apart
    };
    for (const auto& c : cases)
        EXPECT_EQ(InkThinMask(c.count, c.passNum), c.mask) << c.count << "/" << c.passNum;
}

TEST(InkThinningTest, StepCountMatchesAPlainScan) {
    for (int passNum : {1, 2, 3, 4, 6, 8, 16, 64}) {
        for (int percent = -5; percent <= 105; ++percent) {
            EXPECT_EQ(InkThinStepCount(percent, passNum), ScanStepCount(percent, passNum))
                << percent << "/" << passNum;
        }
    }
}

TEST(InkThinningTest, HugePassCountsStayQuick) {
    // A scan over 8 x 2^31 steps would never end.
    EXPECT_GT(InkThinStepCount(50, 0x7FFFFFFF), 0);
    EXPECT_EQ(InkThinStepCount(100, 0x7FFFFFFF), 0);
}

TEST(InkThinningTest, ChannelsAndRefusedPassCounts) {
    nexlio::PassJobSettings settings;
    // A marker value, so that a refused call writing to channel 0 would show.
    settings.inkThinCount.fill(77);
    EXPECT_FALSE(ComputeInkThinning({50, 50, 50, 50, 50, 50, 100, 100}, 0, &settings));
    EXPECT_FALSE(ComputeInkThinning({50, 50, 50, 50, 50, 50, 100, 100}, -4, &settings));
    EXPECT_EQ(settings.inkThinCount[0], 77);  // untouched

    ASSERT_TRUE(ComputeInkThinning({50, 100, 0, 100, 100, 100, 100, 100}, 4, &settings));
    EXPECT_EQ(settings.inkThinCount[0], 16);
    EXPECT_EQ(settings.inkThinMask[0][0], 0x55);
    // Channel 2 has no ink and the others full ink, yet both store a zero count and an empty mask.
    for (int k = 1; k < 8; ++k) {
        EXPECT_EQ(settings.inkThinCount[k], 0) << k;
        EXPECT_EQ(settings.inkThinMask[k], (std::array<uint8_t, 8>{})) << k;
    }
}

}  // namespace
