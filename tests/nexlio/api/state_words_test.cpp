/*
 * Drives StateWords, a pair of 32-bit flag words, from a start given to Reset through Set, Clear
 * and Test, reading the results with Current and Extra. Bit 31 of an argument addresses the second
 * word, while bit 31 of the first word tells whether the second is in force. Two tables check
 * transitions and lookups on one thread; the last test has several threads update one shared
 * object.
 */
#include "nexlio/api/state_words.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

using nexlio::StateWords;

struct FlagStep {
    char op;  // 's' set, 'c' clear
    // Bit 31 selects the second word and is not stored there: setting 0x80000080 from zero gives
    // 0x80000000 in the first word and 0x80 in the second.
    uint32_t bits;
    uint32_t current;  // the words after the step
    uint32_t extra;
};

struct FlagCase {
    const char* name;
    uint32_t startCurrent;
    uint32_t startExtra;
    std::vector<FlagStep> steps;
};

TEST(StateWordsTest, FlagOperations) {
    // The second word empties before bit 31 drops: clearing 0x80 from 0x280 leaves 0x200 and keeps
    // it, and clearing 0x200 then leaves 0 and removes it.
    const FlagCase cases[] = {
        {"load state", 1, 0, {}},
        {"set and clear a first-word bit", 0, 0, {{'s', 0x40, 0x40, 0}, {'c', 0x40, 0, 0}}},
        {"bit-31 round trip", 0, 0, {{'s', 0x80000080, 0x80000000, 0x80}, {'c', 0x80000080, 0, 0}}},
        {"second word stays in force while a bit is left",
         0,
         0,
         {{'s', 0x80000080, 0x80000000, 0x80},
          {'s', 0x80000200, 0x80000000, 0x280},
          {'c', 0x80000080, 0x80000000, 0x200},
          {'c', 0x80000200, 0, 0}}},
        {"clearing an extra bit that is not set ends the second word once it is 0",
         0x80000000,
         0,
         {{'c', 0x80000001, 0, 0}}},
        {"clearing the printing bit closes the print-time menu", 0x10000002, 0, {{'c', 0x2, 0, 0}}},
        {"the print-time menu alone is cleared by its own bit only",
         0x10000002,
         0,
         {{'c', 0x4, 0x10000002, 0}, {'c', 0x10000000, 0x2, 0}}},
        {"clearing extra 0x2 leaves the printing bit and the menu",
         0x90000002,
         0x2,
         {{'c', 0x80000002, 0x10000002, 0}}},
        {"first-word clear leaves the second word", 0x80000040, 0x10, {{'c', 0x40, 0x80000000, 0x10}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StateWords words;
        words.Reset(c.startCurrent, c.startExtra);
        // Steps build on each other, so each expected pair is the result of the whole sequence so
        // far.
        for (const auto& step : c.steps) {
            if (step.op == 's')
                words.Set(step.bits);
            else
                words.Clear(step.bits);
            EXPECT_EQ(words.Current(), step.current) << std::hex << step.bits;
            EXPECT_EQ(words.Extra(), step.extra) << std::hex << step.bits;
        }
    }
}

TEST(StateWordsTest, TestPanelFlagReadsTheSecondWordOnlyWhileInForce) {
    struct Case {
        uint32_t current;
        uint32_t extra;
        uint32_t bits;
        bool expected;
    };
    // One shared bit is enough for a match: 0x42 and 0x41 have only 0x40 in common, and the test
    // is true.
    const Case cases[] = {
        {0x2, 0, 0x2, true},
        {0x2, 0, 0x40, false},
        {0x42, 0, 0x41, true},
        {0, 0x10, 0x80000010, false},  // bit 31 of CurrentFlag clear: whatever the second word holds
        {0x80000000, 0x10, 0x80000010, true},
        {0x80000000, 0x10, 0x80000020, false},
        {0x80000000, 0, 0x80000010, false},
        {0x10, 0, 0x80000010, false},  // a second-word test never looks at the first word's bits
        {0x80000000, 0x10, 0x10, false},
    };
    for (const auto& c : cases) {
        StateWords words;
        words.Reset(c.current, c.extra);
        EXPECT_EQ(words.Test(c.bits), c.expected) << std::hex << c.current << " " << c.extra << " " << c.bits;
    }
}

// Threads that each own some bits set and clear them over and over: no update may be lost, and when
// they are done every word holds exactly the bits that were left set.
TEST(StateWordsTest, ConcurrentUpdatesOfDisjointBitsEndExact) {
    StateWords words;
    words.Reset(0, 0);
    constexpr int kThreads = 8;
    constexpr int kRounds = 20000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&words, t] {
            // Only even bits are used, so no thread clears 0x2, which would also take 0x10000000
            // with it.
            const uint32_t first = 1u << (2 * t);                   // first word, bits 0 to 14
            const uint32_t extra = 0x80000000u | (1u << (16 + t));  // second word, bits 16 to 23
            for (int i = 0; i < kRounds; ++i) {
                words.Set(first);
                words.Set(extra);
                EXPECT_TRUE(words.Test(first));
                // This needs bit 31 as well, which every thread shares: another thread emptying
                // its own extra bit must not drop it while this one is set.
                EXPECT_TRUE(words.Test(extra));
                words.Clear(extra);
                words.Clear(first);
            }
            // Leave the odd threads' bits set.
            if (t % 2) {
                words.Set(first);
                words.Set(extra);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    uint32_t current = 0;
    uint32_t extra = 0;
    for (int t = 1; t < kThreads; t += 2) {
        current |= 1u << (2 * t);
        extra |= 1u << (16 + t);
    }
    // Threads 1, 3, 5 and 7 leave 0x4444 in the first word and 0xAA0000 in the second, which keeps
    // bit 31 up.
    EXPECT_EQ(words.Current(), current | 0x80000000u);
    EXPECT_EQ(words.Extra(), extra);
}

}  // namespace
