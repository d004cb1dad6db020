// The cut-mark files "KeziFlag_1.prn" and "KeziFlag_2.prn": a RasterFileHeader and a body of colours x
// bytes per colour row x lines. Their header words come from disk, so they are checked against the
// body before anything is allocated or copied.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "nexlio/core/raster_file_header.h"

namespace nexlio {

// One cut-mark file: its header and its body.
struct CutMarkRecord {
    RasterFileHeader header;
    std::vector<uint8_t> data;
};

// A mark is a small picture; a body beyond this is not one.
constexpr int64_t kCutMarkBodyMax = int64_t{64} << 20;

// The file name of mark file n (1 or 2).
std::string CutMarkFileName(int n);

// Why a header cannot describe a body of `bodyBytes` bytes (the file after its header, or the data of a
// record); empty when it can: colours, row bytes and lines positive, and their product, computed without
// overflow, within the body and within kCutMarkBodyMax; at most 8 colours.
std::string CutMarkProblem(const RasterFileHeader& header, int64_t bodyBytes);

// The height of a mark in plotter units (1016 per inch): its lines at its vertical resolution. 0 for a
// header without a positive resolution or line count.
int CutMarkHeightUnits(const RasterFileHeader& header);

// Reads one mark file, read-only: its header, then the body the header describes. A file also needs a
// positive vertical resolution, which its mark height is measured by. False, with `error` saying why,
// when the file cannot be read or its header does not fit it; `mark` is then left empty.
bool LoadCutMarkFile(const std::string& path, CutMarkRecord& mark, std::string& error);

}  // namespace nexlio
