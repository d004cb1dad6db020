/*
 * Opens a raster file and checks its header before handing out raw line bytes. Open must return Ok
 * before LineBytes describes the file; Read and Seek then work on the same handle and share its
 * position.
 */
#include "nexlio/api/picture_file.h"

namespace nexlio {

bool PrintableHeader(const RasterFileHeader& header) {
    return header.colours >= 1 && header.colours <= 8 && header.bytesPerColourRow >= 1 &&
           header.bytesPerColourRow <= PictureFile::kMaxRowBytes && header.width >= 1 &&
           header.lineCount >= 0;
}

PictureFile::OpenResult PictureFile::Open(const std::string& path) {
    file_.reset(std::fopen(path.c_str(), "rb"));
    if (!file_) return OpenResult::NotOpened;
    uint8_t bytes[RasterFileHeader::kSize];
    if (std::fread(bytes, 1, sizeof bytes, file_.get()) != sizeof bytes) return OpenResult::BadHeader;
    header_ = RasterFileHeader::FromBytes(bytes);
    // The magic is tested first, so the sizes are judged only in a header of the right kind.
    if (!IsFilePrintMagic(header_.magic) || !PrintableHeader(header_)) return OpenResult::BadHeader;
    // Widened before multiplying; the checked limits keep the product within an int, to which the
    // line loop casts it.
    lineBytes_ = int64_t{header_.colours} * header_.bytesPerColourRow;
    return OpenResult::Ok;
}

int64_t PictureFile::Read(uint8_t* buffer, int64_t bytes) {
    if (!file_ || bytes <= 0) return 0;
    return static_cast<int64_t>(std::fread(buffer, 1, static_cast<size_t>(bytes), file_.get()));
}

bool PictureFile::Seek(int64_t offset) {
    return file_ && offset >= 0 && ::fseeko(file_.get(), static_cast<off_t>(offset), SEEK_SET) == 0;
}

void PrintDiagnostic(const char* text) {
    std::fputs(text, stdout);
    std::fflush(stdout);
}

}  // namespace nexlio
