/*
 * Loading reads the fixed-size header, measures the file by seeking to its end, and tests the
 * header's sizes against that length before the body is allocated and read. CutMarkProblem does
 * arithmetic alone and answers in text, so the loader takes its result straight as the error, with
 * empty meaning no problem.
 */
#include "nexlio/core/cut_mark_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

namespace nexlio {

std::string CutMarkFileName(int n) {
    return "KeziFlag_" + std::to_string(n) + ".prn";
}

std::string CutMarkProblem(const RasterFileHeader& header, int64_t bodyBytes) {
    const int64_t colours = header.colours;
    const int64_t rowBytes = header.bytesPerColourRow;
    const int64_t lines = header.lineCount;
    if (colours <= 0) return "colour count " + std::to_string(colours) + " is not positive";
    if (rowBytes <= 0) return "bytes per colour row " + std::to_string(rowBytes) + " is not positive";
    if (lines <= 0) return "line count " + std::to_string(lines) + " is not positive";
    // Both factors are below 2^31, so the line's bytes fit; the lines are compared by division.
    const int64_t lineBytes = colours * rowBytes;
    const std::string sizes = std::to_string(colours) + " colours x " + std::to_string(rowBytes) +
                              " bytes x " + std::to_string(lines) + " lines do not fit ";
    // The quotient rounds down, which keeps the limit exact: 4 colours x 100 bytes make 400 bytes
    // a line, so 167772 lines pass and 167773 are refused.
    if (lines > kCutMarkBodyMax / lineBytes)
        return sizes + "the largest mark body of " + std::to_string(kCutMarkBodyMax) + " bytes";
    const int64_t body = std::max<int64_t>(bodyBytes, 0);
    // A body longer than the header needs passes; the loader leaves the surplus unread.
    if (lines > body / lineBytes) return sizes + "the body of " + std::to_string(body) + " bytes";
    if (colours > 8) return "colour count " + std::to_string(colours) + " is outside 1 to 8";
    return {};
}

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

int CutMarkHeightUnits(const RasterFileHeader& header) {
    if (header.yDpi <= 0 || header.lineCount <= 0) return 0;
    // Multiplied in 64 bits before dividing, then rounded down: 300 lines at 720 dpi give 423
    // units.
    return static_cast<int>(std::min<int64_t>(int64_t{header.lineCount} * 1016 / header.yDpi, INT32_MAX));
}

bool LoadCutMarkFile(const std::string& path, CutMarkRecord& mark, std::string& error) {
    // Emptied first, so that every early return leaves no earlier mark behind.
    mark = CutMarkRecord{};
    error.clear();
    // Read only: the marks are never written back.
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        error = std::string("cannot open: ") + std::strerror(errno);
        return false;
    }
    uint8_t bytes[RasterFileHeader::kSize];
    if (std::fread(bytes, 1, sizeof bytes, file.get()) != sizeof bytes) {
        error = "shorter than its 48-byte header";
        return false;
    }
    const RasterFileHeader header = RasterFileHeader::FromBytes(bytes);
    if (std::fseek(file.get(), 0, SEEK_END) != 0) {
        error = std::string("cannot measure: ") + std::strerror(errno);
        return false;
    }
    const int64_t fileBytes = ftello(file.get());
    // The read position must return to just after the header, where the body read starts.
    if (fileBytes < 0 || std::fseek(file.get(), static_cast<long>(RasterFileHeader::kSize), SEEK_SET) != 0) {
        error = std::string("cannot measure: ") + std::strerror(errno);
        return false;
    }
    error = CutMarkProblem(header, fileBytes - static_cast<int64_t>(RasterFileHeader::kSize));
    // Tested only once the sizes pass, so a size problem keeps its own message.
    if (error.empty() && header.yDpi <= 0)
        error = "vertical resolution " + std::to_string(header.yDpi) + " is not positive";
    if (!error.empty()) return false;
    // The check above has bounded this product by kCutMarkBodyMax, so neither the multiplication
    // nor the cast can overflow.
    const size_t bodyBytes =
        static_cast<size_t>(int64_t{header.colours} * header.bytesPerColourRow * header.lineCount);
    std::vector<uint8_t> body(bodyBytes);
    if (std::fread(body.data(), 1, bodyBytes, file.get()) != bodyBytes) {
        error = "body cut short while reading";
        return false;
    }
    mark.header = header;
    mark.data = std::move(body);
    return true;
}

}  // namespace nexlio
