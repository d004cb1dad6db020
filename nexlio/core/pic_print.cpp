// The job controller's construction and teardown, its transfer buffers, job events, cut marks and the
// job set-up values.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "nexlio/core/card_control.h"
#include "nexlio/core/pic_print_geometry.h"
#include "nexlio/core/pic_print_internal.h"
#include "nexlio/passdata/pack_settings.h"
#include "platform/data_folder.h"
#include "platform/message_box.h"
#include "platform/page_memory.h"

namespace nexlio {

// Construction makes the engine, gives it and the controller their values from the record,
// allocates the transfer buffers in pairs and builds the table that widens cut marks; teardown
// stops the engine's worker before it frees what a pass reads. A shortage of buffers does not end
// construction but leaves buffersReady_ false. The set-up setters keep a value here and, where the
// engine, pass builder or board needs it too, hand it on in the same call. SetupResolution reads
// the board pass mode already stored, so SetBoardPassMode has to run first for its mode to count.
CPicPrint::CPicPrint() : CPicPrint(Options{}) {}

CPicPrint::CPicPrint(const Options& options)
    : access_(options.access),
      pauseIdleWaitMs_(std::max<int64_t>(options.pauseIdleWaitMs, 0)),
      beforeTransferJob_(options.beforeTransferJob) {
    EnsureEngine();
    CPrintParam param;
    LoadLoadTimeValues(param);
    AllocateTransferBuffers(options.buffersPerSet, options.allocationLimit);
    BuildMarkWidenTable();
    ClearCutMarks();
    if (param.GetParamByIndex(K_Keziji_if_Add_Kezi_Flag) != 0) LoadCutMarkFiles();
}

CPicPrint::~CPicPrint() {
    // A job still open at unload: stop its worker before the buffers it reads go away.
    if (engine_) engine_->StopTransThread();
    FreeTransferBuffers();
    // release() empties the owning pointer, so the engine is deleted here once and not again when
    // the members are destroyed.
    DeleteTransDataInfo(engine_.release());
    ClearCutMarks();
    CloseJobEvents();
    sendData_.FreeJobBuffers();
    lineData_.FreeLines();
}

// Creates the engine on first use and returns the same one afterwards, so setters can call this in
// any order. A board passed in the options gets an engine of its own; without one,
// CreateTransDataInfo supplies it.
CTransDataInfo& CPicPrint::EnsureEngine() {
    if (!engine_) engine_.reset(access_ ? new CTransDataInfo(*access_) : CreateTransDataInfo());
    return *engine_;
}

void CPicPrint::LoadLoadTimeValues(const CPrintParam& param) {
    const int speedUp = param.GetParamByIndex(K_horz_motor_speed_up_steps);
    Card().SetSpeedUpSteps(speedUp);
    leftMargin_ = 50;
    // The product is formed in 64 bits and clamped, since a large step count from the record could
    // overflow an int. Multiplying before dividing keeps the precision: 400 steps give 400 * 127 /
    // 4 + 100 = 12800.
    runIn_ = static_cast<int>(std::clamp<int64_t>(int64_t{speedUp} * 127 / 4 + 100, INT32_MIN, INT32_MAX));
    const int machine = param.GetParamByIndex(K_MachineTotalSteps);
    const int side = param.GetParamByIndex(K_ClearPrintHeadDirection);
    cleanSidePosition_ = side == 0 ? machine : 0;
    machineLength_ = machine;
    stepToMulse_ = param.Get_step_to_mulse();
    basePointDistance_ = param.GetParamByIndex(K_base_point_distance);
    printheadVoltage_ = param.GetParamByIndex(K_printhead_voltage);
    feedScaleFactor_ = 1.0f;
    EnsureEngine().LoadPrintParam(param);
}

// ---------------------------------------------------------------- transfer buffers

void CPicPrint::AllocateTransferBuffers(int perSet, int limit) {
    // The upper bound is the size of the pointer and page arrays, so the loop below cannot index
    // past them.
    buffersPerSet_ = std::clamp(perSet, 1, kTransferBuffersPerSet);
    setA_.fill(nullptr);
    setB_.fill(nullptr);
    buffersReady_ = false;
    // In pairs, so that a shortage leaves both sets equally short. Zero-filled pages are not touched
    // until a pass needs them.
    int allocated = 0;
    auto allocate = [&](platform::PageBuffer& pages) -> uint8_t* {
        // The limit counts buffers of both sets together, and a negative one means no limit. With
        // a limit of 2, the first pair is allocated, the next buffer of set A is refused and its
        // partner is not tried.
        if (limit >= 0 && allocated >= limit) return nullptr;
        ++allocated;
        pages = platform::AllocatePages(kTransferBufferBytes);
        return pages.get();
    };
    for (int i = 0; i < buffersPerSet_; ++i) {
        setA_[i] = allocate(pagesA_[i]);
        if (setA_[i]) setB_[i] = allocate(pagesB_[i]);
        if (!setA_[i] || !setB_[i]) {
            platform::ShowMessage("MALLOC FALSE", "ERROR");
            return;
        }
    }
    buffersReady_ = true;
}

void CPicPrint::FreeTransferBuffers() {
    // The sets hold plain pointers into the page buffers, so they are cleared before the pages
    // they point to are released.
    setA_.fill(nullptr);
    setB_.fill(nullptr);
    for (auto* pages : {&pagesA_, &pagesB_})
        for (platform::PageBuffer& buffer : *pages) buffer.reset();
    buffersReady_ = false;
}

void CPicPrint::DiscardTransferPages() {
    // The buffers stay, as zeros: a pass fills each one from its start again.
    for (const TransferBufferSet* set : {&setA_, &setB_})
        for (uint8_t* buffer : *set)
            if (buffer) platform::DiscardPages(buffer, kTransferBufferBytes);
}

// ---------------------------------------------------------------- job events

void CPicPrint::OpenJobEvents() {
    passDoneEvent_.Reset();
    cancelEvent_.Reset();
    emitterParkedEvent_.Reset();
    pauseDoneEvent_.Reset();
    // Set last, so that a thread which sees the events as open does not meet a signal left over
    // from an earlier job.
    jobEventsOpen_ = true;
}

void CPicPrint::CloseJobEvents() {
    // The exchange lets one caller do the closing; a second call, such as the destructor's after a
    // job has ended, returns here.
    if (!jobEventsOpen_.exchange(false)) return;
    passDoneEvent_.Reset();
    cancelEvent_.Reset();
    emitterParkedEvent_.Reset();
    pauseDoneEvent_.Reset();
}

// ---------------------------------------------------------------- cut marks

void CPicPrint::BuildMarkWidenTable() {
    for (int i = 0; i < 256; ++i) markWidenTable_[i] = MarkWidenEntry(static_cast<uint8_t>(i));
}

bool CPicPrint::SetCutMarks(const CutMarkRecord& first, const CutMarkRecord& second) {
    // Lowered before anything is copied, so a reader that tests it meanwhile leaves the marks
    // alone. Both records are checked before either is stored, and a refusal leaves the marks off.
    cutMarksLoaded_ = false;
    for (const CutMarkRecord* mark : {&first, &second})
        if (!CutMarkProblem(mark->header, static_cast<int64_t>(mark->data.size())).empty()) return false;
    cutMarks_[0] = first;
    cutMarks_[1] = second;
    cutMarksLoaded_ = true;
    return true;
}

int CPicPrint::LoadCutMarkFiles() {
    ClearCutMarks();
    CutMarkRecord marks[2];
    for (int n = 1; n <= 2; ++n) {
        const std::string name = CutMarkFileName(n);
        const std::string path = platform::DataFile(name);
        std::string error;
        if (!LoadCutMarkFile(path, marks[n - 1], error)) {
            // A missing file only leaves the marks off; one that is there and wrong is worth a line.
            if (::access(path.c_str(), F_OK) == 0)
                std::fprintf(stderr, "nexlio: cut marks off: \"%s\": %s\n", name.c_str(), error.c_str());
            return 0;
        }
    }
    return SetCutMarks(marks[0], marks[1]) ? 1 : 0;
}

void CPicPrint::ClearCutMarks() {
    cutMarksLoaded_ = false;
    for (auto& mark : cutMarks_) mark = CutMarkRecord{};
}

int CPicPrint::GetMarkLineCount() const {
    // The count comes from the first mark alone, and a negative header value counts as no lines.
    return cutMarksLoaded_.load() ? std::max(0, cutMarks_[0].header.lineCount) : 0;
}

namespace {

// Row `index` of a mark file (the first colour row of that line) and its byte count; null when the file
// has no such row. The sizes are compared by division, so no product of header words can wrap.
const uint8_t* MarkRow(const CutMarkRecord& mark, int index, int64_t& bytes) {
    const RasterFileHeader& h = mark.header;
    bytes = 0;
    const int64_t rowBytes = h.bytesPerColourRow;
    const int64_t lineBytes = int64_t{h.colours} * rowBytes;
    const int64_t size = static_cast<int64_t>(mark.data.size());
    if (rowBytes <= 0 || lineBytes <= 0 || index < 0 || index >= h.lineCount || rowBytes > size)
        return nullptr;
    // Only the first colour row of a line has to be present. With 4 colours of 100 bytes and 1000
    // bytes of data, (1000 - 100) / 400 = 2, so row 2 at offset 800 is accepted and row 3 is
    // refused.
    if (index > (size - rowBytes) / lineBytes) return nullptr;
    bytes = rowBytes;
    return mark.data.data() + index * lineBytes;
}

}  // namespace

int CPicPrint::InsertMarkLines(uint8_t* row, int length, int mode, int index) {
    // Without loaded marks the row is left as it was; the later failures zero it instead.
    if (!row || length <= 0 || !cutMarksLoaded_.load()) return 1;
    int64_t r1 = 0;
    int64_t r2 = 0;
    const uint8_t* first = MarkRow(cutMarks_[0], index, r1);
    const uint8_t* second = MarkRow(cutMarks_[1], index, r2);
    if (!first || !second) {
        std::memset(row, 0, static_cast<size_t>(length));
        return 1;
    }
    if (mode == 2) {
        // Each mark byte becomes two here, so the doubled size must stay below the row length: 25
        // mark bytes do not fit a row of 50.
        if (2 * r1 >= length || 2 * r2 >= length) {
            std::memset(row, 0, static_cast<size_t>(length));
            return 1;
        }
        auto widen = [this](uint8_t* out, const uint8_t* in, int64_t count) {
            for (int64_t i = 0; i < count; ++i) {
                const uint16_t entry = markWidenTable_[in[i]];
                // The low byte goes first whatever the machine's byte order: an entry of 0x0FF0 is
                // written as F0, then 0F.
                out[2 * i] = static_cast<uint8_t>(entry);
                out[2 * i + 1] = static_cast<uint8_t>(entry >> 8);
            }
        };
        widen(row, first, r1);
        widen(row + length - 2 * r2, second, r2);
        return 1;
    }
    if (r1 >= length || r2 >= length) {
        std::memset(row, 0, static_cast<size_t>(length));
        return 1;
    }
    std::memcpy(row, first, static_cast<size_t>(r1));
    // The second mark ends flush with the row, and bytes between the two marks keep their content.
    // With a length of 100 and marks of 10 and 20 bytes, bytes 0 to 9 and 80 to 99 are written.
    std::memcpy(row + length - r2, second, static_cast<size_t>(r2));
    return 1;
}

// ---------------------------------------------------------------- job set-up values

int CPicPrint::SetColorBits(int bits) {
    if (bits == 0) bits = 1;
    colorBits_ = bits;
    EnsureEngine().SetColorBits(bits);
    sendData_.SetBitsPerPixel(bits);
    return 1;
}

void CPicPrint::SetDpiDivisor(int divisor) {
    dpiDivisor_ = std::max(1, divisor);
    EnsureEngine().SetDpiDivisor(dpiDivisor_.load());
}

int CPicPrint::SetupResolution(int x, int y) {
    (void)y;
    passOrderCounter_ = 0;
    alternateBand_ = false;
    CPrintParam param;
    const int headType = param.GetParamByIndex(K_Printer_type);
    const int mode360 = param.GetParamByIndex(K_printer_print_mode_360);
    sendData_.SetPrintMode360(x == 180 ? 0 : mode360);
    // Feed scale is relative to 180 dpi, so 720 gives 4 and 240 gives about 1.33.
    feedScaleFactor_ = static_cast<float>(x) / 180.0f;
    SetPackDpiMode(x == 240 || x == 360 || x == 720 || x == 1440 ? 2 : 0);
    xMultiplier_ = nexlio::HorizontalMultiplier(headType, x, boardPassMode_.load(), mode360);
    int code = 0;
    // 240 needs its own case, because 240 / 180 truncates to 1 and would fall to code 0. The
    // others divide evenly: 360 gives 2 and code 1, 1440 gives 8 and code 4.
    if (x == 240) {
        code = 3;
    } else {
        switch (x / 180) {
            case 2:
                code = 1;
                break;
            case 4:
                code = 2;
                break;
            case 8:
                code = 4;
                break;
            case 16:
                code = 5;
                break;
            default:
                code = 0;
        }
    }
    return SetResolutionType(code);
}

int CPicPrint::SetResolutionType(int code) {
    resolutionCode_ = code >= 0 && code <= 5 ? code : 0;
    EnsureEngine().SetResolutionType(code);
    return 1;
}

// The mode is stored and given to the engine before the board is asked, so both keep it whatever
// result the board call returns. SetBoardPassMode works the same way.
int CPicPrint::SetBoardPrintMode(int mode) {
    boardPrintMode_ = mode;
    EnsureEngine().SetPrintMode(mode);
    return Card().SetPrintMode(mode);
}

int CPicPrint::SetBoardPassMode(int mode, int zeroFlag) {
    boardPassMode_ = mode;
    EnsureEngine().SetPassMode(mode);
    return Card().SetPassMode(mode, zeroFlag);
}

int CPicPrint::SetShuangAdjustPrint(int on) {
    shuangAdjust_ = on;
    return 1;
}

int CPicPrint::SetJobStartValues(int resume, int passCount) {
    resumeFlag_ = resume;
    resumePassCount_ = passCount;
    // The band count restarts with the resume values, so this belongs before a job's first band.
    bandCounter_ = 0;
    EnsureEngine().SetResumeValues(resume, passCount);
    return 1;
}

}  // namespace nexlio
