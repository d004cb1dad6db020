// The print-file reader's line reader: vertical positions, gaps, form feeds, planes, chunk ends,
// malformed streams and random data.
#include <gtest/gtest.h>

#include <random>

#include "nexlio/core/prn_reader.h"
#include "prn_reader_exercise.h"
#include "prn_stream_builder.h"
#include "support/temp_dir.h"

namespace {

using nexlio::CPrnReader;
using nexlio::PrnStatus;
using nexlio::RasterFileHeader;
using prn_test::StreamBuilder;

// The page of most tests: unit and resolution 360, 64 dots (8 bytes per colour row), 6 lines.
constexpr int kRow = 8;
constexpr int kLine = 4 * kRow;

StreamBuilder Page(uint32_t lines = 6) {
    StreamBuilder b;
    b.Header(8, 8, 64, lines);
    return b;
}

std::string Row(char c) {
    return std::string(kRow, c);
}

// A line as the reader lays it out: plane k at k x kRow.
std::string Line(std::initializer_list<std::pair<int, std::string>> planes) {
    std::string line(kLine, '\0');
    for (const auto& [plane, row] : planes) line.replace(plane * kRow, row.size(), row);
    return line;
}
const std::string kBlank(kLine, '\0');

struct ReadResult {
    std::vector<std::string> lines;
    PrnStatus end = PrnStatus::Ok;
    RasterFileHeader params;
    uint64_t bytesRead = 0;
    size_t capacity = 0;
};

class PrnLineTest : public ::testing::Test {
  protected:
    std::string Write(const std::string& bytes) {
        dir_.Write("f.prn", bytes);
        return dir_.File("f.prn");
    }

    // Opens the stream, scans its parameters and reads lines of lineBytes until the reader stops.
    ReadResult ReadAll(const std::string& bytes, size_t chunk = nexlio::kPrnChunkBytes, int lineBytes = kLine,
                       int maxLines = 1000) {
        ReadResult r;
        CPrnReader reader(nullptr, chunk);
        EXPECT_EQ(reader.OpenFile(Write(bytes)), 1);
        EXPECT_EQ(reader.DetectOpenPrnType(), nexlio::kPrnStream);
        EXPECT_EQ(reader.GetOpenPrnParams(nexlio::kPrnStream, &r.params), 1);
        std::vector<uint8_t> line(static_cast<size_t>(lineBytes));
        while (static_cast<int>(r.lines.size()) < maxLines &&
               reader.GetPrnLine(nexlio::kPrnStream, line.data(), lineBytes)) {
            r.lines.emplace_back(line.begin(), line.end());
            EXPECT_EQ(reader.currentLine(), static_cast<int64_t>(r.lines.size()) - 1);
        }
        r.end = reader.status();
        // The end stays the end.
        EXPECT_EQ(reader.GetPrnLine(nexlio::kPrnStream, line.data(), lineBytes), 0);
        r.bytesRead = reader.bytesRead();
        r.capacity = reader.bufferCapacity();
        return r;
    }

    testing_support::TempDir dir_;
};

TEST_F(PrnLineTest, PositionsPlanesGapsAndFormFeed) {
    std::string bytes = Page()
                            .VerticalPosition(0)
                            .RasterRaw(0, Row('K'))  // colour 0: plane 0
                            .RasterRle(1, Row('M'))  // colour 1: plane 2
                            .VerticalPosition(1)
                            .RasterRaw(2, Row('C'))  // colour 2: plane 1
                            .VerticalPosition(3)
                            .RasterRle(4, "YYYYyyyy")  // colour 4: plane 3
                            .FormFeed()
                            .data();
    ReadResult r = ReadAll(bytes);
    std::vector<std::string> expected = {
        Line({{0, Row('K')}, {2, Row('M')}}),
        Line({{1, Row('C')}}),  // planes of the line before do not linger
        kBlank,                 // the gap to line 3
        Line({{3, "YYYYyyyy"}}),
        kBlank,  // the form feed: blank lines to the page's 6 lines
        kBlank,
    };
    EXPECT_EQ(r.lines, expected);
    EXPECT_EQ(r.end, PrnStatus::EndOfPage);
}

// Vertical positions 10 then 13: lines 11 and 12 come as blank lines before line 13's data.
TEST_F(PrnLineTest, LineJump) {
    std::string bytes = Page(20)
                            .VerticalPosition(10)
                            .RasterRaw(0, Row('a'))
                            .VerticalPosition(13)
                            .RasterRaw(0, Row('b'))
                            .data();
    ReadResult r = ReadAll(bytes);
    ASSERT_EQ(r.lines.size(), 14u);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(r.lines[i], kBlank) << i;
    EXPECT_EQ(r.lines[10], Line({{0, Row('a')}}));
    EXPECT_EQ(r.lines[11], kBlank);
    EXPECT_EQ(r.lines[12], kBlank);
    EXPECT_EQ(r.lines[13], Line({{0, Row('b')}}));
    // The stream ends without a form feed: its last line still comes.
    EXPECT_EQ(r.end, PrnStatus::EndOfFile);
}

TEST_F(PrnLineTest, StreamsThatEndEarlyOrGoBack) {
    struct Case {
        const char* name;
        std::string tail;  // after the page's parameters
        std::vector<std::string> lines;
        PrnStatus end;
    } cases[] = {
        {"a position above the lines read ends the reading",
         StreamBuilder()
             .VerticalPosition(0)
             .RasterRaw(0, Row('a'))
             .VerticalPosition(1)
             .VerticalPosition(0)
             .RasterRaw(0, Row('c'))
             .data(),
         {Line({{0, Row('a')}}), kBlank},
         PrnStatus::PositionBack},
        {"a raster line before any position belongs to no line",
         StreamBuilder().RasterRaw(0, Row('x')).VerticalPosition(0).RasterRaw(4, Row('a')).data(),
         {Line({{3, Row('a')}})},
         PrnStatus::EndOfFile},
        {"a colour with no plane is skipped, the rest read on",
         StreamBuilder()
             .VerticalPosition(0)
             .RasterRaw(3, Row('q'))
             .RasterRaw(0, Row('a'))
             .RasterRle(0x12, Row('r'))
             .VerticalPosition(1)
             .RasterRaw(1, Row('b'))
             .data(),
         {Line({{0, Row('a')}}), Line({{2, Row('b')}})},
         PrnStatus::EndOfFile},
        {"a form feed at the page's last line ends it",
         StreamBuilder().VerticalPosition(5).RasterRaw(0, Row('z')).FormFeed().VerticalPosition(6).data(),
         {kBlank, kBlank, kBlank, kBlank, kBlank, Line({{0, Row('z')}})},
         PrnStatus::EndOfPage},
        {"job commands, remote commands and line ends between lines are skipped",
         StreamBuilder()
             .Job('S', 3)
             .Bytes({0x53, 0x4E, 0x03, 0x00, 0x00, 1, 2})
             .VerticalPosition(0)
             .Bytes({0x0D, 0x0A})
             .Job('H', 20)
             .RasterRaw(0, Row('a'))
             .Job('U', 0x100)
             .data(),
         {Line({{0, Row('a')}})},
         PrnStatus::EndOfFile},
        {"the file ends inside a raster line: the open line comes, then nothing",
         (StreamBuilder().VerticalPosition(0).RasterRaw(0, Row('a')).RasterRaw(1, Row('b')).data())
             .substr(0, 31),
         {Line({{0, Row('a')}})},
         PrnStatus::Truncated},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReadResult r = ReadAll(Page().data() + c.tail);
        EXPECT_EQ(r.lines, c.lines);
        EXPECT_EQ(r.end, c.end);
    }
}

// Every write is clipped to its plane's row and to the caller's buffer, whatever the line's length field
// says.
TEST_F(PrnLineTest, WritesStayInTheirPlaneAndTheBuffer) {
    std::string bytes = Page()
                            .VerticalPosition(0)
                            .RasterRaw(0, std::string(40, 'k'))   // 40 bytes for a row of 8
                            .RasterRle(4, std::string(300, 'y'))  // plane 3, past the buffer's end
                            .data();
    // A buffer shorter than four rows: plane 3 has only 4 bytes of it. An exact-size vector lets the
    // address sanitizer see any write past it.
    ReadResult r = ReadAll(bytes, nexlio::kPrnChunkBytes, 3 * kRow + 4);
    ASSERT_EQ(r.lines.size(), 1u);
    EXPECT_EQ(r.lines[0], Row('k') + std::string(2 * kRow, '\0') + "yyyy");
}

// A synthetic stream read whole and with commands cut by chunk ends at every place gives the same lines.
TEST_F(PrnLineTest, ChunkEndsChangeNothing) {
    StreamBuilder b = Page(40);
    b.Job('S', 5).Bytes({0x49, 0x4B, 0x02, 0x00, 0x00, 1}).Bytes({0x0D, 0x0A});
    std::mt19937 random(7);
    for (uint32_t line = 0; line < 36; line += 1 + line % 3) {
        b.VerticalPosition(line);
        for (int colour : {0, 1, 2, 4}) {
            if ((line + colour) % 5 == 0) continue;
            std::string row(kRow, '\0');
            for (char& c : row) c = static_cast<char>(random() % 3 ? 'a' + colour : random());
            if (line % 2)
                b.RasterRle(colour, row);
            else
                b.RasterRaw(colour, row);
        }
        if (line % 7 == 0) b.Job('H', static_cast<uint16_t>(10 + line)).Bytes({0x0D});
    }
    b.FormFeed();
    ReadResult whole = ReadAll(b.data());
    ASSERT_EQ(whole.lines.size(), 40u);
    EXPECT_EQ(whole.end, PrnStatus::EndOfPage);
    for (size_t chunk : {1, 2, 3, 5, 8, 9, 13, 31, 100, 1000}) {
        SCOPED_TRACE(chunk);
        ReadResult r = ReadAll(b.data(), chunk);
        EXPECT_EQ(r.lines, whole.lines);
        EXPECT_EQ(r.end, whole.end);
        EXPECT_EQ(r.params.width, whole.params.width);
        EXPECT_LE(r.capacity, CPrnReader::MaxBufferBytes(chunk));
    }
    // The file is read once: the read-ahead is kept between lines, not read again.
    EXPECT_LE(whole.bytesRead, b.size());
}

// Streams that go wrong stop with bounded memory, without reading on to the file's end.
TEST_F(PrnLineTest, MalformedStreamsStopWithBoundedMemory) {
    const std::string junk(4 << 20, 'Z');
    std::string worst;  // a run-length line of 65535 one-byte literals: the longest command there is
    for (int i = 0; i < 65535; ++i) worst += std::string("\x00", 1) + static_cast<char>(i);
    struct Case {
        const char* name;
        std::string tail;
        size_t lines;
        PrnStatus end;
        uint64_t maxRead;  // bytes read from the file at most
    } cases[] = {
        {"junk after a line", StreamBuilder().VerticalPosition(0).RasterRaw(0, Row('a')).data() + junk, 1,
         PrnStatus::UnknownData, 3 * nexlio::kPrnChunkBytes},
        {"a job command longer than the file",
         StreamBuilder().VerticalPosition(0).Bytes({'J', 'S', 0xFF, 0xFF, 1, 2}).data(), 1,
         PrnStatus::Truncated, 3 * nexlio::kPrnChunkBytes},
        {"a raster line longer than the file",
         StreamBuilder().VerticalPosition(0).Raster(0, 1, 65535, worst.substr(0, 1000)).data(), 1,
         PrnStatus::Truncated, 3 * nexlio::kPrnChunkBytes},
        {"the longest raster line, then junk",
         StreamBuilder().VerticalPosition(0).Raster(1, 1, 65535, worst).data() + junk, 1,
         PrnStatus::UnknownData, nexlio::kMaxPrnCommandBytes + 3 * nexlio::kPrnChunkBytes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReadResult r = ReadAll(Page().data() + c.tail);
        EXPECT_EQ(r.lines.size(), c.lines);
        EXPECT_EQ(r.end, c.end);
        EXPECT_LE(r.bytesRead, c.maxRead);
        EXPECT_LE(r.capacity, CPrnReader::MaxBufferBytes(nexlio::kPrnChunkBytes));
    }
}

// Raw reads after stream reads start at the first byte the stream has not consumed.
TEST_F(PrnLineTest, RawReadsFollowTheStream) {
    std::string second = StreamBuilder().VerticalPosition(1).data();
    std::string bytes = Page().VerticalPosition(0).RasterRaw(0, Row('a')).data() + second;
    CPrnReader reader;
    ASSERT_EQ(reader.OpenFile(Write(bytes)), 1);
    ASSERT_EQ(reader.DetectOpenPrnType(), nexlio::kPrnStream);
    RasterFileHeader h;
    ASSERT_EQ(reader.GetOpenPrnParams(nexlio::kPrnStream, &h), 1);
    std::vector<uint8_t> line(kLine);
    ASSERT_EQ(reader.GetPrnLine(nexlio::kPrnStream, line.data(), kLine), 1);
    std::vector<uint8_t> raw(second.size());
    ASSERT_EQ(reader.GetPrnLine(nexlio::kPrnRaster, raw.data(), static_cast<int>(raw.size())), 1);
    EXPECT_EQ(std::string(raw.begin(), raw.end()), second);
}

// Random and cut data, with and without a stream's leader, read in random chunk sizes: the reader
// neither crashes nor hangs, and its buffer stays within bound.
TEST_F(PrnLineTest, RandomAndTruncatedData) {
    std::mt19937 random(20240917);
    auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
    StreamBuilder valid = Page(30);
    for (uint32_t line = 0; line < 24; line += 2) {
        valid.VerticalPosition(line).RasterRle(0, Row('a')).RasterRaw(2, Row('b'));
        if (line % 6 == 0) valid.Job('U', 40);
    }
    valid.FormFeed();
    const std::string leader(nexlio::kPrnChunkBytes, '\x11');
    const std::string body = valid.data().substr(leader.size());
    const size_t chunks[] = {1, 7, 64, 4096, nexlio::kPrnChunkBytes};
    for (int run = 0; run < 300; ++run) {
        std::string bytes;
        switch (run % 4) {
            case 0:  // the valid stream, cut anywhere
                bytes = leader + body.substr(0, pick(body.size() + 1));
                break;
            case 1: {  // the valid stream with bytes changed
                bytes = leader + body;
                for (int i = 0, n = 1 + static_cast<int>(pick(8)); i < n; ++i) {
                    bytes[leader.size() + pick(body.size())] = static_cast<char>(random());
                }
                break;
            }
            case 2: {  // random bytes after a leader
                bytes = leader;
                for (size_t i = 0, n = pick(3000); i < n; ++i) bytes.push_back(static_cast<char>(random()));
                break;
            }
            default: {  // commands in random order with random arguments
                bytes = leader;
                for (size_t i = 0, n = pick(60); i < n; ++i) {
                    int index = static_cast<int>(pick(nexlio::PrnCommandCount()));
                    const auto& head = nexlio::PrnCommandBytes(index);
                    bytes.append(head.begin(), head.end());
                    for (size_t j = 0, m = pick(24); j < m; ++j) bytes.push_back(static_cast<char>(random()));
                }
                break;
            }
        }
        SCOPED_TRACE(run);
        std::string path = dir_.File("fuzz");
        dir_.Write("fuzz", bytes);
        prn_test::ExerciseResult result = prn_test::ExercisePrnReader(path, bytes, chunks[pick(5)], 5000);
        EXPECT_TRUE(result.bounded);
        // The valid stream, however cut, ends by itself; only a changed position may ask for more
        // blank lines than the bound on reads lets through.
        if (run % 4 == 0) {
            EXPECT_TRUE(result.ended);
        }
    }
}

}  // namespace
