// A record is built, and so "config.ini" loaded, for nearly every operation of the library; saves come
// with every settings change and every job's end. Each beside a plain read of the same file.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>

#include "nexlio/param/print_param.h"
#include "nexlio/param/settings_text.h"
#include "support/bench_data_home.h"

namespace {

void BM_PlainReadOfTheFile(benchmark::State& state) {
    bench_support::DataHome home;
    nexlio::CPrintParam().SaveConfig();
    const std::string path = nexlio::GetModuleDirFile("config.ini");
    for (auto _ : state) {
        std::ifstream in(path, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_PlainReadOfTheFile);

void BM_LoadRecord(benchmark::State& state) {
    bench_support::DataHome home;
    nexlio::CPrintParam().SaveConfig();
    for (auto _ : state) {
        nexlio::CPrintParam record;
        benchmark::DoNotOptimize(record.Get_pass_num());
    }
}
BENCHMARK(BM_LoadRecord);

// Four flushes to disk: both new files and the folder after each rename.
void BM_SaveRecord(benchmark::State& state) {
    bench_support::DataHome home;
    nexlio::CPrintParam record;
    int value = 0;
    for (auto _ : state) {
        record.Set_pass_num(++value);
        benchmark::DoNotOptimize(record.SaveConfig());
    }
}
BENCHMARK(BM_SaveRecord)->Unit(benchmark::kMicrosecond);

}  // namespace
