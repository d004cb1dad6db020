// The adjustment pictures' print: one host-stream job, one picture line a job line.
#include <climits>
#include <memory>
#include <new>

#include "nexlio/api/adjust_pictures.h"
#include "nexlio/api/channel_layout.h"
#include "nexlio/api/job_control.h"
#include "nexlio/api/library.h"
#include "nexlio/api/nexlio.h"
#include "nexlio/api/picture_file.h"
#include "nexlio/param/print_param.h"
#include "nexlio/passdata/pack_settings.h"
#include "platform/clock.h"

namespace nexlio {

namespace {

// A failed step: its line, then 0.
int Fail(const char* text) {
    PrintDiagnostic(text);
    return 0;
}

int SetSpotColours(const RasterFileHeader& header) {
    return SetSpotColor1Setting(header.spotColour[0]) && SetSpotColor2Setting(header.spotColour[1]) &&
           SetSpotColor3Setting(header.spotColour[2]) && SetSpotColor4Setting(header.spotColour[3]);
}

// The line loop of a begun job, then its end; 1.
int SendPictureLines(Library& library, PictureFile& file) {
    const int64_t lineBytes = file.LineBytes();
    std::unique_ptr<uint8_t[]> line(new (std::nothrow) uint8_t[static_cast<size_t>(lineBytes)]);
    bool cancelled = false;
    if (!line) {
        cancelled = true;
    } else {
        for (int i = 0; i < file.header().lineCount; ++i) {
            while (IsJobPaused()) platform::SleepMs(1);
            if (file.Read(line.get(), lineBytes) != lineBytes) {
                PrintDiagnostic("read file error\n");
                break;
            }
            if (SendALine_TAVRIS(line.get(), static_cast<int>(lineBytes), 0) == 0) {
                cancelled = true;
                break;
            }
            library.globals().sentLineCount.fetch_add(1);
        }
    }
    // A cancelled job has nothing left to end; one that ran out of lines prints what it holds.
    EndPrint_TAVRIS(cancelled ? 1 : 0, cancelled ? 1 : 0);
    library.globals().sentLineCount = 0;
    return 1;
}

// The library with its line counter at 0 and the picture open; null (after the picture's line when it
// cannot be printed) otherwise.
Library* OpenPicture(const char* path, PictureFile& file) {
    Library* library = Library::Current();
    if (!library) return nullptr;
    library->globals().sentLineCount = 0;
    switch (file.Open(path ? path : "")) {
        case PictureFile::OpenResult::Ok:
            return library;
        case PictureFile::OpenResult::NotOpened:
            return nullptr;
        case PictureFile::OpenResult::BadHeader:
            Fail("the fail error\n");
            return nullptr;
    }
    return nullptr;
}

// The page width of the set-up, or 0 when it does not fit.
int PageWidth(const PictureFile& file) {
    const int64_t width = file.PageWidth();
    return width > INT_MAX ? 0 : static_cast<int>(width);
}

// The row delays this job's begin will lay out: the lines a job's delay ring holds back (0 without one).
int64_t JobRingSize(int yDpi, int vertTest) {
    CPrintParam param;
    ChannelOffsets offsets = ComputeChannelOffsets(
        {param.GetParamByIndex(K_Printer_type), yDpi, param.GetParamByIndex(K_8color_printer_uv_mode),
         param.GetParamByIndex(K_8color_printer_color_mode), 1, vertTest});
    const int64_t largest = NormalizeChannelOffsets(offsets);
    return largest > 0 ? largest + 1 : 0;
}

}  // namespace

int PrintPrnFile(const char* path, int vertTest, int c, int shuang, int printMode) {
    PictureFile file;
    Library* library = OpenPicture(path, file);
    if (!library) return 0;
    const RasterFileHeader& h = file.header();
    if (!library->job().SetJobStartValues(0, 0)) return 0;
    if (!SetPrintColor(h.colours)) return Fail("Set Color Error\n");
    if (!SetPrintDpi(h.xDpi, h.yDpi)) return Fail("Set dpi error\n");
    int packMode = 0;
    if (printMode == 4) {
        if (!SetEpsonPrintMode(1) || !SetPrint4PassMode(2, 1)) return 0;
    } else {
        if (!SetEpsonPrintMode(printMode) || !SetPrint4PassMode(0, 1)) return 0;
        packMode = printMode == 3 ? 2 : 0;
    }
    SetPackDpiMode(packMode);
    if (!SetColorBits(file.TwoBit() ? 2 : 0)) return Fail("Send Color Bits Error\n");
    const int width = PageWidth(file);
    if (width == 0 || !SetPageSize(width, h.lineCount)) return Fail("Set print Size\n");
    if (!SetSpotColours(h)) return 0;
    if (!BeginPrint_TAVRIS(1, vertTest, c, 100, 100, 100, 100, 100, 100, 100, 0, 0))
        return Fail("BeginPrint Error\n");
    SetShuangAdjustPrint(shuang);
    return SendPictureLines(*library, file);
}

int PrintGeHeadPrnFile(const char* path, int vertTest) {
    PictureFile file;
    Library* library = OpenPicture(path, file);
    if (!library) return 0;
    const RasterFileHeader& h = file.header();
    SetPackDpiMode(0);
    if (!SetPrintDpi(h.xDpi, h.yDpi)) return Fail("Set dpi error\n");
    if (!SetColorBits(file.TwoBit() ? 2 : 0)) return Fail("set color bits\n");
    // The page grows by the rows this job's ring holds back, not by the ring the last job left.
    const int width = PageWidth(file);
    const int64_t lines = int64_t{h.lineCount} + JobRingSize(h.yDpi, vertTest);
    if (width == 0 || lines > INT_MAX || !SetPageSize(width, static_cast<int>(lines)))
        return Fail("Set print Size\n");
    if (!SetPrintColor(h.colours)) return Fail("Set Color Error\n");
    if (!SetSpotColours(h)) return 0;
    if (!BeginPrint_TAVRIS(1, vertTest, 0, 100, 100, 100, 100, 100, 100, 100, 0, 0))
        return Fail("BeginPrint Error\n");
    const int sent = SendPictureLines(*library, file);
    if (library->jobControl().Stream().HasRing()) library->jobControl().Stream().Release();
    return sent;
}

}  // namespace nexlio
