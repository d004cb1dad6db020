// The dot check: what the media shows, rebuilt from the simulated board's record alone, against the
// picture the job sent. Each transfer column is decoded by the head's wire layout (which word and bits
// carry which nozzle row of which head, for which ink), every nozzle row is placed by the head's geometry
// (nozzle pitch, staggered rows, stacked heads) at the media position the feeds add up to, and every
// column by the pass direction, the pass window and the pass's firing phase. The result counts the dots
// in place, missing, extra, inked twice and with the wrong drop value.
//
// It has its own small table of the heads, written from what a printer of each head type is: it shares
// no code with the library's pass builders, packers, line store or feed, so a fault in those cannot hide
// in it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/board_record.h"
#include "support/media_picture.h"

namespace testing_support {

// The machine and job settings that decide where the drops land.
struct MediaJob {
    int headType = 23;   // Printer_type
    int groupsMask = 1;  // group_heads_open
    int xDpi = 180;      // SetPrintDpi
    int yDpi = 180;
    int colorBits = 1;     // SetColorBits
    int headPosition = 1;  // PrintHeaderPosition
    int highToLow = 1;     // PrintHeaderHighToLowSelect
    int mode360 = 0;       // printer_print_mode_360
    double stepLength =
        10.0;           // VertMotorOneStepLength: media steps a nozzle row, before the head's feed factor
    int pageWidth = 0;  // pixels across the page; 0: the picture's width rounded up to 128
};

struct MediaReport {
    int passes = 0;               // passes the board took
    int64_t dots = 0;             // the picture's drops on the planes the heads print
    int64_t inPlace = 0;          // of those, spots that got ink
    int64_t missing = 0;          // spots that got none
    int64_t extra = 0;            // blank spots that got ink
    int64_t twice = 0;            // drops on a spot that another drop had inked already
    int64_t wrongValue = 0;       // spots inked once with another drop than the picture's (two-bit)
    int64_t uncarried = 0;        // the picture's drops on planes that no head prints
    int64_t offGrid = 0;          // drops further than half a media step or a column from their spot
    int64_t dotsOfPlane[8] = {};  // the picture's drops and those in place, plane by plane
    int64_t inPlaceOfPlane[8] = {};
    bool Exact() const {
        return missing == 0 && extra == 0 && twice == 0 && wrongValue == 0 && uncarried == 0 && offGrid == 0;
    }
    std::string Summary() const;
};

// The planes (bit c for plane c) that the heads of `job` print at all.
unsigned CarriedPlanes(const MediaJob& job);
// The nozzle rows of the open heads that take lines, and the pixels between two columns of one pass:
// together about the lines a job advances in one pass times the passes over a line.
int UsedNozzleRows(const MediaJob& job);
int FiringMultiplier(const MediaJob& job);
// The lines that a host sends output channel c late so that its rows meet the others' on the media (the
// channels of heads 23, 25 and 26 are staggered; the host-stream exports delay them so).
int ChannelDelayLines(const MediaJob& job, int outputChannel);

// Per pass, for finding a fault: its direction, phase and media position, its drops, how many land
// where the picture has ink, and the small shift (lines, pixels) that would put most of them there.
struct PassFit {
    bool forward = true;
    int phase = 0;
    double mediaLines = 0;
    int64_t drops = 0;
    int64_t onInk = 0;
    int bestLines = 0;
    int bestPixels = 0;
    int64_t onInkShifted = 0;
};
std::string Describe(const std::vector<PassFit>& fits);

// The check. The picture's top left pixel is taken to be where the first pass with ink puts it best: the
// window of the first pass places the columns, its own drops the lines; every later pass is then judged
// by where the board put it.
MediaReport CheckMedia(const MediaJob& job, const MediaPicture& picture,
                       const std::vector<RecordedPass>& passes, std::vector<PassFit>* fits = nullptr);

}  // namespace testing_support
