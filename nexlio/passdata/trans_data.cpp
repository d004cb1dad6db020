/*
 * Streams a pass as transfer columns of fixed size into buffers of any length, converting image
 * data through a row packer on the way. InitTransfer must succeed first, then SetColumnMode and
 * BeginTransferJob fix the job, and BeginTransferPass opens each pass before its leading, data and
 * trailing writers run in that order. The three writers share RunWriter, which keeps the
 * unfinished column between calls, and a column counter that runs on through the whole pass. From
 * that counter a data column gets its density row and its place in the blank and patch windows.
 */
#include "nexlio/passdata/trans_data.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <new>

#include "nexlio/passdata/column_workers.h"
#include "nexlio/passdata/conversion_kernel.h"
#include "nexlio/passdata/mask_file.h"
#include "nexlio/passdata/trans_column.h"
#include "platform/data_folder.h"
#include "platform/message_box.h"

namespace nexlio {
namespace {

// The % operator takes the sign of the dividend, so a negative remainder is lifted by one divisor:
// -1 modulo 300 gives 299. The divisor must be above 0.
int64_t Modulo(int64_t value, int64_t divisor) {
    int64_t r = value % divisor;
    return r < 0 ? r + divisor : r;
}

int ClampToInt(int64_t value, int64_t low, int64_t high) {
    return static_cast<int>(std::clamp(value, low, high));
}

}  // namespace

CTransData::CTransData() = default;

CTransData::~CTransData() {
    FreeBuffers();
}

int CTransData::InitTransfer(int headType, const CPrintParam& param, int* blockBytes) {
    // Freeing comes before `blockBytes_` changes, because ResetWriter clears that many bytes of
    // whatever carry column exists; an old buffer must not meet a new size.
    FreeBuffers();
    // The kernel is chosen here with the job's other set-up (measured, the first time), not in the
    // middle of the first pass, which allocates nothing.
    CurrentConversionKernel();
    headType_ = headType;
    // Only the low four group bits count; the number of open groups later scales the step from one
    // source column to the next.
    groupsMask_ = param.Get_group_heads_open() & 15;
    groupsOpen_ = CountOpenHeadGroups(groupsMask_);
    headPosition_ = param.Get_PrintHeaderPosition();
    highToLow_ = param.Get_PrintHeaderHighToLowSelect();
    densityLevel_ = param.IsClearPassTouchNewMode();
    // The end rows the job leaves unused, per head: the pair of type 22 leaves floor(E/2) of them on one
    // head and ceil(E/2) on the other; one density row serves both, so it ends where the first stops.
    densityEndRows_ = std::clamp(param.Get_printhead_end_not_use(), 0, kMaxPassRows) /
                      std::max(DensityRowHeads(headType), 1);
    blockBytes_ = TransferBlockBytes(headType);
    packerValid_ = false;
    jobReady_ = false;
    unpackedColumns_ = 0;
    if (blockBytes_ == 0) return 0;  // codes without a transfer column never print
    carryColumn_.reset(new (std::nothrow) uint8_t[blockBytes_]());
    scratchColumn_.reset(new (std::nothrow) uint8_t[blockBytes_]());
    if (!carryColumn_ || !scratchColumn_) {
        platform::ShowMessage("Malloc FALSE", "Error", platform::MessageButtons::Ok);
        return 0;
    }
    // Needs the new carry column and its size in place, since it zeroes the whole column.
    ResetWriter();
    columnCounter_ = 0;
    passColumns_ = 0;
    if (blockBytes != nullptr) *blockBytes = blockBytes_;
    return 1;
}

// Belongs before BeginTransferJob, which tests the packer with this value. The packer is dropped
// because the pixel depth changes the width it was built for.
int CTransData::SetColumnMode(int bitsPerPixel) {
    colorBits_ = bitsPerPixel;
    packerValid_ = false;
    return 1;
}

int CTransData::BeginTransferJob(int densityOff, int newPrintMode, int /*ringSize*/, int windowCount,
                                 int printLength, int noPrintLength, const int fwdGap0[8],
                                 const int fwdGap2[8], const int revGap0[8], const int revGap2[8], int rows,
                                 int rowUnit) {
    // Cleared first, so that after a refusal the data writer sends blank columns and PlanesRead
    // gives 0, even if the job before was accepted.
    jobReady_ = false;
    packRefusal_ = PackRefusal::None;
    if (!carryColumn_ || !scratchColumn_) {
        lastRefusal_ = TransferJobRefusal::NotInitialised;
        return 0;
    }
    // A job whose columns would all go out blank is refused rather than printed as empty paper.
    packRefusal_ = CheckPackerServes(headType_, groupsMask_, colorBits_, CurrentPackSettings());
    if (packRefusal_ != PackRefusal::None) {
        lastRefusal_ = TransferJobRefusal::Packer;
        return 0;
    }
    // The windows act only with the density mask on and a no-print length; only then must their
    // values make sense.
    const bool active = densityOff == 0 && noPrintLength > 0;
    if (active && (printLength < 1 || windowCount < 1 || windowCount > kMaxWindows)) {
        lastRefusal_ = TransferJobRefusal::WindowPlan;
        return 0;
    }
    lastRefusal_ = TransferJobRefusal::None;
    densityOff_ = densityOff;
    newPrintMode_ = newPrintMode;
    windowsActive_ = active;
    // At least 1 even when the windows are idle, because BeginTransferPass divides by it to choose
    // a slot; at most 64, the size of the record array.
    windowCount_ = std::clamp(windowCount, 1, kMaxWindows);
    printLength_ = std::max(printLength, 1);
    noPrintLength_ = noPrintLength;
    // One period is a print stretch plus a no-print stretch, such as 1000 + 200 = 1200 columns.
    // The sum is made in 64 bits, so two large lengths cannot overflow.
    period_ = std::max<int64_t>(int64_t{printLength_} + noPrintLength_, 1);
    const int* gaps[4] = {fwdGap0, fwdGap2, revGap0, revGap2};
    for (int a = 0; a < 4; ++a) {
        for (int c = 0; c < 8; ++c) headGaps_[a][c] = gaps[a] != nullptr ? gaps[a][c] : 0;
    }
    // The rows of one head that the pass prints: the pair of type 22 prints its rows on two heads.
    passRows_ = std::max(rows / std::max(DensityRowHeads(headType_), 1), 0);
    rowStep_ = std::max(rowUnit / 2, 0);
    // Has to follow the setting of `passRows_`, from which the placement and length of the flags
    // are worked out.
    LoadDensityMask();
    lastWindowStart_ = 0;
    // Empty records make the first pass in each slot start its windows afresh; later passes build
    // on what the slot holds.
    for (auto& w : windows_) w = PassWindowRecord{};
    packerValid_ = false;
    jobReady_ = true;
    return 1;
}

void CTransData::LoadDensityMask() {
    maskRows_.reset();
    maskRowCount_ = 0;
    if (densityOff_ != 0) return;  // the rows are read only with the density mask on
    if (densityLevel_ >= 1) {
        const MaskFileLimits limits{kMaxMaskFileRowBytes, kMaxMaskFileRows};
        if (auto file = ReadMaskFile(platform::DataFile(kDensityMaskFileName), limits)) {
            const int rowCount = file->header.rowCount;
            maskRows_.reset(new (std::nothrow) uint8_t[static_cast<size_t>(rowCount) * kMaskRowBytes]());
            // If this allocation fails the row count stays 0 and the default rows are not tried:
            // columns are then packed without a density row.
            if (maskRows_) {
                maskRowCount_ = rowCount;
                PackDensityMaskRows(maskRows_.get(), kMaskRowBytes, rowCount, file->rows.data(),
                                    file->header.rowBytes);
            }
            return;
        }
    }
    BuildDefaultDensityRows();
}

void CTransData::BuildDefaultDensityRows() {
    // Even rows keep the first half of the rows, odd rows the second half.
    const int half = passRows_ / 2;
    // One flag byte per row of the first half. The size is at least one byte per mask row, so a
    // pass of 0 or 1 rows still gets a valid buffer.
    std::unique_ptr<uint8_t[]> flags(new (std::nothrow)
                                         uint8_t[static_cast<size_t>(kDefaultMaskRows) * std::max(half, 1)]);
    maskRows_.reset(new (std::nothrow) uint8_t[static_cast<size_t>(kDefaultMaskRows) * kMaskRowBytes]());
    if (!flags || !maskRows_) {
        maskRows_.reset();
        return;
    }
    for (int r = 0; r < kDefaultMaskRows; ++r) {
        // Only the first half is filled in, because PackDensityMaskRows derives the second half as
        // its complement: all ones here become ones then zeros, all zeros become zeros then ones.
        std::memset(flags.get() + static_cast<size_t>(r) * half, r % 2 == 0 ? 1 : 0, half);
    }
    maskRowCount_ = kDefaultMaskRows;
    PackDensityMaskRows(maskRows_.get(), kMaskRowBytes, kDefaultMaskRows, flags.get(), half);
}

// Turns rows of flag bytes into rows of 23 packed bytes. The source describes only the first half
// of the nozzle rows; the second half is its inverse, so each pair of rows i and half + i has
// exactly one flag set. With an odd row count the last row keeps flag 0.
void CTransData::PackDensityMaskRows(uint8_t* out, int outStride, int rowCount, const uint8_t* source,
                                     int sourceStride) const {
    // Rows beyond 180 have no flag bits: the placement is clamped to the 184-bit row.
    const int n = std::min(passRows_, kMaxPassRows);
    const int half = n / 2;
    // Flags are aligned to the end of the 180 rows, less the unused end rows. With 100 pass rows
    // and 10 end rows they start at 180 - 100 - 10 = 70 and stop before 170.
    const int first = std::max(kMaxPassRows - n - densityEndRows_, 0);
    const int copy = std::min(sourceStride, half);
    for (int row = 0; row < rowCount; ++row) {
        const uint8_t* src = source + static_cast<size_t>(row) * sourceStride;
        uint8_t flags[kMaskRowBytes * 8] = {};
        for (int i = 0; i < copy; ++i) flags[first + i] = src[i] != 0 ? 1 : 0;
        // A source row shorter than the half is extended with its last flag; an empty one gives
        // zeros, and so ones in the second half.
        for (int i = copy; i < half; ++i) flags[first + i] = copy > 0 ? flags[first + copy - 1] : 0;
        for (int i = 0; i < half; ++i) flags[first + half + i] = flags[first + i] ? 0 : 1;
        uint8_t* dst = out + static_cast<size_t>(row) * outStride;
        for (int b = 0; b < kMaskRowBytes; ++b) {
            uint8_t v = 0;
            // The first flag lands in the highest bit: flag 0 is bit 7 of byte 0, flag 8 is bit 7
            // of byte 1.
            for (int k = 0; k < 8; ++k) v = static_cast<uint8_t>(v << 1 | flags[8 * b + k]);
            dst[b] = v;
        }
    }
}

const uint8_t* CTransData::maskRow(int i) const {
    if (!maskRows_ || i < 0 || i >= maskRowCount_) return nullptr;
    return maskRows_.get() + static_cast<size_t>(i) * kMaskRowBytes;
}

// Opens a pass and moves the window record of its slot one step on. A slot's first pass gets two
// starts and group A only; from the second visit on it has three starts and both groups, with
// older starts shifted down and one new start drawn.
int CTransData::BeginTransferPass(int forward, int leadingColumns, int dataColumns, int trailingColumns,
                                  int passIndex) {
    ResetWriter();
    forward_ = forward;
    const int64_t data = TransferHalvesDataColumns(headType_, colorBits_) ? std::max(dataColumns, 0) / 2
                                                                          : std::max(dataColumns, 0);
    passColumns_ = ClampToInt(int64_t{std::max(leadingColumns, 0)} + data + std::max(trailingColumns, 0), 0,
                              std::numeric_limits<int>::max());
    columnCounter_ = 0;

    // Passes a full window count apart share a record: with 4 windows, passes 1, 5 and 9 use slot
    // 1. Modulo keeps a negative index inside the array.
    windowSlot_ = static_cast<int>(Modulo(passIndex, windowCount_));
    PassWindowRecord& r = windows_[windowSlot_];
    // The former group A window becomes the blank window, and the former blank window serves group
    // A.
    if (r.startCount == 2) {
        std::swap(r.start0, r.start1);
    } else if (r.startCount == 3) {
        // The group B window becomes the blank one, the blank one moves to group A, and the old
        // group A start is dropped. The count of 2 leaves room for one new start.
        int32_t oldStart0 = r.start0;
        r.start0 = r.start2;
        r.start1 = oldStart0;
        r.start2 = 0;
        r.startCount = 2;
    }
    // Row-group heights beyond the pass rows change nothing: the patched rows are clipped to them.
    int newStarts;
    if (r.startCount == 0) {
        // Group A grows with the slot: at a row step of 10, slot 1 gets 20 rows. The next visit
        // adds group B with 10 times the window count, so 40 rows for 4 windows.
        r.rowsA = ClampToInt(int64_t{windowSlot_ + 1} * rowStep_, 0, passRows_);
        r.rowsB = 0;
        newStarts = 2;
    } else {
        // The height of group B passes to group A before B is set again. On the second visit B is
        // still 0, and A keeps its first height.
        if (r.rowsB > 0) r.rowsA = r.rowsB;
        r.rowsB = ClampToInt(int64_t{rowStep_} * windowCount_, 0, passRows_);
        newStarts = 3 - r.startCount;
    }
    int32_t* starts[3] = {&r.start0, &r.start1, &r.start2};
    for (int i = 0; i < newStarts && r.startCount < 3; ++i) {
        // Starts follow on from each other across passes and slots. With print length 1000 and
        // no-print length 200 they run 600, 200, 800. A start is always below the print length, so
        // its window ends inside the period and never wraps round.
        lastWindowStart_ = Modulo(lastWindowStart_ + noPrintLength_ + 400, printLength_);
        *starts[r.startCount++] = static_cast<int32_t>(lastWindowStart_);
    }
    return 1;
}

// Forgets the run but leaves `columnCounter_` alone: the counter has to continue from the leading
// blanks through the data to the trailing blanks.
void CTransData::ResetWriter() {
    writerState_ = kNoWriter;
    carriedBytes_ = 0;
    runDone_ = 0;
    if (carryColumn_) std::memset(carryColumn_.get(), 0, blockBytes_);
}

int CTransData::FillLeadingBlank(uint8_t* buffer, int bufferBytes, int count, int* position, int) {
    return RunWriter(kLeadingWriter, buffer, bufferBytes, count, position, nullptr);
}

int CTransData::FillTrailingBlank(uint8_t* buffer, int bufferBytes, int count, int* position, int) {
    return RunWriter(kTrailingWriter, buffer, bufferBytes, count, position, nullptr);
}

int CTransData::FillDataColumns(uint8_t* buffer, int bufferBytes, const PassPlaneTable* table,
                                int dataColumns, int* position, int, int, int) {
    // BeginTransferPass halves the count in the same way; both must agree, or the column positions
    // of a reverse pass would shift.
    if (TransferHalvesDataColumns(headType_, colorBits_)) dataColumns /= 2;
    // Done for each buffer, so changed pack settings take effect with the next one; a column
    // already waiting in the carry column goes out as it was packed.
    RefreshPacker();
    return RunWriter(kDataWriter, buffer, bufferBytes, dataColumns, position, table);
}

PackRequest CTransData::JobPackRequest(const PackSettings& settings) const {
    PackRequest request;
    // Two head columns wide: type 12 with two-bit pixels gives 2 * 64 = 128 bytes.
    request.width = 2 * TransferHeadColumnBytes(headType_, colorBits_);
    request.groupsMask = groupsMask_;
    request.headPosition = headPosition_;
    request.highToLow = highToLow_;
    request.headType = headType_;
    request.settings = settings;
    return request;
}

// Builds a throwaway packer for each direction and joins the planes they read, so the answer holds
// whichever way a pass runs. Without an accepted job it is 0.
uint8_t CTransData::PlanesRead() const {
    if (!jobReady_) return 0;
    PackRequest request = JobPackRequest(CurrentPackSettings());
    uint8_t planes = 0;
    for (int reverse : {0, 1}) {
        request.settings.reverse = reverse;
        planes |= RowPacker(request).channelsRead();
    }
    return planes;
}

void CTransData::RefreshPacker() {
    PackSettings settings = CurrentPackSettings();
    // Head type, groups and pixel depth stand outside the compared settings, so InitTransfer,
    // SetColumnMode and BeginTransferJob clear `packerValid_` themselves.
    if (packerValid_ && packer_.request().settings == settings) return;
    headColumnBytes_ = TransferHeadColumnBytes(headType_, colorBits_);
    packer_ = RowPacker(JobPackRequest(settings));
    packerValid_ = true;
}

// Works in three steps: finish the carried column, write the whole columns that fit, then begin
// one more and carry its remainder. With 256-byte columns, a 1000-byte buffer and 5 columns, the
// first call writes 3 columns and 232 bytes of the fourth; the next call sends its last 24 bytes
// and the fifth.
int CTransData::RunWriter(Writer writer, uint8_t* buffer, int bufferBytes, int count, int* position,
                          const PassPlaneTable* table) {
    if (buffer == nullptr || position == nullptr || bufferBytes < 0 || *position < 0) return 0;
    if (!carryColumn_ || blockBytes_ <= 0) return 1;  // not set up: nothing to send
    const bool data = writer == kDataWriter;
    count = std::max(count, 0);
    // A change of writer starts a new run and drops any column the other one left half sent. A
    // completed run also ends in kNoWriter, so calling the same writer again starts over.
    if (writerState_ != writer) {
        ResetWriter();
        writerState_ = writer;
    }
    int pos = std::min(*position, bufferBytes);
    // Finish the column that the previous buffer could not hold.
    if (carriedBytes_ > 0) {
        // The carried count is the part already sent, so it is also the offset of the first byte
        // still due. A very small buffer may take several calls to finish one column.
        int n = std::min(blockBytes_ - carriedBytes_, bufferBytes - pos);
        if (data) {
            std::memcpy(buffer + pos, carryColumn_.get() + carriedBytes_, n);
        } else {
            std::memset(buffer + pos, 0, n);
        }
        pos += n;
        carriedBytes_ += n;
        *position = pos;
        if (carriedBytes_ < blockBytes_) return 0;
        carriedBytes_ = 0;
        // A split column is counted only once its last byte is out; until then both counters still
        // name it.
        ++runDone_;
        ++columnCounter_;
    }
    // Also covers a run of 0 columns, which completes without writing.
    if (runDone_ >= count) {
        ResetWriter();
        *position = pos;
        return 1;
    }
    const int fit = (bufferBytes - pos) / blockBytes_;
    const int remaining = count - runDone_;
    const int whole = std::min(fit, remaining);
    if (data) {
        MakeDataColumns(buffer + pos, whole, table);
        pos += whole * blockBytes_;
        runDone_ += whole;
        columnCounter_ += whole;
    } else {
        std::memset(buffer + pos, 0, static_cast<size_t>(whole) * blockBytes_);
        pos += whole * blockBytes_;
        runDone_ += whole;
        columnCounter_ += whole;
    }
    if (whole == remaining) {
        ResetWriter();
        *position = pos;
        return 1;
    }
    // Start the next column; what does not fit waits in the carry column.
    const int rest = bufferBytes - pos;
    // Fewer columns fit than remain, so `rest` is below one column and the copy stays inside the
    // carry column. When it is 0 nothing is carried, and the next buffer opens with a fresh
    // column.
    if (rest > 0) {
        if (data) {
            // The column is packed whole just once, here; later calls only copy from it, so a
            // failure is counted once too.
            if (!MakeDataColumn(carryColumn_.get(), runDone_, columnCounter_, table, scratchColumn_.get())) {
                ++unpackedColumns_;
            }
            std::memcpy(buffer + pos, carryColumn_.get(), rest);
        } else {
            std::memset(buffer + pos, 0, rest);
        }
        carriedBytes_ = rest;
    }
    *position = bufferBytes;
    return 0;
}

// Splits the columns among threads and packs a part either in one call or column by column. `run`
// lives on this stack frame and the parts hold a pointer to it, so all of them must finish before
// RunColumnParts returns.
void CTransData::MakeDataColumns(uint8_t* columns, int count, const PassPlaneTable* table) {
    // The columns are independent: each takes its density row and window place from its own counter.
    // Each part patches row groups in a scratch column of its own.
    struct Run {
        const CTransData* stream;
        uint8_t* columns;
        const PassPlaneTable* table;
        int firstIndex;
        int firstCounter;
        std::atomic<int64_t> unpacked{0};
    } run{this, columns, table, runDone_, columnCounter_};
    // One captured pointer: the work is held without allocating.
    const auto work = [&run](int64_t begin, int64_t end) {
        const CTransData& t = *run.stream;
        if (t.PacksWholeRuns(run.table)) {
            // No column of the run is blanked, masked or patched: the packer takes them all at once.
            const int64_t stride = int64_t{t.groupsOpen_} * t.headColumnBytes_;
            // Source columns lie one stride apart: with 2 open groups of 32 bytes the stride is
            // 64, and column 10 starts at byte 640.
            t.packer_.PackColumns(run.columns + begin * t.blockBytes_, static_cast<int>(end - begin),
                                  t.blockBytes_, *run.table, (run.firstIndex + begin) * stride, stride);
            return;
        }
        alignas(16) uint8_t ownScratch[kMaxPartScratchBytes];
        uint8_t* scratch = t.blockBytes_ <= kMaxPartScratchBytes ? ownScratch : t.scratchColumn_.get();
        int64_t blank = 0;
        for (int64_t k = begin; k < end; ++k) {
            const int index = run.firstIndex + static_cast<int>(k);
            const int counter = run.firstCounter + static_cast<int>(k);
            uint8_t* column = run.columns + k * t.blockBytes_;
            blank += t.MakeDataColumn(column, index, counter, run.table, scratch) ? 0 : 1;
        }
        // Each part adds its total once. Relaxed order is enough, because the counter is a plain
        // sum that guards no other data.
        run.unpacked.fetch_add(blank, std::memory_order_relaxed);
    };
    // A part must hold enough columns to outweigh handing it to another thread; a column larger than the
    // parts' scratch stays on this one.
    const int64_t grain =
        blockBytes_ <= kMaxPartScratchBytes ? std::max<int64_t>(1, kColumnPartBytes / blockBytes_) : count;
    // For 256-byte columns the grain is 32768 / 256 = 128 columns, for 1024-byte ones 32.
    RunColumnParts(count, grain, work);
    unpackedColumns_ += run.unpacked.load(std::memory_order_relaxed);
}

bool CTransData::PacksWholeRuns(const PassPlaneTable* table) const {
    const bool densityRows = densityOff_ == 0 && maskRowCount_ > 0 && packer_.usesDensityRow();
    return table != nullptr && jobReady_ && packer_.status() == PackStatus::Packed && !windowsActive_ &&
           !densityRows;
}

// Reads the stream's state without changing it, which lets several threads call it at once as long
// as each brings its own scratch column.
bool CTransData::MakeDataColumn(uint8_t* column, int index, int counter, const PassPlaneTable* table,
                                uint8_t* scratch) const {
    const uint8_t* densityRow = nullptr;
    int64_t periodPosition = 0;
    // Tested before the table and packer, so a column that a window blanks counts as done and not
    // as unpacked.
    if (DensityMaskForColumn(counter, &densityRow, &periodPosition) == 0) {  // a window leaves it blank
        std::memset(column, 0, blockBytes_);
        return true;
    }
    if (table == nullptr || !jobReady_ || packer_.status() != PackStatus::Packed) {
        std::memset(column, 0, blockBytes_);
        return false;
    }
    // The source position comes from the index within the data run, while the mask position comes
    // from the counter of the whole pass, leading blanks included.
    const int64_t offset = int64_t{groupsOpen_} * index * headColumnBytes_;
    packer_.ClearUnwritten(column, blockBytes_);
    packer_.Pack(column, *table, offset, densityRow);
    if (windowsActive_) PatchRowGroups(column, periodPosition, offset, *table, scratch);
    return true;
}

int CTransData::DensityMaskForColumn(int counter, const uint8_t** densityRow, int64_t* periodPosition) const {
    *densityRow = nullptr;
    if (densityOff_ != 0) return 1;
    // A reverse pass counts from its far end: of 1000 columns the first one sent has q = 999. The
    // count can go below 0 if more columns are sent than the pass announced, which Modulo absorbs.
    const int64_t q = forward_ ? counter : int64_t{passColumns_} - counter - 1;
    // The rows repeat along the pass: with 300 of them, columns 5 and 305 share row 5.
    if (maskRowCount_ > 0) *densityRow = maskRows_.get() + Modulo(q, maskRowCount_) * kMaskRowBytes;
    if (!windowsActive_) return 1;
    *periodPosition = Modulo(q, period_);
    return InWindow(windows_[windowSlot_].start0, *periodPosition) ? 0 : 1;
}

// The start itself is outside and the end inside, so a window holds exactly the no-print length:
// start 600 with length 200 covers 601 to 800.
bool CTransData::InWindow(int32_t start, int64_t position) const {
    return start < position && position <= int64_t{start} + noPrintLength_;
}

// Inside a group's window, replaces that group's rows with the same rows packed without the
// density flags. The first matching window decides: where both overlap, only group A is patched.
void CTransData::PatchRowGroups(uint8_t* column, int64_t periodPosition, int64_t offset,
                                const PassPlaneTable& table, uint8_t* scratch) const {
    const PassWindowRecord& r = windows_[windowSlot_];
    const int32_t starts[3] = {r.start0, r.start1, r.start2};
    for (int j = 1; j <= 2 && j < r.startCount; ++j) {
        if (!InWindow(starts[j], periodPosition)) continue;
        std::memset(scratch, 0, blockBytes_);
        packer_.Pack(scratch, table, offset, nullptr);
        // Group B is the last rows of the pass and group A lies just before it. With 180 rows, A
        // of 20 and B of 40, A is rows 120 to 139 and B rows 140 to 179.
        int64_t first = j == 1 ? int64_t{passRows_} - r.rowsB - r.rowsA : int64_t{passRows_} - r.rowsB;
        int64_t end = j == 1 ? int64_t{passRows_} - r.rowsB : passRows_;
        first = std::max<int64_t>(first, 0);
        for (int64_t row = first; row < end; ++row) {
            // A row owns two bytes in each 360-byte half of the column: row 120 is bytes 240, 241,
            // 600 and 601. The inner bound skips bytes that a shorter column does not have.
            for (int64_t at : {2 * row, 360 + 2 * row}) {
                for (int64_t b = at; b < at + 2 && b < blockBytes_; ++b) column[b] = scratch[b];
            }
        }
        return;
    }
}

// May be called repeatedly. Afterwards the writers return 1 without output, and BeginTransferJob
// refuses until InitTransfer succeeds again.
void CTransData::FreeBuffers() {
    carryColumn_.reset();
    scratchColumn_.reset();
    maskRows_.reset();
    maskRowCount_ = 0;
    writerState_ = kNoWriter;
    carriedBytes_ = 0;
    runDone_ = 0;
    jobReady_ = false;
}

}  // namespace nexlio
