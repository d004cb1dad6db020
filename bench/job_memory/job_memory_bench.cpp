// The resident memory of the program as it prints the same wide job again and again, as an operator's
// day runs it: the built Zelvane on the simulated board (its clock 20 times fast), sent a four-colour,
// 720 dpi raster-file job of the given width one job a connection, as `nc -N` sends it. The program's
// resident memory (VmRSS) is read idle before the first job, after each job once the program has closed
// its connection and its memory has settled, and idle after the last; "peak_mb" is the most it held
// (VmHWM). The counters:
//   idle_before_mb, job1_mb .. jobN_mb, idle_after_mb, peak_mb;
//   last_over_first: the resident memory after the last job over that after the first;
//   idle_growth_mb: idle after the jobs less idle before them.
// The program, not this bench, is measured: the bench's own memory does not count.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "zelvane/app/program_fixture.h"
#include "zelvane/support/raster_file.h"

namespace {

using namespace program_test;
using Clock = std::chrono::steady_clock;

constexpr int kDpi = 720;
constexpr int kColours = 4;
constexpr int kTimeScale = 20;
// A machine wide enough for the widest job measured (the simulated carriage runs 81280 steps).
constexpr int kMachineSteps = 80000;

// A raster file: the 48-byte header at the bench's resolution, then `lines` lines of four one-bit colour
// rows.
std::vector<uint8_t> RasterJob(int width, int lines) {
    zelvane::RasterFileHeader header = testing_support::RasterHeader(kColours, width, lines);
    header.xDpi = header.yDpi = kDpi;
    std::vector<uint8_t> job = testing_support::RasterHeaderBytes(header);
    const auto rowBytes = static_cast<size_t>(header.bytesPerColourRow);
    const size_t lineBytes = size_t{kColours} * rowBytes;
    job.reserve(job.size() + lineBytes * static_cast<size_t>(lines));
    for (int y = 0; y < lines; ++y)
        for (size_t b = 0; b < lineBytes; ++b)
            job.push_back(static_cast<uint8_t>((y % 8) * 31 + b * 13) | 0x11);
    return job;
}

// The program as the tests start it, its clock 20 times fast and its machine long enough for the job.
class MeasuredProgram : public ProgramTest {
  public:
    MeasuredProgram() {
        timeScale = kTimeScale;
        SetUp();
        // The sample configuration with a longer machine (the key as the record writes it).
        std::istringstream sample(ReadFile(ZELVANE_SIM_CONFIG));
        std::ofstream config(dir.File("home/config.ini"), std::ios::binary);
        for (std::string line; std::getline(sample, line);)
            if (line.rfind("MachineTotalSteps ", 0) != 0) config << line << '\n';
        config << "MachineTotalSteps         = " << kMachineSteps << '\n';
        config.close();
        program_ = Start(ZELVANE_PROGRAM, "errors.txt");
    }
    void TestBody() override {}

    bool Listening() const { return program_->WaitListening(base); }
    std::string Errors() const { return program_->errors(); }

    // Sends the job as `nc -N` does and waits until the program closes the connection.
    bool Print(const std::vector<uint8_t>& job) const { return SendJob(job); }

    // A field of the program's /proc/<pid>/status in MB.
    double StatusMb(const std::string& field) const {
        std::istringstream status(ReadFile("/proc/" + std::to_string(program_->pid()) + "/status"));
        for (std::string line; std::getline(status, line);)
            if (line.rfind(field + ":", 0) == 0) return std::stod(line.substr(field.size() + 1)) / 1024.0;
        return -1;
    }

    // The resident memory once it holds still: three reads 200 ms apart within 1 MB (within 10 s).
    double SettledRssMb() const {
        double last = StatusMb("VmRSS");
        int still = 0;
        for (const auto end = Clock::now() + std::chrono::seconds(10); still < 2 && Clock::now() < end;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            const double now = StatusMb("VmRSS");
            still = std::abs(now - last) < 1.0 ? still + 1 : 0;
            last = now;
        }
        return last;
    }

  private:
    std::unique_ptr<Program> program_;
};

void BM_RepeatedWideJob(benchmark::State& state) {
    const int widthMm = static_cast<int>(state.range(0));
    const int lines = static_cast<int>(state.range(1));
    const int jobs = static_cast<int>(state.range(2));
    const int width = static_cast<int>(int64_t{widthMm} * kDpi * 10 / 254);
    const std::vector<uint8_t> job = RasterJob(width, lines);
    const std::string complete = std::to_string(lines) + " lines printed: complete";
    for (auto _ : state) {
        MeasuredProgram program;
        if (!program.Listening()) return state.SkipWithError("the program did not start");
        state.counters["idle_before_mb"] = program.SettledRssMb();
        std::vector<double> after;
        for (int j = 0; j < jobs; ++j) {
            if (!program.Print(job)) return state.SkipWithError("a job was not served");
            after.push_back(program.SettledRssMb());
            state.counters["job" + std::to_string(j + 1) + "_mb"] = after.back();
        }
        const std::string errors = program.Errors();
        size_t printed = 0;
        for (size_t at = errors.find(complete); at != std::string::npos; at = errors.find(complete, at + 1))
            ++printed;
        if (printed != static_cast<size_t>(jobs)) return state.SkipWithError("not every job printed whole");
        state.counters["idle_after_mb"] = program.SettledRssMb();
        state.counters["peak_mb"] = program.StatusMb("VmHWM");
        state.counters["last_over_first"] = after.back() / after.front();
        state.counters["idle_growth_mb"] = state.counters["idle_after_mb"] - state.counters["idle_before_mb"];
    }
}
// Width in mm, lines of the job, jobs.
BENCHMARK(BM_RepeatedWideJob)
    ->ArgNames({"width_mm", "lines", "jobs"})
    ->Args({3200, 600, 10})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
