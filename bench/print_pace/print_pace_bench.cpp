// The pace of a 720 dpi, four-colour job sent line by line as a host sends it, on the simulated board
// with its motors timed as the shared board's are (the sample machine: 2 steps a carriage unit, an encoder
// that agrees with the record), against the bound that the carriage's travel and the engine's own fixed
// pauses set for that width:
//   - the pass move, as long as the board takes for its block (speed-up, then the carriage speed code);
//   - the 100 ms pause after the carriage start, where the move is shorter (it runs during the move);
//   - the two 1 ms pauses between the encoder reads of the two carriage waits before each pass;
//   - the 100 ms settle pause after each carriage correction, and the correction's own move (none where
//     the encoder agrees).
// The media feed after a pass runs while the next pass's first buffers are pushed (the pass move then
// waits until the media stands), and the engine is woken for each pass rather than looking at its slot
// every 10 ms: neither adds to the bound.
// "ratio" is the steady pass period (between pass moves, the job's first and last passes left out) over
// that bound; "lines_per_s" the steady rate at which the job took its lines, "bound_lines_per_s" the rate
// the bound allows; "job_lines_per_s" the whole job's, from its first line to its end (with the homing,
// the first pass's flash and pump pauses, the last bands and the return home); "first_pass_s" the time
// from the job's begin to its first pass. The "*_share" counters split the bound.
// Times are of the process clock, which runs `scale` times fast: the board's times keep their ratio to
// each other and to the engine's pauses, while the host's own work between passes (pushing the first
// 18 buffers of a pass, a few ms) weighs `scale` times more than it would at the real pace.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "boardsim/board.h"
#include "nexlio/api/library.h"
#include "nexlio/api/nexlio.h"
#include "nexlio/core/board_access.h"
#include "platform/clock.h"
#include "platform/usb_driver.h"
#include "support/bench_data_home.h"

namespace {

using namespace nexlio;

constexpr int kColors = 4;
constexpr int64_t kStartPauseMs = 100;  // after the carriage start of a pass
constexpr int64_t kSettleReadsMs = 2;   // two carriage waits, each two encoder reads 1 ms apart
constexpr int64_t kCorrectionSettleMs = 100;

struct Rig {
    explicit Rig(double scale) : clock(scale) {
        // The sample configuration, with a machine long enough for 3.2 m at its 2 steps a unit.
        CPrintParam param;
        param.SetParamByIndex(K_Printer_type, 23);
        param.SetParamByIndex(K_group_heads_open, 1);
        param.Set_VertMotorOneStepLength(10.0f);
        param.Set_step_to_mulse(2.0f);
        param.SetParamByIndex(K_finish_once_flash_times, 2);
        param.SetParamByIndex(K_MachineTotalSteps, 40000);
        param.SaveConfig();
        board.SetMotorTiming(boardsim::Motor::Carriage, true);
        board.SetMotorTiming(boardsim::Motor::Media, true);
        board.SetCarriageEncoder(boardsim::kSharedBoardPulsesPerStep);
        board.SetCarriageTravel(boardsim::kSharedBoardTravelSteps);
        board.SetPassBytesKept(0);
        board.SetRecordLimit(400000);
        Library::Options options;
        options.picPrint.access = &access;
        library = std::make_unique<Library>(options);
        library->Attach();
    }

    bench_support::DataHome home;
    platform::ScaledClock clock;
    platform::ScopedClock scoped{clock};
    boardsim::Board board;
    platform::usb::ScopedBackend backend{board.AsBackend()};
    BoardAccess access;
    std::unique_ptr<Library> library;
};

struct JobFigures {
    double periodMs = 0;      // steady pass period
    double boundMs = 0;       // its bound
    double moveMs = 0;        // of which the pass move
    double startPauseMs = 0;  // the start pause beyond the move
    double correctionMs = 0;  // corrections: their moves and settle pauses
    double corrections = 0;   // correction moves a pass
    double linesPerSecond = 0;
    double jobLinesPerSecond = 0;
    double linesPerPass = 0;
    double firstPassMs = 0;  // from the job's begin to its first pass move
    int passes = 0;
};

bool RunJob(Rig& rig, int width, int lines, JobFigures& out) {
    const int rowBytes = (width + 7) / 8;
    std::vector<std::vector<uint8_t>> picture;
    for (int i = 0; i < 8; ++i) {
        std::vector<uint8_t> line(static_cast<size_t>(kColors) * rowBytes);
        for (size_t b = 0; b < line.size(); ++b) line[b] = static_cast<uint8_t>(i * 31 + b * 13) | 0x11;
        picture.push_back(std::move(line));
    }
    if (SetEpsonVsdMode(1) != 1 || SetPrintColor(kColors) != 1 || SetColorBits(1) != 1 ||
        SetPrintDpi(720, 720) != 1 || SetPageSize(width, lines) != 1 || SetSpotColor4Setting(0) != 1)
        return false;
    rig.board.ClearRecord();
    const int64_t begin = platform::NowMs();
    if (BeginPrint_TAVRIS(0, 0, 0, 100, 100, 100, 100, 100, 100, 100, 0, 0) != 1) return false;
    std::vector<int64_t> taken(static_cast<size_t>(lines));
    for (int i = 0; i < lines; ++i) {
        auto& line = picture[static_cast<size_t>(i) % picture.size()];
        if (SendALine_TAVRIS(line.data(), static_cast<int>(line.size()), 100) != 1) return false;
        taken[static_cast<size_t>(i)] = platform::NowMs();
    }
    if (EndPrint_TAVRIS(0, 0) != 1) return false;
    const int64_t end = platform::NowMs();

    // The pass moves: the carriage moves over a pass, the long ones; the others are the first pass's
    // flash moves, the homing and any correction.
    std::vector<boardsim::MotorMove> carriage;
    for (const auto& move : rig.board.Moves())
        if (move.motor == boardsim::Motor::Carriage) carriage.push_back(move);
    uint64_t longest = 0;
    for (const auto& move : carriage)
        if (move.Steps() < boardsim::kSharedBoardTravelSteps)
            longest = std::max<uint64_t>(longest, move.Steps());
    std::vector<size_t> passes;
    for (size_t i = 0; i < carriage.size(); ++i)
        if (carriage[i].Steps() * 10 >= longest * 9 &&
            carriage[i].Steps() < boardsim::kSharedBoardTravelSteps)
            passes.push_back(i);
    out.passes = static_cast<int>(passes.size());
    if (passes.empty()) return false;
    out.firstPassMs = static_cast<double>(carriage[passes.front()].startMs - begin);
    // The steady passes: from the third to the last that starts while the host still sends lines (the
    // passes after it print the lines still under the heads).
    const size_t first = 2;
    size_t last = first;
    while (last + 1 < passes.size() && carriage[passes[last + 1]].startMs <= taken.back()) ++last;
    if (last < first + 4) return false;
    const double n = static_cast<double>(last - first);
    out.periodMs = static_cast<double>(carriage[passes[last]].startMs - carriage[passes[first]].startMs) / n;
    double move = 0, startPause = 0, correction = 0, corrections = 0;
    for (size_t p = first; p < last; ++p) {
        const double ms =
            boardsim::MoveMs(carriage[passes[p]], static_cast<int64_t>(carriage[passes[p]].Steps()));
        move += ms;
        startPause += std::max(0.0, static_cast<double>(kStartPauseMs) - ms);
        for (size_t c = passes[p] + 1; c < passes[p + 1]; ++c) {
            correction += boardsim::MoveMs(carriage[c], static_cast<int64_t>(carriage[c].Steps())) +
                          static_cast<double>(kCorrectionSettleMs);
            corrections += 1;
        }
    }
    out.moveMs = move / n;
    out.startPauseMs = startPause / n;
    out.correctionMs = correction / n;
    out.corrections = corrections / n;
    out.boundMs = out.moveMs + out.startPauseMs + static_cast<double>(kSettleReadsMs) + out.correctionMs;
    // The lines the job took meanwhile: from the first line taken after the first steady pass started
    // to the last one taken before the last steady pass started.
    auto takenAt = [&](int64_t ms) {
        return static_cast<size_t>(std::lower_bound(taken.begin(), taken.end(), ms) - taken.begin());
    };
    const size_t l0 = takenAt(carriage[passes[first]].startMs);
    const size_t l1 = takenAt(carriage[passes[last]].startMs);
    if (l1 <= l0 || taken[l1 - 1] <= taken[l0]) return false;
    out.linesPerPass = static_cast<double>(l1 - l0) / n;
    out.linesPerSecond = out.linesPerPass * 1000.0 / out.periodMs;
    out.jobLinesPerSecond = static_cast<double>(lines) * 1000.0 / static_cast<double>(end - begin);
    return true;
}

void BM_PrintPace(benchmark::State& state) {
    const int widthMm = static_cast<int>(state.range(0));
    const int width = static_cast<int>(static_cast<int64_t>(widthMm) * 720 * 10 / 254);
    const double scale = static_cast<double>(state.range(1));
    const int lines = static_cast<int>(state.range(2));
    JobFigures f;
    for (auto _ : state) {
        Rig rig(scale);
        const auto start = std::chrono::steady_clock::now();
        if (!RunJob(rig, width, lines, f)) return state.SkipWithError("the job did not print");
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["ratio"] = f.periodMs / f.boundMs;
    state.counters["period_ms"] = f.periodMs;
    state.counters["bound_ms"] = f.boundMs;
    state.counters["lines_per_s"] = f.linesPerSecond;
    state.counters["bound_lines_per_s"] = f.linesPerPass * 1000.0 / f.boundMs;
    state.counters["job_lines_per_s"] = f.jobLinesPerSecond;
    state.counters["lines_per_pass"] = f.linesPerPass;
    state.counters["passes"] = f.passes;
    state.counters["first_pass_s"] = f.firstPassMs / 1000.0;
    state.counters["corrections_per_pass"] = f.corrections;
    state.counters["move_share"] = f.moveMs / f.boundMs;
    state.counters["start_pause_share"] = f.startPauseMs / f.boundMs;
    state.counters["settle_reads_share"] = static_cast<double>(kSettleReadsMs) / f.boundMs;
    state.counters["correction_share"] = f.correctionMs / f.boundMs;
}
// Width in mm, clock scale, lines of the job.
BENCHMARK(BM_PrintPace)
    ->ArgNames({"width_mm", "scale", "lines"})
    ->Args({1760, 10, 1500})
    ->Args({3200, 10, 1500})
    ->Args({1760, 1, 600})
    ->Args({3200, 1, 600})
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

}  // namespace
