/*
 * Pictures for the dot tests are kept as one byte per pixel for each of eight planes, stored plane
 * after plane and line after line. The pattern functions at the end fill such a picture, three of
 * them through Drawn, which takes the pattern as a predicate. PackedRow then turns one line of a
 * plane into bits, SendALineRows stacks the eight packed rows, and Dots counts the inked pixels to
 * compare against.
 */
#include "support/media_picture.h"

#include <algorithm>
#include <cstddef>
#include <random>

namespace testing_support {

// The product starts as size_t, so a large picture is not multiplied in int. All eight planes are
// allocated, whatever the plane mask.
MediaPicture::MediaPicture(int width, int lines, int bits)
    : width_(width), lines_(lines), bits_(bits), values_(static_cast<size_t>(8) * width * lines, 0) {}

std::vector<uint8_t> MediaPicture::PackedRow(int plane, int line, int rowBytes) const {
    std::vector<uint8_t> row(static_cast<size_t>(rowBytes), 0);
    const int perByte = 8 / bits_;
    // Pixels beyond rowBytes are dropped, and bytes beyond the picture's width stay zero.
    for (int x = 0; x < width_ && x / perByte < rowBytes; ++x) {
        const int v = At(plane, line, x);
        // With two bits, pixel 5 is second in byte 1 and is shifted by 8 - 2 * 2 = 4.
        const int shift = 8 - bits_ * (x % perByte + 1);
        // One-bit rows reduce a drop to a single bit. A two-bit value must be 0 to 3, or it would
        // spill into its neighbour's bits.
        row[static_cast<size_t>(x / perByte)] |= static_cast<uint8_t>((bits_ == 1 ? (v != 0) : v) << shift);
    }
    return row;
}

std::vector<uint8_t> MediaPicture::SendALineRows(int line, int rowBytes) const {
    std::vector<uint8_t> rows;
    for (int r = 0; r < 8; ++r) {
        const auto row = PackedRow(7 - r, line, rowBytes);
        rows.insert(rows.end(), row.begin(), row.end());
    }
    return rows;
}

int64_t MediaPicture::Dots(int plane) const {
    const auto first = values_.begin() + static_cast<ptrdiff_t>(plane) * lines_ * width_;
    return std::count_if(first, first + static_cast<ptrdiff_t>(lines_) * width_,
                         [](uint8_t v) { return v != 0; });
}

namespace {

// A two-bit picture uses every drop; a one-bit one only 1.
uint8_t DropOf(int bits, int n) {
    // The two-bit result cycles through 1, 2 and 3 and is never 0, so an inked pixel stays inked.
    return bits == 1 ? 1 : static_cast<uint8_t>(1 + n % 3);
}

template <typename Inked>
MediaPicture Drawn(int width, int lines, int bits, unsigned planeMask, Inked inked) {
    MediaPicture picture(width, lines, bits);
    for (int c = 0; c < 8; ++c) {
        if (!(planeMask >> c & 1)) continue;
        for (int y = 0; y < lines; ++y)
            for (int x = 0; x < width; ++x)
                if (inked(c, y, x)) picture.Set(c, y, x, DropOf(bits, x + y + c));
    }
    return picture;
}

}  // namespace

MediaPicture DiagonalPicture(int width, int lines, int bits, unsigned planeMask) {
    return Drawn(width, lines, bits, planeMask,
                 [width](int c, int y, int x) { return x == (y + 11 * c) % width; });
}

MediaPicture BorderPicture(int width, int lines, int bits, unsigned planeMask) {
    return Drawn(width, lines, bits, planeMask, [width, lines](int, int y, int x) {
        return x == 0 || y == 0 || x == width - 1 || y == lines - 1;
    });
}

MediaPicture CheckerPicture(int width, int lines, int bits, unsigned planeMask) {
    return Drawn(width, lines, bits, planeMask, [](int c, int y, int x) { return (x + y + c) % 2 == 0; });
}

MediaPicture NoisePicture(int width, int lines, int bits, unsigned planeMask, uint32_t seed) {
    MediaPicture picture(width, lines, bits);
    std::mt19937 engine(seed);  // the engine's sequence is the same everywhere; its distributions are not
    for (int c = 0; c < 8; ++c) {
        for (int y = 0; y < lines; ++y)
            for (int x = 0; x < width; ++x) {
                // A number is drawn even for planes outside the mask, so the noise of a plane does
                // not depend on which others are chosen.
                const uint32_t r = engine();
                if (planeMask >> c & 1)
                    picture.Set(c, y, x, static_cast<uint8_t>(bits == 1 ? r >> 31 : r >> 30));
            }
    }
    return picture;
}

}  // namespace testing_support
