// CFile64: a file opened by path with 64-bit positions, lengths and range locks, as the print-file
// readers and the cutter's files use it. An open reports failure by its result; every failure after
// the open raises FileException with the system's error number and the file name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace nexlio {

class FileException : public std::runtime_error {
  public:
    FileException(int osError, std::string fileName);
    // The errno of the failed call.
    int osError() const { return osError_; }
    const std::string& fileName() const { return fileName_; }

  private:
    int osError_;
    std::string fileName_;
};

class CFile64 {
  public:
    // Open flags; a mode combined with options by '|'.
    enum OpenFlags : unsigned {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        // Opens never deny other openers here; the flag is accepted for the callers that name it.
        shareDenyNone = 0x0040,
        modeCreate = 0x1000,  // create the file; truncate it unless modeNoTruncate
        modeNoTruncate = 0x2000,
    };
    enum SeekPosition { begin = 0, current = 1, end = 2 };

    CFile64() = default;
    ~CFile64();
    CFile64(CFile64&& other) noexcept;
    CFile64& operator=(CFile64&& other) noexcept;
    CFile64(const CFile64&) = delete;
    CFile64& operator=(const CFile64&) = delete;

    // Closes any file held first. False when the file cannot be opened (error, when given, says why).
    bool Open(const std::string& path, unsigned flags, FileException* error = nullptr);
    // Never throws; a file that is not open is left alone.
    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    const std::string& GetFilePath() const { return path_; }

    // Reads up to count bytes; fewer only at the end of the file.
    size_t Read(void* buffer, size_t count);
    // Writes all count bytes.
    void Write(const void* buffer, size_t count);
    // Returns the new position.
    int64_t Seek(int64_t offset, SeekPosition from);
    void SeekToBegin() { Seek(0, begin); }
    int64_t SeekToEnd() { return Seek(0, end); }
    int64_t GetPosition() const;
    int64_t GetLength() const;
    void SetLength(int64_t length);
    // Locks bytes [position, position + count) against other open files (of this or any process);
    // fails at once when another holds part of the range. Exclusive when the file is open for writing,
    // shared when it is open for reading only.
    void LockRange(int64_t position, int64_t count);
    void UnlockRange(int64_t position, int64_t count);
    void Flush();

  private:
    [[noreturn]] void Fail(int error) const;
    void CheckOpen() const;

    int fd_ = -1;
    std::string path_;
};

}  // namespace nexlio
