// libnexlio loaded as a host loads it: only the exports of nexlio.h are seen, the state is built at load
// and a job runs through the exports on the simulated board (NEXLIO_BOARD=sim).
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "nexlio/param/print_param.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

#ifdef NEXLIO_SHARED_LIBRARY

namespace {

using testing_support::ScopedEnv;

// The exports a test calls, looked up by name.
struct Exports {
    int (*GetCurrentFlag)();
    int (*GetCurrentExtraFlag)();
    int (*IsJobPaused)();
    int (*SetJobPaused)(int);
    int (*SetEpsonVsdMode)(int);
    int (*SetPrintColor)(int);
    int (*SetColorBits)(int);
    int (*SetPrintDpi)(int, int);
    int (*SetPageSize)(int, int);
    int (*SetSpotColor4Setting)(int);
    int (*BeginPrint)(int, int, int, int, int, int, int, int, int, int, int, int);
    int (*SendALine)(const unsigned char*, int, int);
    int (*EndPrint)(int, int);

    bool Load(void* module) {
        bool ok = true;
        auto get = [&](auto& fn, const char* name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(module, name));
            ok = ok && fn != nullptr;
        };
        get(GetCurrentFlag, "GetCurrentFlag");
        get(GetCurrentExtraFlag, "GetCurrentExtraFlag");
        get(IsJobPaused, "IsJobPaused");
        get(SetJobPaused, "SetJobPaused");
        get(SetEpsonVsdMode, "SetEpsonVsdMode");
        get(SetPrintColor, "SetPrintColor");
        get(SetColorBits, "SetColorBits");
        get(SetPrintDpi, "SetPrintDpi");
        get(SetPageSize, "SetPageSize");
        get(SetSpotColor4Setting, "SetSpotColor4Setting");
        get(BeginPrint, "BeginPrint");
        get(SendALine, "SendALine");
        get(EndPrint, "EndPrint");
        return ok;
    }
};

class SharedLibraryTest : public ::testing::Test {
  protected:
    SharedLibraryTest() {
        nexlio::CPrintParam param;
        param.SetParamByIndex(nexlio::K_Printer_type, 23);
        param.SetParamByIndex(nexlio::K_group_heads_open, 1);
        param.SetParamByIndex(nexlio::K_ConfigFreqNum, 7);
        param.Set_VertMotorOneStepLength(10.0f);
        param.Set_step_to_mulse(2.0f);
        param.SetParamByIndex(nexlio::K_finish_once_flash_times, 2);
        param.SaveConfig();
    }

    std::string ReadTrace() const {
        std::string text;
        if (FILE* f = std::fopen(dir_.File("trace.txt").c_str(), "r")) {
            char buffer[4096];
            size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
            std::fclose(f);
        }
        return text;
    }

    testing_support::TempDir dir_;
    ScopedEnv home_{"NEXLIO_HOME", dir_.path().c_str()};
    ScopedEnv board_{"NEXLIO_BOARD", "sim"};
    ScopedEnv trace_{"NEXLIO_BOARD_TRACE", dir_.File("trace.txt").c_str()};
    ScopedEnv time_{"NEXLIO_TIME_SCALE", "1000"};
};

TEST_F(SharedLibraryTest, LoadedLibraryRunsAJob) {
    // Left loaded to the end of the process, as a host leaves it.
    void* module = dlopen(NEXLIO_SHARED_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    Exports nx{};
    ASSERT_TRUE(nx.Load(module));
    // Nothing but the exports is seen from outside.
    EXPECT_EQ(dlsym(module, "_ZN6nexlio10StateWords3SetEj"), nullptr);
    EXPECT_EQ(dlsym(module, "_ZN7boardsim11SharedBoardEv"), nullptr);

    EXPECT_EQ(nx.GetCurrentFlag(), 1);
    EXPECT_EQ(nx.GetCurrentExtraFlag(), 0);

    ASSERT_EQ(nx.SetEpsonVsdMode(1), 1);
    ASSERT_EQ(nx.SetPrintColor(4), 1);
    ASSERT_EQ(nx.SetColorBits(1), 1);
    ASSERT_EQ(nx.SetPrintDpi(360, 360), 1);
    EXPECT_EQ(nx.SetPrintDpi(2880, 360), 0);
    ASSERT_EQ(nx.SetPageSize(1000, 600), 1);
    ASSERT_EQ(nx.SetSpotColor4Setting(0), 1);
    ASSERT_EQ(nx.BeginPrint(0, 0, 0, 0, 100, 100, 100, 100, 100, 100, 0, 0), 1);
    EXPECT_EQ(nx.GetCurrentFlag(), 3);
    std::vector<unsigned char> line(1024);
    for (size_t i = 0; i < line.size(); ++i) line[i] = static_cast<unsigned char>(i * 13 + 1);
    for (int i = 0; i < 600; ++i) ASSERT_EQ(nx.SendALine(line.data(), 1024, 0), 1) << "line " << i;
    EXPECT_EQ(nx.EndPrint(0, 0), 1);
    EXPECT_EQ(nx.GetCurrentFlag(), 1);  // the printing bit is clear
    EXPECT_EQ(nx.SendALine(line.data(), 1024, 0), 0);
    EXPECT_EQ(nexlio::CPrintParam().GetParamByIndex(nexlio::K_ConfigFreqNum), 7);
    // What the job sent, as the simulated board traced it.
    EXPECT_NE(ReadTrace().find("pass bytes"), std::string::npos);
}

// An unload runs the entry point's detach and the destructors, and a new load starts afresh. Run in a
// child that leaves by _exit: the simulated board of the unloaded copy is meant to live as long as the
// process.
TEST_F(SharedLibraryTest, UnloadAndLoadAgainStartsAfresh) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ScopedEnv noBoard("NEXLIO_BOARD", nullptr);
    EXPECT_EXIT(
        {
            auto fail = [](const char* what) {
                std::fprintf(stderr, "%s\n", what);
                _exit(1);
            };
            void* module = dlopen(NEXLIO_SHARED_LIBRARY, RTLD_NOW | RTLD_LOCAL);
            Exports nx{};
            if (!module || !nx.Load(module)) fail("no library");
            if (nx.SetJobPaused(1) != 1 || nx.IsJobPaused() != 1) fail("no job global");
            if (dlclose(module) != 0) fail("no unload");
            module = dlopen(NEXLIO_SHARED_LIBRARY, RTLD_NOW | RTLD_LOCAL);
            if (!module || !nx.Load(module)) fail("no second load");
            if (nx.IsJobPaused() != 0) fail("the unload kept the state");
            if (nx.GetCurrentFlag() != 1) fail("not the load state");
            _exit(0);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace

#endif
