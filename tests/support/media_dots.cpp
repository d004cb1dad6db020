#include "support/media_dots.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "support/media_heads.h"

namespace testing_support {

using namespace media_heads;

namespace {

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
                case Walk::ByPosition:
                    dot = job.headPosition != 0 ? w : s.words - 1 - w;
                    break;
                case Walk::Up:
                    dot = w;
                    break;
                case Walk::Down:
                    dot = s.words - 1 - w;
                    break;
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
                    case Carries::Dots:
                        put(row, high ? 3 : 0), put(row + 1, low ? 3 : 0);
                        break;
                    case Carries::HighBits:
                        put(row, high ? 2 : 0), put(row + 1, low ? 2 : 0);
                        break;
                    case Carries::LowBits:
                        put(row, high ? 1 : 0), put(row + 1, low ? 1 : 0);
                        break;
                    case Carries::Drops:
                        put(row, static_cast<uint8_t>((high ? 2 : 0) | (low ? 1 : 0)));
                        break;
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
    std::snprintf(
        text, sizeof text,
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
        std::snprintf(
            line, sizeof line,
            "pass %zu %s phase %d at line %.2f: %lld drops, %lld on ink; %+d lines %+d pixels: %lld\n", p,
            f.forward ? "forward" : "reverse", f.phase, f.mediaLines, static_cast<long long>(f.drops),
            static_cast<long long>(f.onInk), f.bestLines, f.bestPixels,
            static_cast<long long>(f.onInkShifted));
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

// How many of `drops` (a sample of at most about `sample`) land on ink when shifted by (lines, pixels),
// less those that do not, scaled back to all of them.
int64_t Score(const MediaPicture& picture, const std::vector<const Drop*>& drops, int64_t lines,
              int64_t pixels, bool countMisses, size_t sample = 400) {
    const size_t stride = std::max<size_t>(1, drops.size() / sample);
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

// The picture's line 0: the shift that puts the first inked pass's drops best on the picture. A periodic
// picture (a checkerboard) fits a pass that stays clear of its edges at several shifts; of those, the one
// that puts all of the job's drops best on it, then the topmost.
int64_t LineZero(const MediaPicture& picture, const std::vector<const Drop*>& first,
                 const std::vector<const Drop*>& all) {
    double lowest = 1e18, highest = -1e18;
    for (const Drop* d : first) lowest = std::min(lowest, d->line), highest = std::max(highest, d->line);
    std::vector<int64_t> equals;
    int64_t best = INT64_MIN;
    const auto from = static_cast<int64_t>(std::floor(-highest));
    const int64_t to = picture.lines() - static_cast<int64_t>(std::ceil(lowest));
    for (int64_t dy = from; dy <= to; ++dy) {
        const int64_t score = Score(picture, first, dy, 0, true);
        if (score > best) best = score, equals.clear();
        if (score == best) equals.push_back(dy);
    }
    if (equals.empty()) return 0;
    int64_t shift = equals.front();
    int64_t bestAll = INT64_MIN;
    for (const int64_t dy : equals) {
        const int64_t score = equals.size() > 1 ? Score(picture, all, dy, 0, true, all.size()) : 0;
        if (score > bestAll) bestAll = score, shift = dy;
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
            if (on > f.onInkShifted || (on == f.onInkShifted && nearer))
                f.onInkShifted = on, f.bestLines = dy, f.bestPixels = dx;
        }
    }
    return f;
}

}  // namespace

MediaReport CheckMedia(const MediaJob& job, const MediaPicture& picture,
                       const std::vector<RecordedPass>& passes, std::vector<PassFit>* fits) {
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
    std::vector<const Drop*> all;
    all.reserve(landing.drops.size());
    for (const Drop& d : landing.drops) all.push_back(&d);
    const int64_t shift = LineZero(picture, byPass[static_cast<size_t>(landing.firstInked)], all);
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
    for (double lead : h.channelLead)
        lineSlack = std::max(lineSlack, lead * k.divisor - std::floor(lead * k.divisor));
    lineSlack += 1e-6;
    const double pixelSlack = std::min(0.49, 0.5 * k.tickPerUnit / k.pixelTicks + 1e-6);
    struct Spot {
        uint8_t drops = 0;
        uint8_t value = 0;
    };
    std::vector<Spot> spots(static_cast<size_t>(8) * picture.lines() * picture.width());
    auto spotAt = [&](int plane, int64_t y, int64_t x) -> Spot& {
        return spots[(static_cast<size_t>(plane) * picture.lines() + static_cast<size_t>(y)) *
                         picture.width() +
                     static_cast<size_t>(x)];
    };
    for (const Drop& d : landing.drops) {
        const double line = d.line + static_cast<double>(shift);
        const int64_t y = LineOf(line);
        const int64_t x = std::llround(d.pixel);
        if (std::abs(line - static_cast<double>(y)) > lineSlack ||
            std::abs(d.pixel - static_cast<double>(x)) > pixelSlack)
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
