// The job controller's construction and job begin: the transfer buffers, the refusals and how a refused
// begin is unwound, the bounded loops of the carriage start, the cut marks.
#include <gtest/gtest.h>

#include <functional>

#include "nexlio/passdata/pack_settings.h"
#include "pic_print_fixture.h"

namespace {

using namespace nexlio;
using nexlio_testing::JobSetup;
using nexlio_testing::PicPrintFixture;

class PicPrintBeginTest : public PicPrintFixture {
  protected:
    void ExpectNothingHeld(const char* why) {
        SCOPED_TRACE(why);
        EXPECT_FALSE(print_->Engine()->WorkerRunning());
        EXPECT_FALSE(print_->JobEventsOpen());
        EXPECT_FALSE(print_->LineData().HasBlock());
        EXPECT_EQ(print_->SendData().passBuffer, nullptr);
        EXPECT_EQ(print_->JobFlags(), 0u);
        EXPECT_EQ(print_->SendLine(), nullptr);
    }
};

TEST_F(PicPrintBeginTest, BuildsBothBufferSetsAndTheWidenTable) {
    Make(3);
    EXPECT_TRUE(print_->BuffersReady());
    EXPECT_EQ(print_->BuffersPerSet(), 3);
    for (int i = 0; i < kTransferBuffersPerSet; ++i) {
        const bool held = i < 3;
        EXPECT_EQ(print_->TransferSetA()[i] != nullptr, held) << i;
        EXPECT_EQ(print_->TransferSetB()[i] != nullptr, held) << i;
    }
    EXPECT_NE(print_->TransferSetA()[0], print_->TransferSetB()[0]);
    EXPECT_EQ(print_->TransferSetA()[2][kTransferBufferBytes - 1], 0);
    EXPECT_EQ(print_->MarkWiden(0x81), 0x03C0);
    EXPECT_EQ(print_->JobFlags(), 0u);
    EXPECT_FALSE(print_->JobEventsOpen());
    EXPECT_EQ(print_->FeedScaleFactor(), 1.0f);
    EXPECT_EQ(print_->MachineLength(), param_.GetParamByIndex(K_MachineTotalSteps));
    EXPECT_EQ(print_->GetMarkLineCount(), 0);
    EXPECT_EQ(messages_->Count(), 0u);
}

TEST_F(PicPrintBeginTest, TheWholeSetsByDefault) {
    SaveParam();
    CPicPrint::Options options;
    options.access = &access_;
    print_ = std::make_unique<CPicPrint>(options);
    EXPECT_TRUE(print_->BuffersReady());
    EXPECT_NE(print_->TransferSetA()[kTransferBuffersPerSet - 1], nullptr);
    EXPECT_NE(print_->TransferSetB()[kTransferBuffersPerSet - 1], nullptr);
}

TEST_F(PicPrintBeginTest, ShortOfMemoryAtLoadRefusesEveryJob) {
    Make(4, 5);  // A0 B0 A1 B1 A2, then nothing
    EXPECT_FALSE(print_->BuffersReady());
    ASSERT_EQ(messages_->Count(), 1u);
    EXPECT_EQ(messages_->Messages()[0].text, "MALLOC FALSE");
    EXPECT_EQ(messages_->Messages()[0].caption, "ERROR");
    EXPECT_NE(print_->TransferSetA()[2], nullptr);
    EXPECT_EQ(print_->TransferSetB()[2], nullptr);
    EXPECT_EQ(print_->TransferSetA()[3], nullptr);
    EXPECT_EQ(Begin(), nullptr);
    EXPECT_EQ(print_->LastBeginRefusal(), BeginRefusal::NoBuffers);
    ExpectNothingHeld("no buffers");
    // The device commands still work.
    EXPECT_EQ(print_->MotorCommand(20), 1);
}

struct RefusalCase {
    const char* name;
    std::function<void(CPrintParam&, boardsim::Board&)> arrange;
    JobSetup job;
    BeginRefusal refusal;
};

JobSetup Wide(int width) {
    JobSetup job;
    job.width = width;
    return job;
}

JobSetup StartOffset(int a, int b) {
    JobSetup job;
    job.startMode = 1;
    job.startA = a;
    job.startB = b;
    return job;
}

class BeginRefusalTest : public PicPrintBeginTest, public testing::WithParamInterface<RefusalCase> {};

// A refused job leaves no worker, no events, no line store and no pass buffers, and the next job starts.
TEST_P(BeginRefusalTest, RefusedJobIsUnwoundWhole) {
    const RefusalCase& c = GetParam();
    auto nothing = [](CPrintParam&, boardsim::Board&) {};
    (c.arrange ? c.arrange : nothing)(param_, board_);
    Make();
    EXPECT_EQ(Begin(c.job), nullptr);
    EXPECT_EQ(print_->LastBeginRefusal(), c.refusal);
    ExpectNothingHeld(c.name);
    EXPECT_EQ(messages_->Count(), 0u);
    // With the cause gone the next job starts.
    board_.StickStatusBits(0);
    ScopedPackSettings plain(PackSettings{});
    param_ = CPrintParam();
    param_.SetParamByIndex(K_Printer_type, 23);
    param_.Set_VertMotorOneStepLength(10.0f);
    param_.Set_step_to_mulse(4.0f);
    SaveParam();
    ASSERT_NE(Begin(), nullptr) << static_cast<int>(print_->LastBeginRefusal());
    EXPECT_EQ(print_->StopPrintJob(1, 0), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BeginRefusalTest,
    testing::Values(
        RefusalCase{"NoWidth", nullptr, Wide(0), BeginRefusal::BadJob},
        RefusalCase{"WiderThanTheMachine", nullptr, Wide(13000), BeginRefusal::MachineLength},
        RefusalCase{"PastTheMediaEdge", nullptr, StartOffset(0, 100), BeginRefusal::MediaWidth},
        RefusalCase{"FilePrintWithoutPasses",
                    [](CPrintParam& p, boardsim::Board&) { p.SetParamByIndex(K_pass_num, 0); },
                    [] {
                        JobSetup j;
                        j.filePrint = 1;
                        return j;
                    }(),
                    BeginRefusal::BadJob},
        RefusalCase{"HeadTypeWithoutRows",
                    [](CPrintParam& p, boardsim::Board&) { p.SetParamByIndex(K_Printer_type, 15); },
                    JobSetup{}, BeginRefusal::PassBuilder},
        RefusalCase{"CarriageNeverLeavesTheFlag",
                    [](CPrintParam&, boardsim::Board& b) { b.StickStatusBits(kStatusFlag10); }, JobSetup{},
                    BeginRefusal::CarriageStuck}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

TEST_F(PicPrintBeginTest, TransferJobRefusedAfterTheWorkerStartedStopsIt) {
    SaveParam();
    CPicPrint::Options options;
    options.access = &access_;
    options.buffersPerSet = 4;
    bool workerWasRunning = false;
    options.beforeTransferJob = [&] {
        workerWasRunning = print_->Engine()->WorkerRunning();
        // The transfer stream loses its column buffers: it refuses the job.
        print_->Engine()->TransData().FreeBuffers();
    };
    print_ = std::make_unique<CPicPrint>(options);
    EXPECT_EQ(Begin(), nullptr);
    EXPECT_TRUE(workerWasRunning);
    EXPECT_EQ(print_->LastBeginRefusal(), BeginRefusal::TransferJob);
    ExpectNothingHeld("transfer job");
}

TEST_F(PicPrintBeginTest, SecondBeginWhileAJobIsOpenIsRefused) {
    Make();
    ASSERT_NE(Begin(), nullptr);
    CPrintParam param;
    EXPECT_EQ(print_->BeginPrintJob(512, param, 0, 0, 0, 0, 0, 0, 0, 0), nullptr);
    EXPECT_EQ(print_->LastBeginRefusal(), BeginRefusal::JobRunning);
    EXPECT_TRUE(print_->TestJobFlag(JobOpen));
    EXPECT_TRUE(print_->Engine()->WorkerRunning());
    EXPECT_EQ(print_->StopPrintJob(1, 0), 1);
}

TEST_F(PicPrintBeginTest, BeginSetsTheJobValuesAndTheRecord) {
    Make();
    JobSetup job;
    job.x = 360;
    job.y = 360;
    job.width = 1024;
    ASSERT_NE(Begin(job), nullptr);
    EXPECT_EQ(print_->HorizontalMultiplier(), 2);
    EXPECT_EQ(print_->DpiDivisor(), 2);
    EXPECT_EQ(print_->ResolutionCode(), 1);
    EXPECT_FLOAT_EQ(print_->FeedScaleFactor(), 2.0f);
    EXPECT_EQ(print_->PassCount(), 4);
    CPrintParam saved;
    EXPECT_EQ(saved.GetParamByIndex(K_pass_num), 2);  // passes / vertical divisor
    // Start position (base + 307) at scale 2, displacement from the doubled margin.
    EXPECT_EQ(print_->StartPosition(), (1110 + 307) * 2);
    EXPECT_EQ(print_->Displacement(), print_->StartPosition() - 100);
    EXPECT_EQ(print_->SideOffset(), 1024);
    EXPECT_EQ(print_->StopPrintJob(1, 0), 1);
    EXPECT_EQ(print_->ResolutionCode(), 0);
    EXPECT_EQ(print_->SideOffset(), 0);
}

TEST_F(PicPrintBeginTest, CutMarksWithinTheirFilesOnly) {
    Make();
    auto mark = [](int rowBytes, int lines, uint8_t fill) {
        CutMarkRecord r;
        r.header.bytesPerColourRow = rowBytes;
        r.header.lineCount = lines;
        r.header.colours = 1;
        r.data.assign(static_cast<size_t>(rowBytes) * lines, fill);
        for (int i = 0; i < lines; ++i) r.data[static_cast<size_t>(i) * rowBytes] = static_cast<uint8_t>(i);
        return r;
    };
    // Not loaded: the row is left alone.
    std::vector<uint8_t> row(16, 0xEE);
    EXPECT_EQ(print_->InsertMarkLines(row.data(), 16, 1, 0), 1);
    EXPECT_EQ(row, std::vector<uint8_t>(16, 0xEE));

    print_->SetCutMarks(mark(2, 4, 0x81), mark(3, 2, 0x0F));
    EXPECT_EQ(print_->GetMarkLineCount(), 4);
    // Plain rows: the first file at the start, the second right-aligned.
    row.assign(16, 0);
    print_->InsertMarkLines(row.data(), 16, 1, 1);
    EXPECT_EQ(row[0], 1);
    EXPECT_EQ(row[1], 0x81);
    EXPECT_EQ(row[13], 1);
    EXPECT_EQ(row[14], 0x0F);
    EXPECT_EQ(row[2], 0);
    // Two-bit rows: every byte widened.
    row.assign(16, 0);
    print_->InsertMarkLines(row.data(), 16, 2, 0);
    EXPECT_EQ(row[0], 0x00);
    EXPECT_EQ(row[1], 0x00);
    EXPECT_EQ(row[2], 0xC0);  // 0x81 -> 0x03C0, low byte first
    EXPECT_EQ(row[3], 0x03);
    EXPECT_EQ(row[15], 0xFF);  // 0x0F -> 0xFF00: high byte last
    EXPECT_EQ(row[14], 0x00);
    // A row the second file does not have, a row shorter than twice the marks: zeroed.
    for (auto [mode, index, length] :
         {std::tuple{1, 2, 16}, std::tuple{1, -1, 16}, std::tuple{2, 0, 5}, std::tuple{1, 0, 3}}) {
        row.assign(16, 0xEE);
        EXPECT_EQ(print_->InsertMarkLines(row.data(), length, mode, index), 1);
        for (int i = 0; i < length; ++i) EXPECT_EQ(row[i], 0) << mode << " " << index << " " << length;
    }
    // A body shorter than its header says is refused: the marks are off and rows are left alone.
    CutMarkRecord shortBody = mark(2, 4, 0x81);
    shortBody.data.resize(5);
    EXPECT_FALSE(print_->SetCutMarks(shortBody, mark(3, 4, 0x0F)));
    EXPECT_FALSE(print_->CutMarksLoaded());
    EXPECT_EQ(print_->GetMarkLineCount(), 0);
    row.assign(16, 0xEE);
    print_->InsertMarkLines(row.data(), 16, 1, 3);
    EXPECT_EQ(row, std::vector<uint8_t>(16, 0xEE));
}

// Header words whose products do not fit 64 bits, or that are negative, never reach a copy. With
// 2^30 + 1 colours of 16-byte rows, line 2^30 - 1 starts 2^64 - 16 bytes in: 16 bytes before the
// body once the product wraps.
TEST_F(PicPrintBeginTest, CraftedCutMarkHeadersAreRefused) {
    Make();
    auto record = [](int32_t colours, int32_t rowBytes, int32_t lines, size_t bodyBytes) {
        CutMarkRecord r;
        r.header.colours = colours;
        r.header.bytesPerColourRow = rowBytes;
        r.header.lineCount = lines;
        r.data.assign(bodyBytes, 0x5A);
        return r;
    };
    CutMarkRecord good = record(1, 2, 4, 8);
    struct Case {
        const char* what;
        CutMarkRecord mark;
        int index;
    };
    const Case cases[] = {
        {"line index wraps to 16 bytes before the body", record((1 << 30) + 1, 16, 1 << 30, 64),
         (1 << 30) - 1},
        {"huge row bytes", record(1, 0x7FFFFFFF, 4, 64), 0},
        {"huge colour count", record(0x7FFFFFFF, 2, 4, 64), 1},
        {"index beyond the body", record(1, 2, 1000, 8), 999},
        {"negative colours", record(-4, 2, 4, 64), 1},
        {"negative row bytes", record(1, -2, 4, 64), 1},
        {"negative lines", record(1, 2, -4, 64), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (bool markFirst : {true, false}) {
            ASSERT_TRUE(print_->SetCutMarks(good, good));
            EXPECT_FALSE(markFirst ? print_->SetCutMarks(c.mark, good) : print_->SetCutMarks(good, c.mark));
            EXPECT_FALSE(print_->CutMarksLoaded());
            EXPECT_EQ(print_->GetMarkLineCount(), 0);
            for (int mode : {1, 2}) {
                std::vector<uint8_t> row(64, 0xEE);
                EXPECT_EQ(print_->InsertMarkLines(row.data(), 64, mode, c.index), 1);
                EXPECT_EQ(row, std::vector<uint8_t>(64, 0xEE));
            }
        }
    }
}

// At load, with Keziji_if_Add_Kezi_Flag set, the two mark files are read from the data folder.
TEST_F(PicPrintBeginTest, CutMarkFilesAtLoad) {
    auto file = [](int32_t colours, int32_t rowBytes, int32_t lines, size_t bodyBytes) {
        RasterFileHeader h;
        h.magic = RasterFileHeader::kMagic;
        h.yDpi = 720;
        h.colours = colours;
        h.bytesPerColourRow = rowBytes;
        h.lineCount = lines;
        std::string bytes(RasterFileHeader::kSize, '\0');
        h.ToBytes(reinterpret_cast<uint8_t*>(bytes.data()));
        bytes.append(bodyBytes, '\x81');
        return bytes;
    };
    struct Case {
        const char* what;
        int flag;
        std::string second;  // empty: no second file
        int lines;           // the marks' line count after the load
        const char* report;  // on standard error; null: nothing
    };
    const Case cases[] = {
        {"both files", 1, file(1, 4, 6, 24), 12, nullptr},
        {"key off", 0, file(1, 4, 6, 24), 0, nullptr},
        {"second file missing", 1, "", 0, nullptr},
        {"second file's lines beyond its body", 1, file(1, 4, 1 << 30, 24), 0,
         "nexlio: cut marks off: \"KeziFlag_2.prn\": 1 colours x 4 bytes x 1073741824 lines do not fit"},
        {"second file's colours negative", 1, file(-1, 4, 6, 24), 0,
         "nexlio: cut marks off: \"KeziFlag_2.prn\": colour count -1 is not positive"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        print_.reset();
        home_.dir().Write("KeziFlag_1.prn", file(2, 4, 12, 96));
        if (c.second.empty())
            home_.dir().Remove("KeziFlag_2.prn");
        else
            home_.dir().Write("KeziFlag_2.prn", c.second);
        param_.SetParamByIndex(K_Keziji_if_Add_Kezi_Flag, c.flag);
        testing::internal::CaptureStderr();
        Make();
        const std::string report = testing::internal::GetCapturedStderr();
        EXPECT_EQ(print_->CutMarksLoaded(), c.lines > 0);
        EXPECT_EQ(print_->GetMarkLineCount(), c.lines);
        if (c.report)
            EXPECT_NE(report.find(c.report), std::string::npos) << report;
        else
            EXPECT_EQ(report.find("cut marks"), std::string::npos) << report;
    }
    std::vector<uint8_t> row(16, 0);
    print_.reset();
    home_.dir().Write("KeziFlag_2.prn", file(1, 4, 6, 24));
    param_.SetParamByIndex(K_Keziji_if_Add_Kezi_Flag, 1);
    Make();
    print_->InsertMarkLines(row.data(), 16, 1, 5);
    EXPECT_EQ(row[0], 0x81);
    EXPECT_EQ(row[3], 0x81);
    EXPECT_EQ(row[4], 0);
    EXPECT_EQ(row[12], 0x81);
}

}  // namespace

namespace {

// The new print mode doubles a job's passes for the density rows to thin each pass to its half of the
// rows: on the heads whose columns take those rows (types 22, 23 and 25). Any other head, whose packer
// would send every doubled pass whole and ink every dot twice, prints as in the default mode.
TEST_F(PicPrintBeginTest, NewPrintModeDoublesThePassesOnlyWhereTheDensityRowsThinThem) {
    struct Case {
        int type;
        int groups;
        int divisor;
        int passes;     // in the default mode
        int newPasses;  // in the new print mode
        int densityRows;  // the rows of one head that a density row covers, in the new print mode
    };
    for (const Case c : {Case{23, 1, 2, 4, 8, 176}, Case{25, 1, 2, 4, 8, 176}, Case{22, 3, 1, 2, 4, 180},
                         Case{3, 1, 2, 2, 2, 0}, Case{10, 3, 1, 1, 1, 0}}) {
        for (const int mode : {0, 1}) {
            SCOPED_TRACE("type " + std::to_string(c.type) + ", new print mode " + std::to_string(mode));
            param_.SetParamByIndex(K_Printer_type, c.type);
            param_.SetParamByIndex(K_group_heads_open, c.groups);
            param_.SetParamByIndex(K_IsUseNewPrintModePrint, mode);
            Make();
            JobSetup job;
            job.x = job.y = 360;
            job.divisor = c.divisor;
            ASSERT_NE(Begin(job), nullptr) << static_cast<int>(print_->LastBeginRefusal());
            EXPECT_EQ(print_->PassCount(), mode ? c.newPasses : c.passes);
            const CTransData& stream = print_->Engine()->TransData();
            EXPECT_EQ(stream.maskRowCount() > 0, mode == 1 && c.densityRows > 0);
            if (mode == 1 && c.densityRows > 0) {
                EXPECT_EQ(stream.passRows(), c.densityRows);
            }
            EXPECT_EQ(print_->StopPrintJob(1, 0), 1);
            print_.reset();
        }
    }
}

}  // namespace
