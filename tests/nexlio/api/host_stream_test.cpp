#include "nexlio/api/host_stream.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "support/resident_pages.h"

namespace {

using nexlio::DelayRing;
using nexlio::HostStream;
using nexlio::HostStreamJob;
using nexlio::HostStreamRefusal;

// Lines as the plain line export receives them.
struct Sink {
    std::vector<std::vector<uint8_t>> lines;
    int refuseFrom = -1;  // the index of the first refused send
    HostStream::SendLine Fn() {
        return [this](uint8_t* line, int bytes) {
            if (refuseFrom >= 0 && static_cast<int>(lines.size()) >= refuseFrom) return 0;
            lines.emplace_back(line, line + bytes);
            return 1;
        };
    }
};

// A host line of `colors` rows of `rowBytes`, row c filled with `mark` + c.
std::vector<uint8_t> HostLine(int colors, int rowBytes, uint8_t mark) {
    std::vector<uint8_t> line(static_cast<size_t>(colors) * rowBytes);
    for (int c = 0; c < colors; ++c) std::fill_n(line.begin() + c * rowBytes, rowBytes, uint8_t(mark + c));
    return line;
}

// The first byte of each of the 8 rows of a sent line (R = 16 for a width of 128).
std::array<int, 8> RowMarks(const std::vector<uint8_t>& sent, int rowBytes = 16) {
    std::array<int, 8> marks{};
    for (int k = 0; k < 8; ++k) marks[k] = sent.at(static_cast<size_t>(k) * rowBytes);
    return marks;
}

HostStreamJob Job(int colors, nexlio::ChannelOffsets offsets = {}) {
    HostStreamJob job;
    job.colors = colors;
    job.width = 128;
    job.whiteLines = {4, 5, 6, 7};
    job.offsets = offsets;
    return job;
}

TEST(DelayRingTest, SizesAreComputedIn64BitsAndBounded) {
    EXPECT_EQ(DelayRing::RowBytesFor(128), 16);
    EXPECT_EQ(DelayRing::RowBytesFor(129), 32);
    EXPECT_EQ(DelayRing::RowBytesFor(0), -1);
    // 3.2 m at 720 dpi: 90752 pixels.
    EXPECT_EQ(DelayRing::RowBytesFor(90752), 11344);
    EXPECT_EQ(DelayRing::BytesFor(874, 11344), int64_t{874} * 8 * 11344);
    EXPECT_EQ(DelayRing::BytesFor(INT64_MAX / 4, 16), -1);
    EXPECT_EQ(DelayRing::BytesFor(0, 16), -1);
    DelayRing ring;
    EXPECT_EQ(ring.Allocate(int64_t{INT32_MAX}, DelayRing::RowBytesFor(INT32_MAX)),
              DelayRing::Result::TooLarge);
    EXPECT_FALSE(ring.Held());
    ASSERT_EQ(ring.Allocate(3, 16), DelayRing::Result::Ok);
    EXPECT_EQ(ring.Slots(), 3);
}

// A wide job's ring takes tens of MB; freed, its pages go back to the system at once.
TEST(DelayRingTest, AFreedRingHoldsNoPage) {
    DelayRing ring;
    ASSERT_EQ(ring.Allocate(40, DelayRing::RowBytesFor(90752)), DelayRing::Result::Ok);
    const uint8_t* data = ring.Slot(0);
    const size_t bytes = static_cast<size_t>(ring.Slots() * ring.SlotBytes());
    std::memset(ring.Slot(0), 0x11, bytes);
    EXPECT_GT(testing_support::ResidentPages(data, bytes), 0u);
    ring.Free();
    EXPECT_EQ(testing_support::ResidentPages(data, bytes), 0u);
}

TEST(HostStreamTest, RefusesJobsItCannotLayOut) {
    auto with = [](HostStreamJob job, auto change) {
        change(job);
        return job;
    };
    struct Case {
        HostStreamJob job;
        HostStreamRefusal why;
    } cases[] = {
        {Job(0), HostStreamRefusal::ColorCount},
        {Job(9), HostStreamRefusal::ColorCount},
        {with(Job(4), [](auto& j) { j.inkModeSelect = 28; }), HostStreamRefusal::InkMode},
        {with(Job(4), [](auto& j) { j.inkModeSelect = -1; }), HostStreamRefusal::InkMode},
        // Blank passes: the mask keeps only channels the job lacks, or the order maps no row it has.
        {with(Job(4), [](auto& j) { j.enableMask = 0xF0; }), HostStreamRefusal::NoChannels},
        {with(Job(1), [](auto& j) { j.enableMask = 0x02; }), HostStreamRefusal::NoChannels},
        {with(Job(1), [](auto& j) { j.inkModeSelect = 24; }), HostStreamRefusal::NoChannels},  // 2, 2, 3, 3
        {with(Job(4),
              [](auto& j) {
                  j.inkModeSelect = 25;  // 3, 3, 2, 2: rows 0 and 1 reach no output row
                  j.enableMask = 0x03;
              }),
         HostStreamRefusal::NoChannels},
        {with(Job(4), [](auto& j) { j.width = 0; }), HostStreamRefusal::Width},
        {Job(8, {0, 0, 0, 0, 0, 0, 0, int64_t{1} << 40}), HostStreamRefusal::RingTooLarge},
        {with(Job(8), [](auto& j) { j.width = int64_t{1} << 40; }), HostStreamRefusal::RingTooLarge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.job.colors << " colours, ink mode " << c.job.inkModeSelect
                                        << ", mask " << c.job.enableMask);
        HostStream stream;
        EXPECT_EQ(stream.Start(c.job), c.why);
        EXPECT_FALSE(stream.HasRing());
    }
    // A white-channel row alone is enough: 5 colours, K to Y disabled, row 4 taken by output row 4.
    HostStream stream;
    EXPECT_EQ(stream.Start(with(Job(5), [](auto& j) { j.enableMask = 0x10; })), HostStreamRefusal::None);
}

// Jobs of one to three colours: output row k takes input row order(k) when the job has it, else a zero row.
TEST(HostStreamTest, FewerThanFourColoursFillTheRowsTheirInputHas) {
    constexpr int Z = 0;  // a zero row
    struct Case {
        int colors, inkMode;
        std::array<int, 8> marks;  // first byte of output rows 0 to 7; input row c is marked 10 + c
    } cases[] = {
        {1, 0, {10, Z, Z, Z, Z, Z, Z, Z}},   {1, 1, {10, Z, Z, Z, Z, Z, Z, Z}},
        {1, 6, {Z, 10, Z, Z, Z, Z, Z, Z}},   {1, 23, {Z, Z, Z, 10, Z, Z, Z, Z}},
        {2, 0, {10, 11, Z, Z, Z, Z, Z, Z}},  {2, 24, {Z, Z, Z, Z, Z, Z, Z, Z}},
        {3, 0, {10, 11, Z, 12, Z, Z, Z, Z}}, {3, 1, {10, 11, 12, Z, Z, Z, Z, Z}},
        {3, 25, {Z, Z, 12, 12, Z, Z, Z, Z}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.colors << " colours, ink mode " << c.inkMode);
        HostStream stream;
        auto job = Job(c.colors);
        job.inkModeSelect = c.inkMode;
        job.colorMode = 1;  // rows 4 to 7 stay untouched below five colours in either mode
        const auto refusal = stream.Start(job);
        if (c.marks == std::array<int, 8>{}) {
            EXPECT_EQ(refusal, HostStreamRefusal::NoChannels);
            continue;
        }
        ASSERT_EQ(refusal, HostStreamRefusal::None);
        Sink sink;
        auto line = HostLine(c.colors, 16, 10);
        ASSERT_EQ(stream.WriteLine(line.data(), static_cast<int>(line.size()), sink.Fn()), 1);
        ASSERT_EQ(sink.lines.size(), 1u);
        EXPECT_EQ(RowMarks(sink.lines[0]), c.marks);
    }
}

TEST(HostStreamTest, OneSlotRingSendsEveryLineAtOnceInTheChannelOrder) {
    HostStream stream;
    auto job = Job(4);
    job.inkModeSelect = 7;
    ASSERT_EQ(stream.Start(job), HostStreamRefusal::None);
    EXPECT_EQ(stream.RingSlots(), 1);
    Sink sink;
    auto line = HostLine(4, 16, 10);
    ASSERT_EQ(stream.WriteLine(line.data(), static_cast<int>(line.size()), sink.Fn()), 1);
    ASSERT_EQ(sink.lines.size(), 1u);
    EXPECT_EQ(sink.lines[0].size(), 8u * 16);
    EXPECT_EQ(RowMarks(sink.lines[0]), (std::array<int, 8>{11, 10, 13, 12, 0, 0, 0, 0}));
    EXPECT_EQ(stream.Finish(0, 0, sink.Fn()), 0);
    EXPECT_EQ(sink.lines.size(), 1u);
    EXPECT_FALSE(stream.HasRing());
}

TEST(HostStreamTest, RowDelaysOfType23At720DpiAndTheFlushAtTheEnd) {
    HostStream stream;
    ASSERT_EQ(stream.Start(Job(4, {4, 0, 4, 0, 4, 0, 4, 0})), HostStreamRefusal::None);
    EXPECT_EQ(stream.RingSlots(), 5);
    Sink sink;
    for (int n = 0; n < 6; ++n) {
        auto line = HostLine(4, 16, static_cast<uint8_t>(10 * (n + 1)));
        ASSERT_EQ(stream.WriteLine(line.data(), static_cast<int>(line.size()), sink.Fn()), 1);
    }
    ASSERT_EQ(stream.Finish(0, 0, sink.Fn()), 0);
    ASSERT_EQ(sink.lines.size(), 6u + 4);
    // Output rows 1 and 3 come at once, rows 0 and 2 (input rows 0 and 2 of order row 0: 0, 1, 3, 2)
    // four lines later.
    for (int n = 0; n < 10; ++n) {
        SCOPED_TRACE(n);
        const int now = n < 6 ? 10 * (n + 1) : 0;
        const int late = n >= 4 ? 10 * (n - 3) : 0;
        const auto marks = RowMarks(sink.lines[n]);
        EXPECT_EQ(marks[0], late ? late + 0 : 0);
        EXPECT_EQ(marks[1], now ? now + 1 : 0);
        EXPECT_EQ(marks[2], late ? late + 3 : 0);
        EXPECT_EQ(marks[3], now ? now + 2 : 0);
    }
}

TEST(HostStreamTest, EnableMaskZeroesTheCallersRowsAndWhiteRowsFollowTheColourMode) {
    HostStream stream;
    auto job = Job(6);
    job.enableMask = 0x0F;
    job.colorMode = 1;
    job.inkModeSelect = 1;
    ASSERT_EQ(stream.Start(job), HostStreamRefusal::None);
    Sink sink;
    auto line = HostLine(6, 16, 10);
    ASSERT_EQ(stream.WriteLine(line.data(), static_cast<int>(line.size()), sink.Fn()), 1);
    // Input rows 4 and 5 are zeroed in the caller's buffer, rows 0 to 3 kept.
    EXPECT_EQ(line[4 * 16], 0);
    EXPECT_EQ(line[5 * 16 + 15], 0);
    EXPECT_EQ(line[3 * 16], 13);
    EXPECT_EQ(RowMarks(sink.lines[0]), (std::array<int, 8>{10, 11, 12, 13, 0, 0, 0, 0}));
}

TEST(HostStreamTest, HostRowsLongerThanTheRingRowAreCutAtIt) {
    HostStream stream;
    ASSERT_EQ(stream.Start(Job(8)), HostStreamRefusal::None);  // R = 16
    Sink sink;
    auto line = HostLine(8, 40, 1);  // rows of 40 bytes
    ASSERT_EQ(stream.WriteLine(line.data(), static_cast<int>(line.size()), sink.Fn()), 1);
    ASSERT_EQ(sink.lines[0].size(), 8u * 16);
    EXPECT_EQ(RowMarks(sink.lines[0]), (std::array<int, 8>{1, 2, 4, 3, 5, 6, 7, 8}));
    // Short lines and empty lines still move the ring.
    std::vector<uint8_t> shortLine(8, 0xFF);
    EXPECT_EQ(stream.WriteLine(shortLine.data(), 8, sink.Fn()), 1);
    EXPECT_EQ(sink.lines[1][0], 0xFF);
    EXPECT_EQ(sink.lines[1][1], 0);
    EXPECT_EQ(stream.WriteLine(nullptr, 8, sink.Fn()), 0);
}

TEST(HostStreamTest, RefusedSendsFailTheLineAndStopTheFlush) {
    HostStream stream;
    ASSERT_EQ(stream.Start(Job(4, {4, 0, 4, 0, 4, 0, 4, 0})), HostStreamRefusal::None);
    Sink sink;
    auto line = HostLine(4, 16, 10);
    ASSERT_EQ(stream.WriteLine(line.data(), static_cast<int>(line.size()), sink.Fn()), 1);
    sink.refuseFrom = 2;  // the second slot of the flush is refused
    EXPECT_EQ(stream.Finish(0, 0, sink.Fn()), 1);
    EXPECT_EQ(sink.lines.size(), 2u);
    EXPECT_FALSE(stream.HasRing());

    ASSERT_EQ(stream.Start(Job(4)), HostStreamRefusal::None);
    EXPECT_EQ(stream.WriteLine(line.data(), static_cast<int>(line.size()), sink.Fn()), 0);
    // A cancelled end sends nothing and frees the ring.
    sink.refuseFrom = -1;
    const size_t before = sink.lines.size();
    EXPECT_EQ(stream.Finish(1, 1, sink.Fn()), 1);
    EXPECT_EQ(sink.lines.size(), before);
    EXPECT_FALSE(stream.HasRing());
}

TEST(HostStreamTest, FilePrintsTakeTheDoubledChannelModesAsTheFirstRow) {
    for (int select : {24, 25}) {
        HostStream stream;
        auto job = Job(4);
        job.inkModeSelect = select;
        job.filePrint = 1;
        ASSERT_EQ(stream.Start(job), HostStreamRefusal::None);
        Sink sink;
        auto line = HostLine(4, 16, 10);
        ASSERT_EQ(stream.WriteLine(line.data(), static_cast<int>(line.size()), sink.Fn()), 1);
        EXPECT_EQ(RowMarks(sink.lines[0]), (std::array<int, 8>{10, 11, 13, 12, 0, 0, 0, 0})) << select;
    }
    HostStream stream;
    auto job = Job(4);
    job.inkModeSelect = 24;
    ASSERT_EQ(stream.Start(job), HostStreamRefusal::None);
    Sink sink;
    auto line = HostLine(4, 16, 10);
    ASSERT_EQ(stream.WriteLine(line.data(), static_cast<int>(line.size()), sink.Fn()), 1);
    EXPECT_EQ(RowMarks(sink.lines[0]), (std::array<int, 8>{12, 12, 13, 13, 0, 0, 0, 0}));
}

}  // namespace
