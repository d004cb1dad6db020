// The print-file reader: tells raster files (48-byte header) from ESC/P2 print files, scans a stream's
// page parameters and delivers a file line by line. CPrnReader holds the one open file; the library
// keeps one instance for its print-file exports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "nexlio/core/file64.h"
#include "nexlio/core/raster_file_header.h"

namespace nexlio {

// The job set-up calls that a stream's parameter commands make. The print-job exports implement it; the
// reader only borrows it.
class PrintJobSetup {
  public:
    virtual ~PrintJobSetup() = default;
    virtual int SetPrintColor(int colours) = 0;
    virtual int SetColorBits(int bits) = 0;
    virtual int SetPrintDpi(int xDpi, int yDpi) = 0;
    virtual int SetPageSize(int width, int lines) = 0;
};

// File kinds; also the type argument of the reads.
enum PrnFileType : int { kPrnNone = 0, kPrnRaster = 1, kPrnStream = 2 };

// A stream begins with this many 0x11 bytes; streams are read in chunks of the same size.
constexpr size_t kPrnChunkBytes = 16384;

// --- Command table ---------------------------------------------------------------------------------

struct PrnCommand {
    const char* hex;  // the bytes to match, as hex text
    int totalBytes;   // -1: variable length
    int minBytes;     // of a variable command
};

// Table indices of the commands the parsers interpret.
enum PrnCommandIndex : int {
    kPrnUnit = 3,
    kPrnColourCount = 5,
    kPrnBits = 7,
    kPrnPageSize = 9,
    kPrnResolution = 10,
    kPrnVerticalPosition = 12,
    kPrnRasterLine = 15,
    kPrnJS = 37,
    kPrnJU = 39,
    kPrnJH = 46,
    kPrnFormFeed = 53,
};

int PrnCommandCount();
const PrnCommand& GetPrnCommand(int index);
// The bytes of an entry's hex text.
const std::vector<uint8_t>& PrnCommandBytes(int index);

// Pairs of hex digits, blanks skipped. False on any other character or an odd digit.
bool HexTextToBytes(std::string_view text, std::vector<uint8_t>* bytes);

// The table index of the command at data, or -1 when none is complete there.
int FindPrnCommand(const uint8_t* data, size_t length);

// The longest command there can be: a run-length raster line of 65535 bytes whose every run is one
// literal byte, and a last run of 128 bytes beyond the line.
constexpr size_t kMaxPrnCommandBytes = 9 + 2 * 65535 + 129;

// Decodes one ESC i command: 1B 69, colour, compression, bits, u16 bytes per line n, u16 line count,
// then the data. Writes at most min(n, capacity) bytes to line (null with capacity 0: length only).
// Returns the bytes the command takes, or -1 when data ends inside it. *plane is the colour's plane, or
// -1 for a colour code that has none (the command is still measured, so a reader can skip it).
int DecodeRasterLine(const uint8_t* data, size_t length, uint8_t* line, size_t capacity, int* plane);

// --- Files by path ---------------------------------------------------------------------------------

// 1 when the first kPrnChunkBytes bytes can be read and are all 0x11.
int IsPrnStream(const std::string& path);
// 1 when 48 bytes can be read and the magic is 0x5555 or 0x1111.
int IsRasterFile(const std::string& path);

// --- The reader ------------------------------------------------------------------------------------

// Why the last call ended as it did.
enum class PrnStatus {
    Ok,
    NotOpen,
    EndOfFile,
    EndOfPage,      // a form feed after the page's last line
    PositionBack,   // a vertical position at or above the lines already delivered
    UnknownData,    // bytes that are no command: reading stops there
    Truncated,      // the file ends inside a command
    ParamsMissing,  // a scan ended without resolution, page size, colour count and bits
    FileError,      // the file could not be read
};

class CPrnReader {
  public:
    // Most the reader's buffer ever holds: one chunk behind the longest command.
    static size_t MaxBufferBytes(size_t chunkBytes) { return chunkBytes + kMaxPrnCommandBytes; }

    // setup may be null (no set-up calls). chunkBytes other than kPrnChunkBytes is for tests.
    explicit CPrnReader(PrintJobSetup* setup = nullptr, size_t chunkBytes = kPrnChunkBytes);
    ~CPrnReader();
    CPrnReader(const CPrnReader&) = delete;
    CPrnReader& operator=(const CPrnReader&) = delete;

    void SetJobSetup(PrintJobSetup* setup);

    // 0 when a file is already open; else starts a fresh parse state (line -1) and opens the file.
    int OpenFile(const std::string& path);
    // Frees the buffer and closes the file; 1.
    int CloseFile();
    bool IsOpen() const;

    // 2 when the next kPrnChunkBytes bytes are all 0x11 (reading goes on after them); else the position
    // stays and the result is 1 when the next 48 bytes carry the magic 0x5555 or 0x1111, else 0.
    int DetectOpenPrnType();

    // Type 1: the next 48 bytes as a header (1 when all were there). Type 2: parses the stream up to its
    // first vertical position or form feed; 1 when resolution, page size, colour count and bits were
    // all found, and reading then goes on at that command. A failed type-2 scan leaves the position.
    int GetOpenPrnParams(int type, RasterFileHeader* record);

    // One line into line[0, length). Type 1: the next length bytes (1 when all were there). Type 2: the
    // next line of the stream, zeroed first, colour plane k at k x bytes per colour row and clipped to
    // the row and to length; 1 when a line was delivered, 0 at the end of the stream or on an error.
    int GetPrnLine(int type, uint8_t* line, int length);

    // Scans the stream at path for its parameters with a parse state of its own (an open file and its
    // record are left alone). 1 when all four were found; the record holds what was found in any case.
    int ScanPrnParams(const std::string& path, RasterFileHeader* record);

    PrnStatus status() const;
    // The stream line last delivered (-1 before the first).
    int64_t currentLine() const;
    // The record the open file's stream commands have filled.
    RasterFileHeader params() const;
    size_t bufferCapacity() const;
    // Bytes read from the open file since it was opened.
    uint64_t bytesRead() const;

    class Parser;

  private:
    int ReadStreamLine(uint8_t* line, int64_t length);
    int ScanOpenStream(RasterFileHeader* record);

    mutable std::mutex mutex_;
    PrintJobSetup* setup_;
    const size_t chunkBytes_;
    CFile64 file_;
    std::unique_ptr<Parser> parser_;
    PrnStatus status_ = PrnStatus::NotOpen;
    PrnStatus lineStop_ = PrnStatus::Ok;  // once set, the line reader has nothing more to give
    int64_t currentLine_ = -1;
};

}  // namespace nexlio
