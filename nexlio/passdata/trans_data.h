// CTransData: the transfer stream. It turns one built pass into the bytes the board receives during the
// carriage move of that pass: leading blank columns, one converted column per image column, trailing
// blank columns, each of the head type's transfer column size. The print-pass engine drives it buffer by
// buffer; every writer fills the caller's buffer to its end and remembers where it stopped.
//
// It also carries the density mask: rows of nozzle flags ("jiami-ostrane.non", or default rows) that the
// type-22 packer applies, and a per-pass plan of column windows in which columns are left blank or rows
// are packed without the mask.
#pragma once

#include <cstdint>
#include <memory>

#include "nexlio/param/print_param.h"
#include "nexlio/passdata/pass_plane_table.h"
#include "nexlio/passdata/pass_row_pack.h"

namespace nexlio {

struct PassWindowRecord {
    int32_t start0 = 0;      // window of whole blank columns
    int32_t start1 = 0;      // window of row group A
    int32_t start2 = 0;      // window of row group B
    int32_t startCount = 0;  // valid starts: 0, 2 or 3
    int32_t rowsA = 0;       // rows of group A
    int32_t rowsB = 0;       // rows of group B
};

// Why BeginTransferJob refused a job.
enum class TransferJobRefusal {
    None,
    NotInitialised,  // InitTransfer has not succeeded since the last FreeBuffers
    Packer,          // the head type's packer would not pack the columns (see packRefusal())
    WindowPlan,      // the column windows are in use with a print length below 1 or a window count
                     // outside 1 to 64
};

class CTransData {
  public:
    static constexpr int kMaxWindows = 64;
    static constexpr int kMaskRowBytes = 23;
    static constexpr int kDefaultMaskRows = 300;
    static constexpr int kMaxPassRows = 180;  // nozzle rows the density flags cover
    static constexpr const char* kDensityMaskFileName = "jiami-ostrane.non";
    // Larger mask files are not read (the default rows are used); only 90 flags of a row are used.
    static constexpr int32_t kMaxMaskFileRowBytes = 1024;
    static constexpr int32_t kMaxMaskFileRows = 65536;

    CTransData();
    virtual ~CTransData();
    CTransData(const CTransData&) = delete;
    CTransData& operator=(const CTransData&) = delete;

    // Job set-up: head type and the record's head settings; allocates the two column buffers. Result 0
    // when the head type has no transfer column, or when a buffer cannot be allocated (then the message
    // "Malloc FALSE" / "Error" is shown).
    int InitTransfer(int headType, const CPrintParam& param, int* blockBytes);

    // Bits per pixel of the job: 2 for two-bit pixels, any other value one-bit.
    int SetColumnMode(int bitsPerPixel);

    // Job values. The ring size is ignored. `rows` and `rowUnit` are halved into the density rows and
    // the row-group height. Result 0, with nothing changed for the stream, when the job cannot be
    // served (see lastRefusal()).
    int BeginTransferJob(int densityOff, int newPrintMode, int ringSize, int windowCount, int printLength,
                         int noPrintLength, const int fwdGap0[8], const int fwdGap2[8], const int revGap0[8],
                         const int revGap2[8], int rows, int rowUnit);

    // Starts a pass: its direction, its three runs and its index (the slot of its window record).
    // Forgets any run left unfinished by the pass before.
    int BeginTransferPass(int forward, int leadingColumns, int dataColumns, int trailingColumns,
                          int passIndex);
    int Forward() const { return forward_; }  // the direction of the pass begun last

    // The resumable writers. Each writes at buffer + *position, advances *position and returns 1 when its
    // run is complete, or 0 when the buffer is full (*position is then bufferBytes). A null buffer or
    // position pointer, or a negative size or position, writes nothing and returns 0. Before a
    // successful InitTransfer nothing can be written and the writers return 1.
    int FillLeadingBlank(uint8_t* buffer, int bufferBytes, int count, int* position, int ignored = 0);
    // `table` is the built pass; the pass index and the last two values are not used (the pass's window
    // record is the one BeginTransferPass chose). With a null table the columns stay blank.
    int FillDataColumns(uint8_t* buffer, int bufferBytes, const PassPlaneTable* table, int dataColumns,
                        int* position, int passIndex, int ignored1 = 0, int ignored2 = 0);
    int FillTrailingBlank(uint8_t* buffer, int bufferBytes, int count, int* position, int ignored = 0);

    // Bit c: the data writer reads plane c of the tables it is given, whichever direction the pack
    // settings give the pass (the builder need not build the other planes).
    uint8_t PlanesRead() const;

    // Frees the column buffers and the density rows (end of a job, failed set-up).
    void FreeBuffers();

    // --- observers
    int headType() const { return headType_; }
    int blockBytes() const { return blockBytes_; }
    int groupsMask() const { return groupsMask_; }
    int groupsOpen() const { return groupsOpen_; }
    int colorBits() const { return colorBits_; }
    int passRows() const { return passRows_; }
    int rowStep() const { return rowStep_; }
    int windowCount() const { return windowCount_; }
    int passColumns() const { return passColumns_; }
    int columnCounter() const { return columnCounter_; }
    int maskRowCount() const { return maskRowCount_; }
    // Row i of the packed density rows (23 bytes); null when there is none.
    const uint8_t* maskRow(int i) const;
    const PassWindowRecord& window(int slot) const { return windows_[slot]; }
    // Whether the column windows act on this job (density mask on and a no-print length above 0).
    bool windowsActive() const { return windowsActive_; }
    TransferJobRefusal lastRefusal() const { return lastRefusal_; }
    PackRefusal packRefusal() const { return packRefusal_; }
    // Data columns the packer did not fill since InitTransfer (they were sent blank).
    int64_t unpackedColumns() const { return unpackedColumns_; }

  private:
    enum Writer { kNoWriter = 0, kLeadingWriter = 1, kDataWriter = 2, kTrailingWriter = 3 };

    // The frame every writer shares: the data writer converts its columns, the others write zeros.
    int RunWriter(Writer writer, uint8_t* buffer, int bufferBytes, int count, int* position,
                  const PassPlaneTable* table);
    // Output bytes below which a run of whole columns is not split between threads.
    static constexpr int64_t kColumnPartBytes = 32 * 1024;
    static constexpr int kMaxPartScratchBytes = 1024;  // the largest transfer column

    // The `count` whole columns from the current one on, possibly on several threads; counts those
    // left unpacked.
    void MakeDataColumns(uint8_t* columns, int count, const PassPlaneTable* table);
    // Whether every data column is packed plainly (no window, density row or patch), so that a run of
    // them can be packed in one call.
    bool PacksWholeRuns(const PassPlaneTable* table) const;
    // Data column `index` of the pass, column `counter` of its run of columns; false when it goes out
    // blank for want of a table or packer. `scratch` is a column the row-group patch may use.
    bool MakeDataColumn(uint8_t* column, int index, int counter, const PassPlaneTable* table,
                        uint8_t* scratch) const;
    // 1 when the column is packed, 0 when a window leaves it blank; sets the density row and the
    // column's place in the window period.
    int DensityMaskForColumn(int counter, const uint8_t** densityRow, int64_t* periodPosition) const;
    void PatchRowGroups(uint8_t* column, int64_t periodPosition, int64_t offset, const PassPlaneTable& table,
                        uint8_t* scratch) const;
    bool InWindow(int32_t start, int64_t position) const;
    void RefreshPacker();
    PackRequest JobPackRequest(const PackSettings& settings) const;
    void LoadDensityMask();
    void BuildDefaultDensityRows();
    void PackDensityMaskRows(uint8_t* out, int outStride, int rowCount, const uint8_t* source,
                             int sourceStride) const;
    void ResetWriter();

    std::unique_ptr<uint8_t[]> carryColumn_;
    int writerState_ = kNoWriter;
    int carriedBytes_ = 0;
    int runDone_ = 0;
    int headType_ = 0;
    int blockBytes_ = 0;
    int groupsMask_ = 0;
    int groupsOpen_ = 0;
    int headPosition_ = 1;
    int highToLow_ = 1;
    int colorBits_ = 0;
    int newPrintMode_ = 0;
    int passRows_ = 0;
    int rowStep_ = 0;
    int windowCount_ = 1;
    int printLength_ = 1;
    int noPrintLength_ = 0;
    int columnCounter_ = 0;
    int forward_ = 1;
    int passColumns_ = 0;
    int64_t period_ = 1;
    int densityOff_ = 1;
    int headGaps_[4][8] = {};
    int64_t lastWindowStart_ = 0;
    PassWindowRecord windows_[kMaxWindows];
    int windowSlot_ = 0;
    std::unique_ptr<uint8_t[]> scratchColumn_;
    std::unique_ptr<uint8_t[]> maskRows_;
    int densityLevel_ = 0;
    // Nozzle rows of each head that the job leaves unused at its end: the density flags cover the rows
    // before them.
    int densityEndRows_ = 0;
    int maskRowCount_ = 0;

    bool windowsActive_ = false;
    bool jobReady_ = false;
    int headColumnBytes_ = 0;
    RowPacker packer_;
    bool packerValid_ = false;
    TransferJobRefusal lastRefusal_ = TransferJobRefusal::None;
    PackRefusal packRefusal_ = PackRefusal::None;
    int64_t unpackedColumns_ = 0;
};

}  // namespace nexlio
