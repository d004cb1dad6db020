// A naive pass builder for the tests: it walks each builder pair's row plan as written for that pair and
// places every pixel bit by bit, so that the table-driven builders can be compared with it byte for byte.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "nexlio/passdata/send_data.h"

namespace passdata_test {

// A band of lines, each an allocation of exactly its eight planes' bytes, so that the sanitizers catch any
// read past a line.
class TestBand {
  public:
    TestBand(int lines, int64_t lineBytes);
    // The line holds planes 0 to planeCount - 1 (all zero until written).
    void SetPlanes(int line, int planeCount);
    uint8_t* Plane(int line, int channel) { return slots_[static_cast<size_t>(line)].plane[channel]; }
    void SetPixel(int line, int channel, int pixel);
    const nexlio::PicLineSlot* Slots() const { return slots_.data(); }
    int Lines() const { return static_cast<int>(slots_.size()); }
    int64_t LineBytes() const { return lineBytes_; }

  private:
    int64_t lineBytes_;
    std::vector<nexlio::PicLineSlot> slots_;
    std::vector<std::unique_ptr<uint8_t[]>> planes_;
};

// The job values that a build changes, as the builder sees them.
struct ReferenceState {
    int passCount = 1;        // already counted by BuildPass
    int interleavePhase = 0;  // before the build
    bool reverse = false;
};

// The pass buffer after the build, from the buffer before it. `lineBytes` is the readable size of a
// line's plane.
std::vector<uint8_t> ReferencePass(const nexlio::CSendData& job, std::vector<uint8_t> buffer,
                                   const nexlio::PicLineSlot* band, int64_t lineBytes,
                                   const nexlio::PassBuildArgs& args, const ReferenceState& state);

// One row of one channel's column that takes a line, as the reference walks it.
struct RowTake {
    int channel;
    int slot;
    int64_t byteInSlot;
    int row;  // within the group
    int64_t rho;
    int64_t line;
};
std::vector<RowTake> ReferenceRowPlan(const nexlio::CSendData& job, const ReferenceState& state);

// Builds a pass through BuildPass and compares the whole pass buffer with the reference. Empty when
// they agree, else where they first differ.
std::string CheckPassAgainstReference(nexlio::CSendData& job, const TestBand& band,
                                      const nexlio::PassBuildArgs& args);

}  // namespace passdata_test
