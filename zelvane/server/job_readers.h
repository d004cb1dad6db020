// The raster-file reader and the cutting-command parser as the job server drives them. Each comes with
// its own unit; the server works without them (their formats are then not recognised).
#pragma once

#include <cstddef>
#include <cstdint>

namespace zelvane {

class RasterJobReader {
  public:
    virtual ~RasterJobReader() = default;
    // The first 48 bytes of a connection (fewer when the stream ended): 1 when a job started, with
    // `expectedSize` the bytes of header and body; 0 refused, `error` saying why (left as it was when
    // Nexlio refused the start).
    virtual int RasterDetect(const uint8_t* block, size_t length, int& error, uint64_t& expectedSize) = 0;
    // 1 go on, 0 stop (error 10).
    virtual int RasterFeed(const uint8_t* piece, size_t length, int& error) = 0;
    // Ends the job once; a complete one is padded to its line count.
    virtual int RasterEndJob(bool complete) = 0;
};

class CutterJobParser {
  public:
    virtual ~CutterJobParser() = default;
    // The bytes received so far: the result of feeding them when they begin a cutting job, else 0 with
    // error 1 (fewer than 3 bytes) or 2 (not a cutting job).
    virtual int CutterDetect(const uint8_t* data, size_t length, int& error) = 0;
    // 1 go on, 0 stop the connection.
    virtual int CutterFeed(const uint8_t* piece, size_t length) = 0;
    // Whether the job's end command has been read: its data is whole.
    virtual bool CutterJobEnded() const = 0;
    // The peer went quiet before the end command: the open cutter job is cancelled.
    virtual void CutterCancelJob() = 0;
};

}  // namespace zelvane
