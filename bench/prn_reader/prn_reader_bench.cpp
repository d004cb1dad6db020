// Line reading speed of the print-file reader on a 100 MB ESC/P2 stream, raw and run-length rows,
// beside memcpy of the same decoded bytes; and the bytes read from disk per line for short lines.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include "nexlio/core/prn_reader.h"
#include "tests/nexlio/core/prn_stream_builder.h"

namespace {

constexpr int kColourRow = 2520;  // 20160 dots at 720 dpi: 28 inches
constexpr int kLineBytes = 4 * kColourRow;
constexpr size_t kFileBytes = 100u << 20;

class Files {
  public:
    Files() {
        std::string pattern = (std::filesystem::temp_directory_path() / "prn-bench-XXXXXX").string();
        if (mkdtemp(pattern.data())) folder_ = pattern;
    }
    ~Files() {
        std::error_code ec;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
    }
    std::string Path(const std::string& name) const { return folder_ + "/" + name; }

  private:
    std::string folder_;
};

Files& TempFiles() {
    static Files files;
    return files;
}

// A row of runs and literals, as a dithered picture has them.
std::string PictureRow(std::mt19937& random, int bytes) {
    std::string row;
    while (static_cast<int>(row.size()) < bytes) {
        if (random() % 2) {
            row.append(4 + random() % 60, static_cast<char>(random() % 2 ? 0 : 0xFF));
        } else {
            for (int i = 0, n = 4 + static_cast<int>(random() % 40); i < n; ++i)
                row.push_back(static_cast<char>(random()));
        }
    }
    row.resize(static_cast<size_t>(bytes));
    return row;
}

struct StreamFile {
    std::string path;
    int64_t lines = 0;
    int rowBytes = 0;
    size_t fileBytes = 0;
};

// Lines of four colour rows until the file holds about `target` bytes.
StreamFile MakeStream(const std::string& name, bool runLength, int rowBytes, size_t target) {
    StreamFile f;
    f.path = TempFiles().Path(name);
    f.rowBytes = rowBytes;
    std::ofstream out(f.path, std::ios::binary | std::ios::trunc);
    prn_test::StreamBuilder head;
    // 720 dpi on a 720 unit; the page as wide as the rows and as long as the file needs.
    head.Header(4, 4, static_cast<uint32_t>(rowBytes * 8), 1u << 30);
    out.write(head.data().data(), static_cast<std::streamsize>(head.size()));
    f.fileBytes = head.size();
    std::mt19937 random(1);
    std::vector<std::string> rows;
    for (int i = 0; i < 64; ++i) rows.push_back(PictureRow(random, rowBytes));
    while (f.fileBytes < target) {
        prn_test::StreamBuilder line;
        line.VerticalPosition(static_cast<uint32_t>(f.lines));
        for (int colour : {0, 1, 2, 4}) {
            const std::string& row = rows[(f.lines * 5 + colour) % rows.size()];
            if (runLength)
                line.RasterRle(colour, row);
            else
                line.RasterRaw(colour, row);
        }
        out.write(line.data().data(), static_cast<std::streamsize>(line.size()));
        f.fileBytes += line.size();
        ++f.lines;
    }
    return f;
}

void ReadStream(benchmark::State& state, const StreamFile& f) {
    std::vector<uint8_t> line(static_cast<size_t>(4 * f.rowBytes));
    uint64_t diskBytes = 0;
    for (auto _ : state) {
        nexlio::CPrnReader reader;
        reader.OpenFile(f.path);
        reader.DetectOpenPrnType();
        nexlio::RasterFileHeader h;
        reader.GetOpenPrnParams(nexlio::kPrnStream, &h);
        int64_t lines = 0;
        while (reader.GetPrnLine(nexlio::kPrnStream, line.data(), static_cast<int>(line.size()))) ++lines;
        if (lines != f.lines) state.SkipWithError("lines missing");
        diskBytes = reader.bytesRead();
        reader.CloseFile();
        benchmark::DoNotOptimize(line.data());
    }
    // Decoded bytes, to compare with memcpy; the file's own rate beside it.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * f.lines * 4 * f.rowBytes);
    state.counters["file_MB/s"] = benchmark::Counter(
        static_cast<double>(f.fileBytes) / 1e6 * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["disk_bytes_per_line"] = static_cast<double>(diskBytes) / static_cast<double>(f.lines);
}

void BM_ReadRawRows(benchmark::State& state) {
    static const StreamFile f = MakeStream("raw.prn", false, kColourRow, kFileBytes);
    ReadStream(state, f);
}
BENCHMARK(BM_ReadRawRows)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadRunLengthRows(benchmark::State& state) {
    static const StreamFile f = MakeStream("rle.prn", true, kColourRow, kFileBytes);
    ReadStream(state, f);
}
BENCHMARK(BM_ReadRunLengthRows)->Unit(benchmark::kMillisecond)->UseRealTime();

// Baseline: the same decoded bytes as the raw file, copied line by line.
void BM_MemcpyDecodedBytes(benchmark::State& state) {
    const int64_t lines = static_cast<int64_t>(kFileBytes / (kLineBytes + 4 * 9 + 9));
    std::vector<uint8_t> source(1 << 24, 0x5A);
    std::vector<uint8_t> line(kLineBytes);
    for (auto _ : state) {
        size_t offset = 0;
        for (int64_t i = 0; i < lines; ++i) {
            if (offset + kLineBytes > source.size()) offset = 0;
            std::memcpy(line.data(), source.data() + offset, kLineBytes);
            offset += kLineBytes;
            benchmark::DoNotOptimize(line.data());
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * lines * kLineBytes);
}
BENCHMARK(BM_MemcpyDecodedBytes)->Unit(benchmark::kMillisecond)->UseRealTime();

// Short lines (4 rows of 16 bytes): how much is read from disk for each.
void BM_ReadShortLines(benchmark::State& state) {
    static const StreamFile f = MakeStream("short.prn", false, 16, 4u << 20);
    ReadStream(state, f);
}
BENCHMARK(BM_ReadShortLines)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
