// The pictures of the dot check: a value per output plane and pixel, and the rows a job sends them as.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace testing_support {

// A picture as the job means it: per output plane (channel 0 to 7) and pixel, 0 for no drop, else the
// drop (1 for an inked pixel of a one-bit job; 1, 2 or 3 for a two-bit one).
class MediaPicture {
  public:
    MediaPicture(int width, int lines, int bits);
    int width() const { return width_; }
    int lines() const { return lines_; }
    int bits() const { return bits_; }
    uint8_t At(int plane, int line, int x) const {
        return values_[(static_cast<size_t>(plane) * lines_ + line) * width_ + x];
    }
    void Set(int plane, int line, int x, uint8_t value) {
        values_[(static_cast<size_t>(plane) * lines_ + line) * width_ + x] = value;
    }
    // The row of `plane` on `line` as a job sends it: `rowBytes` bytes, one or two bits a pixel, the
    // first pixel in the most significant bits.
    std::vector<uint8_t> PackedRow(int plane, int line, int rowBytes) const;
    // The line as SendALine takes it: eight rows of `rowBytes` bytes, row r carrying plane 7 - r.
    std::vector<uint8_t> SendALineRows(int line, int rowBytes) const;
    int64_t Dots(int plane) const;

  private:
    int width_;
    int lines_;
    int bits_;
    std::vector<uint8_t> values_;
};

// Pictures of the table, each on the planes of `planeMask`; two-bit pictures use every drop value.
MediaPicture DiagonalPicture(int width, int lines, int bits, unsigned planeMask);
MediaPicture BorderPicture(int width, int lines, int bits, unsigned planeMask);
MediaPicture CheckerPicture(int width, int lines, int bits, unsigned planeMask);
// Each pixel of each plane inked with one chance in two (one-bit), or a drop of 0 to 3 (two-bit).
MediaPicture NoisePicture(int width, int lines, int bits, unsigned planeMask, uint32_t seed);

}  // namespace testing_support
