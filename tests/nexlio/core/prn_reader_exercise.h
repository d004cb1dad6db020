// Runs every entry of the print-file reader over one file, the way the print-file exports and the file
// prints do, with a bounded number of line reads. Shared by the randomized test and the fuzz target;
// returns false when the reader broke one of its bounds.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "nexlio/core/prn_reader.h"
#include "prn_stream_builder.h"

namespace prn_test {

struct ExerciseResult {
    bool bounded = true;  // the buffer stayed within its bound
    int lines = 0;        // lines delivered
    bool ended = false;   // the reader said the file was over before the bound on line reads
};

inline ExerciseResult ExercisePrnReader(const std::string& path, const std::string& bytes, size_t chunkBytes,
                                        int maxLines) {
    ExerciseResult result;
    RecordingSetup setup;
    nexlio::CPrnReader reader(&setup, chunkBytes);
    nexlio::IsPrnStream(path);
    nexlio::IsRasterFile(path);
    nexlio::RasterFileHeader record;
    reader.ScanPrnParams(path, &record);

    // The pure parts on the raw bytes as well.
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    uint8_t row[64];
    int plane;
    nexlio::FindPrnCommand(data, bytes.size());
    if (bytes.size() >= 2) {
        nexlio::DecodeRasterLine(data, bytes.size(), row, sizeof row, &plane);
        nexlio::DecodeRasterLine(data, bytes.size(), nullptr, 0, &plane);
    }

    if (!reader.OpenFile(path)) return result;
    int type = reader.DetectOpenPrnType();
    if (type == nexlio::kPrnNone) type = nexlio::kPrnStream;  // read on regardless: it must stay safe
    reader.GetOpenPrnParams(type, &record);
    // A buffer of the record's size, capped, so that lines longer than it are clipped.
    const int64_t wanted = static_cast<int64_t>(std::max(record.colours, 4)) * record.bytesPerColourRow;
    std::vector<uint8_t> line(static_cast<size_t>(std::clamp<int64_t>(wanted, 1, 4096)));
    while (result.lines < maxLines) {
        if (!reader.GetPrnLine(type, line.data(), static_cast<int>(line.size()))) {
            result.ended = true;
            break;
        }
        ++result.lines;
    }
    result.bounded = reader.bufferCapacity() <= nexlio::CPrnReader::MaxBufferBytes(chunkBytes);
    reader.CloseFile();
    return result;
}

}  // namespace prn_test
