/*
 * Checks the bytes CTransData streams for a pass against a model built from blank runs and a
 * separate reference packer. A test describes a job in a StreamConfig, MakeStream sets the stream
 * up from it, and StreamPass drives the leading, data and trailing runs through buffers of a
 * chosen size. The pack settings and the density mask file are shared surroundings that the set-up
 * depends on, so a test puts them in place before it calls MakeStream. Further tests cover the
 * loading of density rows, the plan of no-print windows, the jobs that are refused and the return
 * values of the writers.
 */
#include "nexlio/passdata/trans_data.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "nexlio/passdata/trans_column.h"
#include "pack_test_support.h"
#include "platform/message_box.h"
#include "support/temp_dir.h"
#include "trans_test_support.h"

namespace {

using nexlio::CTransData;
using nexlio::PackRefusal;
using nexlio::PackSettings;
using nexlio::TransferJobRefusal;
using pack_test::TestPlanes;
using trans_test::MakeStream;
using trans_test::StreamConfig;
using trans_test::StreamPass;

// The mask file format: a 48-byte header with bytes per row at 12 and the row count at 16, then rows.
std::string MaskFile(int32_t rowBytes, int32_t rowCount, const std::vector<uint8_t>& rows) {
    // The rows are appended as given, without a check against the two sizes, so that the tests can
    // also build files whose header does not fit their content.
    std::string text(48, '\0');
    std::memcpy(&text[12], &rowBytes, 4);
    std::memcpy(&text[16], &rowCount, 4);
    text.append(rows.begin(), rows.end());
    return text;
}

bool Bit(const uint8_t* row, int position) {
    // Bit 0 is the most significant bit of the first byte: position 9 is byte 1 shifted right by
    // 6.
    return (row[position / 8] >> (7 - position % 8)) & 1;
}

// Type 22 on two head groups, the one packer that applies the density rows.
StreamConfig Type22(int densityOff) {
    StreamConfig c;
    c.type = 22;
    c.mask = 3;
    c.densityOff = densityOff;
    return c;
}

// Type 22 with the density mask on and the level in force (it needs the new print mode key), so that
// "jiami-ostrane.non" is read.
StreamConfig Type22FromFile(int level) {
    StreamConfig c = Type22(0);
    c.newPrintMode = 1;
    c.densityLevel = level;
    return c;
}

// Gives each test its own data home, a presenter that records messages, and default pack settings.
// The presenter is declared before the scope that installs it, because members are initialised in
// order of declaration.
class TransDataTest : public ::testing::Test {
  protected:
    testing_support::ScopedDataHome home_;
    std::shared_ptr<platform::RecordingPresenter> presenter_ =
        std::make_shared<platform::RecordingPresenter>();
    platform::ScopedMessagePresenter scopedPresenter_{presenter_};
    nexlio::ScopedPackSettings settings_{PackSettings{}};

    // The pass as the rules make it: blank runs, and each data column packed by the reference with the
    // density row the stream chose for it.
    std::vector<uint8_t> Expected(const StreamConfig& c, const CTransData& t, const TestPlanes& p,
                                  int leading, int data, int trailing, int forward) {
        const int block = nexlio::TransferBlockBytes(c.type);
        const int hcb = nexlio::TransferHeadColumnBytes(c.type, c.colorBits);
        // Where two data columns make one output column, the integer division drops an odd one: 9
        // data columns become 4.
        const int columns = nexlio::TransferHalvesDataColumns(c.type, c.colorBits) ? data / 2 : data;
        const int passColumns = leading + columns + trailing;
        std::vector<uint8_t> out(static_cast<size_t>(leading) * block, 0);
        reference::Request r;
        r.headType = c.type;
        // For type 22 with one bit a head column has 23 bytes, which gives the width of 46 that
        // other tests write out by hand.
        r.width = 2 * hcb;
        r.groupsMask = c.mask;
        r.headPosition = c.headPosition;
        r.highToLow = c.highToLow;
        // Read at the time of the call, so Expected has to run while the settings the stream was
        // set up with are still in force.
        PackSettings s = nexlio::CurrentPackSettings();
        r.settings = {s.reverse, s.dpiMode, s.shift, s.blankColumns};
        for (int i = 0; i < columns; ++i) {
            int col = leading + i;
            // Density rows are counted over the whole pass, blank runs included. With 2 leading
            // columns, the first data column takes row 2 forwards; in reverse, the count runs from
            // the far end of the pass.
            int q = forward ? col : passColumns - col - 1;
            // With density off there are no rows and the count is 0, so the remainder must not be
            // evaluated. Otherwise the rows repeat: with 300 of them, column 300 takes row 0
            // again.
            const uint8_t* row = c.densityOff ? nullptr : t.maskRow(q % t.maskRowCount());
            // The open groups of a column lie side by side in the planes. For type 22 with two
            // groups of 23 bytes, column 3 starts at 2 * 3 * 23 = 138.
            int64_t offset = int64_t{nexlio::CountOpenHeadGroups(c.mask)} * i * hcb;
            reference::Column column = reference::Pack(r, p.planes, offset, row);
            for (int w = 0; w < block / 4; ++w) {
                // A word the reference leaves without a value is expected as zero in the stream.
                uint32_t v = column.words[w].value_or(0);
                // Words go out low byte first: 0x11223344 becomes 44 33 22 11.
                for (int k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>(v >> (8 * k)));
            }
        }
        out.resize(out.size() + static_cast<size_t>(trailing) * block, 0);
        return out;
    }
};

// A job together with the pack settings it has to run under, since the settings are not part of
// StreamConfig.
struct SplitCase {
    StreamConfig config;
    PackSettings settings;
};

TEST_F(TransDataTest, BytesOfAPassDoNotDependOnBufferSizes) {
    std::vector<SplitCase> cases;
    for (int type : {22, 23, 24, 25, 26, 0, 3}) {
        for (int bits : {1, 2}) {
            StreamConfig c;
            c.type = type;
            c.colorBits = bits;
            c.mask = type == 22 ? 3 : type == 24 ? 15 : 1;
            // One-bit type 26 has no packer and its job is refused, so there is no stream to
            // compare.
            if (type == 26 && bits == 1) continue;
            c.densityOff = type == 22 ? 0 : 1;  // type 22 applies the density rows
            cases.push_back({c, {}});
        }
    }
    StreamConfig reversed;
    reversed.type = 22;
    reversed.mask = 3;
    reversed.colorBits = 2;
    reversed.densityOff = 0;
    reversed.headPosition = 0;
    cases.push_back({reversed, PackSettings{1, 0, 1, 0}});

    struct Runs {
        int leading, data, trailing;
    };
    // An ordinary pass with an odd number of data columns, one without blanks, an empty one, and
    // one of blanks only.
    const Runs runs[] = {{3, 11, 2}, {0, 9, 0}, {0, 0, 0}, {2, 0, 3}};
    for (const SplitCase& sc : cases) {
        // Has to surround set-up, streaming and Expected alike, so that the stream and the
        // reference work under the same settings.
        nexlio::ScopedPackSettings scoped(sc.settings);
        const StreamConfig& c = sc.config;
        SCOPED_TRACE(testing::Message() << "type " << c.type << " bits " << c.colorBits);
        auto t = MakeStream(c);
        const int block = t->blockBytes();
        const int hcb = nexlio::TransferHeadColumnBytes(c.type, c.colorBits);
        // Twelve columns of plane data cover the longest data run of 11.
        TestPlanes p(static_cast<size_t>(hcb) * nexlio::CountOpenHeadGroups(c.mask) * 12);
        p.Randomise(static_cast<uint32_t>(c.type * 3 + c.colorBits), 3);
        for (const Runs& run : runs) {
            for (int forward : {1, 0}) {
                std::vector<uint8_t> expected =
                    Expected(c, *t, p, run.leading, run.data, run.trailing, forward);
                // Size 1 splits at each byte, and 7 divides none of the blocks, so the split point
                // wanders through the columns. The next two sit just below and at one column, 3 *
                // block + 5 ends a few bytes into a column, and 512 KB takes the whole pass at
                // once.
                for (int size : {1, 7, block - 1, block, 3 * block + 5, 512 * 1024}) {
                    std::vector<uint8_t> got =
                        StreamPass(*t, &p.table, run.leading, run.data, run.trailing, size, 0, forward);
                    ASSERT_EQ(got, expected) << "buffer " << size << " runs " << run.leading << "/"
                                             << run.data << "/" << run.trailing << " forward " << forward;
                }
            }
        }
        EXPECT_EQ(t->unpackedColumns(), 0);
    }
}

TEST_F(TransDataTest, EmptyRunReturnsAtOnce) {
    auto t = MakeStream(StreamConfig{});
    // The filler 0xCC differs from the zeros of a blank run, so an unwanted write shows.
    std::vector<uint8_t> buffer(1000, 0xCC);
    t->BeginTransferPass(1, 0, 0, 0, 0);
    int position = 17;
    EXPECT_EQ(t->FillLeadingBlank(buffer.data(), 1000, 0, &position), 1);
    // An empty run needs no plane table: null is accepted and the run counts as complete.
    EXPECT_EQ(t->FillDataColumns(buffer.data(), 1000, nullptr, 0, &position, 0), 1);
    EXPECT_EQ(t->FillTrailingBlank(buffer.data(), 1000, 0, &position), 1);
    EXPECT_EQ(position, 17);
    EXPECT_EQ(buffer[17], 0xCC);
    // A run of 0 also completes when the buffer is already full.
    position = 1000;
    EXPECT_EQ(t->FillTrailingBlank(buffer.data(), 1000, 0, &position), 1);
}

TEST_F(TransDataTest, DataContinuesAtTheNextByteAfterTheLeadingRun) {
    StreamConfig c;
    auto t = MakeStream(c);
    TestPlanes p(23 * 8);
    p.Randomise(1, 8);
    // Room for two blank and two data columns of 720 bytes, and then 100 bytes of the third data
    // column.
    std::vector<uint8_t> buffer(720 * 4 + 100, 0xCC);
    t->BeginTransferPass(1, 2, 8, 0, 0);
    int position = 0;
    ASSERT_EQ(t->FillLeadingBlank(buffer.data(), static_cast<int>(buffer.size()), 2, &position), 1);
    EXPECT_EQ(position, 1440);
    // Returns 0 because the run is not finished: the writer fills the buffer to its last byte and
    // does not stop at a column boundary.
    ASSERT_EQ(t->FillDataColumns(buffer.data(), static_cast<int>(buffer.size()), &p.table, 8, &position, 0),
              0);
    EXPECT_EQ(position, static_cast<int>(buffer.size()));
    EXPECT_EQ(t->columnCounter(), 4);  // two blank columns, two data columns; the fifth is split
    for (int i = 0; i < 1440; ++i) ASSERT_EQ(buffer[i], 0) << i;
}

TEST_F(TransDataTest, TwoBitType22HalvesTheColumns) {
    StreamConfig c;
    c.type = 22;
    c.mask = 3;
    c.colorBits = 2;
    auto t = MakeStream(c);
    EXPECT_EQ(nexlio::TransferHeadColumnBytes(22, 2), 46);
    t->BeginTransferPass(1, 1, 9, 1, 0);
    EXPECT_EQ(t->passColumns(), 1 + 4 + 1);
    // A two-bit column takes 2 * 46 = 92 bytes for the two groups; four columns are packed, and
    // the fifth is spare.
    TestPlanes p(92 * 5);
    // The six columns make 4320 bytes, so with buffers of 4096 the pass also crosses from one
    // buffer into the next.
    auto bytes = StreamPass(*t, &p.table, 1, 9, 1, 4096);
    EXPECT_EQ(bytes.size(), 6u * 720);
}

TEST_F(TransDataTest, DensityOffPacksWithoutRowsOrWindows) {
    StreamConfig c = Type22(1);
    c.noPrintLength = 30;  // windows need the density mask on
    c.printLength = 40;
    auto t = MakeStream(c);
    EXPECT_FALSE(t->windowsActive());
    EXPECT_EQ(t->maskRowCount(), 0);
    TestPlanes p(46 * 80);
    p.Randomise(5, 8);
    auto got = StreamPass(*t, &p.table, 0, 80, 0, 512 * 1024);
    EXPECT_EQ(got, Expected(c, *t, p, 0, 80, 0, 1));
    for (int col = 0; col < 80; ++col) {
        bool any = false;
        // A column blanked by a window would be zero in all its 720 bytes, so one byte that is not
        // zero shows that no window acted on it.
        for (int b = 0; b < 720; ++b) any |= got[col * 720 + b] != 0;
        EXPECT_TRUE(any) << col;
    }
}

TEST_F(TransDataTest, DefaultRowsWithoutTheFile) {
    // The defaults: density on (not the new print mode), level 0, no "jiami-ostrane.non".
    StreamConfig c = Type22(0);
    c.rows = 360;  // 180 pass rows
    auto t = MakeStream(c);
    ASSERT_EQ(t->passRows(), 180);
    ASSERT_EQ(t->maskRowCount(), 300);
    for (int r = 0; r < 300; ++r) {
        const uint8_t* row = t->maskRow(r);
        for (int bit = 0; bit < 184; ++bit) {
            // Even rows set bits 0 to 89 and odd rows bits 90 to 179, so two neighbouring rows
            // complete each other. Bits 180 to 183 only fill up the last byte and stay clear.
            bool want = bit < 90 ? r % 2 == 0 : bit < 180 ? r % 2 == 1 : false;
            ASSERT_EQ(Bit(row, bit), want) << r << " " << bit;
        }
    }
    // The first data column is packed with row 0 (it divided by zero with no rows).
    TestPlanes p(46 * 4);
    p.Randomise(9, 8);
    EXPECT_EQ(StreamPass(*t, &p.table, 0, 4, 0, 4096), Expected(c, *t, p, 0, 4, 0, 1));
    // Freeing the buffers forgets the rows and their count.
    t->FreeBuffers();
    EXPECT_EQ(t->maskRowCount(), 0);
    EXPECT_EQ(t->maskRow(0), nullptr);
}

TEST_F(TransDataTest, ReversePassCountsDensityRowsFromTheEnd) {
    StreamConfig c = Type22(0);
    auto t = MakeStream(c);
    TestPlanes p(46 * 7);
    p.Randomise(21, 8);
    auto got = StreamPass(*t, &p.table, 2, 7, 3, 1000, 0, 0);
    // passColumns 12: data column 0 is column 2 and takes row 12 - 2 - 1 = 9 (odd: second half of rows).
    EXPECT_EQ(got, Expected(c, *t, p, 2, 7, 3, 0));
    // The request and row 9 are written out by hand, so that the direction rule is also checked
    // without the formula in Expected.
    reference::Request r{22, 46, 3, 1, 1, {}};
    auto masked = reference::Pack(r, p.planes, 0, t->maskRow(9));
    for (int w = 0; w < 180; ++w) {
        uint32_t v = masked.words[w].value_or(0);
        // The first data column starts behind the two blank columns, at byte 1440.
        EXPECT_EQ(pack_test::WordAt(got.data() + 2 * 720, w), v) << w;
    }
}

TEST_F(TransDataTest, DensityRowsFromTheMaskFile) {
    // Four rows of three flags; pass rows 8: four flags (the last one repeated), then their complements.
    std::vector<uint8_t> rows = {1, 0, 1, /**/ 0, 0, 0, /**/ 1, 1, 1, /**/ 0, 1, 0};
    // The file has to exist before MakeStream, because the rows are loaded while the stream is set
    // up.
    home_.dir().Write(CTransData::kDensityMaskFileName, MaskFile(3, 4, rows));
    StreamConfig c = Type22FromFile(1);
    c.rows = 16;
    auto t = MakeStream(c);
    ASSERT_EQ(t->maskRowCount(), 4);
    // The first row of the file, 1 0 1, is stretched to 1 0 1 1 by repeating its last flag, and
    // the complement 0 1 0 0 fills the other four pass rows.
    const int expected[4][8] = {{1, 0, 1, 1, 0, 1, 0, 0},
                                {0, 0, 0, 0, 1, 1, 1, 1},
                                {1, 1, 1, 1, 0, 0, 0, 0},
                                {0, 1, 0, 0, 1, 0, 1, 1}};
    for (int r = 0; r < 4; ++r) {
        for (int bit = 0; bit < 184; ++bit) {
            // The flags end at bit 179 whatever the number of pass rows: 8 of them start at 180 -
            // 8 = 172, and the bits on both sides stay clear.
            int want = bit >= 172 && bit < 180 ? expected[r][bit - 172] : 0;
            ASSERT_EQ(Bit(t->maskRow(r), bit), want == 1) << r << " " << bit;
        }
    }
}

TEST_F(TransDataTest, MaskFileIsOpenedReadOnly) {
    std::vector<uint8_t> rows(90 * 2, 1);
    home_.dir().Write(CTransData::kDensityMaskFileName, MaskFile(90, 2, rows));
    // Mode 0444 grants no write permission, so an attempt to open the file for writing as well
    // would normally fail.
    ASSERT_EQ(::chmod(home_.dir().File(CTransData::kDensityMaskFileName).c_str(), 0444), 0);
    StreamConfig c = Type22FromFile(2);
    auto t = MakeStream(c);
    // Two rows prove that the file was read; the fallback would give 300.
    EXPECT_EQ(t->maskRowCount(), 2);
    EXPECT_EQ(home_.dir().Read(CTransData::kDensityMaskFileName), MaskFile(90, 2, rows));
}

TEST_F(TransDataTest, DamagedMaskFilesFallBackToTheDefaultRows) {
    std::vector<uint8_t> six(6, 1);
    struct Case {
        const char* what;
        std::string content;
    };
    // The header asks for 3 * 4 = 12 bytes of rows, but only 6 follow it.
    std::string shortRows = MaskFile(3, 4, six);
    // Each entry breaks one rule of the header. The product of the huge sizes does not fit in 32
    // bits, so a size check done in that width could let them through.
    const Case cases[] = {
        {"shorter than its header", std::string(20, '\0')},
        {"rows beyond the file", shortRows},
        {"zero rows", MaskFile(3, 0, {})},
        {"zero bytes per row", MaskFile(0, 4, six)},
        {"negative row count", MaskFile(3, -2, six)},
        {"negative bytes per row", MaskFile(-3, 2, six)},
        {"huge sizes", MaskFile(0x7FFFFFFF, 0x7FFFFFFF, six)},
    };
    for (const Case& k : cases) {
        home_.dir().Write(CTransData::kDensityMaskFileName, k.content);
        auto t = MakeStream(Type22FromFile(1));
        // A damaged file does not fail the set-up: the stream goes on with the default rows.
        EXPECT_EQ(t->maskRowCount(), CTransData::kDefaultMaskRows) << k.what;
    }
    // The fallback is silent, so no message may have reached the presenter in any of the cases.
    EXPECT_EQ(presenter_->Count(), 0u);
}

TEST_F(TransDataTest, PassRowsBeyondTheFlagRowAreClamped) {
    // More pass rows than a row of flags covers: the flags are placed from bit 0, nothing before it.
    StreamConfig c;
    c.type = 2;
    c.mask = 1;
    c.densityOff = 0;
    c.rows = 1000;
    auto t = MakeStream(c);
    EXPECT_EQ(t->passRows(), 1000);
    ASSERT_EQ(t->maskRowCount(), 300);
    for (int bit = 0; bit < 184; ++bit) {
        // Counting back from bit 180 by 1000 pass rows would give a negative start, so it is held
        // at 0. Row 0 then looks like an even default row, with its first 90 bits set.
        EXPECT_EQ(Bit(t->maskRow(0), bit), bit < 90) << bit;
    }
    TestPlanes p(64 * 6);
    p.Randomise(4, 4);
    auto got = StreamPass(*t, &p.table, 0, 6, 0, 8192);
    EXPECT_EQ(got, Expected(c, *t, p, 0, 6, 0, 1));  // the general packer ignores the rows
}

TEST_F(TransDataTest, JobsThatCannotBeServedAreRefused) {
    struct Case {
        const char* what;
        StreamConfig config;
        PackSettings settings;
        TransferJobRefusal refusal;
    };
    auto config = [](int type, int mask, int bits) {
        StreamConfig c;
        c.type = type;
        c.mask = mask;
        c.colorBits = bits;
        return c;
    };
    // Type 23 with one group can be packed, so a refusal of the jobs derived from this one has to
    // come from their window plan.
    StreamConfig windows = config(23, 1, 1);
    windows.densityOff = 0;
    windows.noPrintLength = 20;
    StreamConfig manyWindows = windows;
    manyWindows.windowCount = 65;
    StreamConfig noWindows = windows;
    noWindows.windowCount = 0;
    StreamConfig zeroLength = windows;
    zeroLength.printLength = 0;
    StreamConfig inert = config(23, 1, 1);
    inert.windowCount = 200;  // no-print length 0: the windows never act
    inert.printLength = 0;
    inert.densityOff = 0;
    // Refused jobs stand beside near neighbours that are accepted, such as type 22 with shift 3
    // and shift 2, or type 10 with three groups and with a pair. This pins the limits from both
    // sides.
    const Case cases[] = {
        {"type 27", config(27, 1, 2), {}, TransferJobRefusal::Packer},
        {"type 26 one-bit", config(26, 1, 1), {}, TransferJobRefusal::Packer},
        {"type 22 one group", config(22, 1, 1), {}, TransferJobRefusal::Packer},
        {"type 22 shift 3", config(22, 3, 1), {0, 0, 3, 0}, TransferJobRefusal::Packer},
        {"type 10 three groups", config(10, 7, 1), {}, TransferJobRefusal::Packer},
        {"type 3 three groups (the column cannot carry them)",
         config(3, 7, 1),
         {},
         TransferJobRefusal::Packer},
        {"type 10 a pair", config(10, 3, 1), {}, TransferJobRefusal::None},
        {"type 0 groups 1 and 3", config(0, 5, 1), {}, TransferJobRefusal::Packer},
        {"65 windows", manyWindows, {}, TransferJobRefusal::WindowPlan},
        {"no window", noWindows, {}, TransferJobRefusal::WindowPlan},
        {"print length 0", zeroLength, {}, TransferJobRefusal::WindowPlan},
        {"windows that never act", inert, {}, TransferJobRefusal::None},
        {"type 22 shift 2", config(22, 3, 2), {0, 0, 2, 0}, TransferJobRefusal::None},
        {"type 8 four groups", config(8, 15, 1), {}, TransferJobRefusal::None},
    };
    for (const Case& k : cases) {
        nexlio::ScopedPackSettings scoped(k.settings);
        // Starts at -1 so that a result that was not stored cannot pass for a refusal or an
        // acceptance.
        int result = -1;
        auto t = MakeStream(k.config, &result);
        EXPECT_EQ(result, k.refusal == TransferJobRefusal::None ? 1 : 0) << k.what;
        EXPECT_EQ(t->lastRefusal(), k.refusal) << k.what;
    }
    CTransData fresh;
    int gaps[8] = {};
    // InitTransfer has to come before BeginTransferJob; without it the job is refused with a
    // reason of its own.
    EXPECT_EQ(fresh.BeginTransferJob(1, 0, 1, 1, 1, 0, gaps, gaps, gaps, gaps, 360, 90), 0);
    EXPECT_EQ(fresh.lastRefusal(), TransferJobRefusal::NotInitialised);
}

TEST_F(TransDataTest, InitTransferBlockSizes) {
    // Indexed by head type; a 0 marks a type InitTransfer has to refuse, here 15 and 16. Having a
    // block size does not mean a job can run: type 27 has one, yet its job is refused for want of
    // a packer.
    const int sizes[28] = {256,  256, 1024, 512,  512,  512, 256, 512, 1024, 1024, 1024, 1024, 512, 1024,
                           1024, 0,   0,    1024, 1024, 768, 768, 512, 720,  720,  720,  720,  768, 768};
    for (int type = 0; type < 28; ++type) {
        CTransData t;
        int block = -1;
        StreamConfig c;
        c.type = type;
        EXPECT_EQ(t.InitTransfer(type, trans_test::MakeParam(c), &block), sizes[type] ? 1 : 0) << type;
        if (sizes[type]) {
            EXPECT_EQ(block, sizes[type]) << type;
        }
    }
    EXPECT_EQ(presenter_->Count(), 0u);
}

TEST_F(TransDataTest, WritersWithoutSetUpOrWithBadArguments) {
    CTransData t;
    std::vector<uint8_t> buffer(100, 0xCC);
    int position = 0;
    // A stream without set-up reports the run as complete and writes nothing, so a caller that
    // repeats until it gets 1 does not loop for ever.
    EXPECT_EQ(t.FillLeadingBlank(buffer.data(), 100, 5, &position), 1);
    EXPECT_EQ(t.FillDataColumns(buffer.data(), 100, nullptr, 5, &position, 0), 1);
    EXPECT_EQ(position, 0);
    EXPECT_EQ(buffer[0], 0xCC);

    auto s = MakeStream(StreamConfig{});
    s->BeginTransferPass(1, 5, 0, 0, 0);
    // Once the stream is set up, bad arguments give 0, which means that the run is not complete,
    // and neither the buffer nor the position is changed.
    EXPECT_EQ(s->FillLeadingBlank(nullptr, 100, 5, &position), 0);
    EXPECT_EQ(s->FillLeadingBlank(buffer.data(), 100, 5, nullptr), 0);
    position = -4;
    EXPECT_EQ(s->FillLeadingBlank(buffer.data(), 100, 5, &position), 0);
    EXPECT_EQ(position, -4);
    position = 500;  // beyond the buffer: it is full
    EXPECT_EQ(s->FillLeadingBlank(buffer.data(), 100, 5, &position), 0);
    EXPECT_EQ(buffer[0], 0xCC);
}

TEST_F(TransDataTest, AbandonedPassDoesNotLeakIntoTheNext) {
    StreamConfig c;
    c.type = 24;
    c.mask = 15;
    auto t = MakeStream(c);
    TestPlanes p(92 * 10);
    p.Randomise(31, 5);
    // The same stream first makes the pass undisturbed; this result is the measure for the passes
    // that follow an abandoned one.
    std::vector<uint8_t> fresh = StreamPass(*t, &p.table, 1, 10, 1, 1000);
    // A pass given up in the middle of a split data column, then a new pass.
    t->BeginTransferPass(1, 1, 10, 1, 1);
    std::vector<uint8_t> buffer(1000);
    int position = 0;
    ASSERT_EQ(t->FillLeadingBlank(buffer.data(), 1000, 1, &position), 1);
    // After the blank column 280 bytes are left, so the first data column is cut and its remainder
    // is still pending when the pass is given up.
    ASSERT_EQ(t->FillDataColumns(buffer.data(), 1000, &p.table, 10, &position, 1), 0);
    EXPECT_EQ(StreamPass(*t, &p.table, 1, 10, 1, 1000), fresh);
    // The same when the abandoned pass stopped in a blank run.
    t->BeginTransferPass(1, 3, 10, 1, 2);
    position = 0;
    // Three blank columns need 2160 bytes, so the buffer of 1000 ends inside the second one.
    ASSERT_EQ(t->FillLeadingBlank(buffer.data(), 1000, 3, &position), 0);
    EXPECT_EQ(StreamPass(*t, &p.table, 1, 10, 1, 1000), fresh);
}

// The window plan pass by pass: window count 2, print length 1000, no-print length 50.
TEST_F(TransDataTest, WindowRecordsFollowThePlan) {
    StreamConfig c;
    c.densityOff = 0;
    c.windowCount = 2;
    c.printLength = 1000;
    c.noPrintLength = 50;
    c.rows = 200;    // 100 pass rows
    c.rowUnit = 20;  // row step 10
    auto t = MakeStream(c);
    ASSERT_TRUE(t->windowsActive());
    struct Want {
        int slot, start0, start1, start2, count, rowsA, rowsB;
    };
    // The slot is the pass number modulo the window count of 2. New starts move on by 50 + 400 =
    // 450 modulo 1000, from pass to pass across both slots: 450, 900, then 350, 800, then 250, 700
    // and 150. A slot used again keeps two earlier starts in a new order and adds one, so its
    // count goes from 2 to 3.
    const Want wants[] = {
        {0, 450, 900, 0, 2, 10, 0},    {1, 350, 800, 0, 2, 20, 0},    {0, 900, 450, 250, 3, 10, 20},
        {1, 800, 350, 700, 3, 20, 20}, {0, 250, 900, 150, 3, 20, 20},
    };
    for (int pass = 0; pass < 5; ++pass) {
        // The passes have to begin in order from 0, because the starts of a pass carry on from
        // those of the passes before it.
        t->BeginTransferPass(1, 0, 10, 0, pass);
        const nexlio::PassWindowRecord& w = t->window(wants[pass].slot);
        EXPECT_EQ(w.start0, wants[pass].start0) << pass;
        EXPECT_EQ(w.start1, wants[pass].start1) << pass;
        EXPECT_EQ(w.start2, wants[pass].start2) << pass;
        EXPECT_EQ(w.startCount, wants[pass].count) << pass;
        EXPECT_EQ(w.rowsA, wants[pass].rowsA) << pass;
        EXPECT_EQ(w.rowsB, wants[pass].rowsB) << pass;
    }
}

TEST_F(TransDataTest, WindowsBlankColumnsAndPatchRowGroups) {
    // Type 22 with the default rows and windows: columns whose place lies in the first window are blank;
    // in the window of group A its rows are packed without the density row.
    StreamConfig c = Type22(0);
    c.windowCount = 1;
    c.printLength = 60;
    c.noPrintLength = 5;
    c.rows = 360;    // 180 pass rows
    c.rowUnit = 40;  // row step 20
    auto t = MakeStream(c);
    // More than the 65 columns of one print and no-print length together, so the last five columns
    // check that the place wraps round to 0.
    const int columns = 70;
    TestPlanes p(46 * columns);
    p.Randomise(41, 8);
    // A buffer of 3000 bytes holds four columns and a part, so columns are also split between
    // buffers while the windows act.
    auto got = StreamPass(*t, &p.table, 0, columns, 0, 3000);
    const nexlio::PassWindowRecord w = t->window(0);
    // First use of the slot: starts (0 + 5 + 400) mod 60 = 45 and (45 + 405) mod 60 = 30; rows A = 20.
    ASSERT_EQ(w.start0, 45);
    ASSERT_EQ(w.start1, 30);
    ASSERT_EQ(w.rowsA, 20);
    ASSERT_EQ(w.rowsB, 0);
    reference::Request r{22, 46, 3, 1, 1, {}};
    int blank = 0, patched = 0;
    for (int col = 0; col < columns; ++col) {
        const uint8_t* column = got.data() + col * 720;
        int place = col % 65;
        auto masked = reference::Pack(r, p.planes, 46 * col, t->maskRow(col % 300));
        auto unmasked = reference::Pack(r, p.planes, 46 * col, nullptr);
        std::vector<uint8_t> want(720, 0);
        // The start itself is still printed: with start 45 and length 5, places 46 to 50 are
        // blank.
        if (!(45 < place && place <= 50)) {
            for (int wd = 0; wd < 180; ++wd) {
                uint32_t v = masked.words[wd].value_or(0);
                for (int k = 0; k < 4; ++k) want[4 * wd + k] = static_cast<uint8_t>(v >> (8 * k));
            }
            if (30 < place && place <= 35) {
                // The rows of group A are the last 20 of the 180 pass rows, so they start at row
                // 160.
                for (int row = 160; row < 180; ++row) {
                    // A row has two bytes in each 360-byte half of the column: row 160 owns bytes
                    // 320, 321, 680 and 681.
                    for (int b : {2 * row, 2 * row + 1, 360 + 2 * row, 361 + 2 * row}) {
                        uint32_t v = unmasked.words[b / 4].value_or(0);
                        want[b] = static_cast<uint8_t>(v >> (8 * (b % 4)));
                    }
                }
                ++patched;
            }
        } else {
            ++blank;
        }
        ASSERT_EQ(std::vector<uint8_t>(column, column + 720), want) << "column " << col;
    }
    // Columns 46 to 50 are blank and 31 to 35 are patched. Columns 65 to 69 wrap to places 0 to 4
    // and fall in neither window.
    EXPECT_EQ(blank, 5);
    EXPECT_EQ(patched, 5);
}

TEST_F(TransDataTest, PatchRowsStayInsideTheColumn) {
    // Row groups taller than the pass rows start before the column; they are clipped.
    StreamConfig c = Type22(0);
    c.windowCount = 3;
    // A short cycle of 7 + 6 = 13 columns takes the 30 columns through the windows more than
    // twice.
    c.printLength = 7;
    c.noPrintLength = 6;
    c.rows = 400;      // 200 pass rows: beyond the 180 of the flag row
    c.rowUnit = 1000;  // rows A and B far beyond the pass rows
    auto t = MakeStream(c);
    TestPlanes p(46 * 30);
    p.Randomise(43, 6);
    // Seven passes over three windows come back to used slots, and pass % 2 alternates the
    // direction.
    for (int pass = 0; pass < 7; ++pass) {
        auto got = StreamPass(*t, &p.table, 0, 30, 0, 777, pass, pass % 2);
        // Only the length is compared: clipping row groups must not change the 720 bytes of a
        // column.
        EXPECT_EQ(got.size(), 30u * 720);
    }
}

}  // namespace
