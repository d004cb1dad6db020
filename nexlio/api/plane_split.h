// The split of a raster row into the plane factor's sub-planes: with a plane factor N, every group of N
// consecutive bytes gives one byte to each of N planes, so that plane p holds the pixels p, p + N, p + 2N,
// ... of the row (one or two bits each), those the pass at carriage position p prints. Lookup tables
// built per job do the gathering.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace nexlio {

class PlaneSplitTables {
  public:
    // Plane factors with tables; 1 copies the row.
    static bool SupportedPlaneFactor(int planes) {
        return planes == 1 || planes == 2 || planes == 4 || planes == 8;
    }

    // Builds the N tables of N x 256 bytes for `planes` and `kind` (bits per pixel, 1 or 2); none for a
    // plane factor of 1. False (and no tables) for any other plane factor or kind.
    bool Build(int planes, int kind);
    void Free();
    bool Ready() const { return planes_ > 0; }
    int planes() const { return planes_; }
    int kind() const { return kind_; }

    // Splits row[0, length) into `out`: plane p at out[p x (length / N)], one byte per group of N input
    // bytes. A plane factor of 1 copies the row. Bytes past the last whole group are not read.
    void Split(const uint8_t* row, int64_t length, uint8_t* out) const;

  private:
    int planes_ = 0;
    int kind_ = 0;
    std::vector<uint8_t> tables_;
};

// The length of row[0, length) without its trailing zero bytes, rounded up to a multiple of 8 but not
// beyond `length`, so that ink in the last bytes of a row is kept.
int64_t TrimTrailingZeros(const uint8_t* row, int64_t length);

}  // namespace nexlio
