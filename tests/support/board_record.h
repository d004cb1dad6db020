// Reads the simulated board's pass record (boardsim/pass_record.h) back into the passes the board took:
// for each, its bytes, the direction the carriage ran over it, the pass window written before it and the
// media position it was printed at.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

struct RecordedPass {
    uint64_t beginSeq = 0;
    bool forward = true;                 // the carriage ran away from home over the pass
    std::optional<int32_t> windowStart;  // the pass window registers as last written before the pass began
    std::optional<int32_t> windowEnd;
    int64_t mediaSteps = 0;      // media steps fed since the record began (backward moves count negative)
    std::vector<uint8_t> bytes;  // the transfer stream, without the zero tail of its last window
};

// The passes recorded in `path` from byte `offset` on (a record that a running program adds to); empty
// when the file cannot be read. A pass that the record cuts off is left out.
std::vector<RecordedPass> ReadBoardRecord(const std::string& path, uint64_t offset = 0);

// The size of the record file now (0 when it is missing): the offset of what comes next.
uint64_t BoardRecordSize(const std::string& path);

}  // namespace testing_support
