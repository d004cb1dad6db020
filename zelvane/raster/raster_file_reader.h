// The reader of raster files sent to the job port: it checks the 48-byte header, starts a host-stream job
// with its values and cuts the body into whole lines for Nexlio however the pieces arrive; a stream that
// ends early ends the job after its last whole line. Used by the job-server thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "zelvane/nexlio_calls/nexlio_calls.h"
#include "zelvane/raster/raster_file_header.h"
#include "zelvane/server/job_readers.h"

namespace zelvane {

class CRasterFileReader : public RasterJobReader {
  public:
    static constexpr int32_t kXDpis[] = {180, 240, 360, 720, 1440};
    static constexpr int32_t kMaxYDpi = 2880;
    // The widest page the job exports take, in pixels (two-bit pixels count twice).
    static constexpr int64_t kMaxPageWidth = 4194304;
    // The longest page the job port takes.
    static constexpr int64_t kMaxLineCount = int64_t{1} << 22;
    // The longest colour row: a two-bit row of the widest page and the tolerance of the two-bit rule.
    static constexpr int64_t kRowTolerance = 32;
    static constexpr int64_t kMaxRowBytes = 2 * kMaxPageWidth / 8 + kRowTolerance;

    explicit CRasterFileReader(NexlioCalls& nexlio);
    CRasterFileReader(const CRasterFileReader&) = delete;
    CRasterFileReader& operator=(const CRasterFileReader&) = delete;

    // A refused header sends nothing: error 3 (no magic, or a size field out of bounds), 4 (a resolution)
    // or 7 (the colour count). A set-up call or the begin that Nexlio refuses gives the error it shows:
    // 7 for the colour count, 4 for the resolution, 9 for the rest.
    int RasterDetect(const uint8_t* block, size_t length, int& error, uint64_t& expectedSize) override;
    int RasterFeed(uint8_t* piece, size_t length, int& error) override;
    int RasterEndJob(bool complete) override;

    // The job error a header gives before anything is sent (0 when it can be printed).
    static int CheckHeader(const RasterFileHeader& header);
    // Header and body, in bytes; for a header that CheckHeader takes.
    static uint64_t ExpectedSize(const RasterFileHeader& header);
    // Pixels of two bits: the stored row is more than the tolerance off the packed one-bit row.
    static bool IsTwoBitData(const RasterFileHeader& header);

    bool JobActive() const { return active_; }
    int64_t LinesSent() const override { return linesSent_; }
    int64_t LineCount() const override { return header_.lineCount; }
    size_t CarryBytes() const { return carry_; }
    const RasterFileHeader& header() const { return header_; }

  private:
    bool StartJob(int& error);
    int SendLines(uint8_t* piece, size_t length, int& error);
    bool SendLine(uint8_t* line);

    NexlioCalls& nexlio_;
    RasterFileHeader header_;
    std::vector<uint8_t> line_;
    size_t lineBytes_ = 0;
    size_t carry_ = 0;  // bytes of an incomplete line held in the line buffer
    int64_t linesSent_ = 0;
    bool active_ = false;
};

}  // namespace zelvane
