// Builds small ESC/P2 print streams and raster files byte by byte for the reader's tests, benchmark and
// fuzz target.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "nexlio/core/prn_reader.h"
#include "nexlio/core/raster_file_header.h"

namespace prn_test {

// Run-length encoding that the reader's decoder undoes: runs of 2 to 129 equal bytes as 257 - count
// and the byte, everything else as literals of up to 128 bytes.
inline std::string RunLengthEncode(const std::string& bytes) {
    std::string out;
    size_t i = 0;
    while (i < bytes.size()) {
        size_t run = 1;
        while (i + run < bytes.size() && run < 129 && bytes[i + run] == bytes[i]) ++run;
        if (run >= 2) {
            out.push_back(static_cast<char>(257 - run));
            out.push_back(bytes[i]);
            i += run;
            continue;
        }
        size_t start = i;
        while (i < bytes.size() && i - start < 128 && !(i + 1 < bytes.size() && bytes[i + 1] == bytes[i])) {
            ++i;
        }
        out.push_back(static_cast<char>(i - start - 1));
        out.append(bytes, start, i - start);
    }
    return out;
}

class StreamBuilder {
  public:
    StreamBuilder& Leader() { return Raw(std::string(nexlio::kPrnChunkBytes, '\x11')); }
    StreamBuilder& Raw(const std::string& bytes) {
        data_ += bytes;
        return *this;
    }
    StreamBuilder& Bytes(std::initializer_list<int> bytes) {
        for (int b : bytes) data_.push_back(static_cast<char>(b));
        return *this;
    }
    StreamBuilder& Reset() { return Bytes({0x1B, 0x40}); }
    // ESC ( U: unit = 2880 / divisor.
    StreamBuilder& Unit(int divisor) { return Bytes({0x1B, 0x28, 0x55, 0x05, 0x00, divisor, 0, 0, 0, 0}); }
    StreamBuilder& ColourCount() { return Bytes({0x1B, 0x28, 0x4B, 0x02, 0x00, 0x00, 0x01}); }
    StreamBuilder& Bits(bool two) { return Bytes({0x1B, 0x28, 0x65, 0x02, 0x00, 0x00, two ? 0x10 : 0x00}); }
    StreamBuilder& PageSize(uint32_t width, uint32_t length) {
        Bytes({0x1B, 0x28, 0x53, 0x08, 0x00});
        Le32(width);
        return Le32(length);
    }
    // ESC ( D: x dpi = 2880 / horizontal, y dpi = 2880 / vertical (signed bytes).
    StreamBuilder& Resolution(int vertical, int horizontal) {
        return Bytes({0x1B, 0x28, 0x44, 0x04, 0x00, 0x40, 0x38, vertical & 0xFF, horizontal & 0xFF});
    }
    StreamBuilder& VerticalPosition(uint32_t line) {
        Bytes({0x1B, 0x28, 0x56, 0x04, 0x00});
        return Le32(line);
    }
    // ESC i with the given data as stored; n is the decoded length.
    StreamBuilder& Raster(int colour, int compression, size_t n, const std::string& stored) {
        Bytes({0x1B, 0x69, colour, compression, 0x01, static_cast<int>(n & 0xFF), static_cast<int>(n >> 8), 1,
               0});
        return Raw(stored);
    }
    StreamBuilder& RasterRaw(int colour, const std::string& row) {
        return Raster(colour, 0, row.size(), row);
    }
    StreamBuilder& RasterRle(int colour, const std::string& row) {
        return Raster(colour, 1, row.size(), RunLengthEncode(row));
    }
    // A length-prefixed job command (JS, JU, JH) with a body of n bytes.
    StreamBuilder& Job(char second, uint16_t n) {
        Bytes({'J', second, n & 0xFF, n >> 8});
        return Raw(std::string(n, '\x07'));
    }
    StreamBuilder& FormFeed() { return Bytes({0x0C}); }

    // A leader and the parameter commands of a page: unit 2880 / unitDivisor, resolution 2880 / divisor
    // both ways, width x length units, one-bit pixels and the colour count.
    StreamBuilder& Header(int unitDivisor, int resolutionDivisor, uint32_t width, uint32_t length) {
        return Leader()
            .Reset()
            .Unit(unitDivisor)
            .ColourCount()
            .Bits(false)
            .PageSize(width, length)
            .Resolution(resolutionDivisor, resolutionDivisor);
    }

    const std::string& data() const { return data_; }
    size_t size() const { return data_.size(); }

  private:
    StreamBuilder& Le32(uint32_t value) {
        for (int i = 0; i < 4; ++i) data_.push_back(static_cast<char>(value >> (8 * i)));
        return *this;
    }

    std::string data_;
};

// A raster file: the header, then lineCount lines of colours rows of bytesPerColourRow bytes, byte j of
// line i's row k being (i * 7 + k * 13 + j) & 0xFF.
inline std::string RasterFile(int32_t magic, int32_t colours, int32_t bytesPerRow, int32_t lines) {
    nexlio::RasterFileHeader h;
    h.magic = magic;
    h.xDpi = 720;
    h.yDpi = 720;
    h.bytesPerColourRow = bytesPerRow;
    h.lineCount = lines;
    h.width = bytesPerRow * 8;
    h.colours = colours;
    h.bitsPerPixel = 1;
    std::string out(nexlio::RasterFileHeader::kSize, '\0');
    h.ToBytes(reinterpret_cast<uint8_t*>(out.data()));
    for (int32_t i = 0; i < lines; ++i) {
        for (int32_t k = 0; k < colours; ++k) {
            for (int32_t j = 0; j < bytesPerRow; ++j)
                out.push_back(static_cast<char>((i * 7 + k * 13 + j) & 0xFF));
        }
    }
    return out;
}

// The job set-up calls a reader made, in order, as text ("dpi 720 720").
class RecordingSetup : public nexlio::PrintJobSetup {
  public:
    int SetPrintColor(int colours) override { return Record("colour " + std::to_string(colours)); }
    int SetColorBits(int bits) override { return Record("bits " + std::to_string(bits)); }
    int SetPrintDpi(int x, int y) override {
        return Record("dpi " + std::to_string(x) + " " + std::to_string(y));
    }
    int SetPageSize(int width, int lines) override {
        return Record("page " + std::to_string(width) + " " + std::to_string(lines));
    }
    std::vector<std::string> calls;

  private:
    int Record(std::string call) {
        calls.push_back(std::move(call));
        return 1;
    }
};

}  // namespace prn_test
