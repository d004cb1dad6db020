// The print-file exports (the one print-file reader of the library) and the cutting-plotter exports,
// which keep the state words and the job globals in step with the job controller's cutting job.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "nexlio/api/device_ops.h"
#include "nexlio/api/export_call.h"
#include "nexlio/api/nexlio.h"
#include "nexlio/api/print_job.h"

namespace {

using nexlio::CallExport;
using nexlio::CallRefusable;
using nexlio::CPicPrint;
using nexlio::CPrnReader;
using nexlio::Library;
using nexlio::NoteExpectedRefusal;
using nexlio::NoteRefusal;
using nexlio::RasterFileHeader;

constexpr uint32_t kCutterJobBits = nexlio::StateWords::kExtraBit | nexlio::ExtraCutterJob;
constexpr uint32_t kCutterPausedBits = nexlio::StateWords::kExtraBit | nexlio::ExtraCutterPaused;

// The job set-up that the reader's stream commands make, refused while a print job is open: it would
// change the running job's settings.
class ReaderJobSetup final : public nexlio::PrintJobSetup {
  public:
    int SetPrintColor(int colours) override {
        return Forward([=](nexlio::PrintJob& job) { return job.SetPrintColor(colours); });
    }
    int SetColorBits(int bits) override {
        return Forward([=](nexlio::PrintJob& job) { return job.SetColorBits(bits); });
    }
    int SetPrintDpi(int xDpi, int yDpi) override {
        return Forward([=](nexlio::PrintJob& job) { return job.SetPrintDpi(xDpi, yDpi); });
    }
    int SetPageSize(int width, int lines) override {
        return Forward([=](nexlio::PrintJob& job) { return job.SetPageSize(width, lines); });
    }

  private:
    template <class Call>
    static int Forward(Call call) {
        Library* library = Library::Current();
        if (!library || library->globals().jobPrinting.load() != 0) return 0;
        return call(library->job());
    }
};

CPrnReader& Reader(Library& library) {
    static ReaderJobSetup setup;
    library.prnReader().SetJobSetup(&setup);
    return library.prnReader();
}

void PutRecord(const RasterFileHeader& header, unsigned char* record) {
    if (record) header.ToBytes(record);
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// The first 48 bytes of the file as a header; all zero when the file does not open or is shorter.
bool ReadHeaderAt(const char* path, RasterFileHeader& header) {
    header = RasterFileHeader{};
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path, "rb"));
    if (!file) return false;
    uint8_t bytes[RasterFileHeader::kSize];
    if (std::fread(bytes, 1, sizeof bytes, file.get()) != sizeof bytes) return false;
    header = RasterFileHeader::FromBytes(bytes);
    return true;
}

int NoCutterJob(Library& l) {
    if (l.globals().hostCancelledCutting.load())
        NoteExpectedRefusal("the host cancelled the cutting job");
    else if (l.globals().cutterJobLost.load())
        NoteRefusal("the cutting job was cancelled when the printer was lost");
    else
        NoteRefusal("no cutting job is open");
    return 0;
}

// A cancel that finds no cutting job open. Once one has begun, the cancel came after its end (the job's
// own end, a lost printer or another cancel was first): the host acted on state words that changed under
// it, which is no refusal to report.
int NothingToCancel(Library& l) {
    if (l.globals().cutterJobBegun.load() == 0) return NoCutterJob(l);
    NoteExpectedRefusal("the cutting job had ended before the cancel");
    return 0;
}

// A cutter command cut short by the host's own cancel needs no report.
int CutterCommand(Library& l, int result) {
    if (result == 0 && l.globals().hostCancelledCutting.load())
        NoteExpectedRefusal("the host cancelled the cutting job");
    return result;
}

// A knife move: a refusal says why the job controller refused it.
int KnifeMove(Library& l, int result) {
    if (result == 0) {
        const std::string why = l.picPrint().CutterRefusal();
        NoteRefusal(why.empty() ? "the printer did not take the move" : why);
    }
    return CutterCommand(l, result);
}

}  // namespace

namespace nexlio {

int CancelCutterJob(Library& l) {
    platform::LockGuard lock(l.picPrint().JobLock());
    if (l.globals().cutterJobOpen.load() == 0) return 0;
    const int result = l.picPrint().CutterCancel();
    l.globals().cutterJobOpen = 0;
    l.globals().jobPausedFlag = 0;
    l.ClearPanelFlags(kCutterPausedBits);
    l.ClearPanelFlags(kCutterJobBits);
    return result;
}

}  // namespace nexlio

extern "C" {

// ---------------------------------------------------------------- print files

NEXLIO_API int AdjustPrnFileType(const char* path) {
    try {
        if (!path) return 0;
        if (nexlio::IsPrnStream(path)) return nexlio::kPrnStream;
        return nexlio::IsRasterFile(path) ? nexlio::kPrnRaster : nexlio::kPrnNone;
    } catch (...) {
        return 0;
    }
}

NEXLIO_API int GetPrnFileParam(int type, const char* path, unsigned char* record) {
    return CallExport(0, [=](Library& l) {
        if (!path || !record) return 0;
        RasterFileHeader header;
        if (type == nexlio::kPrnRaster) {
            const bool read = ReadHeaderAt(path, header);
            PutRecord(header, record);
            return read && nexlio::IsFilePrintMagic(header.magic) ? 1 : 0;
        }
        if (type != nexlio::kPrnStream) return 0;
        const int result = Reader(l).ScanPrnParams(path, &header);
        PutRecord(header, record);
        return result;
    });
}

NEXLIO_API int OpenPrnFile(const char* path) {
    return CallExport(0, [=](Library& l) { return path ? Reader(l).OpenFile(path) : 0; });
}

NEXLIO_API int AdjustPrnFileType_2(void) {
    return CallExport(0, [](Library& l) { return Reader(l).DetectOpenPrnType(); });
}

NEXLIO_API int GetPrnFileParam_2(int type, unsigned char* record) {
    return CallExport(0, [=](Library& l) {
        if (!record) return 0;
        RasterFileHeader header;
        const int result = Reader(l).GetOpenPrnParams(type, &header);
        PutRecord(header, record);
        return result;
    });
}

NEXLIO_API int GetPrnOneLineBuf_2(int type, unsigned char* buffer, int bytes) {
    return CallExport(0, [=](Library& l) { return Reader(l).GetPrnLine(type, buffer, bytes); });
}

NEXLIO_API int ClosePrnFile(void) {
    return CallExport(1, [](Library& l) { return Reader(l).CloseFile(); });
}

// ---------------------------------------------------------------- cutting plotter

NEXLIO_API int SendCpInit(int ignoredA, int ignoredB) {
    return CallRefusable("SendCpInit", [=](Library& l) {
        CPicPrint& pic = l.picPrint();
        if (l.globals().jobPrinting.load() != 0) {
            NoteRefusal("a print job is open");
            return 0;
        }
        l.globals().hostCancelledCutting = 0;
        l.globals().cutterJobLost = 0;
        const bool alreadyOpen = pic.CutterJobIsOpen();
        l.globals().cutterJobOpen = 1;
        l.SetPanelFlags(kCutterJobBits);
        const int result = pic.CutterInit(ignoredA, ignoredB);
        if (result != 0) {
            l.globals().cutterJobBegun = 1;
            return result;
        }
        if (alreadyOpen) {
            // The open job keeps its marker and its display.
            NoteRefusal("a cutting job is open");
        } else {
            l.globals().cutterJobOpen = 0;
            l.ClearPanelFlags(kCutterJobBits);
            const std::string why = pic.CutterRefusal();
            NoteRefusal(why.empty() ? "the printer did not answer" : why);
        }
        return 0;
    });
}

NEXLIO_API int SendCPCutUp(int x, int y) {
    return CallRefusable("SendCPCutUp", [=](Library& l) {
        if (!l.picPrint().CutterJobIsOpen()) return NoCutterJob(l);
        return KnifeMove(l, l.picPrint().CutterKnifeUp(x, y));
    });
}

NEXLIO_API int SendCPCutDown(int x, int y) {
    return CallRefusable("SendCPCutDown", [=](Library& l) {
        if (!l.picPrint().CutterJobIsOpen()) return NoCutterJob(l);
        return KnifeMove(l, l.picPrint().CutterKnifeDown(x, y));
    });
}

NEXLIO_API int SendCpEnd(int x, int y) {
    return CallRefusable("SendCpEnd", [=](Library& l) {
        if (!l.picPrint().CutterJobIsOpen() && l.globals().cutterJobOpen.load() == 0) return NoCutterJob(l);
        const int result = l.picPrint().CutterEnd(x, y);
        l.ClearPanelFlags(kCutterJobBits);
        l.globals().cutterJobOpen = 0;
        if (result == 0) NoteRefusal("the printer failed while the job ended");
        // The host's own cancel cuts the end short too: it knows why.
        return CutterCommand(l, result);
    });
}

NEXLIO_API int SendCpPause(void) {
    return CallRefusable("SendCpPause", [](Library& l) {
        platform::LockGuard lock(l.picPrint().JobLock());
        if (l.globals().cutterJobOpen.load() == 0) return NoCutterJob(l);
        const int result = l.picPrint().SendCpPause();
        if (result == 0) {
            NoteRefusal("the printer did not answer");
            return 0;
        }
        l.SetPanelFlags(kCutterPausedBits);
        l.globals().jobPausedFlag = 1;
        return result;
    });
}

NEXLIO_API int SendCpResume(void) {
    return CallRefusable("SendCpResume", [](Library& l) {
        int result = 0;
        if (l.globals().cutterJobOpen.load() != 0) {
            result = l.picPrint().SendCpResume();
            if (result != 0) l.globals().jobPausedFlag = 0;
        }
        l.ClearPanelFlags(kCutterPausedBits);
        if (result == 0) NoteRefusal("no paused cutting job, or the printer did not answer");
        return result;
    });
}

NEXLIO_API int SendCpCancel(void) {
    return CallRefusable("SendCpCancel", [](Library& l) {
        if (l.globals().cutterJobOpen.load() == 0) return NothingToCancel(l);
        // The host's job thread learns of its own cancel from the refused commands: they need no report.
        l.globals().hostCancelledCutting = 1;
        const int result = nexlio::CancelCutterJob(l);
        // The job ended while the cancel came (its end had closed it already).
        if (result == 0) return NothingToCancel(l);
        return result;
    });
}

NEXLIO_API int SendCpBegin(void) {
    return 1;
}

NEXLIO_API int SendCPMotorMove(int, int) {
    return SendCpBegin();
}

NEXLIO_API int SendCPPrintAndCutFlag(int on) {
    return CallExport(1, [=](Library& l) { return l.picPrint().SendCPPrintAndCutFlag(on); });
}

}  // extern "C"
