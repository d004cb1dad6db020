// Writes ESC/P raster streams in the dialect the job port reads: the settings, raster rows (raw or
// run-length coded), positions, remote-mode commands and page ends.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace testing_support {

// Run-length codes `data`: runs of 2 to 129 equal bytes as a repeat, the rest as literals of up to 128.
inline std::vector<uint8_t> RunLengthEncode(const std::vector<uint8_t>& data) {
    std::vector<uint8_t> out;
    size_t i = 0;
    while (i < data.size()) {
        size_t run = 1;
        while (i + run < data.size() && data[i + run] == data[i] && run < 129) ++run;
        if (run >= 2) {
            out.push_back(static_cast<uint8_t>(257 - run));
            out.push_back(data[i]);
            i += run;
            continue;
        }
        size_t start = i;
        while (i < data.size() && i - start < 128 && !(i + 1 < data.size() && data[i + 1] == data[i])) ++i;
        if (i == start) ++i;
        out.push_back(static_cast<uint8_t>(i - start - 1));
        out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(start),
                   data.begin() + static_cast<std::ptrdiff_t>(i));
    }
    return out;
}

class EscpStream {
  public:
    EscpStream& Bytes(std::initializer_list<int> bytes) {
        for (int b : bytes) data_.push_back(static_cast<uint8_t>(b));
        return *this;
    }
    EscpStream& Bytes(const std::vector<uint8_t>& bytes) {
        data_.insert(data_.end(), bytes.begin(), bytes.end());
        return *this;
    }
    EscpStream& Text(const std::string& text) {
        data_.insert(data_.end(), text.begin(), text.end());
        return *this;
    }
    EscpStream& Reset() { return Bytes({0x1B, 0x40}); }
    EscpStream& Unit(int page, int vertical, int horizontal, int base) {
        return Bytes({0x1B, 0x28, 0x55, 5, 0, page, vertical, horizontal, base & 0xFF, base >> 8});
    }
    EscpStream& Resolution(int base, int vertical, int horizontal) {
        return Bytes({0x1B, 0x28, 0x44, 4, 0, base & 0xFF, base >> 8, vertical & 0xFF, horizontal & 0xFF});
    }
    EscpStream& PageFormat(uint32_t width, uint32_t length) {
        Bytes({0x1B, 0x28, 0x53, 8, 0});
        return Le32(width).Le32(length);
    }
    EscpStream& DotSize(int d) { return Bytes({0x1B, 0x28, 0x65, 2, 0, 0, d}); }
    EscpStream& ColourMode(int n) { return Bytes({0x1B, 0x28, 0x4B, 2, 0, 0, n}); }
    EscpStream& AdvanceBy(uint32_t m) { return Bytes({0x1B, 0x28, 0x76, 4, 0}).Le32(m); }
    EscpStream& AdvanceTo(uint32_t m) { return Bytes({0x1B, 0x28, 0x56, 4, 0}).Le32(m); }
    EscpStream& Position(uint32_t m) { return Bytes({0x1B, 0x28, 0x24, 4, 0}).Le32(m); }
    // One raster row of `colour`; `rows` is the row count field.
    EscpStream& Row(int colour, const std::vector<uint8_t>& row, bool runLength = false, int rows = 1) {
        const int n = static_cast<int>(row.size());
        Bytes({0x1B, 0x69, colour, runLength ? 1 : 0, 1, n & 0xFF, n >> 8, rows & 0xFF, rows >> 8});
        return Bytes(runLength ? RunLengthEncode(row) : row);
    }
    EscpStream& CarriageReturn() { return Bytes({0x0D}); }
    EscpStream& FormFeed() { return Bytes({0x0C}); }
    EscpStream& EnterRemote() { return Bytes({0x1B, 0x28, 0x52, 8, 0, 0}).Text("REMOTE1"); }
    EscpStream& LeaveRemote() { return Bytes({0x1B, 0, 0, 0}); }
    // A remote-mode command: two letters, a 16-bit length and its bytes.
    EscpStream& Remote(const std::string& letters, const std::vector<uint8_t>& payload) {
        const int n = static_cast<int>(payload.size());
        return Text(letters).Bytes({n & 0xFF, n >> 8}).Bytes(payload);
    }
    // The five settings of a job: 360 x 360 dpi in 1/360 units, one-bit dots, `colourMode` (1 or 2).
    EscpStream& Settings(uint32_t widthDots, uint32_t lengthLines, int colourMode = 2) {
        return Unit(1, 1, 1, 360)
            .Resolution(360, 1, 1)
            .PageFormat(widthDots, lengthLines)
            .DotSize(0)
            .ColourMode(colourMode);
    }

    const std::vector<uint8_t>& data() const { return data_; }

  private:
    EscpStream& Le32(uint32_t v) {
        return Bytes({int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF), int(v >> 24)});
    }

    std::vector<uint8_t> data_;
};

}  // namespace testing_support
