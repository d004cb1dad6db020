// Where the media stands for each pass of a job. With a vertical divisor d the heads' nozzle rows lie d
// raster lines apart and pass k prints the lines of interleave phase k mod d, so the media must stand
// (lines fed + phase of the pass) x stepsPerRow / d motor steps from where the job's first pass stood.
// Each feed goes to that position rounded to a whole motor step, not by a rounded step: the sub-steps
// of a divisor that does not divide the row, and a row with a fraction of a step, never add up to a
// drift, and no pass lands further than half a motor step from its lines.
#pragma once

#include <cstdint>

namespace nexlio {

class FeedGrid {
  public:
    // The media stands where pass `firstPass` of the job prints (its phase counts from there: a resumed
    // job starts at the pass it stopped at). stepsPerRow: media motor steps per nozzle row.
    void Anchor(double stepsPerRow, int divisor, int64_t firstPass);
    bool Anchored() const { return anchored_; }
    // A feed of `lines` raster lines (the ring's rotation; 0 for a pass that feeds nothing) that brings
    // pass `nextPass` under the heads: the steps from where the media stands. A negative result is a
    // feed back, which is not sent: the media is taken to stand where it stood, and the next feed makes
    // up for it.
    int64_t Feed(int64_t lines, int64_t nextPass);
    // The rounded exact position, in motor steps from the job's first line, of raster line `line`.
    int64_t PositionOf(int64_t line) const;
    int Divisor() const { return divisor_; }

  private:
    int64_t Phase(int64_t pass) const;

    bool anchored_ = false;
    double stepsPerRow_ = 0;
    int divisor_ = 1;
    int64_t origin_ = 0;  // the rounded position of the first pass's line
    int64_t lines_ = 0;   // raster lines fed since the anchor
    int64_t steps_ = 0;   // steps sent since the anchor
};

}  // namespace nexlio
