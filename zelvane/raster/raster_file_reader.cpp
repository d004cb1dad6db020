#include "zelvane/raster/raster_file_reader.h"

#include <algorithm>
#include <cstring>

#include "zelvane/nexlio_calls/job_error.h"

namespace zelvane {

namespace {

constexpr int kLineIgnored = 100;

int64_t PackedOneBitRow(int64_t width) {
    return (width + 31) / 32 * 4;
}

}  // namespace

CRasterFileReader::CRasterFileReader(NexlioCalls& nexlio) : nexlio_(nexlio) {}

bool CRasterFileReader::IsTwoBitData(const RasterFileHeader& header) {
    const int64_t difference = int64_t{header.bytesPerColourRow} - PackedOneBitRow(header.width);
    return difference > kRowTolerance || difference < -kRowTolerance;
}

int CRasterFileReader::CheckHeader(const RasterFileHeader& h) {
    if (!h.HasNetworkMagic()) return JobErrorFileType;
    if (std::find(std::begin(kXDpis), std::end(kXDpis), h.xDpi) == std::end(kXDpis)) return JobErrorFileDpi;
    if (h.colours < 1 || h.colours > 8) return JobErrorFileColour;
    if (h.yDpi < 1 || h.yDpi > kMaxYDpi) return JobErrorFileDpi;
    if (h.width < 1 || h.width > kMaxPageWidth) return JobErrorFileType;
    // A row may be short (Nexlio pads it) but no longer than a two-bit row of the width allows.
    const int64_t rowBytes = h.bytesPerColourRow;
    if (rowBytes < 1 || rowBytes > PackedOneBitRow(2 * int64_t{h.width}) + kRowTolerance ||
        rowBytes > kMaxRowBytes)
        return JobErrorFileType;
    if (IsTwoBitData(h) && 2 * int64_t{h.width} > kMaxPageWidth) return JobErrorFileType;
    if (h.lineCount < 1 || h.lineCount > kMaxLineCount) return JobErrorFileType;
    return JobErrorNone;
}

uint64_t CRasterFileReader::ExpectedSize(const RasterFileHeader& h) {
    return RasterFileHeader::kSize + static_cast<uint64_t>(h.lineCount) *
                                         static_cast<uint64_t>(h.bytesPerColourRow) *
                                         static_cast<uint64_t>(h.colours);
}

int CRasterFileReader::RasterDetect(const uint8_t* block, size_t length, int& error, uint64_t& expectedSize) {
    if (length < RasterFileHeader::kSize) {
        error = JobErrorFileType;
        return 0;
    }
    const RasterFileHeader header = RasterFileHeader::FromBytes(block);
    if (const int fault = CheckHeader(header)) {
        error = fault;
        return 0;
    }
    // A job left running by a caller that never ended it does not take this one's lines.
    if (active_) RasterEndJob(false);
    header_ = header;
    expectedSize = ExpectedSize(header_);
    if (!StartJob(error)) return 0;
    error = JobErrorNone;
    if (length == RasterFileHeader::kSize) return 1;
    // Nexlio may change the lines it is given; the caller's block stays as it was.
    std::vector<uint8_t> rest(block + RasterFileHeader::kSize, block + length);
    return SendLines(rest.data(), rest.size(), error);
}

bool CRasterFileReader::StartJob(int& error) {
    const RasterFileHeader& h = header_;
    const bool twoBit = IsTwoBitData(h);
    const int width = twoBit ? 2 * h.width : h.width;
    const int vsdMode = h.bitsPerPixel == 1 ? 1 : h.vsdMode;
    auto refused = [&error](int code) {
        error = code;
        return false;
    };
    if (!nexlio_.SetEpsonVsdMode(vsdMode)) return refused(JobErrorStartRefused);
    if (!nexlio_.SetPrintColor(h.colours)) return refused(JobErrorFileColour);
    if (!nexlio_.SetColorBits(twoBit ? 2 : 0)) return refused(JobErrorStartRefused);
    if (!nexlio_.SetPrintDpi(h.xDpi, h.yDpi)) return refused(JobErrorFileDpi);
    if (!nexlio_.SetPageSize(width, h.lineCount)) return refused(JobErrorStartRefused);
    if (!nexlio_.SetSpotColor1Setting(h.spotColour[0]) || !nexlio_.SetSpotColor2Setting(h.spotColour[1]) ||
        !nexlio_.SetSpotColor3Setting(h.spotColour[2]) || !nexlio_.SetSpotColor4Setting(h.spotColour[3]))
        return refused(JobErrorStartRefused);
    if (!nexlio_.BeginPrint_TAVRIS(0, 0, 0, 100, 100, 100, 100, 100, 100, 100, 0, 0))
        return refused(JobErrorStartRefused);
    // The header's bounds keep the line within 8 colour rows of kMaxRowBytes.
    lineBytes_ = static_cast<size_t>(h.colours) * static_cast<size_t>(h.bytesPerColourRow);
    line_.assign(lineBytes_, 0);
    carry_ = 0;
    linesSent_ = 0;
    active_ = true;
    return true;
}

bool CRasterFileReader::SendLine(uint8_t* line) {
    if (!nexlio_.SendALine_TAVRIS(line, static_cast<int>(lineBytes_), kLineIgnored)) return false;
    ++linesSent_;
    return true;
}

int CRasterFileReader::RasterFeed(uint8_t* piece, size_t length, int& error) {
    return SendLines(piece, length, error);
}

int CRasterFileReader::SendLines(uint8_t* piece, size_t length, int& error) {
    const int64_t lineCount = header_.lineCount;
    if (!active_ || linesSent_ >= lineCount) return 1;
    size_t at = 0;
    if (carry_ > 0) {
        const size_t missing = lineBytes_ - carry_;
        if (length < missing) {
            std::memcpy(line_.data() + carry_, piece, length);
            carry_ += length;
            error = JobErrorNone;
            return 1;
        }
        std::memcpy(line_.data() + carry_, piece, missing);
        carry_ = 0;
        if (!SendLine(line_.data())) {
            error = JobErrorLineRefused;
            return 0;
        }
        if (linesSent_ >= lineCount) return 1;
        at = missing;
    }
    // Whole lines go to Nexlio from the piece itself.
    while (length - at >= lineBytes_) {
        if (!SendLine(piece + at)) {
            error = JobErrorLineRefused;
            return 0;
        }
        at += lineBytes_;
        if (linesSent_ >= lineCount) return 1;
    }
    carry_ = length - at;
    if (carry_ > 0) std::memcpy(line_.data(), piece + at, carry_);
    error = JobErrorNone;
    return 1;
}

int CRasterFileReader::RasterEndJob(bool complete) {
    if (!active_) return 1;
    active_ = false;
    // Never padded: a file whose data ended early is ended after its last whole line (a held incomplete
    // line is dropped), so that a cut-short stream feeds no blank media for the lines that never came.
    // Nexlio refuses the end of a job that did not print whole (passes lost with its device, say).
    const int ended = nexlio_.EndPrint_TAVRIS(!complete, !complete);
    std::vector<uint8_t>().swap(line_);
    carry_ = 0;
    return complete && ended == 0 ? 0 : 1;
}

}  // namespace zelvane
