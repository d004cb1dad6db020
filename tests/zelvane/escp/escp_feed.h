// Runs an ESC/P stream through the interpreter in pieces of chosen sizes.
#pragma once

#include <algorithm>
#include <functional>
#include <random>
#include <vector>

#include "zelvane/escp/escp_interpreter.h"

namespace testing_support {

struct FeedOutcome {
    int result = 1;
    int error = 0;
};

// Piece sizes: the whole stream at once (0), a fixed size, or random sizes from 1 to `most`.
inline std::function<size_t()> FixedPieces(size_t size) {
    return [size] { return size; };
}
inline std::function<size_t()> RandomPieces(unsigned seed, size_t most) {
    auto engine = std::make_shared<std::mt19937>(seed);
    return [engine, most] { return std::uniform_int_distribution<size_t>(1, most)(*engine); };
}

// Detects a stream (a short lead of 0x11 bytes) and feeds `stream` in pieces until a feed returns 0.
inline FeedOutcome FeedStream(zelvane::CEscpInterpreter& escp, const std::vector<uint8_t>& stream,
                              const std::function<size_t()>& pieces = FixedPieces(0)) {
    FeedOutcome out;
    const uint8_t lead[4] = {0x11, 0x11, 0x11, 0x11};
    if (escp.EscpDetect(lead, sizeof lead, out.error) != sizeof lead) return {0, out.error};
    for (size_t at = 0; at < stream.size();) {
        size_t n = pieces();
        n = n == 0 ? stream.size() - at : std::min(n, stream.size() - at);
        out.result = escp.EscpFeed(stream.data() + at, n, out.error);
        if (out.result == 0) break;
        at += n;
    }
    return out;
}

}  // namespace testing_support
