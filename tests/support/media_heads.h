// The heads as the dot check knows them: for each head type, how its transfer column's words feed its
// nozzles (which word and bits carry which nozzle row of which head, for which ink) and where those
// nozzles stand. Written from what a printer of each type is, apart from the library's packers and
// builders. Internal to the dot check (media_dots.cpp).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "support/media_dots.h"

namespace testing_support::media_heads {

// A transfer column is a run of 32-bit little-endian words. A stream is the run of words that feeds one
// nozzle row set of one head: word by word, the dots of consecutive nozzles, each dot as a high and a
// low bit per ink at the layout's bit positions. In a one-bit stream a dot is two neighbouring nozzles
// (the high bit the earlier one); in a drop stream it is one nozzle's drop. Heads of types 22 to 25 send
// every nozzle twice, in two halves of the column: one half carries the high bit of the nozzle's drop,
// the other its low bit (a one-bit job: both, or only the high half at 360 dpi across and above).

struct Ink {
    int plane;
    int high;  // bit of the word for the dot's high bit, with PrintHeaderHighToLowSelect 0
    int low;
};
using Layout = std::vector<Ink>;

// What a stream's bits are: dots of two nozzles with one bit each (a one-bit head), or the high or low
// bit of the drop of one (half-column heads) or two nozzles, or the two bits of one nozzle's drop.
enum class Carries { Dots, HighBits, LowBits, Drops };

// How the words of a stream walk the nozzles: from the first (headPosition 1) or the last; type 7's two
// heads face each other and walk so whatever headPosition says; a half column walks its 92 dots as its
// own rule says.
enum class Walk { ByPosition, Up, Down, Half };

struct Stream {
    int firstWord;
    int words;
    Layout layout;
    int slot;      // the head group (head slot) it feeds
    int firstRow;  // the slot's nozzle row of its first dot
    Carries carries = Carries::Dots;
    Walk walk = Walk::ByPosition;
};

// How the heads stand: single heads one below the other, the highest open slot on top, each head's used
// nozzles continuing the one before at one pitch; or heads in staggered pairs whose rows fall between
// each other, the odd slot's (the first head's) nozzle n one pitch before the even slot's (its partner's).
struct Head {
    int blockBytes = 0;  // bytes of one transfer column
    int rows = 0;        // nozzle rows of a head (slot)
    int emptyFirst = 0;  // fixed empty rows at the head's start and end: the heads are mounted so that
    int emptyLast = 0;   // their used rows continue one another
    bool staggered = false;
    int dpiBase = 180;  // the nozzle pitch (of a staggered pair: half a head's), 1 / dpiBase inch
    int feed = 2;       // media steps of a nozzle pitch, in VertMotorOneStepLength
    // How far each output channel's rows (channel c prints plane 7 - c) stand ahead of the head's rows, in
    // nozzle pitches: the channels of one head are staggered.
    std::array<double, 8> channelLead{};
    bool fineWindow = false;  // pass window in 1/1440 inch (else 1/720)
    bool subSampled = false;  // fires one column every X / 180 pixels, the passes stepping the phase
    std::vector<Stream> streams;
};

// The open head groups of a group mask: one run from group 0, else 0.
int Groups(int mask);
Head HeadOf(const MediaJob& job);
// Where nozzle `row` of head `slot` stands below the top nozzle of the column, in nozzle pitches, for
// the ink of `plane`.
double NozzlePitches(const Head& h, int groups, int slot, int row, int plane);
// Pixels between two columns of one pass, and between the first columns of successive phases.
int Multiplier(const MediaJob& job, const Head& h);
// The phase a pass fires at: the passes step it in the printer's order, changing every divisor passes.
int Phase(int multiplier, int divisor, int pass);

}  // namespace testing_support::media_heads
