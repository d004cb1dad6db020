#include "support/media_dots.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <random>

namespace testing_support {

// ---- Pictures -------------------------------------------------------------------------------------

MediaPicture::MediaPicture(int width, int lines, int bits)
    : width_(width), lines_(lines), bits_(bits), values_(static_cast<size_t>(8) * width * lines, 0) {}

std::vector<uint8_t> MediaPicture::PackedRow(int plane, int line, int rowBytes) const {
    std::vector<uint8_t> row(static_cast<size_t>(rowBytes), 0);
    const int perByte = 8 / bits_;
    for (int x = 0; x < width_ && x / perByte < rowBytes; ++x) {
        const int v = At(plane, line, x);
        const int shift = 8 - bits_ * (x % perByte + 1);
        row[static_cast<size_t>(x / perByte)] |= static_cast<uint8_t>((bits_ == 1 ? (v != 0) : v) << shift);
    }
    return row;
}

std::vector<uint8_t> MediaPicture::SendALineRows(int line, int rowBytes) const {
    std::vector<uint8_t> rows;
    for (int r = 0; r < 8; ++r) {
        const auto row = PackedRow(7 - r, line, rowBytes);
        rows.insert(rows.end(), row.begin(), row.end());
    }
    return rows;
}

int64_t MediaPicture::Dots(int plane) const {
    const auto first = values_.begin() + static_cast<ptrdiff_t>(plane) * lines_ * width_;
    return std::count_if(first, first + static_cast<ptrdiff_t>(lines_) * width_, [](uint8_t v) { return v != 0; });
}

namespace {

// A two-bit picture uses every drop; a one-bit one only 1.
uint8_t DropOf(int bits, int n) {
    return bits == 1 ? 1 : static_cast<uint8_t>(1 + n % 3);
}

template <typename Inked>
MediaPicture Drawn(int width, int lines, int bits, unsigned planeMask, Inked inked) {
    MediaPicture picture(width, lines, bits);
    for (int c = 0; c < 8; ++c) {
        if (!(planeMask >> c & 1)) continue;
        for (int y = 0; y < lines; ++y)
            for (int x = 0; x < width; ++x)
                if (inked(c, y, x)) picture.Set(c, y, x, DropOf(bits, x + y + c));
    }
    return picture;
}

}  // namespace

MediaPicture DiagonalPicture(int width, int lines, int bits, unsigned planeMask) {
    return Drawn(width, lines, bits, planeMask, [width](int c, int y, int x) { return x == (y + 11 * c) % width; });
}

MediaPicture BorderPicture(int width, int lines, int bits, unsigned planeMask) {
    return Drawn(width, lines, bits, planeMask, [width, lines](int, int y, int x) {
        return x == 0 || y == 0 || x == width - 1 || y == lines - 1;
    });
}

MediaPicture CheckerPicture(int width, int lines, int bits, unsigned planeMask) {
    return Drawn(width, lines, bits, planeMask, [](int c, int y, int x) { return (x + y + c) % 2 == 0; });
}

MediaPicture NoisePicture(int width, int lines, int bits, unsigned planeMask, uint32_t seed) {
    MediaPicture picture(width, lines, bits);
    std::mt19937 engine(seed);  // the engine's sequence is the same everywhere; its distributions are not
    for (int c = 0; c < 8; ++c) {
        for (int y = 0; y < lines; ++y)
            for (int x = 0; x < width; ++x) {
                const uint32_t r = engine();
                if (planeMask >> c & 1) picture.Set(c, y, x, static_cast<uint8_t>(bits == 1 ? r >> 31 : r >> 30));
            }
    }
    return picture;
}

// ---- The heads ------------------------------------------------------------------------------------
//
// A transfer column is a run of 32-bit little-endian words. A stream is the run of words that feeds one
// nozzle row set of one head: word by word, the dots of consecutive nozzles, each dot as a high and a
// low bit per ink at the layout's bit positions. In a one-bit stream a dot is two neighbouring nozzles
// (the high bit the earlier one); in a drop stream it is one nozzle's drop. Heads of types 22 to 25 send
// every nozzle twice, in two halves of the column: one half carries the high bit of the nozzle's drop,
// the other its low bit (a one-bit job: both, or only the high half at 360 dpi across and above).

namespace {

struct Ink {
    int plane;
    int high;  // bit of the word for the dot's high bit, with PrintHeaderHighToLowSelect 0
    int low;
};
using Layout = std::vector<Ink>;

Layout Inks(std::initializer_list<int> planes, std::initializer_list<int> high, std::initializer_list<int> low) {
    Layout layout;
    auto h = high.begin();
    auto l = low.begin();
    for (int plane : planes) layout.push_back({plane, *h++, *l++});
    return layout;
}

const Layout kS6 = Inks({0, 1, 2, 3, 4, 5}, {29, 28, 27, 26, 25, 24}, {13, 12, 11, 10, 9, 8});
const Layout kE6 = Inks({0, 1, 2, 3, 4, 5}, {26, 24, 22, 20, 18, 16}, {10, 8, 6, 4, 2, 0});
const Layout kO6 = Inks({0, 1, 2, 3, 4, 5}, {27, 25, 23, 21, 19, 17}, {11, 9, 7, 5, 3, 1});
const Layout kP6a = Inks({0, 1, 2, 3, 4, 5}, {27, 26, 25, 24, 22, 20}, {11, 10, 9, 8, 6, 4});
const Layout kP6b = Inks({0, 1, 2, 3, 4, 5}, {31, 30, 29, 28, 23, 21}, {15, 14, 13, 12, 7, 5});
const Layout kQ0 = Inks({0, 1, 2, 3}, {27, 26, 25, 24}, {11, 10, 9, 8});
const Layout kQ1 = Inks({0, 1, 2, 3}, {31, 30, 29, 28}, {15, 14, 13, 12});
const Layout kQ2 = Inks({0, 1, 2, 3}, {23, 22, 21, 20}, {7, 6, 5, 4});
const Layout kQ3 = Inks({0, 1, 2, 3}, {19, 18, 17, 16}, {3, 2, 1, 0});
const Layout kE4a = Inks({0, 1, 2, 3}, {26, 24, 22, 20}, {10, 8, 6, 4});
const Layout kO4a = Inks({0, 1, 2, 3}, {27, 25, 23, 21}, {11, 9, 7, 5});
const Layout kE4b = Inks({0, 1, 2, 3}, {30, 28, 18, 16}, {14, 12, 2, 0});
const Layout kO4b = Inks({0, 1, 2, 3}, {31, 29, 19, 17}, {15, 13, 3, 1});
const Layout kE4 = Inks({2, 3, 4, 5}, {22, 20, 18, 16}, {6, 4, 2, 0});
const Layout kO4 = Inks({2, 3, 4, 5}, {23, 21, 19, 17}, {7, 5, 3, 1});
const Layout kR4 = Inks({2, 3, 4, 5}, {27, 26, 25, 24}, {11, 10, 9, 8});
const Layout kT4 = Inks({2, 3, 4, 5}, {31, 30, 29, 28}, {15, 14, 13, 12});
const Layout kE4h = Inks({2, 3, 4, 5}, {30, 28, 26, 24}, {14, 12, 10, 8});
const Layout kO4h = Inks({2, 3, 4, 5}, {31, 29, 27, 25}, {15, 13, 11, 9});
const Layout kL6 = Inks({0, 1, 2, 3, 4, 5}, {21, 20, 19, 18, 17, 16}, {5, 4, 3, 2, 1, 0});
const Layout kM6 = Inks({0, 1, 2, 3, 4, 5}, {13, 12, 11, 10, 9, 8}, {29, 28, 27, 26, 25, 24});
const Layout kN6 = Inks({0, 1, 2, 3, 4, 5}, {5, 4, 3, 2, 1, 0}, {21, 20, 19, 18, 17, 16});
const Layout kT23 = Inks({0, 1, 2, 3, 4, 5, 6, 7}, {23, 22, 21, 20, 19, 18, 17, 16}, {7, 6, 5, 4, 3, 2, 1, 0});
const Layout kT23r = Inks({0, 1, 2, 3, 4, 5, 6, 7}, {31, 30, 29, 28, 27, 26, 25, 24}, {15, 14, 13, 12, 11, 10, 9, 8});
const Layout kT25 = Inks({6, 4, 2, 3, 5, 7}, {21, 20, 19, 18, 17, 16}, {5, 4, 3, 2, 1, 0});
const Layout kT25r = Inks({6, 4, 2, 3, 5, 7}, {29, 28, 27, 26, 25, 24}, {13, 12, 11, 10, 9, 8});
const Layout kT26 = Inks({0, 2, 4, 1, 3, 5}, {13, 11, 9, 12, 10, 8}, {29, 27, 25, 28, 26, 24});
const Layout kT26r = Inks({0, 2, 4, 1, 3, 5}, {29, 27, 25, 28, 26, 24}, {13, 11, 9, 12, 10, 8});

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
    int dpiBase = 180;   // the nozzle pitch (of a staggered pair: half a head's), 1 / dpiBase inch
    int feed = 2;        // media steps of a nozzle pitch, in VertMotorOneStepLength
    // How far each output channel's rows (channel c prints plane 7 - c) stand ahead of the head's rows, in
    // nozzle pitches: the channels of one head are staggered.
    std::array<double, 8> channelLead{};
    bool fineWindow = false;  // pass window in 1/1440 inch (else 1/720)
    bool subSampled = false;  // fires one column every X / 180 pixels, the passes stepping the phase
    std::vector<Stream> streams;
};

Head MakeHead(int blockBytes, int rows, int emptyFirst, int emptyLast, bool staggered = false, int dpiBase = 180,
              int feed = 2) {
    Head h;
    h.blockBytes = blockBytes;
    h.rows = rows;
    h.emptyFirst = emptyFirst;
    h.emptyLast = emptyLast;
    h.staggered = staggered;
    h.dpiBase = dpiBase;
    h.feed = feed;
    return h;
}

int Groups(int mask) {
    int n = 0;
    for (int m = mask & 15; m & 1; m >>= 1) ++n;
    return ((mask & 15) >> n) == 0 ? n : 0;  // only one run from group 0
}

std::vector<Stream> Sub(std::initializer_list<std::pair<const Layout*, int>> layouts, int words, int firstWord = 0,
                        Carries carries = Carries::Dots) {
    std::vector<Stream> streams;
    for (const auto& [layout, slot] : layouts) streams.push_back({firstWord, words, *layout, slot, 0, carries});
    return streams;
}

// The streams of the general column: one per head, or two halves of one head.
std::vector<Stream> General(int type, int mask, int words) {
    switch (mask) {
        case 1:
            if (type == 0 || type == 1 || type == 2) return Sub({{&kS6, 0}}, words);
            if (type == 3 || type == 6) {
                // One head in two halves.
                return {{0, words, kE6, 0, 0}, {0, words, kO6, 0, 2 * words}};
            }
            return Sub({{&kE6, 0}}, words);
        case 3:
            if (type == 3) {
                return {{0, words, kE4a, 0, 0}, {0, words, kO4a, 0, 2 * words},
                        {0, words, kE4b, 1, 0}, {0, words, kO4b, 1, 2 * words}};
            }
            if (type == 4 || type == 5 || type == 8 || type == 9) return Sub({{&kE6, 0}, {&kO6, 1}}, words);
            return Sub({{&kP6a, 0}, {&kP6b, 1}}, words);
        case 7:
            return Sub({{&kQ0, 0}, {&kQ1, 1}, {&kQ2, 2}}, words);
        case 15:
            return Sub({{&kQ0, 0}, {&kQ1, 1}, {&kQ2, 2}, {&kQ3, 3}}, words);
        default:
            return {};
    }
}

std::vector<Stream> Family(std::initializer_list<const Layout*> bySlot, int groups, int words, int firstWord = 0) {
    std::vector<Stream> streams;
    int slot = 0;
    for (const Layout* layout : bySlot) {
        if (slot < groups) streams.push_back({firstWord, words, *layout, slot, 0});
        ++slot;
    }
    return streams;
}

// The two halves of a 720-byte column (types 22 to 25): per half, one layout per slot.
std::vector<Stream> Halves(const std::vector<const Layout*>& bySlot, bool highHalfFirst) {
    std::vector<Stream> streams;
    for (int half = 0; half < 2; ++half) {
        const bool high = (half == 0) == highHalfFirst;
        for (size_t slot = 0; slot < bySlot.size(); ++slot)
            streams.push_back({90 * half, 90, *bySlot[slot], static_cast<int>(slot), 0,
                               high ? Carries::HighBits : Carries::LowBits, Walk::Half});
    }
    return streams;
}

Head HeadOf(const MediaJob& job) {
    Head h;
    const int type = job.headType;
    const int mask = job.groupsMask & 15;
    const int groups = Groups(mask);
    const bool hp = job.headPosition != 0;
    const bool twoBit = job.colorBits == 2;
    switch (type) {
        case 0:
        case 1:
            h = MakeHead(256, 128, type == 1 ? 1 : 0, type == 1 ? 1 : 0);
            h.streams = General(type, mask, 64);
            break;
        case 2:
            h = MakeHead(1024, 512, 6, 6);
            h.streams = General(type, mask, 256);
            break;
        case 3:
            h = MakeHead(512, 512, 1, 1);
            h.streams = General(type, mask, 128);
            break;
        case 4:
        case 5:
            h = MakeHead(512, 256, 1, 1);
            h.streams = General(type, mask, 128);
            break;
        case 6:
            h = MakeHead(256, 256, 1, 1);
            h.dpiBase = 64;
            h.streams = General(type, mask, 64);
            break;
        case 7:
            h = MakeHead(512, 256, 0, 0, true, 360, 1);
            // The pair faces each other: slot 0 walks its nozzles from the last, slot 1 from the first.
            h.streams = {{0, 128, hp ? kL6 : kS6, 0, 0, Carries::Dots, Walk::Down},
                         {0, 128, hp ? kM6 : kN6, 1, 0, Carries::Dots, Walk::Up}};
            break;
        case 8:
            h = MakeHead(1024, 256, 1, 1);
            if (mask == 7) h.streams = Family({&kE4, &kO4, &kR4}, groups, 128, 128);
            else if (mask == 15) h.streams = Sub({{&kQ0, 0}, {&kQ1, 1}, {&kQ2, 2}, {&kQ3, 3}}, 128, 128);
            else h.streams = General(type, mask, 128);
            for (Stream& s : h.streams) s.firstWord = 128;  // the column's first half stays blank
            break;
        case 9:
            h = MakeHead(1024, 512, 1, 1);
            if (mask == 7 || mask == 15) h.streams = Family({&kE4, &kO4, &kR4, &kT4}, groups, 256);
            else h.streams = General(type, mask, 256);
            break;
        case 10:
            h = MakeHead(1024, 256, 1, 1, true, 360, 1);
            if (mask == 1 || mask == 3) h.streams = Family({&kE6, &kO6}, groups, 128, 128);
            break;
        case 11:
        case 13:
            h = MakeHead(1024, 512, 1, 1, true, 360, 1);
            if (mask == 1 || mask == 3) h.streams = Family({&kE6, &kO6}, groups, 256);
            break;
        case 12:
            h = MakeHead(512, 256, 1, 1);
            h.dpiBase = 90;
            h.feed = 4;
            if (mask == 1 && !twoBit) h.streams = Family({&kE6}, 1, 128);
            // A drop of two bits: its high bit at the even positions.
            if (mask == 1 && twoBit) {
                h.streams = {{0, 128, kE6, 0, 0, Carries::HighBits}, {0, 128, kO6, 0, 0, Carries::LowBits}};
            }
            break;
        case 14:
            h = MakeHead(1024, 512, 1, 1, true, 360, 1);
            h.streams = Family({&kE4, &kO4, &kR4, &kT4}, groups, 256);
            break;
        case 17:
            h = MakeHead(1024, 512, 6, 6);
            h.streams = Family({&kE4, &kO4, &kR4, &kT4}, groups, 256);
            break;
        case 18:
            h = MakeHead(1024, 512, 6, 6);
            h.streams = mask <= 3 ? Family({&kE6, &kO6}, groups, 256) : Family({&kE4, &kO4, &kR4, &kT4}, groups, 256);
            break;
        case 19:
            h = MakeHead(768, 384, 1, 1);
            h.streams = Family({&kE4, &kO4, &kR4, &kT4}, groups, 192);
            break;
        case 20:
            h = MakeHead(768, 384, 1, 1);
            h.streams = mask <= 3 ? Family({&kE6, &kO6}, groups, 192) : Family({&kE4, &kO4, &kR4, &kT4}, groups, 192);
            break;
        case 21:
            h = MakeHead(512, 256, 1, 1, true, 180, 2);
            if (mask == 1 && !twoBit) h.streams = Family({&kE6}, 1, 128);
            if (mask == 3 && !twoBit) h.streams = Family({&kE4, &kE4h}, 2, 128);
            // A drop of two bits: its high bit at the odd positions.
            if (mask == 1 && twoBit) {
                h.streams = {{0, 128, kO6, 0, 0, Carries::HighBits}, {0, 128, kE6, 0, 0, Carries::LowBits}};
            }
            if (mask == 3 && twoBit) {
                h.streams = {{0, 128, kO4, 0, 0, Carries::HighBits}, {0, 128, kO4h, 1, 0, Carries::HighBits},
                             {0, 128, kE4, 0, 0, Carries::LowBits}, {0, 128, kE4h, 1, 0, Carries::LowBits}};
            }
            break;
        case 22:
            h = MakeHead(720, 184, 0, 4, true, 360, 1);
            if (mask == 3) h.streams = Halves({hp ? &kO4 : &kO4h, hp ? &kE4 : &kE4h}, true);
            break;
        case 23:
            h = MakeHead(720, 184, 0, 4);
            if (mask == 1) h.streams = Halves({hp ? &kT23 : &kT23r}, true);
            break;
        case 24:
            h = MakeHead(720, 184, 0, 4, true, 360, 1);
            if (mask == 15) {
                h.streams = Halves({hp ? &kO4 : &kO4h, hp ? &kE4 : &kE4h, hp ? &kO4h : &kO4, hp ? &kE4h : &kE4},
                                   true);
            }
            break;
        case 25:
            h = MakeHead(720, 184, 0, 4);
            if (mask == 1) h.streams = Halves({hp ? &kT25 : &kT25r}, false);
            break;
        case 26:
            h = MakeHead(768, 192, 0, 0);
            h.dpiBase = 150;
            // One word a nozzle, its drop in two bits.
            if (mask == 1) h.streams = {{0, 192, hp ? kT26 : kT26r, 0, 0, Carries::Drops}};
            break;
        case 27:
            h = MakeHead(768, 192, 0, 0, true, 300, 1);  // no column layout: it sends nothing
            break;
        default:
            break;  // 15, 16: no head
    }
    // The channels of these heads are staggered: output channels 0, 2, 4 and 6 of types 23 and 26 stand a
    // pitch ahead of the others, channels 0, 1 and 5 of type 25 half a pitch (the host stream delays them
    // as much, to the whole line).
    if (type == 23 || type == 26) h.channelLead = {1, 0, 1, 0, 1, 0, 1, 0};
    if (type == 25) h.channelLead = {0.5, 0.5, 0, 0, 0, 0.5, 0, 0};
    h.fineWindow = type == 13 || (type >= 22 && type <= 27);
    h.subSampled = h.fineWindow;
    if (groups == 0) h.streams.clear();
    return h;
}

// Where nozzle `row` of head `slot` stands below the top nozzle of the column, in nozzle pitches, for
// the ink of `plane`.
double NozzlePitches(const Head& h, int groups, int slot, int row, int plane) {
    const int used = h.rows - h.emptyFirst - h.emptyLast;
    const int fromTop = groups - 1 - slot;
    const int r = row - h.emptyFirst;
    if (!h.staggered) return fromTop * used + r - h.channelLead[static_cast<size_t>(7 - plane)];
    // Pairs from the top; the first head of a pair is the odd slot (with one group, the lone slot 0
    // stands as a partner).
    const int pair = fromTop / 2;
    const bool first = fromTop % 2 == 0 && groups > 1;
    return pair * 2 * used + 2 * r + (first ? 0 : 1);
}

// Pixels between two columns of one pass, and between the first columns of successive phases.
int Multiplier(const MediaJob& job, const Head& h) {
    if (!h.subSampled || job.xDpi < 360) return 1;
    if (job.mode360 == 1 && job.headType != 26 && job.headType != 13) return job.xDpi / 360;
    return job.xDpi / 180;
}

// The phase a pass fires at: the passes step it in the printer's order, changing every divisor passes.
int Phase(int multiplier, int divisor, int pass) {
    static const std::vector<std::vector<int>> kOrder = {
        {0}, {0, 1}, {0, 1, 2, 3}, {0, 4, 2, 6, 1, 5, 3, 7}, {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 7, 15, 3, 11, 5, 13}};
    int index = 0;
    switch (multiplier) {
        case 2: index = 1; break;
        case 4: index = 2; break;
        case 8: index = 3; break;
        case 16: index = 4; break;
        default: return 0;
    }
    return kOrder[static_cast<size_t>(index)][static_cast<size_t>((pass % (multiplier * divisor)) / divisor)];
}

uint32_t Word(const std::vector<uint8_t>& bytes, size_t at) {
    if (at + 4 > bytes.size()) {
        uint32_t w = 0;
        for (size_t i = 0; at + i < bytes.size() && i < 4; ++i) w |= uint32_t{bytes[at + i]} << (8 * i);
        return w;
    }
    return bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | (uint32_t{bytes[at + 3]} << 24);
}

// The line a drop falls on: the nearest, half a line up.
int64_t LineOf(double line) {
    return static_cast<int64_t>(std::floor(line + 0.5 + 1e-9));
}

// A drop as it reached the media, before it is judged.
struct Drop {
    int pass;
    int plane;
    double line;   // lines below where the first pass with ink has its line 0
    double pixel;  // pixels right of the picture's first column
    uint8_t value;
};

// The drops of one transfer column: every nozzle's value per plane, collected from its streams.
void DecodeColumn(const Head& h, const MediaJob& job, const std::vector<uint8_t>& bytes, size_t at,
                  std::vector<uint8_t>& nozzles, std::vector<int>& touched) {
    const bool swap = job.highToLow != 0;
    for (const Stream& s : h.streams) {
        for (int w = 0; w < s.words; ++w) {
            const uint32_t word = Word(bytes, at + 4 * static_cast<size_t>(s.firstWord + w));
            if (word == 0) continue;
            // The stream's dot in this word; the half walk leaves its last two words and first byte
            // unsent with headPosition 0.
            int dot = w;
            switch (s.walk) {
                case Walk::ByPosition: dot = job.headPosition != 0 ? w : s.words - 1 - w; break;
                case Walk::Up: dot = w; break;
                case Walk::Down: dot = s.words - 1 - w; break;
                case Walk::Half:
                    if (job.headPosition == 0 && w >= 88) continue;
                    dot = job.headPosition != 0 ? w : 91 - w;
                    break;
            }
            for (const Ink& ink : s.layout) {
                const bool high = word >> (swap ? ink.low : ink.high) & 1;
                const bool low = word >> (swap ? ink.high : ink.low) & 1;
                auto put = [&](int row, uint8_t bits) {
                    if (!bits || row < 0 || row >= h.rows) return;
                    const int index = ((s.slot * h.rows) + row) * 8 + ink.plane;
                    if (nozzles[static_cast<size_t>(index)] == 0) touched.push_back(index);
                    nozzles[static_cast<size_t>(index)] |= bits;
                };
                const int row = s.firstRow + (s.carries == Carries::Drops ? dot : 2 * dot);
                switch (s.carries) {
                    case Carries::Dots: put(row, high ? 3 : 0), put(row + 1, low ? 3 : 0); break;
                    case Carries::HighBits: put(row, high ? 2 : 0), put(row + 1, low ? 2 : 0); break;
                    case Carries::LowBits: put(row, high ? 1 : 0), put(row + 1, low ? 1 : 0); break;
                    case Carries::Drops: put(row, static_cast<uint8_t>((high ? 2 : 0) | (low ? 1 : 0))); break;
                }
            }
        }
    }
}

}  // namespace

unsigned CarriedPlanes(const MediaJob& job) {
    unsigned planes = 0;
    for (const Stream& s : HeadOf(job).streams)
        for (const Ink& ink : s.layout) planes |= 1u << ink.plane;
    return planes;
}

int UsedNozzleRows(const MediaJob& job) {
    const Head h = HeadOf(job);
    return (h.rows - h.emptyFirst - h.emptyLast) * Groups(job.groupsMask);
}

int FiringMultiplier(const MediaJob& job) {
    return Multiplier(job, HeadOf(job));
}

int ChannelDelayLines(const MediaJob& job, int outputChannel) {
    const Head h = HeadOf(job);
    const int divisor = std::max(1, job.yDpi / h.dpiBase);
    return static_cast<int>(h.channelLead[static_cast<size_t>(outputChannel & 7)] * divisor);
}

std::string MediaReport::Summary() const {
    char text[256];
    std::snprintf(text, sizeof text,
                  "%d passes, %lld dots: %lld in place, %lld missing, %lld extra, %lld inked twice, %lld wrong "
                  "value, %lld on planes no head prints, %lld off the grid",
                  passes, static_cast<long long>(dots), static_cast<long long>(inPlace),
                  static_cast<long long>(missing), static_cast<long long>(extra), static_cast<long long>(twice),
                  static_cast<long long>(wrongValue), static_cast<long long>(uncarried),
                  static_cast<long long>(offGrid));
    return text;
}

std::string Describe(const std::vector<PassFit>& fits) {
    std::string text;
    char line[200];
    for (size_t p = 0; p < fits.size(); ++p) {
        const PassFit& f = fits[p];
        std::snprintf(line, sizeof line, "pass %zu %s phase %d at line %.2f: %lld drops, %lld on ink; %+d lines %+d pixels: %lld\n", p,
                      f.forward ? "forward" : "reverse", f.phase, f.mediaLines, static_cast<long long>(f.drops),
                      static_cast<long long>(f.onInk), f.bestLines, f.bestPixels, static_cast<long long>(f.onInkShifted));
        text += line;
    }
    return text;
}

namespace {

// The job's scales: lines between two nozzle pitches and media steps a line; the pass window's unit, a
// pixel and a column cell in 1/1440 inch.
struct Scales {
    int divisor;
    double stepsPerLine;
    int tickPerUnit;
    double pixelTicks;
    int multiplier;
};

Scales ScalesOf(const MediaJob& job, const Head& h) {
    Scales s;
    s.divisor = std::max(1, job.yDpi / h.dpiBase);
    s.stepsPerLine = job.stepLength * h.feed / s.divisor;
    s.tickPerUnit = h.fineWindow ? 1 : 2;
    s.pixelTicks = 1440.0 / job.xDpi;
    s.multiplier = Multiplier(job, h);
    return s;
}

// Every drop the board fired, in lines below the media position of the first pass with ink and pixels
// right of that pass's first column.
struct Landing {
    std::vector<Drop> drops;
    int firstInked = -1;  // the pass; -1: no ink at all
    int64_t originSteps = 0;
};

Landing Land(const MediaJob& job, const Head& h, const Scales& k, int pageWidth,
             const std::vector<RecordedPass>& passes) {
    Landing out;
    if (h.streams.empty()) return out;
    const int groups = Groups(job.groupsMask);
    std::vector<uint8_t> nozzles(static_cast<size_t>(4) * h.rows * 8);
    std::vector<int> touched;
    double originTicks = 0;
    for (size_t p = 0; p < passes.size(); ++p) {
        const RecordedPass& pass = passes[p];
        const double phaseTicks = Phase(k.multiplier, k.divisor, static_cast<int>(p)) * k.pixelTicks;
        const double cellTicks = k.multiplier * k.pixelTicks;
        const double start = pass.windowStart.value_or(0) * k.tickPerUnit;
        const double end = pass.windowEnd.value_or(0) * k.tickPerUnit;
        const size_t columns = (pass.bytes.size() + h.blockBytes - 1) / h.blockBytes;
        for (size_t j = 0; j < columns; ++j) {
            DecodeColumn(h, job, pass.bytes, j * h.blockBytes, nozzles, touched);
            if (touched.empty()) continue;
            if (out.firstInked < 0) {
                out.firstInked = static_cast<int>(p);
                out.originSteps = pass.mediaSteps;
                originTicks = pass.forward ? start : end - pageWidth * k.pixelTicks;
            }
            // Forward passes fire from the window's start, reverse ones from its end.
            const double ticks = pass.forward ? start + static_cast<double>(j) * cellTicks + phaseTicks
                                              : end - (static_cast<double>(j) + 1) * cellTicks + phaseTicks;
            const double pixel = (ticks - originTicks) / k.pixelTicks;
            const double media = static_cast<double>(pass.mediaSteps - out.originSteps) / k.stepsPerLine;
            for (const int index : touched) {
                const uint8_t value = nozzles[static_cast<size_t>(index)];
                nozzles[static_cast<size_t>(index)] = 0;
                const int plane = index % 8;
                const int row = index / 8 % h.rows;
                const int slot = index / 8 / h.rows;
                const double line = media + NozzlePitches(h, groups, slot, row, plane) * k.divisor;
                out.drops.push_back({static_cast<int>(p), plane, line, pixel, value});
            }
            touched.clear();
        }
    }
    return out;
}

bool Inked(const MediaPicture& picture, int plane, int64_t line, int64_t x) {
    return line >= 0 && line < picture.lines() && x >= 0 && x < picture.width() &&
           picture.At(plane, static_cast<int>(line), static_cast<int>(x)) != 0;
}

// How many of `drops` (a sample of at most about 400) land on ink when shifted by (lines, pixels), less
// those that do not, scaled back to all of them.
int64_t Score(const MediaPicture& picture, const std::vector<const Drop*>& drops, int64_t lines, int64_t pixels,
              bool countMisses) {
    const size_t stride = std::max<size_t>(1, drops.size() / 400);
    int64_t score = 0;
    for (size_t i = 0; i < drops.size(); i += stride) {
        const Drop& d = *drops[i];
        if (Inked(picture, d.plane, LineOf(d.line) + lines, std::llround(d.pixel) + pixels))
            ++score;
        else if (countMisses)
            --score;
    }
    return score * static_cast<int64_t>(stride);
}

std::vector<std::vector<const Drop*>> ByPass(const Landing& landing, size_t passes) {
    std::vector<std::vector<const Drop*>> byPass(passes);
    for (const Drop& d : landing.drops) byPass[static_cast<size_t>(d.pass)].push_back(&d);
    return byPass;
}

// The picture's line 0: the shift that puts the first inked pass's drops best on the picture, the topmost
// of equals (a periodic picture fits at several).
int64_t LineZero(const MediaPicture& picture, const std::vector<const Drop*>& first) {
    double lowest = 1e18, highest = -1e18;
    for (const Drop* d : first) lowest = std::min(lowest, d->line), highest = std::max(highest, d->line);
    int64_t shift = 0;
    int64_t best = INT64_MIN;
    const auto from = static_cast<int64_t>(std::floor(-highest));
    const int64_t to = picture.lines() - static_cast<int64_t>(std::ceil(lowest));
    for (int64_t dy = from; dy <= to; ++dy) {
        const int64_t score = Score(picture, first, dy, 0, true);
        if (score > best) best = score, shift = dy;
    }
    return shift;
}

PassFit Fit(const MediaPicture& picture, const std::vector<const Drop*>& drops, int64_t shift) {
    PassFit f;
    f.drops = static_cast<int64_t>(drops.size());
    f.onInk = Score(picture, drops, shift, 0, false);
    f.onInkShifted = -1;
    for (int dy = -24; dy <= 24; ++dy) {
        for (int dx = -4; dx <= 4; ++dx) {
            const int64_t on = Score(picture, drops, shift + dy, dx, false);
            const bool nearer = std::abs(dy) + std::abs(dx) < std::abs(f.bestLines) + std::abs(f.bestPixels);
            if (on > f.onInkShifted || (on == f.onInkShifted && nearer)) f.onInkShifted = on, f.bestLines = dy, f.bestPixels = dx;
        }
    }
    return f;
}

}  // namespace

MediaReport CheckMedia(const MediaJob& job, const MediaPicture& picture, const std::vector<RecordedPass>& passes,
                       std::vector<PassFit>* fits) {
    MediaReport report;
    report.passes = static_cast<int>(passes.size());
    const Head h = HeadOf(job);
    const Scales k = ScalesOf(job, h);
    const unsigned carried = CarriedPlanes(job);
    for (int c = 0; c < 8; ++c) {
        report.dotsOfPlane[c] = picture.Dots(c);
        (carried >> c & 1 ? report.dots : report.uncarried) += report.dotsOfPlane[c];
    }
    const int pageWidth = job.pageWidth > 0 ? job.pageWidth : (picture.width() + 127) / 128 * 128;
    const Landing landing = Land(job, h, k, pageWidth, passes);
    if (landing.firstInked < 0) {
        report.missing = report.dots;
        return report;
    }
    const auto byPass = ByPass(landing, passes.size());
    const int64_t shift = LineZero(picture, byPass[static_cast<size_t>(landing.firstInked)]);
    if (fits) {
        fits->clear();
        for (size_t p = 0; p < passes.size(); ++p) {
            PassFit f = Fit(picture, byPass[p], shift);
            f.forward = passes[p].forward;
            f.phase = Phase(k.multiplier, k.divisor, static_cast<int>(p));
            f.mediaLines = static_cast<double>(passes[p].mediaSteps - landing.originSteps) / k.stepsPerLine +
                           static_cast<double>(shift);
            fits->push_back(f);
        }
    }

    // Every drop on its nearest spot. It is on the grid within half a media step of a line (or, for a
    // staggered channel that whole lines cannot reach, half a pitch at an odd divisor, what is left) and
    // half a board unit of a column.
    double lineSlack = 0.5 / k.stepsPerLine;
    for (double lead : h.channelLead) lineSlack = std::max(lineSlack, lead * k.divisor - std::floor(lead * k.divisor));
    lineSlack += 1e-6;
    const double pixelSlack = std::min(0.49, 0.5 * k.tickPerUnit / k.pixelTicks + 1e-6);
    struct Spot {
        uint8_t drops = 0;
        uint8_t value = 0;
    };
    std::vector<Spot> spots(static_cast<size_t>(8) * picture.lines() * picture.width());
    auto spotAt = [&](int plane, int64_t y, int64_t x) -> Spot& {
        return spots[(static_cast<size_t>(plane) * picture.lines() + static_cast<size_t>(y)) * picture.width() +
                     static_cast<size_t>(x)];
    };
    for (const Drop& d : landing.drops) {
        const double line = d.line + static_cast<double>(shift);
        const int64_t y = LineOf(line);
        const int64_t x = std::llround(d.pixel);
        if (std::abs(line - static_cast<double>(y)) > lineSlack || std::abs(d.pixel - static_cast<double>(x)) > pixelSlack)
            ++report.offGrid;
        if (y < 0 || y >= picture.lines() || x < 0 || x >= picture.width()) {
            ++report.extra;
            continue;
        }
        Spot& spot = spotAt(d.plane, y, x);
        if (spot.drops < 255) ++spot.drops;
        spot.value = d.value;
    }
    for (int c = 0; c < 8; ++c) {
        if (!(carried >> c & 1)) continue;
        for (int y = 0; y < picture.lines(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                const Spot& spot = spotAt(c, y, x);
                const uint8_t want = picture.At(c, y, x);
                if (spot.drops > 1) report.twice += spot.drops - 1;
                if (want == 0) {
                    report.extra += spot.drops > 0;
                } else if (spot.drops == 0) {
                    ++report.missing;
                } else {
                    ++report.inPlace;
                    ++report.inPlaceOfPlane[c];
                    // A one-bit job's drop is the head's; a two-bit one's must be the pixel's.
                    if (picture.bits() == 2 && spot.drops == 1 && spot.value != want) ++report.wrongValue;
                }
            }
        }
    }
    return report;
}

}  // namespace testing_support
