#include "reference_pass.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <sstream>

#include "nexlio/passdata/head_types.h"

namespace passdata_test {

using namespace nexlio;

TestBand::TestBand(int lines, int64_t lineBytes) : lineBytes_(lineBytes), slots_(static_cast<size_t>(lines)) {
    // One allocation per line: a read past a plane either leaves the line (the sanitizers see it) or
    // picks up the next plane's bits (the comparison sees them).
    for (auto& slot : slots_) {
        planes_.emplace_back(new uint8_t[static_cast<size_t>(8 * lineBytes)]());
        for (int c = 0; c < 8; ++c) slot.plane[c] = planes_.back().get() + c * lineBytes;
    }
}

void TestBand::SetPlanes(int line, int planeCount) {
    slots_[static_cast<size_t>(line)].planeCount = planeCount;
}

void TestBand::SetPixel(int line, int channel, int pixel) {
    Plane(line, channel)[pixel / 8] |= static_cast<uint8_t>(0x80 >> (pixel % 8));
}

namespace {

struct Taken {
    int c;
    int slot;
    int64_t byteInSlot;
    int r;
    int64_t rho;
    int64_t line;
    bool keep55 = false;
    int64_t leadRow = -1;   // row of mask B, -1 none
    int64_t trailRow = -1;  // row of mask A
    // Type 6: the row lies in the leading or the trailing overlap rows of the dot-count rule.
    bool dotLead = false;
    bool dotTrail = false;
};

int64_t FloorHalf(int64_t x) {
    return x / 2;
}
int64_t CeilHalf(int64_t x) {
    return (x + 1) / 2;
}

// The row plans, one walk per builder pair, each as its own rules read.
class Planner {
  public:
    Planner(const CSendData& job, const ReferenceState& state) : j_(job), s_(state) {
        I = job.interleave;
        p = I != 1 ? state.interleavePhase : 0;
        R = 8 * int64_t{job.columnBytes};
        B = job.headBeginUnused;
        E = job.headEndUnused;
        V = job.overlapRows;
        Rm = job.passTouchRows;
        Q = int64_t{job.passNum} * I;
        masksOn = V > 0 && Rm > 0 && job.passTouchMaskA != nullptr;
        leading = state.passCount > Q;
    }

    std::vector<Taken> Plan() {
        const int type = j_.headType;
        const bool half = j_.halfHeadMode != 0;
        switch (type) {
            case 0:
            case 1:
            case 2:
                PlanPlain(type);
                break;
            case 3:
            case 9:
                PlanMasking(1, 1, 64);
                break;
            case 4:
            case 5:
            case 8:
                PlanMasking(1, 1, 32);
                break;
            case 12:
                PlanMasking(1, 1, 32);
                break;
            case 6:
                PlanType6();
                break;
            case 7:
            case 10:
            case 11:
            case 13:
            case 21:
                PlanPair(type);
                break;
            case 14:
                PlanTwoPairs(64, 1, 1);
                break;
            case 17:
            case 18:
                PlanMasking(6, 6, 64);
                break;
            case 19:
            case 20:
                PlanMasking(1, 1, 48);
                break;
            case 22:
            case 27:
                PlanStaggered();
                break;
            case 23:
            case 25:
                half ? PlanHalf(false) : PlanSingleRow(23, 4);
                break;
            case 24:
                PlanTwoPairs(23, 0, 4);
                break;
            case 26:
                half ? PlanHalf(true) : PlanSingleRow(24, 8);
                break;
        }
        return std::move(takes_);
    }

    bool Thins() const { return j_.headType > 2; }
    int64_t Lines() const { return j_.bandLines + (j_.headType > 2 && j_.headType != 6 ? I * V : 0); }
    // Ink-thinning bands count from this row past the not-used rows.
    int64_t InkRowOffset() const { return j_.headType == 7 ? 0 : 1; }

  private:
    int64_t MaskRow(int64_t x) const { return x < j_.maskRows ? x : -1; }

    // A slot of `groups` row groups whose last `tail` rows are empty (its fixed empty rows and the end rows
    // it leaves): the end of the rows of group g that can take lines. More end rows than one group holds
    // reach back into the groups before the last.
    static int64_t TailEnd(int64_t end, int64_t groups, int64_t tail, int64_t g) {
        return tail > 8 ? std::min(end, std::max<int64_t>(8 * groups - tail - 8 * g, 0)) : end;
    }

    void Take(int c, int slot, int64_t byte, int64_t k, int r, int64_t line, int64_t lead = -1,
              int64_t trail = -1, bool keep55 = false) {
        takes_.push_back(Taken{c, slot, byte, r, k + r, line, keep55, lead, trail});
    }

    // Head types 0, 1, 2: one line per row, fixed empty rows at each head's ends.
    void PlanPlain(int type) {
        const int n = j_.columnBytes / j_.headColumnBytes;
        const std::vector<int64_t> changes =
            type == 2 ? std::vector<int64_t>{504} : std::vector<int64_t>{120, 248, 376, 504};
        for (int c = 0; c < 8; ++c) {
            int64_t line = p;
            int slot = n - 1;
            int64_t bytes[4] = {};
            for (int64_t k = 0; k < R && line < j_.bandLines; k += 8) {
                const int64_t g = k / 8;
                int first = 0, count = 8;
                if (type == 1 && g % 16 == 0) first = 1, count = 7;
                if (type == 1 && g % 16 == 15) count = 7;
                if (type == 2 && g % 64 == 0) first = 6, count = 2;
                if (type == 2 && g % 64 == 63) count = 2;
                for (int r = first; r < first + count; ++r) {
                    Take(c, slot, bytes[slot], k, r, line + (r - first) * I, -1, -1,
                         type == 0 && k == 0 && r < V);
                }
                bytes[slot] += 1;
                if (std::find(changes.begin(), changes.end(), k) != changes.end()) slot -= 1;
                line += count * I;
            }
        }
    }

    // The masking single heads. The overlap rows are the first V and the last V rows that take lines.
    void PlanMasking(int a, int z, int H) {
        const int n = j_.columnBytes / j_.headColumnBytes;
        const int64_t L0 = B + a;
        const int64_t T0 = R - E - V - z;
        for (int c = 0; c < 8; ++c) {
            int64_t remaining = B;
            int slot = n - 1;
            int64_t line = p;
            int64_t bytes[4] = {};
            for (int64_t k = 0; k < R && line < Lines(); k += 8) {
                const int64_t F = std::min<int64_t>(remaining, k == 0 ? 8 - a : 8);
                remaining -= F;
                int64_t first = F, end = 8;
                if (k == 0) {
                    first = a + F;
                } else if ((k / 8) % H == 0) {
                    first = a;
                } else if (k == R - 8) {
                    first = 0, end = 8 - z - E;
                } else if ((k / 8) % H == H - 1) {
                    first = 0, end = 8 - z;
                }
                if (slot == 0) end = TailEnd(end, H, z + E, (k / 8) % H);
                for (int64_t r = first; r < end; ++r) {
                    const int64_t rho = k + r;
                    int64_t lead = -1, trail = -1;
                    if (masksOn && leading && rho >= L0 && rho < L0 + V) lead = MaskRow((rho - L0) % Rm);
                    if (masksOn && rho >= T0) trail = MaskRow((rho - T0) % Rm);
                    Take(c, slot, bytes[slot], k, static_cast<int>(r), line + (r - first) * I, lead, trail);
                }
                bytes[slot] += 1;
                if ((k / 8) % H == H - 1) slot -= 1;
                line += std::max<int64_t>(end - first, 0) * I;
            }
        }
    }

    // Type 6: single heads of 254 used rows; the not-used rows at the first head's start, the end rows
    // at every head's end; only the band is read; the overlap rows are thinned by their dots.
    void PlanType6() {
        const int n = j_.columnBytes / 32;
        for (int c = 0; c < 8; ++c) {
            int64_t remaining = B;
            int slot = n - 1;
            int64_t line = p;
            int64_t bytes[4] = {};
            for (int64_t k = 0; k < R && line < Lines(); k += 8) {
                const int64_t g = (k / 8) % 32;
                const int64_t F = std::min<int64_t>(remaining, k == 0 ? 7 : 8);
                remaining -= F;
                int64_t first = F, end = 8;
                if (k == 0) {
                    first = 1 + F;
                } else if (g == 0) {
                    first = 1;
                } else if (g == 31) {
                    first = 0, end = std::max<int64_t>(7 - E, 0);
                }
                end = TailEnd(end, 32, 1 + E, g);
                for (int64_t r = first; r < end; ++r) {
                    const int64_t rho = k + r;
                    Taken t{c, slot, bytes[slot], static_cast<int>(r), rho, line + (r - first) * I};
                    t.dotLead = rho >= B + 1 && rho < B + V + 1;
                    t.dotTrail = rho >= R - 1 - V - E;
                    takes_.push_back(t);
                }
                bytes[slot] += 1;
                if (g == 31) slot -= 1;
                line += std::max<int64_t>(end - first, 0) * I;
            }
        }
    }

    // A pair's nozzles fall between each other: nozzle u (after the fixed empty rows) of the first head
    // is place 2u of the pair, its partner's 2u + 1, and type 14's second pair follows its first. The
    // places from B print, place B + n line p + n x interleave, up to the last E; the overlap places
    // are the first and the last V that print, each taking the mask row of its number among them.
    void PairMasks(Taken& t, int64_t place, int64_t places) const {
        if (!masksOn) return;
        if (leading && place >= B && place < B + V) t.leadRow = MaskRow((place - B) % Rm);
        const int64_t T = places - E - V;
        if (place >= T && place < T + V) t.trailRow = MaskRow((place - T) % Rm);
    }

    // Types 7, 10, 11, 13, 21: a staggered pair. The first head (slot 1) leaves ceil(B/2) nozzles unused
    // and floor(E/2) at its end, its partner floor(B/2) and ceil(E/2); each head takes every second
    // line from the line of its first printing place. (Here and in the other members whose next slot
    // takes its lines afresh, a slot that has used up the band's lines still hands over to the next.)
    void PlanPair(int type) {
        const int H = type == 11 || type == 13 ? 64 : 32;
        const int64_t a = type == 7 ? 0 : 1, z = a, Hr = 8 * H, U = Hr - a - z;
        const int n = j_.columnBytes / H;
        const int64_t b1 = CeilHalf(B), b0 = FloorHalf(B), e1 = FloorHalf(E), e0 = CeilHalf(E);
        for (int c = 0; c < 8; ++c) {
            int64_t remaining[2] = {b0, b1};
            int slot = n - 1;
            int64_t line = p + (2 * b1 - B) * I;
            int64_t bytes[4] = {};
            for (int64_t k = 0; k < R && (line < Lines() || slot > 0); k += 8) {
                const int64_t g = (k / 8) % H;
                const int64_t F = std::min<int64_t>(remaining[slot], g == 0 ? 8 - a : 8);
                remaining[slot] -= F;
                int64_t first = F, end = 8;
                if (g == 0) {
                    first = a + F;
                } else if (g == H - 1) {
                    first = 0, end = std::max<int64_t>(8 - z - (slot == 1 ? e1 : e0), 0);
                }
                end = TailEnd(end, H, z + (slot == 1 ? e1 : e0), g);
                for (int64_t r = first; r < end; ++r) {
                    const int64_t rho = k + r;
                    Taken t{c, slot, bytes[slot], static_cast<int>(r), rho, line + (r - first) * 2 * I};
                    const int64_t u = rho - (slot == 1 ? 0 : Hr) - a;
                    PairMasks(t, 2 * u + (slot == 1 ? 0 : 1), 2 * U);
                    takes_.push_back(t);
                }
                bytes[slot] += 1;
                line += std::max<int64_t>(end - first, 0) * 2 * I;
                if (g == H - 1) {
                    slot -= 1;
                    line = p + (2 * b0 + 1 - B) * I;
                }
            }
        }
    }

    // Types 14 and 24: two staggered pairs, slots 3 and 2, then 1 and 0 (H bytes a head, a empty rows
    // before its nozzles and z after them). The begin shares fall on the first pair, the end shares on
    // the second; each head starts on the line of its first printing place. The first heads (the odd
    // slots) count one skip together, their partners the other.
    void PlanTwoPairs(int H, int a, int z) {
        const int64_t Hr = 8 * int64_t{H}, U = Hr - a - z;
        const int n = std::min(j_.columnBytes / H, 4);
        const int64_t b1 = CeilHalf(B), b0 = FloorHalf(B), e1 = FloorHalf(E), e0 = CeilHalf(E);
        const int lastPair = std::min(2, (n + 1) / 2) - 1;
        auto firstHead = [n](int slot) { return n > 1 && (n - 1 - slot) % 2 == 0; };
        auto startLine = [&](int slot) {
            const int64_t fromTop = n - 1 - slot;
            const int64_t skipped = fromTop / 2 == 0 ? (firstHead(slot) ? b1 : b0) : 0;
            const int64_t place = 2 * U * (fromTop / 2) + 2 * skipped + (firstHead(slot) ? 0 : 1);
            return n > 1 ? p + (place - B) * I : p;
        };
        for (int c = 0; c < 8; ++c) {
            int64_t remaining[2] = {b0, b1};  // partners, first heads
            int slot = n - 1;
            int64_t line = startLine(slot);
            int64_t bytes[4] = {};
            for (int64_t k = 0; k < R && (line < Lines() || slot > 0); k += 8) {
                if (slot < 0) continue;
                const int64_t g = (k / 8) % H;
                const int64_t fromTop = n - 1 - slot;
                const bool first = firstHead(slot);
                const int64_t share = fromTop / 2 == lastPair ? (first ? e1 : e0) : 0;
                int64_t& skip = remaining[first ? 1 : 0];
                const int64_t F = std::min<int64_t>(skip, g == 0 ? 8 - a : 8);
                skip -= F;
                int64_t from = F, end = 8;
                if (g == 0) from = a + F;
                if (g == H - 1) from = 0, end = std::max<int64_t>(8 - z - share, 0);
                end = TailEnd(end, H, z + share, g);
                for (int64_t r = from; r < end; ++r) {
                    const int64_t rho = k + r;
                    Taken t{c, slot, bytes[slot], static_cast<int>(r), rho, line + (r - from) * 2 * I};
                    const int64_t u = rho - fromTop * Hr - a;
                    PairMasks(t, 2 * U * (fromTop / 2) + 2 * u + (first ? 0 : 1), 4 * U);
                    takes_.push_back(t);
                }
                bytes[slot] += 1;
                line += std::max<int64_t>(end - from, 0) * 2 * I;
                if (g == H - 1) {
                    slot -= 1;
                    if (slot >= 0) line = startLine(slot);
                }
            }
        }
    }

    // Types 23 and 25 (G 23, T 4) and type 26 (G 24, T 8).
    void PlanSingleRow(int G, int T) {
        const int n = j_.columnBytes / G;
        for (int c = 0; c < 8; ++c) {
            int64_t remaining = B;
            int slot = n - 1;
            int64_t line = p;
            int64_t bytes[4] = {};
            for (int64_t k = 0; k < R && (line < Lines() || slot > 0); k += 8) {
                const int64_t F = std::min<int64_t>(remaining, 8);
                remaining -= F;
                const int64_t g = (k / 8) % G;
                int64_t first = F, end = 8;
                if (k == 0) {
                    first = F;
                } else if (g == 0) {
                    first = 0;
                } else if (g == G - 1) {
                    first = 0;
                    end = k == R - 8 ? T - E : T;
                }
                if (slot == 0) end = TailEnd(end, G, 8 - T + E, g);
                for (int64_t r = first; r < end; ++r) {
                    const int64_t rho = k + r;
                    int64_t lead = -1, trail = -1;
                    if (masksOn && leading && rho >= B && rho < B + V) lead = MaskRow((rho - B) % Rm);
                    // The last V rows that take lines: the slot's last group leaves 8 - T rows.
                    const int64_t T0 = R - E - (8 - T) - V;
                    if (masksOn && T0 <= rho && rho < T0 + V) trail = MaskRow((rho - T0) % Rm);
                    Take(c, slot, bytes[slot], k, static_cast<int>(r), line + (r - first) * I, lead, trail);
                }
                bytes[slot] += 1;
                if (k == 8 * (G - 1)) {
                    slot -= 1;
                    line = p + I;
                } else {
                    line += std::max<int64_t>(end - first, 0) * I;
                }
            }
        }
    }

    // Types 22 and 27: a staggered pair; slot 1 (two slots open) takes the first shares. Its nozzle k
    // is place 2k of the pair, its partner's 2k + 1; places B on print the lines from p on, so with an
    // odd B the partner takes line p. The overlap places are the first V and the last V that print.
    void PlanStaggered() {
        const int n = j_.columnBytes / 23;
        const int64_t lastPlaces = 2 * 180 - E - V;
        const bool partnerFirst = n == 2 && B % 2 == 1;
        for (int c = 0; c < 8; ++c) {
            int64_t skip1 = CeilHalf(B), skip0 = FloorHalf(B);
            int slot = n - 1;
            int64_t line = p + (partnerFirst ? I : 0);
            int64_t bytes[4] = {};
            for (int64_t k = 0; k < R && (line < Lines() || slot > 0); k += 8) {
                if (slot >= 0) {
                    const bool first = n == 2 && slot == 1;
                    const int64_t Es = first ? FloorHalf(E) : CeilHalf(E);
                    int64_t& skip = first ? skip1 : skip0;
                    const int64_t F = std::min<int64_t>(skip, 8);
                    skip -= F;
                    const int64_t g = (k / 8) % 23;
                    int64_t from = F, end = 8;
                    if (g == 22) from = 0, end = std::max<int64_t>(4 - Es, 0);
                    end = TailEnd(end, 23, 4 + Es, g);
                    for (int64_t r = from; r < end; ++r) {
                        const int64_t rho = k + r;
                        int64_t lead = -1, trail = -1;
                        const int64_t nozzle = first || n == 1 ? rho : rho - 184;
                        const int64_t place = 2 * nozzle + (first ? 0 : 1);
                        if (masksOn && leading && B <= place && place < B + V) lead = MaskRow((place - B) % Rm);
                        if (masksOn && lastPlaces <= place && place < lastPlaces + V) {
                            trail = MaskRow((place - lastPlaces) % Rm);
                        }
                        Take(c, slot, bytes[slot], k, static_cast<int>(r), line + (r - from) * 2 * I, lead,
                             trail);
                    }
                    bytes[slot] += 1;
                    line += (end - from) * 2 * I;
                }
                // The slot steps down after group 176; a type 27 column's groups past its 23 x slots
                // groups have no slot and write nothing.
                if (k == 176 || k == 360) {
                    slot -= 1;
                    line = p + (partnerFirst ? 0 : I);
                }
            }
        }
    }

    // The half-head members: each channel on its half.
    void PlanHalf(bool type26) {
        for (int c = 0; c < 8; ++c) {
            int64_t start = 90, end = 0;
            const int mode = j_.halfHeadMode, cm = j_.colorMode8;
            const bool split = !s_.reverse || mode == 1;
            bool low = false, known = false;
            if (split && mode == 1 && cm == 0) known = true, low = c >= 4;
            if (split && mode == 1 && cm == 1) known = true, low = c >= 2;
            if (split && mode == 2 && cm == 0) known = true, low = c <= 3;
            if (split && mode == 2 && cm == 1) known = true, low = c <= 1;
            if (known) start = low ? 0 : 90, end = low ? 90 : 180;
            if (type26) start = known && low ? 0 : 90;
            int64_t line = p;
            int64_t byte = 0;
            for (int64_t k = 0; k < R && line < Lines(); k += 8) {
                const int64_t g = k / 8;
                int64_t first = 0, stop = 8;
                if (g < (start + B) / 8) stop = 0;
                if (g == (start + B) / 8) first = (start + B) % 8;
                if (!type26 && g == end / 8) stop = std::min<int64_t>(stop, end % 8);
                if (!type26 && g > end / 8) stop = 0;
                if (type26) stop = std::min<int64_t>(stop, std::max<int64_t>(R - E - k, 0));
                for (int64_t r = first; r < stop; ++r) {
                    const int64_t rho = k + r;
                    // The overlap rows: the first V and the last V of the channel's rows.
                    int64_t lead = -1, trail = -1;
                    const int64_t from = start + B;
                    const int64_t to = type26 ? R - E : end;
                    if (masksOn && leading && from <= rho && rho < from + V) lead = MaskRow((rho - from) % Rm);
                    if (masksOn && to - V <= rho && rho < to) trail = MaskRow((rho - to + V) % Rm);
                    Take(c, 0, byte, k, static_cast<int>(r), line + (r - first) * I, lead, trail);
                }
                byte += 1;
                line += std::max<int64_t>(stop - first, 0) * I;
            }
        }
    }

    const CSendData& j_;
    const ReferenceState& s_;
    int64_t I, p, R, B, E, V, Rm, Q;
    bool masksOn, leading;
    std::vector<Taken> takes_;
};

// Type 6's overlap-row rule for a byte of eight pixels (pixel 0 in bit 7), counted dot by dot.
uint8_t DotCountRule(uint8_t value, int channel, bool leading) {
    int dots = 0;
    for (int bit = 0; bit < 8; ++bit) dots += (value >> bit) & 1;
    uint8_t keep;
    if (dots <= 1) {
        keep = 0xFF;
    } else if (dots <= 3) {
        keep = leading ? 0xDD : 0xEE;
    } else if (dots <= 5) {
        if (channel == 5) {
            keep = leading ? 0x33 : 0xBB;
        } else if (channel == 3 || channel == 4) {
            keep = leading ? 0x11 : 0x44;
        } else {
            keep = leading ? 0xDD : 0xEE;
        }
    } else {
        keep = channel >= 3 && channel <= 5 ? 0x11 : (leading ? 0xDD : 0xEE);
    }
    return value & keep;
}

// The colour blocks, naively: the pattern column j of a block and its painting at every position.
void PaintBlocks(const CSendData& job, std::vector<uint8_t>& buffer, const PlaneOffsets& positions,
                 bool reverseLayout, int firstRow, int endRow) {
    const HeadType* type = FindHeadType(job.headType);
    const int n = job.columnBytes / job.headColumnBytes;
    const int64_t blockColumns = job.colorBlockWidth8;
    const int64_t cb = job.columnBytes;
    const int64_t patternAt = 16 * job.planeBytes;
    const bool solid = n >= 2 || type->colorBlock == ColorBlockKind::Solid;
    const bool hatched = !solid && type->colorBlock == ColorBlockKind::HatchedOneGroup;
    if (solid || hatched) {
        for (int64_t j = 0; j < blockColumns; ++j) {
            for (int64_t i = 0; i < cb; ++i) {
                uint8_t value = 0;
                if (solid) {
                    value = i < job.headColumnBytes ? 0xFF : 0;
                } else if (i >= std::max(firstRow / 8, 0) && i < (int64_t{endRow} + 7) / 8) {
                    for (int bit = 0; bit < 8; ++bit) {
                        if ((8 * i + bit) % 3 == j % 3) value |= static_cast<uint8_t>(0x80 >> bit);
                    }
                }
                buffer[static_cast<size_t>(patternAt + j * cb + i)] = value;
            }
        }
    }
    for (int c = 0; c < 8; ++c) {
        const int64_t block = reverseLayout ? 7 - c : c;
        for (int h = 0; h < n; ++h) {
            const int64_t position = positions[c][h];
            const int64_t planeStart = position / job.planeBytes * job.planeBytes;
            for (int64_t j = 0; j < blockColumns; ++j) {
                const int64_t dest = position + block * job.colorBlockBytes + j * cb;
                if (dest < planeStart || dest + job.headColumnBytes > planeStart + job.planeBytes) continue;
                for (int i = 0; i < job.headColumnBytes; ++i) {
                    buffer[static_cast<size_t>(dest + i)] |=
                        buffer[static_cast<size_t>(patternAt + j * cb + i)];
                }
            }
        }
    }
}

}  // namespace

std::vector<RowTake> ReferenceRowPlan(const CSendData& job, const ReferenceState& state) {
    std::vector<RowTake> out;
    Planner planner(job, state);
    for (const Taken& t : planner.Plan())
        if (t.line < planner.Lines()) out.push_back({t.c, t.slot, t.byteInSlot, t.r, t.rho, t.line});
    return out;
}

std::vector<uint8_t> ReferencePass(const CSendData& job, std::vector<uint8_t> buffer, const PicLineSlot* band,
                                   int64_t lineBytes, const PassBuildArgs& args,
                                   const ReferenceState& state) {
    const bool reverse = state.reverse;
    const int64_t planeBytes = job.planeBytes;
    const int64_t cb = job.columnBytes;
    const int64_t firstPlane = reverse ? 8 : 0;
    std::fill(buffer.begin() + firstPlane * planeBytes, buffer.begin() + (firstPlane + 8) * planeBytes, 0);

    Planner planner(job, state);
    const int64_t I = job.interleave;
    const int64_t scanned = planner.Lines();
    auto blank = [&](int64_t line) { return line >= job.storeLines || band[line].planeCount == 0; };
    int64_t i = 0, j = 0;
    while (i < scanned && blank(i)) ++i;
    while (j < scanned && blank(scanned - 1 - j)) ++j;
    const int first = static_cast<int>(i / I);
    const int last = static_cast<int>((scanned - j - 1) / I);

    PlaneOffsets positions = reverse ? job.revPlaneOffset : job.fwdPlaneOffset;
    const PlaneOffsets prepared = positions;
    const uint32_t leadBit = reverse ? CSendData::kTrailingBlockBit : CSendData::kLeadingBlockBit;
    const uint32_t trailBit = reverse ? CSendData::kLeadingBlockBit : CSendData::kTrailingBlockBit;
    const int n = job.columnBytes / job.headColumnBytes;
    if (job.colorBlockWidth8 > 0 && (job.passFlags & leadBit)) {
        PaintBlocks(job, buffer, positions, reverse, first, last);
        for (int c = 0; c < 8; ++c) {
            for (int h = 0; h < n; ++h)
                positions[c][h] += job.colorBlockDistance * cb + 8 * job.colorBlockBytes;
        }
    }

    // Which pixels a row reads: the whole line, or one sub-sampled block of it.
    const bool subSampled = FindHeadType(job.headType)->subSampledColumns;
    int64_t cols = args.width;
    int64_t startByte = 0;
    if (subSampled) {
        const int64_t ss = job.subSampling;
        cols = args.width / ss;
        const int64_t s1 = args.off1 / ss, s2 = args.off2 / ss;
        startByte = (cols + s1 + s2) * args.phase / 8 + s1 / 8;
    }
    const bool twoBit = job.headType == 0 && job.inputBitsCode == 4;
    // A row whose line lies past the lines the pass reads prints nothing: the next pass prints it.
    auto pixel = [&](int64_t line, int c, int64_t q) -> bool {
        if (line < 0 || line >= job.storeLines || line >= scanned) return false;
        const PicLineSlot& slot = band[line];
        if (slot.planeCount <= c || !slot.plane[c]) return false;
        if (twoBit) {
            const int64_t bit = 2 * q + (reverse ? 1 : 0);  // the dot's high bit first
            if (bit / 8 >= lineBytes) return false;
            return (slot.plane[c][bit / 8] >> (7 - bit % 8)) & 1;
        }
        const int64_t byte = startByte + q / 8;
        if (byte >= lineBytes) return false;
        return (slot.plane[c][byte] >> (7 - q % 8)) & 1;
    };

    const int64_t Q = int64_t{job.passNum} * I;
    const int64_t stepRows = job.passRows / Q;
    const int64_t MW = job.maskRowBytes;
    for (const Taken& t : planner.Plan()) {
        const int64_t position = positions[t.c][t.slot] + t.byteInSlot;
        bool thinned = false;
        const int64_t count = job.jobSettings.inkThinCount[t.c];
        if (planner.Thins() && count > 0) {
            const int64_t bandIndex = (t.rho - job.headBeginUnused - planner.InkRowOffset()) / stepRows;
            thinned = bandIndex < count / Q || bandIndex < count % Q;
        }
        for (int64_t m = 0; m < cols; ++m) {
            const int64_t q = reverse ? cols - 1 - m : m;
            if (!pixel(t.line, t.c, q)) continue;
            const uint8_t bit = static_cast<uint8_t>(0x80 >> (q % 8));
            if (thinned && !(job.jobSettings.inkThinMask[t.c][t.rho % 8] & bit)) continue;
            if (t.keep55 && !(0x55 & bit)) continue;
            const int64_t col = (q / 8) % std::max<int64_t>(MW, 1);
            if (t.leadRow >= 0 && !(job.passTouchMaskB[t.leadRow * MW + col] & bit)) continue;
            if (t.trailRow >= 0 && !(job.passTouchMaskA[t.trailRow * MW + col] & bit)) continue;
            if (t.dotLead || t.dotTrail) {
                // The rule looks at the whole byte of eight pixels, as ink thinning left it.
                uint8_t value = band[t.line].plane[t.c][startByte + q / 8];
                if (thinned) value &= job.jobSettings.inkThinMask[t.c][t.rho % 8];
                if (t.dotLead) value = DotCountRule(value, t.c, true);
                if (t.dotTrail) value = DotCountRule(value, t.c, false);
                if (!(value & bit)) continue;
            }
            buffer[static_cast<size_t>(position + m * cb)] |= static_cast<uint8_t>(0x80 >> t.r);
        }
    }

    if (job.colorBlockWidth8 > 0 && (job.passFlags & trailBit)) {
        const int64_t behind = (job.passFlags & leadBit)
                                   ? cols + 8 * job.colorBlockWidth8 + 2 * job.colorBlockDistance
                                   : cols + job.colorBlockDistance;
        for (int c = 0; c < 8; ++c) {
            for (int h = 0; h < n; ++h) positions[c][h] = prepared[c][h] + cb * behind;
        }
        PaintBlocks(job, buffer, positions, reverse, first, last);
    }
    return buffer;
}

std::string CheckPassAgainstReference(CSendData& job, const TestBand& band, const PassBuildArgs& args) {
    std::vector<uint8_t> before(job.passBuffer.get(), job.passBuffer.get() + job.passBufferBytes);
    ReferenceState state;
    state.passCount = job.passCount + 1;
    state.interleavePhase = job.interleavePhase;
    state.reverse = job.NextPassIsReverse();
    const std::vector<uint8_t> expected =
        ReferencePass(job, std::move(before), band.Slots(), band.LineBytes(), args, state);
    const PassPlaneTable* table = job.BuildPass(band.Slots(), args.width, args.phase, args.off1, args.off2);
    if (!table) return "no pass built";
    const PassPlaneTable& wanted = state.reverse ? job.revPlaneTable : job.fwdPlaneTable;
    if (table != &wanted) return "wrong plane table";
    const uint8_t* got = job.passBuffer.get();
    for (size_t k = 0; k < expected.size(); ++k) {
        if (got[k] != expected[k]) {
            std::ostringstream text;
            const int64_t plane = static_cast<int64_t>(k) / job.planeBytes;
            const int64_t inPlane = static_cast<int64_t>(k) % job.planeBytes;
            text << (state.reverse ? "reverse" : "forward") << " pass differs at byte " << k << " (plane "
                 << plane << ", column " << inPlane / job.columnBytes << ", column byte "
                 << inPlane % job.columnBytes << "): got " << int(got[k]) << ", want " << int(expected[k]);
            return text.str();
        }
    }
    return {};
}

}  // namespace passdata_test
