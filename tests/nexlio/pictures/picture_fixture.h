// The library on the simulated board with raster files of the tests' own in its data folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "nexlio/api/library_fixture.h"
#include "nexlio/core/raster_file_header.h"

namespace nexlio_testing {

struct RasterSpec {
    int32_t magic = nexlio::RasterFileHeader::kMagic;
    int colours = 4;
    int rowBytes = 32;
    int width = 256;
    int lines = 24;
    int xDpi = 360;
    int yDpi = 360;
};

// Line i of a raster file: colour k, byte x holds a value of i, k and x (never all zero).
inline uint8_t RasterByte(int line, int colour, int x) {
    return static_cast<uint8_t>((line * 37 + colour * 11 + x * 5) | 0x11);
}

inline std::string RasterLines(const RasterSpec& s, int from, int to) {
    std::string out;
    for (int i = from; i < to; ++i)
        for (int k = 0; k < s.colours; ++k)
            for (int x = 0; x < s.rowBytes; ++x) out.push_back(static_cast<char>(RasterByte(i, k, x)));
    return out;
}

inline std::string RasterHeader(const RasterSpec& s) {
    nexlio::RasterFileHeader h;
    h.magic = s.magic;
    h.xDpi = s.xDpi;
    h.yDpi = s.yDpi;
    h.bytesPerColourRow = s.rowBytes;
    h.lineCount = s.lines;
    h.width = s.width;
    h.colours = s.colours;
    h.bitsPerPixel = 1;
    std::string bytes(nexlio::RasterFileHeader::kSize, '\0');
    h.ToBytes(reinterpret_cast<uint8_t*>(bytes.data()));
    return bytes;
}

inline std::string RasterFile(const RasterSpec& s) {
    return RasterHeader(s) + RasterLines(s, 0, s.lines);
}

class PictureFixture : public LibraryFixture {
  protected:
    // Writes `content` at `relative` below the data folder, making its folders.
    std::string WriteData(const std::string& relative, const std::string& content) {
        const std::filesystem::path path = std::filesystem::path(home_.dir().path()) / relative;
        std::filesystem::create_directories(path.parent_path());
        home_.dir().Write(relative, content);
        return path.string();
    }

    std::vector<uint32_t> PassChecksums() const {
        std::vector<uint32_t> out;
        for (const auto& t : board_.PassTransfers()) out.push_back(t.checksum);
        return out;
    }
    uint64_t MediaSteps() const {
        uint64_t steps = 0;
        for (const auto& m : board_.Moves())
            if (m.motor == boardsim::Motor::Media) steps += m.Steps();
        return steps;
    }
};

}  // namespace nexlio_testing
