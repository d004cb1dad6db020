// The print-file reader's pure parts (command table, raster decoder), file detection and the parameter
// scans.
#include "nexlio/core/prn_reader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "prn_stream_builder.h"
#include "support/temp_dir.h"

namespace {

using nexlio::CPrnReader;
using nexlio::PrnStatus;
using nexlio::RasterFileHeader;
using prn_test::RecordingSetup;
using prn_test::StreamBuilder;
using Calls = std::vector<std::string>;

// The pointer looks into s and holds only while s lives unchanged, so callers pass named strings,
// not temporaries.
const uint8_t* Bytes(const std::string& s) {
    return reinterpret_cast<const uint8_t*>(s.data());
}

// --- Command table ---

TEST(PrnCommandTableTest, NoEntryBeginsAnother) {
    // Both orders of each pair are tried, since a may begin b without b beginning a. Two equal
    // entries at different indexes fail as well. With entries 1B 28 and 1B 28 44 side by side, the
    // first bytes alone would not tell which command had come.
    for (int i = 0; i < nexlio::PrnCommandCount(); ++i) {
        for (int j = 0; j < nexlio::PrnCommandCount(); ++j) {
            if (i == j) continue;
            const auto& a = nexlio::PrnCommandBytes(i);
            const auto& b = nexlio::PrnCommandBytes(j);
            // The size test has to come first: this form of std::equal takes b's length on trust
            // and would read past a shorter b.
            EXPECT_FALSE(a.size() <= b.size() && std::equal(a.begin(), a.end(), b.begin()))
                << "entry " << i << " begins entry " << j;
        }
    }
}

// Every entry is found once its full length is there (its minimum for a variable one), not before.
TEST(PrnCommandTableTest, FindsEachEntryAtItsLength) {
    // Pins the table's size. An entry added or removed shifts the indexes after it, which the
    // parsers' constants rely on.
    EXPECT_EQ(nexlio::PrnCommandCount(), 56);
    for (int i = 0; i < nexlio::PrnCommandCount(); ++i) {
        SCOPED_TRACE(nexlio::GetPrnCommand(i).hex);
        const nexlio::PrnCommand& c = nexlio::GetPrnCommand(i);
        // A totalBytes above 0 is the length of a fixed command; otherwise the command is variable
        // and minBytes is the least that identifies it.
        const size_t need = c.totalBytes > 0 ? c.totalBytes : c.minBytes;
        std::vector<uint8_t> data = nexlio::PrnCommandBytes(i);
        // Zero bytes stand in for the arguments, so the lookup has to go by the command's leading
        // bytes and the length alone.
        data.resize(need, 0);
        EXPECT_EQ(nexlio::FindPrnCommand(data.data(), data.size()), i);
        // One byte too few gives -1, the same answer as for unknown data, so -1 by itself does not
        // tell a caller which of the two it met.
        EXPECT_EQ(nexlio::FindPrnCommand(data.data(), data.size() - 1), -1);
    }
    const std::string unknown = "ZZZZZZZZZZZZZZZZZZZZ";
    EXPECT_EQ(nexlio::FindPrnCommand(Bytes(unknown), unknown.size()), -1);
    // A null pointer is accepted together with size 0.
    EXPECT_EQ(nexlio::FindPrnCommand(nullptr, 0), -1);
    // The ones the parsers interpret sit where the parsers look for them.
    EXPECT_EQ(nexlio::PrnCommandBytes(nexlio::kPrnResolution), (std::vector<uint8_t>{0x1B, 0x28, 0x44}));
    EXPECT_EQ(nexlio::PrnCommandBytes(nexlio::kPrnJH), (std::vector<uint8_t>{0x4A, 0x48}));
    EXPECT_EQ(nexlio::PrnCommandBytes(nexlio::kPrnFormFeed), (std::vector<uint8_t>{0x0C}));
}

TEST(PrnCommandTableTest, HexText) {
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(nexlio::HexTextToBytes("1B 28 52 08 00", &bytes));
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0x1B, 0x28, 0x52, 0x08, 0x00}));
    // Either letter case is accepted, and so is more than one space between bytes.
    EXPECT_TRUE(nexlio::HexTextToBytes("4a4D  ff", &bytes));
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0x4A, 0x4D, 0xFF}));
    // Empty text is valid, and it must clear the three bytes left in the vector by the call
    // before.
    EXPECT_TRUE(nexlio::HexTextToBytes("", &bytes));
    EXPECT_TRUE(bytes.empty());
    // Each byte takes two digits, so the lone 2 at the end makes the whole text invalid.
    EXPECT_FALSE(nexlio::HexTextToBytes("1B 2", &bytes));
    EXPECT_FALSE(nexlio::HexTextToBytes("1G", &bytes));
}

// --- Raster line decoder ---

std::string RasterCommand(int colour, int compression, int n, const std::string& data) {
    // Builds the nine-byte header: two command bytes, colour, compression, a constant 1, the
    // length n low byte first, then 1 and 0. A length of 129 is stored as 81 00. n is passed apart
    // from data so that a case can make the two disagree.
    std::string s = {'\x1B',
                     'i',
                     static_cast<char>(colour),
                     static_cast<char>(compression),
                     1,
                     static_cast<char>(n & 0xFF),
                     static_cast<char>(n >> 8),
                     1,
                     0};
    return s + data;
}

// In a compressed line a control byte c below 128 announces c + 1 literal bytes, and one from 128
// up repeats the next byte 257 - c times. FD 07 gives 257 - 253 = 4 bytes of 07; 02 01 02 03 gives
// the three bytes 01 02 03. Output is cut both at n and at the buffer's capacity, but neither cut
// changes how much input counts as used.
TEST(DecodeRasterLineTest, Cases) {
    struct Case {
        const char* name;
        std::string command;
        size_t capacity;
        // Bytes of input consumed, the nine of the header included, or -1 when the command is
        // incomplete. "literal past n" uses 9 + 5 = 14: the control byte and all four literals are
        // passed over though only two are kept, so that the next command is looked for in the
        // right place.
        int used;
        std::string out;  // what lands in the line; every byte after it stays untouched
        // Colours 0, 1, 2 and 4 go to planes 0, 2, 1 and 3; other colours give -1. A line with
        // such a colour still reports its length, so a reader can step over it.
        int plane;
    } cases[] = {
        {"raw", RasterCommand(0, 0, 4, "\xAA\xBB\xCC\xDD"), 8, 13, "\xAA\xBB\xCC\xDD", 0},
        {"raw short", RasterCommand(0, 0, 4, "\xAA\xBB\xCC"), 8, -1, "", 0},
        {"run of 4", RasterCommand(1, 1, 4, "\xFD\x07"), 8, 11, "\x07\x07\x07\x07", 2},
        {"literals", RasterCommand(2, 1, 4, std::string("\x02\x01\x02\x03\x00\x04", 6)), 8, 15,
         "\x01\x02\x03\x04", 1},
        {"control 128 is a run of 129, cut at n", RasterCommand(4, 1, 4, "\x80\x09"), 8, 11,
         "\x09\x09\x09\x09", 3},
        {"control 128 fills 129", RasterCommand(4, 1, 129, "\x80\x09"), 200, 11, std::string(129, '\x09'), 3},
        {"run without its byte", RasterCommand(0, 1, 4, "\xFD"), 8, -1, "", 0},
        {"literal cut short", RasterCommand(0, 1, 4, "\x03\x01\x02"), 8, -1, "", 0},
        {"header cut short", RasterCommand(0, 0, 0, "").substr(0, 8), 8, -1, "", -1},
        {"length beyond the buffer, raw", RasterCommand(0, 0, 8, "abcdefgh"), 4, 17, "abcd", 0},
        {"length beyond the buffer, runs", RasterCommand(0, 1, 6, "\xFD\x07\x01xy"), 2, 14, "\x07\x07", 0},
        {"literal past n", RasterCommand(0, 1, 2, "\x03wxyz"), 8, 14, "wx", 0},
        {"empty line", RasterCommand(0, 1, 0, ""), 8, 9, "", 0},
        {"unknown colour is measured, not written", RasterCommand(3, 0, 2, "pq"), 8, 11, "", -1},
        {"unknown colour, runs", RasterCommand(0x12, 1, 5, "\xFC\x01"), 8, 11, "", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Eight spare bytes past the capacity, filled with 0xEE, reveal a write beyond the size
        // the decoder was given.
        std::vector<uint8_t> line(c.capacity + 8, 0xEE);
        // 99 is no valid answer, so a plane that was not set cannot pass for a real one.
        int plane = 99;
        EXPECT_EQ(
            nexlio::DecodeRasterLine(Bytes(c.command), c.command.size(), line.data(), c.capacity, &plane),
            c.used);
        // Without a full nine-byte header the plane is not compared; "header cut short" has eight
        // bytes.
        if (c.command.size() >= 9) {
            EXPECT_EQ(plane, c.plane);
        }
        // For an incomplete command the contents of the line are not checked, so callers should
        // not count on the buffer being untouched after -1.
        if (c.used < 0) continue;
        EXPECT_EQ(std::string(line.begin(), line.begin() + c.out.size()), c.out);
        // This covers the unused part of the capacity as well as the spare bytes: the decoder does
        // not pad a short line with zeros.
        for (size_t i = c.out.size(); i < line.size(); ++i) ASSERT_EQ(line[i], 0xEE) << "byte " << i;
        // Measuring alone gives the same length.
        EXPECT_EQ(nexlio::DecodeRasterLine(Bytes(c.command), c.command.size(), nullptr, 0, nullptr), c.used);
    }
}

// --- Detection ---

class PrnFileTest : public ::testing::Test {
  protected:
    // Writing the same name again replaces the contents, which lets a table of cases share one
    // path.
    std::string Write(const std::string& name, const std::string& bytes) {
        dir_.Write(name, bytes);
        return dir_.File(name);
    }
    testing_support::TempDir dir_;
};

TEST_F(PrnFileTest, DetectionByMagic) {
    std::string leader(nexlio::kPrnChunkBytes, '\x11');
    std::string spoiled = leader;
    // The changed byte lies deep inside the leader, so a check of just its beginning would still
    // accept the file.
    spoiled[9000] = '\x12';
    struct Case {
        const char* name;
        std::string bytes;
        // stream and raster are the answers of the two checks by path, openType that of the open
        // reader: 0 none, 1 raster, 2 stream. The stream rows expect raster 0 although the leader
        // repeats the byte 0x11 that the accepted magic 0x1111 is made of.
        int stream, raster, openType;
    } cases[] = {
        {"stream", leader + "\x1B\x40", 1, 0, 2},
        {"leader alone", leader, 1, 0, 2},
        {"one byte of the leader differs", spoiled + "\x1B\x40", 0, 0, 0},
        {"leader one byte short", leader.substr(1), 0, 0, 0},
        {"raster 0x5555", prn_test::RasterFile(0x5555, 4, 8, 2), 0, 1, 1},
        {"raster 0x1111", prn_test::RasterFile(0x1111, 4, 8, 2), 0, 1, 1},
        {"raster 0x11111111", prn_test::RasterFile(0x11111111, 4, 8, 2), 0, 0, 0},
        {"raster 0x5556", prn_test::RasterFile(0x5556, 4, 8, 2), 0, 0, 0},
        {"header cut short", prn_test::RasterFile(0x5555, 4, 8, 0).substr(0, 47), 0, 0, 0},
        {"empty", "", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = Write("f", c.bytes);
        EXPECT_EQ(nexlio::IsPrnStream(path), c.stream);
        EXPECT_EQ(nexlio::IsRasterFile(path), c.raster);
        // A new reader for each case, because one that still has a file open refuses the next
        // OpenFile.
        CPrnReader reader;
        ASSERT_EQ(reader.OpenFile(path), 1);
        EXPECT_EQ(reader.DetectOpenPrnType(), c.openType);
        if (c.openType == nexlio::kPrnRaster) {
            // The position stayed at the header.
            RasterFileHeader h;
            EXPECT_EQ(reader.GetOpenPrnParams(nexlio::kPrnRaster, &h), 1);
            EXPECT_EQ(h.colours, 4);
            EXPECT_EQ(h.bytesPerColourRow, 8);
        }
        // The "leader alone" case has nothing after the leader to read, so it is left out here.
        if (c.openType == nexlio::kPrnStream && c.bytes.size() > leader.size()) {
            // Reading goes on after the leader.
            uint8_t next[2];
            // The raster type reads plain bytes from the current position whatever the file is,
            // which makes it a probe for where detection left off.
            EXPECT_EQ(reader.GetPrnLine(nexlio::kPrnRaster, next, 2), 1);
            EXPECT_EQ(next[0], 0x1B);
        }
    }
    EXPECT_EQ(nexlio::IsPrnStream(dir_.File("missing")), 0);
    EXPECT_EQ(nexlio::IsRasterFile(dir_.File("missing")), 0);
    CPrnReader reader;
    EXPECT_EQ(reader.OpenFile(dir_.File("missing")), 0);
    // A failed open leaves the reader without a file, and detection then answers 0.
    EXPECT_EQ(reader.DetectOpenPrnType(), 0);
}

TEST_F(PrnFileTest, RasterFileLineByLine) {
    // Four colours of 10 bytes make a line of 40 bytes, and there are three lines.
    std::string path = Write("r", prn_test::RasterFile(0x5555, 4, 10, 3));
    CPrnReader reader;
    ASSERT_EQ(reader.OpenFile(path), 1);
    ASSERT_EQ(reader.DetectOpenPrnType(), nexlio::kPrnRaster);
    RasterFileHeader h;
    ASSERT_EQ(reader.GetOpenPrnParams(nexlio::kPrnRaster, &h), 1);
    EXPECT_EQ(h.magic, 0x5555);
    EXPECT_EQ(h.lineCount, 3);
    std::vector<uint8_t> line(40);
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(reader.GetPrnLine(nexlio::kPrnRaster, line.data(), 40), 1);
        EXPECT_EQ(line[0], (i * 7) & 0xFF);
        EXPECT_EQ(line[10 + 1], (i * 7 + 13 + 1) & 0xFF);
    }
    // The data ends exactly at a line end, so the fourth read finds nothing and reports the end of
    // the file.
    EXPECT_EQ(reader.GetPrnLine(nexlio::kPrnRaster, line.data(), 40), 0);
    EXPECT_EQ(reader.status(), PrnStatus::EndOfFile);
    EXPECT_EQ(reader.GetPrnLine(7, line.data(), 40), 0);  // no such type
}

TEST_F(PrnFileTest, OneOpenFileAtATime) {
    std::string a = Write("a", prn_test::RasterFile(0x5555, 1, 4, 1));
    CPrnReader reader;
    uint8_t line[4];
    RasterFileHeader h;
    // Before any open, each call answers 0 and the status says NotOpen; none of them needs a file
    // to be called.
    EXPECT_EQ(reader.DetectOpenPrnType(), 0);
    EXPECT_EQ(reader.GetOpenPrnParams(nexlio::kPrnRaster, &h), 0);
    EXPECT_EQ(reader.GetPrnLine(nexlio::kPrnStream, line, 4), 0);
    EXPECT_EQ(reader.status(), PrnStatus::NotOpen);

    EXPECT_EQ(reader.OpenFile(a), 1);
    // The second open is refused even for the same path; the file has to be closed first.
    EXPECT_EQ(reader.OpenFile(a), 0);
    EXPECT_EQ(reader.CloseFile(), 1);
    // Closing with nothing open also answers 1, so a caller may close without checking.
    EXPECT_EQ(reader.CloseFile(), 1);
    EXPECT_EQ(reader.OpenFile(a), 1);
    // Detection works from the header again, so reopening starts at the beginning of the file.
    EXPECT_EQ(reader.DetectOpenPrnType(), nexlio::kPrnRaster);
}

// A file that opens but cannot be read (a folder): the file layer throws, the reader answers 0.
TEST_F(PrnFileTest, FileErrorsStayInsideTheReader) {
    CPrnReader reader;
    RasterFileHeader h;
    uint8_t line[16];
    // The open itself succeeds on a folder; the error first appears when detection reads. From
    // then on each call answers 0 with FileError kept as the status, and CloseFile still works,
    // which the pipe part below needs to open its own file with the same reader.
    EXPECT_NO_THROW({
        EXPECT_EQ(nexlio::IsPrnStream(dir_.path()), 0);
        EXPECT_EQ(nexlio::IsRasterFile(dir_.path()), 0);
        EXPECT_EQ(reader.ScanPrnParams(dir_.path(), &h), 0);
        ASSERT_EQ(reader.OpenFile(dir_.path()), 1);
        EXPECT_EQ(reader.DetectOpenPrnType(), 0);
        EXPECT_EQ(reader.status(), PrnStatus::FileError);
        EXPECT_EQ(reader.GetOpenPrnParams(nexlio::kPrnStream, &h), 0);
        EXPECT_EQ(reader.GetOpenPrnParams(nexlio::kPrnRaster, &h), 0);
        EXPECT_EQ(reader.GetPrnLine(nexlio::kPrnStream, line, 16), 0);
        EXPECT_EQ(reader.GetPrnLine(nexlio::kPrnRaster, line, 16), 0);
        EXPECT_EQ(reader.status(), PrnStatus::FileError);
        EXPECT_EQ(reader.CloseFile(), 1);
    });
    // A pipe with no writer neither blocks the open nor the reads.
    const std::string pipe = dir_.File("pipe");
    // A plain read-only open of a pipe waits for a writer, so without a non-blocking open the
    // calls below would hang.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_EQ(nexlio::IsPrnStream(pipe), 0);
    EXPECT_EQ(reader.ScanPrnParams(pipe, &h), 0);
    ASSERT_EQ(reader.OpenFile(pipe), 1);
    EXPECT_EQ(reader.DetectOpenPrnType(), 0);
    EXPECT_EQ(reader.GetPrnLine(nexlio::kPrnStream, line, 16), 0);
}

// --- Parameter scans ---

// The record a scan gives: result, x dpi, y dpi, width, lines, bytes per colour row, unit dpi, bits.
struct Expected {
    // The page arrives in units and is converted as units x dpi / unitDpi. For 1000 units at 720
    // dpi on a 360 unit the width is 1000 x 720 / 360 = 2000. A row is width x bits / 8 bytes,
    // rounded up to a multiple of 4: 2000 dots at one bit need 250 bytes and get 252; at two bits
    // they need 500, which fits already.
    int result, xDpi, yDpi, width, lines, rowBytes, unitDpi, bits;
};

// The result is 1 when colour count, bits, page and resolution have all been accepted. The unit is
// not one of the four: with unit 0 the scan still succeeds, and the page keeps its size in units.
struct ParamCase {
    const char* name;
    std::string stream;  // after the leader, before the first line
    // Checked for failed scans too: the record keeps what was found before or after the refused
    // value.
    Expected want;
    // The setup calls in the order they must come. The page is announced once the resolution is
    // known, and just before it, so a stream with the page first gives "page" then "dpi", while
    // one with the resolution first gives "dpi" at once. When the resolution is refused no page is
    // announced, though the record holds its size in units.
    Calls calls;
};

// Unit 2880 / 8 = 360 and resolution 2880 / 4 = 720 unless a case says otherwise.
std::vector<ParamCase> ParamCases() {
    // Resolution takes the vertical divisor first: (2, 4) means 2880 / 2 = 1440 down and 2880 / 4
    // = 720 across, so 500 units become 2000 lines. One bad divisor refuses both directions, as
    // with (4, -4), which leaves both at 0. A page too large for the record is dropped whole, and
    // the resolution is still announced.
    return {
        {"worked example: 1000 units at 720 on a 360 unit",
         StreamBuilder()
             .Reset()
             .Unit(8)
             .ColourCount()
             .Bits(false)
             .PageSize(1000, 500)
             .Resolution(4, 4)
             .data(),
         {1, 720, 720, 2000, 1000, 252, 360, 1},
         {"colour 4", "bits 1", "page 2000 1000", "dpi 720 720"}},
        {"two-bit rows are twice as long",
         StreamBuilder().Unit(8).ColourCount().Bits(true).PageSize(1000, 500).Resolution(4, 4).data(),
         {1, 720, 720, 2000, 1000, 500, 360, 2},
         {"colour 4", "bits 2", "page 2000 1000", "dpi 720 720"}},
        {"rectangular dots",
         StreamBuilder().Unit(8).ColourCount().Bits(false).PageSize(1000, 500).Resolution(2, 4).data(),
         {1, 720, 1440, 2000, 2000, 252, 360, 1},
         {"colour 4", "bits 1", "page 2000 2000", "dpi 720 1440"}},
        {"unit finer than the resolution",
         StreamBuilder().Unit(2).ColourCount().Bits(false).PageSize(1000, 500).Resolution(4, 4).data(),
         {1, 720, 720, 500, 250, 64, 1440, 1},
         {"colour 4", "bits 1", "page 500 250", "dpi 720 720"}},
        {"page after the resolution",
         StreamBuilder().Unit(8).Resolution(4, 4).ColourCount().Bits(false).PageSize(1000, 500).data(),
         {1, 720, 720, 2000, 1000, 252, 360, 1},
         {"dpi 720 720", "colour 4", "bits 1", "page 2000 1000"}},
        {"unit 0 refused: the page stays in units",
         StreamBuilder().Unit(0).ColourCount().Bits(false).PageSize(1000, 500).Resolution(4, 4).data(),
         {1, 720, 720, 1000, 500, 128, 0, 1},
         {"colour 4", "bits 1", "page 1000 500", "dpi 720 720"}},
        {"resolution 0 refused",
         StreamBuilder().Unit(8).ColourCount().Bits(false).PageSize(1000, 500).Resolution(0, 4).data(),
         {0, 0, 0, 1000, 500, 128, 360, 1},
         {"colour 4", "bits 1"}},
        {"negative resolution refused",
         StreamBuilder().Unit(8).ColourCount().Bits(false).PageSize(1000, 500).Resolution(4, -4).data(),
         {0, 0, 0, 1000, 500, 128, 360, 1},
         {"colour 4", "bits 1"}},
        {"page too large for the record refused",
         StreamBuilder().Unit(8).ColourCount().Bits(false).PageSize(0xFFFFFFFF, 500).Resolution(1, 1).data(),
         {0, 2880, 2880, 0, 0, 0, 360, 1},
         {"colour 4", "bits 1", "dpi 2880 2880"}},
        {"no colour count",
         StreamBuilder().Unit(8).Bits(false).PageSize(1000, 500).Resolution(4, 4).data(),
         {0, 720, 720, 2000, 1000, 252, 360, 1},
         {"bits 1", "page 2000 1000", "dpi 720 720"}},
    };
}

// Runs each case through the scan by path and the scan of an open file, which must agree on the
// result, the record and the setup calls. The streams have their unit, where there is one, before
// the resolution; the next test covers the order in which the two scans differ.
TEST_F(PrnFileTest, ParameterConversions) {
    for (const ParamCase& c : ParamCases()) {
        SCOPED_TRACE(c.name);
        // The stream's first line follows the parameters.
        std::string bytes = StreamBuilder().Leader().data() + c.stream +
                            StreamBuilder().VerticalPosition(0).RasterRaw(0, "ab").data();
        std::string path = Write("p", bytes);

        // Each scan gets its own recorder, since a shared one would run the two call lists
        // together.
        RecordingSetup pathSetup;
        CPrnReader pathReader(&pathSetup);
        RasterFileHeader byPath;
        EXPECT_EQ(pathReader.ScanPrnParams(path, &byPath), c.want.result);

        RecordingSetup openSetup;
        CPrnReader reader(&openSetup);
        ASSERT_EQ(reader.OpenFile(path), 1);
        // Detection has to come before the parameter scan: it moves the position past the leader.
        ASSERT_EQ(reader.DetectOpenPrnType(), nexlio::kPrnStream);
        RasterFileHeader open;
        EXPECT_EQ(reader.GetOpenPrnParams(nexlio::kPrnStream, &open), c.want.result);

        for (const RasterFileHeader& h : {byPath, open}) {
            EXPECT_EQ(h.xDpi, c.want.xDpi);
            EXPECT_EQ(h.yDpi, c.want.yDpi);
            EXPECT_EQ(h.width, c.want.width);
            EXPECT_EQ(h.lineCount, c.want.lines);
            EXPECT_EQ(h.bytesPerColourRow, c.want.rowBytes);
            EXPECT_EQ(h.unitDpi, c.want.unitDpi);
            EXPECT_EQ(h.bitsPerPixel, c.want.bits);
        }
        // Whole lists are compared, so a missing, repeated or reordered call fails.
        EXPECT_EQ(pathSetup.calls, c.calls);
        EXPECT_EQ(openSetup.calls, c.calls);
    }
}

// A resolution before any unit keeps the page in units; the unit converts it when it comes. The path
// scan stops as soon as it has the four parameters, the open-file scan goes on to the first line.
TEST_F(PrnFileTest, UnitAfterResolutionConvertsThePage) {
    std::string path = Write("u", StreamBuilder()
                                      .Leader()
                                      .ColourCount()
                                      .Bits(false)
                                      .PageSize(1000, 500)
                                      .Resolution(4, 4)
                                      .Unit(8)
                                      .VerticalPosition(0)
                                      .data());
    RecordingSetup setup;
    CPrnReader reader(&setup);
    RasterFileHeader h;
    EXPECT_EQ(reader.ScanPrnParams(path, &h), 1);
    // The scan ended at the resolution, the fourth parameter, and did not see the unit behind it:
    // the page is still 1000 units and unitDpi is 0.
    EXPECT_EQ(h.width, 1000);
    EXPECT_EQ(h.unitDpi, 0);

    // Drops the calls of the path scan, so that the list below belongs to the open-file scan
    // alone.
    setup.calls.clear();
    ASSERT_EQ(reader.OpenFile(path), 1);
    ASSERT_EQ(reader.DetectOpenPrnType(), nexlio::kPrnStream);
    ASSERT_EQ(reader.GetOpenPrnParams(nexlio::kPrnStream, &h), 1);
    EXPECT_EQ(h.width, 2000);
    EXPECT_EQ(h.lineCount, 1000);
    EXPECT_EQ(h.bytesPerColourRow, 252);
    // The page is announced twice, first in units when the resolution arrives, then converted when
    // the unit does. A setup must accept a later page call as replacing the earlier one.
    EXPECT_EQ(setup.calls, (Calls{"colour 4", "bits 1", "page 1000 500", "dpi 720 720", "page 2000 1000"}));
}

// The open-file scan stops at the first line; without all four parameters by then it fails and leaves
// the position where it was.
TEST_F(PrnFileTest, OpenScanStopsAtTheFirstLine) {
    std::string tail = StreamBuilder().VerticalPosition(0).RasterRaw(0, "xy").data();
    std::string path = Write("o", StreamBuilder().Header(8, 4, 1000, 500).data() + tail);
    CPrnReader reader;
    ASSERT_EQ(reader.OpenFile(path), 1);
    ASSERT_EQ(reader.DetectOpenPrnType(), nexlio::kPrnStream);
    RasterFileHeader h;
    ASSERT_EQ(reader.GetOpenPrnParams(nexlio::kPrnStream, &h), 1);
    std::vector<uint8_t> next(tail.size());
    // Reads as many raw bytes as the tail has. They match it only if the scan took the parameters
    // and left the position command unread, which the line reader needs for its first line.
    ASSERT_EQ(reader.GetPrnLine(nexlio::kPrnRaster, next.data(), static_cast<int>(next.size())), 1);
    EXPECT_EQ(std::string(next.begin(), next.end()), tail);

    // Bits come only after the first line.
    std::string late =
        StreamBuilder().Leader().Unit(8).ColourCount().PageSize(10, 10).Resolution(4, 4).data();
    // Colour count, page and resolution are in place before the first line, so the missing bits
    // alone make the scan fail.
    path = Write("late", late + tail + StreamBuilder().Bits(false).data());
    CPrnReader second;
    ASSERT_EQ(second.OpenFile(path), 1);
    ASSERT_EQ(second.DetectOpenPrnType(), nexlio::kPrnStream);
    EXPECT_EQ(second.GetOpenPrnParams(nexlio::kPrnStream, &h), 0);
    EXPECT_EQ(second.status(), PrnStatus::ParamsMissing);
    uint8_t first[2];
    // A failed scan does not close the file or block further reads.
    ASSERT_EQ(second.GetPrnLine(nexlio::kPrnRaster, first, 2), 1);
    EXPECT_EQ(first[0], 0x1B);  // back at the unit command after the leader
    EXPECT_EQ(first[1], 0x28);
}

// The scan by path keeps its own state: an open file's position, lines and record are untouched.
TEST_F(PrnFileTest, PathScanLeavesTheOpenFileAlone) {
    StreamBuilder a;
    a.Header(8, 8, 64, 4);  // 360 dpi on a 360 unit: 64 dots, 8 bytes per row
    for (uint32_t i = 0; i < 4; ++i)
        a.VerticalPosition(i).RasterRaw(0, std::string(8, static_cast<char>('a' + i)));
    StreamBuilder b;
    b.Header(8, 4, 1000, 500).VerticalPosition(0).RasterRaw(0, "zz");
    std::string pathA = Write("a", a.data());
    std::string pathB = Write("b", b.data());

    CPrnReader reader;
    ASSERT_EQ(reader.OpenFile(pathA), 1);
    ASSERT_EQ(reader.DetectOpenPrnType(), nexlio::kPrnStream);
    RasterFileHeader h;
    ASSERT_EQ(reader.GetOpenPrnParams(nexlio::kPrnStream, &h), 1);
    // Room for four planes of 8 bytes. Colour 0 goes to plane 0, so the letter of the line shows
    // in byte 0.
    std::vector<uint8_t> line(32);
    ASSERT_EQ(reader.GetPrnLine(nexlio::kPrnStream, line.data(), 32), 1);
    EXPECT_EQ(line[0], 'a');

    RasterFileHeader other;
    // Runs between two line reads of the open file, when a shared buffer or position would do the
    // most damage.
    EXPECT_EQ(reader.ScanPrnParams(pathB, &other), 1);
    EXPECT_EQ(other.width, 2000);
    // params() still describes the open file, 64 dots wide, and not the 2000 dots just scanned.
    // Line reads lay out planes by its row size, so a changed record would misplace the data.
    EXPECT_EQ(reader.params().width, 64);
    EXPECT_EQ(reader.params().bytesPerColourRow, 8);

    for (int i = 1; i < 4; ++i) {
        ASSERT_EQ(reader.GetPrnLine(nexlio::kPrnStream, line.data(), 32), 1);
        EXPECT_EQ(line[0], 'a' + i);
        EXPECT_EQ(reader.currentLine(), i);
    }
}

}  // namespace
