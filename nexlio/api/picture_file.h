// A raster file that the library prints itself (adjustment pictures and whole-file test prints): opened
// read-only, its 48-byte header read and checked before anything is sized from it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "nexlio/core/raster_file_header.h"

namespace nexlio {

class PictureFile {
  public:
    // The longest colour row a page may have: two bits a pixel of the widest page.
    static constexpr int64_t kMaxRowBytes = int64_t{1} << 20;

    enum class OpenResult { Ok, NotOpened, BadHeader };

    OpenResult Open(const std::string& path);
    void Close() { file_.reset(); }
    // Reads on from `file` (a further part of the same lines), keeping the header.
    void Adopt(std::FILE* file) { file_.reset(file); }
    bool IsOpen() const { return file_ != nullptr; }

    const RasterFileHeader& header() const { return header_; }
    // Bytes of one line: colours x bytes per colour row (at most 8 MiB).
    int64_t LineBytes() const { return lineBytes_; }
    bool TwoBit() const { return header_.IsTwoBitData(); }
    // The page width that the set-up takes: doubled for two-bit pixels.
    int64_t PageWidth() const { return TwoBit() ? int64_t{header_.width} * 2 : header_.width; }

    // Reads up to `bytes` into `buffer`; the count read.
    int64_t Read(uint8_t* buffer, int64_t bytes);
    bool Seek(int64_t offset);
    std::FILE* handle() { return file_.get(); }

  private:
    struct Closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, Closer> file_;
    RasterFileHeader header_;
    int64_t lineBytes_ = 0;
};

// Whether a header's sizes can be printed: 1 to 8 colours, colour rows of 1 to kMaxRowBytes bytes, a
// width above 0 and a line count not below 0.
bool PrintableHeader(const RasterFileHeader& header);

// A diagnostic line of the library's file prints, on standard output.
void PrintDiagnostic(const char* text);

}  // namespace nexlio
