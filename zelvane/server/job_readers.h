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
    // 1 go on, 0 stop (error 10). Whole lines go to Nexlio from the piece itself, which may zero the rows
    // of the channels it does not print in them.
    virtual int RasterFeed(uint8_t* piece, size_t length, int& error) = 0;
    // Ends the job once: complete, after the lines it has (never padded out to its line count), else
    // cancelled. 0 when Nexlio refused the end of a complete job: it did not print whole.
    virtual int RasterEndJob(bool complete) = 0;
    // Lines of the last job handed to Nexlio, and the lines its header declares.
    virtual int64_t LinesSent() const { return 0; }
    virtual int64_t LineCount() const { return 0; }
};

class CutterJobParser {
  public:
    virtual ~CutterJobParser() = default;
    // Starts a new stream with the bytes received so far: when they begin a cutting job, the result of
    // feeding them with error 0 (so 0 with error 0 is a cutting job refused at once); else 0 with error 1
    // (fewer than 3 bytes) or 2 (not a cutting job).
    virtual int CutterDetect(const uint8_t* data, size_t length, int& error) = 0;
    // The bytes the detection needs to judge a stream that begins with `data`: more than `length` while
    // they are all white space, which may stand before a cutting job's first command.
    virtual size_t CutterProbeBytes(const uint8_t* /*data*/, size_t /*length*/) const { return 3; }
    // 1 go on, 0 stop the connection.
    virtual int CutterFeed(const uint8_t* piece, size_t length) = 0;
    // The sender's data ended: a last end command without its ";" is carried out (0 when it was refused).
    virtual int CutterDataEnded() { return 1; }
    // No cutter job is left open: none began, or its end command was sent.
    virtual bool CutterJobEnded() const = 0;
    // Cancels a cutter job left open; an open one holds the printer busy for every later connection.
    virtual void CutterCancelJob() = 0;
    // Why the last detection or feed stopped the connection: JobErrorOutsideJob for a command behind a
    // job's end, else 0 (a command the cutter does not take, a number it cannot read, a refused call).
    virtual int CutterError() const { return 0; }
    // Commands carried out since the parser was made.
    virtual int64_t CommandsCalled() const { return 0; }
};

}  // namespace zelvane
