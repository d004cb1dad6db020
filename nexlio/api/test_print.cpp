/*
 * Prints a whole file from disk on the caller's thread: `RunTestPrint` stores or loads the job
 * record, opens the file, turns window, copies and gap into a layout, sets up the engine and then
 * feeds it line by line. Lines come through a `LineSource`, either raster reads that can seek and
 * go on in numbered parts, or the reader in file order. Each colour row enters a `DelayRing` at
 * its channel's offset, so it can go out later than the line it was read with; the ring is emptied
 * after the last line. `StopTestPrint` reaches a waiting print through one atomic flag.
 */
#include "nexlio/api/test_print.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <optional>

#include "nexlio/api/channel_layout.h"
#include "nexlio/api/delay_ring.h"
#include "nexlio/api/job_control.h"
#include "nexlio/api/job_record.h"
#include "nexlio/api/library.h"
#include "nexlio/api/nexlio.h"
#include "nexlio/api/picture_file.h"
#include "nexlio/api/print_job.h"
#include "nexlio/core/print_pass_count.h"
#include "nexlio/param/print_param.h"
#include "platform/clock.h"

namespace nexlio {

namespace {

// Set by `StopTestPrint` and read by the print's own thread. It is looked at while waiting for a
// continuation part and after a failed read, so it does not break off a print whose lines keep
// coming.
std::atomic<bool> stopRequested{false};

int Fail(const char* text) {
    PrintDiagnostic(text);
    return 0;
}

// Where the lines come from: a raster file read by this export (with seeks and continuation parts) or
// the print-file reader.
class LineSource {
  public:
    virtual ~LineSource() = default;
    // The next `bytes` of line `index`; false at the end (or when the print must stop).
    virtual bool ReadLine(int64_t index, uint8_t* buffer, int64_t bytes) = 0;
};

class RasterSource : public LineSource {
  public:
    RasterSource(Library& library, PictureFile& file, const std::string& path, bool seek, bool reverse)
        : library_(library), file_(file), seek_(seek), reverse_(reverse) {
        const size_t slash = path.rfind('/');
        folder_ = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    }

    bool ReadLine(int64_t index, uint8_t* buffer, int64_t bytes) override {
        const RasterFileHeader& h = file_.header();
        if (seek_) {
            const int64_t line = reverse_ ? int64_t{h.lineCount} - 1 - index : index;
            if (!file_.Seek(int64_t{RasterFileHeader::kSize} + line * bytes)) return false;
        }
        int64_t got = file_.Read(buffer, bytes);
        // A short read means that this part is used up. The line may go on in the next one, so the
        // bytes already read stay and only the rest is fetched; an empty part just leads on to the
        // one after it.
        while (got < bytes) {
            if (!OpenNextPart()) return false;
            got += file_.Read(buffer + got, bytes - got);
        }
        return true;
    }

  private:
    // The next numbered part of a file written in parts ("<folder><n>.prn"). Waits for it to appear; the
    // wait pauses the job after the second failed try and ends on a cancel or a stop.
    bool OpenNextPart() {
        file_.Close();
        // The file opened first counts as part 0, so the first continuation is "1.prn" in the same
        // folder.
        ++part_;
        const std::string name = folder_ + std::to_string(part_) + ".prn";
        bool paused = false;
        for (int tries = 0;; ++tries) {
            std::FILE* f = std::fopen(name.c_str(), "rb");
            if (f) {
                file_.Adopt(f);
                if (paused) ResumePrint();
                return true;
            }
            // Looked at only after a failed open: a part that is already there is still taken when
            // a stop has been requested.
            if (stopRequested.load() || library_.globals().jobPrinting.load() == 0) return false;
            // The pause is asked for once, on the second failed try, so a part that is only a
            // moment late does not halt the job. `paused` remembers whether the request succeeded,
            // and only then does finding the part resume the job.
            if (tries == 1) {
                JobControl::InThreadPause inThread;
                paused = PausePrint() == 1;
            }
            platform::SleepMs(paused ? 101 : 1);
        }
    }

    Library& library_;
    PictureFile& file_;
    std::string folder_;
    bool seek_;
    bool reverse_;
    int part_ = 0;
};

class ReaderSource : public LineSource {
  public:
    explicit ReaderSource(int type) : type_(type) {}
    // The index is ignored because the reader keeps its own position. Callers must therefore ask
    // for lines in file order and read past those they do not want.
    bool ReadLine(int64_t, uint8_t* buffer, int64_t bytes) override {
        return GetPrnOneLineBuf_2(type_, buffer, static_cast<int>(bytes)) == 1;
    }

  private:
    int type_;
};

// The row offsets of the eight channels, normalised.
ChannelOffsets TestPrintOffsets(const CPrintParam& param, uint32_t yDpi, bool rtl) {
    // Rows per unit of distance, by whole-number division: 720 dpi over a base of 180 gives f = 4
    // and half = 2. With f = 1 the half becomes 0.
    const int64_t f =
        yDpi / static_cast<uint32_t>(TestPrintDpiBase(param.GetParamByIndex(K_Printer_type), rtl));
    const int64_t half = static_cast<int64_t>(std::trunc(static_cast<double>(f) * 0.5));
    auto vert = [&](int key) { return f * param.GetParamByIndex(key); };
    // Channel 6 (and 7 of the print-file variant) is not the file's colour plane of a delayed head: 0,
    // not whatever the last job left.
    ChannelOffsets offsets{};
    if (rtl) {
        offsets = {0,
                   vert(K_Distance_vert_colors1),
                   vert(K_Distance_vert_colors2),
                   vert(K_Distance_vert_colors3),
                   vert(K_Distance_vert_colors4),
                   vert(K_Distance_vert_colors5),
                   0,
                   0};
    } else {
        offsets = {0, half, vert(K_Distance_vert_colors2), half, vert(K_Distance_vert_colors4), half,
                   0, half};
    }
    NormalizeChannelOffsets(offsets);
    return offsets;
}

struct Prepared {
    TestPrintLayout layout;
    int64_t xStart = 0;
    int64_t xEnd = 0;
    int64_t firstLine = 0;
    int64_t endLine = 0;
    int colorBits = 0;
};

// The window, copies and gap checked against the file and turned into the sent layout; nullopt after a
// line on standard output when they do not fit it.
std::optional<Prepared> Prepare(const TestPrintArgs& a, const RasterFileHeader& h) {
    Prepared p;
    const int64_t rowBytes = h.bytesPerColourRow;
    const bool twoBit = h.IsTwoBitData();
    // Two-bit data takes twice the bits per pixel, so the width and the window's byte limits are
    // doubled to match the file's rows.
    const int64_t factor = twoBit ? 2 : 1;
    p.colorBits = twoBit ? 2 : 0;
    const int64_t width = int64_t{h.width} * factor;
    p.layout.gapPixels = TestPrintGapPixels(a.spacing, static_cast<uint32_t>(h.xDpi));
    p.layout.gapBytes = p.layout.gapPixels / 8;
    if (a.window) {
        p.xStart = int64_t{a.xStart} * factor;
        p.xEnd = a.xEnd == 0 ? rowBytes : int64_t{a.xEnd} * factor;
        p.firstLine = a.startLine;
        p.endLine = a.endLine == 0 ? h.lineCount : a.endLine;
        // Also rejects an empty window. The copy loop relies on this check to stay inside the row,
        // since it tests nothing itself.
        if (p.xStart < 0 || p.xStart >= p.xEnd || p.xEnd > rowBytes) {
            Fail("the print window is outside the file's rows\n");
            return std::nullopt;
        }
        if (p.firstLine < 0 || p.firstLine >= p.endLine || p.endLine > h.lineCount) {
            Fail("the print window is outside the file's lines\n");
            return std::nullopt;
        }
        p.layout.span = p.xEnd - p.xStart;
        // The last byte of a row may hold padding: 126 bytes are 1008 pixels, but a file 1001
        // pixels wide keeps a page width of 1001.
        p.layout.pageWidth = std::min(8 * p.layout.span, width);
        p.layout.pageLines = std::min<int64_t>(p.endLine - p.firstLine, h.lineCount);
    } else {
        p.xStart = 0;
        p.xEnd = rowBytes;
        p.firstLine = 0;
        p.endLine = h.lineCount;
        p.layout.span = rowBytes;
        p.layout.pageWidth = width;
        p.layout.pageLines = h.lineCount;
    }
    // Copies and gap: bounded by the widest page before anything is multiplied further.
    const int64_t copies = a.copies;
    // Each copy after the first adds one gap and one span. Limiting both factors here keeps the
    // 64-bit products below from overflowing before the page width is tested.
    const int64_t extra = copies - 1;
    if (extra > PrintJob::kMaxPageWidth || p.layout.gapBytes > PrintJob::kMaxPageWidth) {
        Fail("Set print Size\n");
        return std::nullopt;
    }
    // With a span of 100 bytes, a gap of 5 and three copies, the block is 100 + 2 * 105 = 310
    // bytes.
    p.layout.block = p.layout.span + extra * (p.layout.span + p.layout.gapBytes);
    p.layout.pageWidth += extra * (p.layout.pageWidth + p.layout.gapPixels);
    // The block is bounded as well as the page width because the length of a sent line is later
    // passed on as an int.
    if (p.layout.pageWidth > PrintJob::kMaxPageWidth || p.layout.block * 8 > INT_MAX) {
        Fail("Set print Size\n");
        return std::nullopt;
    }
    return p;
}

// Ties the ownership of the record to the scope, so a refused `BeginPrint` gives it up on return.
// The normal end resets it by hand at a chosen point.
struct RecordOwner {
    std::optional<ScopedJobRecordOwner> owner;
};

}  // namespace

std::array<int32_t, 14> TestPrintArgs::ResumeValues() const {
    return {xStart,     xEnd,       startLine,  endLine,    reverse,    rightAlign, percent[0],
            percent[1], percent[2], percent[3], percent[4], percent[5], copies,     spacing};
}

int64_t TestPrintGapPixels(int spacing, uint32_t xDpi) {
    const auto c = static_cast<int64_t>(std::trunc(spacing / 25.4 * xDpi));
    return c + c % 8;
}

// Divides the vertical dpi in `TestPrintOffsets`, so a new case must not return 0. Only type 26
// depends on `rtl`.
int TestPrintDpiBase(int printerType, bool rtl) {
    switch (printerType) {
        case 6:
            return 64;
        case 10:
        case 11:
        case 13:
        case 14:
        case 22:
        case 24:
            return 360;
        case 12:
            return 90;
        case 26:
            return rtl ? 180 : 150;
        case 27:
            return 300;
        default:
            return 180;
    }
}

void StopTestPrint() {
    stopRequested.store(true);
}

// Returns 0 when the print could not be set up and 1 once `BeginPrint` has accepted it, so a print
// cancelled on the way also gives 1.
int RunTestPrint(const TestPrintArgs& in, bool rtl) {
    Library* library = Library::Current();
    if (!library || !in.path) return 0;
    TestPrintArgs a = in;
    while (library->TestPanelFlag(FlagPrinting)) platform::SleepMs(1);
    // Cleared only after the wait for the running job, so a stop meant for an earlier print does
    // not end this one.
    stopRequested.store(false);
    a.copies = std::max(a.copies, 1);
    a.spacing = std::max(a.spacing, 0);
    // The reader cannot go backwards, so the reversed order is dropped before it reaches the
    // record or the engine.
    if (rtl) a.reverse = 0;

    // The record first: a print that stops anywhere after this can be continued.
    const std::string path = a.path;
    int32_t resumePasses = 0;
    bool recordHeld = false;
    if (a.resume) {
        // Without a loadable record the pass count stays 0, and the print runs without owning or
        // finishing a record.
        if (std::optional<JobRecord> record = LoadJobRecord()) {
            resumePasses = record->passCounter;
            recordHeld = true;
        }
    } else {
        const JobRecordSettings s = CurrentJobRecordSettings();
        JobRecord record;
        record.path = path;
        record.values = {s.distanceCarriagePaper, a.passCount,       kTestPrintRecordValue3,
                         s.channelEnable,         s.colorBlockWidth, s.colorBlockDistance,
                         s.groupHeadsOpen};
        record.resume = a.ResumeValues();
        recordHeld = StoreJobRecord(record);
    }

    library->globals().sentLineCount = 0;
    PictureFile file;
    std::unique_ptr<LineSource> source;
    RasterFileHeader h;
    if (rtl) {
        if (!OpenPrnFile(path.c_str())) return 0;
        const int type = AdjustPrnFileType_2();
        uint8_t bytes[RasterFileHeader::kSize] = {};
        if (type == 0 || !GetPrnFileParam_2(type, bytes)) {
            ClosePrnFile();
            return 0;
        }
        h = RasterFileHeader::FromBytes(bytes);
        if (!PrintableHeader(h)) {
            ClosePrnFile();
            return Fail("the fail error\n");
        }
        source = std::make_unique<ReaderSource>(type);
    } else {
        switch (file.Open(path)) {
            case PictureFile::OpenResult::Ok:
                break;
            case PictureFile::OpenResult::NotOpened:
                return 0;
            case PictureFile::OpenResult::BadHeader:
                return Fail("the fail error\n");
        }
        h = file.header();
        source = std::make_unique<RasterSource>(*library, file, path, a.window != 0, a.reverse != 0);
    }
    auto closeFile = [&] {
        if (rtl) ClosePrnFile();
        file.Close();
    };
    // Every refusal after the file is open must leave through here, or the file stays open. A null
    // text means that the reason has already been printed or that there is none to print.
    auto failSetup = [&](const char* text) {
        closeFile();
        return text ? Fail(text) : 0;
    };

    const std::optional<Prepared> prepared = Prepare(a, h);
    if (!prepared) return failSetup(nullptr);
    const TestPrintLayout& layout = prepared->layout;
    const int64_t rowBytes = h.bytesPerColourRow;
    const int64_t lineBytes = int64_t{h.colours} * rowBytes;

    CPrintParam param;
    if (a.passCount > 0) {
        param.SetParamByIndex(K_pass_num, a.passCount);
        param.SaveConfig();
    }
    const ChannelOffsets offsets = TestPrintOffsets(param, static_cast<uint32_t>(h.yDpi), rtl);
    // One slot for the current line plus the longest delay: offsets up to 8 need 9 slots.
    const int64_t slots = *std::max_element(offsets.begin(), offsets.end()) + 1;
    DelayRing ring;
    if (ring.Allocate(slots, layout.block) != DelayRing::Result::Ok) return failSetup("Set print Size\n");
    std::unique_ptr<uint8_t[]> line(new (std::nothrow) uint8_t[static_cast<size_t>(lineBytes)]);
    if (!line) return failSetup("Set print Size\n");

    // The engine's settings come after both buffers exist, so running out of memory leaves the job
    // values, dpi and page size untouched.
    if (!library->job().SetJobStartValues(a.resume ? 1 : 0, resumePasses)) return failSetup(nullptr);
    if (!SetPrintDpi(h.xDpi, h.yDpi)) return failSetup("Set dpi error\n");
    if (!SetColorBits(prepared->colorBits)) return failSetup("set color bits\n");
    if (!SetPageSize(static_cast<int>(layout.pageWidth), static_cast<int>(layout.pageLines)))
        return failSetup("Set print Size\n");
    if (!SetPrintColor(h.colours)) return failSetup("Set Color Error\n");

    // The engine keeps the record's pass counter only while this print owns it.
    RecordOwner owner;
    if (recordHeld) owner.owner.emplace();
    if (!BeginPrint(0, 0, 0, a.reserved, a.percent[0], a.percent[1], a.percent[2], a.percent[3], a.percent[4],
                    a.percent[5], a.rightAlign, a.reverse))
        return failSetup("BeginPrint Error\n");

    // Skipping the lines before the window: the reader gives lines only in file order.
    bool cancelled = false;
    bool ended = false;
    // A file that ends while lines are skipped sets `ended`. The main loop then does nothing, and
    // the print closes as a normal, uncancelled one.
    if (rtl) {
        for (int64_t i = 0; i < prepared->firstLine && !ended; ++i)
            ended = !source->ReadLine(i, line.get(), lineBytes);
    }
    const bool copyPlanes = h.colours >= 4 && h.colours <= 7;
    const int sentBytes = static_cast<int>(layout.block * DelayRing::kRows);
    int64_t xStart = prepared->xStart;
    int64_t xEnd = prepared->xEnd;
    for (int64_t i = prepared->firstLine; i < prepared->endLine && !ended; ++i) {
        while (IsJobPaused()) platform::SleepMs(1);
        if (!source->ReadLine(i, line.get(), lineBytes)) {
            // A wait for a continuation part ended by a cancel or a stop ends the print as cancelled.
            cancelled = stopRequested.load() || library->globals().jobPrinting.load() == 0;
            break;
        }
        // Moves the window to the right end of the row: 100 to 400 in a row of 1000 becomes 700 to
        // 1000. From the second line on `xEnd` equals `rowBytes`, so the shift adds 0 and the
        // window stays put.
        if (a.rightAlign && a.window) {
            xStart += rowBytes - xEnd;
            xEnd = rowBytes;
        }
        if (copyPlanes) {
            for (int k = 0; k < h.colours; ++k) {
                uint8_t* row = ring.Row(offsets[k], k);
                for (int64_t j = 0; j < a.copies; ++j) {
                    // The planes lie one after another in the line that was read, so plane k
                    // starts at k * rowBytes. In the ring each copy starts one span and one gap
                    // after the one before.
                    std::memcpy(row + j * (layout.span + layout.gapBytes), line.get() + k * rowBytes + xStart,
                                static_cast<size_t>(layout.span));
                }
            }
        }
        // The current slot must go out before `Advance`, which makes the next slot current. A
        // result of 0 is taken as a cancel.
        if (SendALine(ring.CurrentSlot(), sentBytes, a.reserved) == 0) {
            cancelled = true;
            break;
        }
        ring.Advance();
        library->globals().sentLineCount.fetch_add(1);
    }
    // Rows of the last lines still wait in the other slots, so one more send per slot brings them
    // out. These sends do not raise `sentLineCount`, and a cancelled print skips them.
    if (!cancelled) {
        for (int64_t n = 1; n < ring.Slots(); ++n) {
            if (SendALine(ring.CurrentSlot(), sentBytes, a.reserved) == 0) {
                cancelled = true;
                break;
            }
            ring.Advance();
        }
    }
    {
        // Ending the job, giving up the record, zeroing the line count and marking the record
        // finished happen under one hold of the job lock. A cancelled print leaves its record
        // unmarked, so that it can be continued.
        platform::LockGuard jobLock(library->picPrint().JobLock());
        EndPrint(cancelled ? 1 : 0, cancelled ? 1 : 0);
        owner.owner.reset();
        library->globals().sentLineCount = 0;
        if (!cancelled && recordHeld) MarkJobRecordFinished();
    }
    // The nozzle picture is a job of its own: it runs without the job lock, which a cancel needs.
    if (rtl && !cancelled && CPrintParam().GetParamByIndex(K_AutoCutPaper) != 0) SetAutoCutPaper();
    ring.Free();
    closeFile();
    return 1;
}

}  // namespace nexlio
