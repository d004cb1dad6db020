#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <sstream>
#include <thread>
#include <vector>

#include "nexlio/param/print_param.h"
#include "platform/clock.h"
#include "platform/exclusive_file.h"
#include "support/temp_dir.h"

namespace {

using nexlio::CPrintParam;
using nexlio::LoadResult;

class ConfigFileTest : public ::testing::Test {
  protected:
    platform::ScaledClock fast_{1000.0};
    platform::ScopedClock clock_{fast_};
    testing_support::ScopedDataHome home_;
    const testing_support::TempDir& dir() { return home_.dir(); }

    std::vector<std::string> Lines(const std::string& text) {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
};

TEST_F(ConfigFileTest, DefaultsAreSavedByteForByte) {
    CPrintParam record;
    EXPECT_EQ(record.lastLoad(), LoadResult::NoFile);
    EXPECT_FALSE(dir().Exists("config.ini"));  // nothing is created until a save
    ASSERT_EQ(record.SaveConfig(), 1);
    std::string text = dir().Read("config.ini");
    EXPECT_EQ(dir().Read("config--"), text);
    ASSERT_EQ(text.back(), '\n');
    auto lines = Lines(text);
    ASSERT_EQ(lines.size(), 389u);
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string key(CPrintParam::KeyName(static_cast<int>(i)));
        std::string expected = key + std::string(key.size() < 25 ? 25 - key.size() : 0, ' ') + " = " +
                               std::to_string(CPrintParam::DefaultValue(static_cast<int>(i)));
        EXPECT_EQ(lines[i], expected) << "line " << i;
    }
    struct Line {
        size_t index;
        const char* text;
    };
    const Line samples[] = {
        {0, "distance_before_color_0   = 0"},
        {1, "distance_color_0_color_1  = 16"},
        {22, "distance_color_0_color_1_R_extra = 0"},
        {29, "distance_color_0_0_1      = 0"},
        {52, "distance_color_7_2_3      = 0"},
        {76, "distance_color_7_2_3_R    = 0"},
        {77, "distance_carriage_paper   = 1566333"},
        {98, "VertMotorOneStepLength    = 265957"},
        {115, "Printer_type              = 23"},
        {120, "ClearPrintHeadDirection   = -18"},
        {121, "PrintVertAdjust1Pass_JieZhi_1 = 0"},
        {130, "PrintVertAdjust64Pass_JieZhi_1 = 0"},
        {180, "PrintVertAdjust64Pass_JieZhi_6 = 0"},
        {297, "8color_printer_uv_mode    = 0"},
        {320, "Keziji_PrintVertAdjust1Pass_JieZhi_1 = 0"},
        {379, "Keziji_PrintVertAdjust64Pass_JieZhi_6 = 0"},
        {388, "Adjust_Vert_Motor_Move_Device_Dpi = 10000"},
    };
    for (const Line& s : samples) EXPECT_EQ(lines[s.index], s.text);
}

TEST_F(ConfigFileTest, EveryKeyNameIsUniqueAndFound) {
    for (int i = 0; i < CPrintParam::kKeyCount; ++i) {
        ASSERT_FALSE(CPrintParam::KeyName(i).empty()) << i;
        EXPECT_EQ(CPrintParam::FindKey(CPrintParam::KeyName(i)), i);
    }
}

TEST_F(ConfigFileTest, LineParseCases) {
    struct Case {
        const char* line;
        int32_t expected;  // value of pass_num afterwards (default 4)
    };
    const Case cases[] = {
        {"pass_num=7", 7},
        {"   pass_num=7   \r", 7},
        {"\tpass_num    =     8", 8},
        {"pass_num = -3", -3},
        {"pass_num = +5", 5},
        {"PASS_NUM = 7", 4},                     // keys are case-sensitive
        {"pass_num =", 4},                       // nothing after "="
        {"pass_num = \xA0 ", 4},                 // bytes of 0x80 and above count as blanks
        {"pass_num = abc", 0},                   // letters set 0
        {"pass_num = 12ab", 12},                 // digits then letters
        {"pass_num 7", 4},                       // no "="
        {"= 7", 4},                              // no key
        {"pass_num_x = 7", 4},                   // unknown key
        {"pass_num = 99999999999", 2147483647},  // saturates, no overflow
        {"pass_num = -99999999999", -2147483647 - 1},
        {"pass_num = 1 = 2", 1},
    };
    for (const Case& c : cases) {
        CPrintParam record;
        record.ParseConfigLine(c.line, std::strlen(c.line));
        EXPECT_EQ(record.Get_pass_num(), c.expected) << c.line;
    }
}

TEST_F(ConfigFileTest, LoadAcceptsAnyOrderAndTheLaterLineWins) {
    dir().Write("config.ini", "Printer_type = 25\r\n\n\ngarbage line\npass_num = 2\npass_num = 6");
    CPrintParam record;
    EXPECT_EQ(record.lastLoad(), LoadResult::Loaded);
    EXPECT_EQ(record.Get_Printer_type(), 25);
    EXPECT_EQ(record.Get_pass_num(), 6);
    EXPECT_EQ(record.Get_MachineTotalSteps(), 13275);  // untouched keys keep their defaults

    dir().Write("config.ini", "");
    CPrintParam empty;
    EXPECT_EQ(empty.LoadConfig(), 1);
    EXPECT_EQ(empty.Get_Printer_type(), 23);
}

TEST_F(ConfigFileTest, BackupRestoreCases) {
    {
        CPrintParam record;
        record.Set_pass_num(8);
        ASSERT_EQ(record.SaveConfig(), 1);
    }
    // Only the backup: it is copied back and read.
    dir().Remove("config.ini");
    {
        CPrintParam record;
        EXPECT_EQ(record.Get_pass_num(), 8);
        EXPECT_TRUE(dir().Exists("config.ini"));
        EXPECT_EQ(dir().Read("config.ini"), dir().Read("config--"));
    }
    // An empty "config.ini": the backup replaces it.
    std::string whole = dir().Read("config--");
    dir().Write("config.ini", "");
    {
        CPrintParam record;
        EXPECT_EQ(record.Get_pass_num(), 8);
        EXPECT_EQ(dir().Read("config.ini"), whole);
    }
    // A shorter one that holds settings is a hand edit: it stands, without a final line feed too.
    dir().Write("config.ini", "pass_num = 2");
    {
        CPrintParam record;
        EXPECT_EQ(record.Get_pass_num(), 2);
        EXPECT_EQ(record.Get_Printer_type(), 23);
        EXPECT_EQ(dir().Read("config.ini"), "pass_num = 2");
    }
    // A longer "config.ini" stands.
    dir().Write("config.ini", whole + "pass_num = 3\n");
    {
        CPrintParam record;
        EXPECT_EQ(record.Get_pass_num(), 3);
    }
    // Neither: defaults, and nothing is created.
    dir().Remove("config.ini");
    dir().Remove("config--");
    {
        CPrintParam record;
        EXPECT_EQ(record.LoadConfig(), 0);
        EXPECT_EQ(record.Get_pass_num(), 4);
        EXPECT_FALSE(dir().Exists("config.ini"));
        EXPECT_EQ(record.SaveConfig(), 1);  // a missing file may be created with defaults
    }
}

TEST_F(ConfigFileTest, HeldFileFailsTheLoadAndThatRecordRefusesToSave) {
    {
        CPrintParam record;
        record.Set_pass_num(6);
        ASSERT_EQ(record.SaveConfig(), 1);
    }
    std::string saved = dir().Read("config.ini");
    // Another holder keeps an emptied file locked: the loader must not restore the backup over it, and
    // its record of defaults must never be saved.
    dir().Write("config.ini", "");
    platform::OpenStatus status;
    auto holder = nexlio::LockConfigFiles(&status);
    ASSERT_TRUE(holder.IsOpen());
    CPrintParam record;  // gives up after the bound (fast clock)
    EXPECT_EQ(record.lastLoad(), LoadResult::Failed);
    EXPECT_EQ(record.Get_pass_num(), 4);
    holder.Close();
    EXPECT_EQ(record.SaveConfig(), 0);
    EXPECT_EQ(dir().Read("config.ini"), "");
    EXPECT_EQ(dir().Read("config--"), saved);
    // Once free, a new record reads the user's settings again, from the backup.
    EXPECT_EQ(CPrintParam().Get_pass_num(), 6);
}

TEST_F(ConfigFileTest, FailedWriteReturnsZeroAndKeepsTheBackup) {
    {
        CPrintParam record;
        record.Set_pass_num(6);
        ASSERT_EQ(record.SaveConfig(), 1);
    }
    std::string before = dir().Read("config--");
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A file-size limit makes the writes fall short, as a full disk would.
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {1000, 1000};
        setrlimit(RLIMIT_FSIZE, &limit);
        CPrintParam record;
        record.Set_pass_num(9);
        _exit(record.SaveConfig() == 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "SaveConfig reported success on a failed write";
    EXPECT_EQ(dir().Read("config--"), before);
    EXPECT_EQ(dir().Read("config.ini"), before);  // never touched: the new text failed beside it
    EXPECT_FALSE(dir().Exists("config.ini.new"));
    EXPECT_FALSE(dir().Exists("config--.new"));
    EXPECT_EQ(CPrintParam().Get_pass_num(), 6);  // the last saved value survives
}

// One saver whose values change the file's length; loaders run beside it. Right after each save the saver
// must read back what it saved: no loader may put the older backup over it.
void SaveAndCheckLoop(int rounds, std::atomic<int>* failures) {
    for (int i = 0; i < rounds; ++i) {
        int value = (i % 2) ? 1 : 1000000 + i;
        CPrintParam record;
        if (record.lastLoad() == LoadResult::Failed) {
            failures->fetch_add(1);
            continue;
        }
        record.Set_MachineTotalSteps(value);
        if (record.SaveConfig() != 1 || CPrintParam().Get_MachineTotalSteps() != value)
            failures->fetch_add(1);
    }
}

void LoadLoop(int rounds, std::atomic<int>* failures) {
    for (int i = 0; i < rounds; ++i) {
        CPrintParam record;
        if (record.lastLoad() != LoadResult::Loaded) failures->fetch_add(1);
    }
}

// Real contention: the retry bound runs on real time here, so a loaded machine never fails an open.
class ConfigFileContentionTest : public ConfigFileTest {
  protected:
    platform::ScaledClock real_{1.0};
    platform::ScopedClock realClock_{real_};
};

TEST_F(ConfigFileContentionTest, ThreadsLoadingAndSavingLoseNothing) {
    ASSERT_EQ(CPrintParam().SaveConfig(), 1);
    std::atomic<int> failures{0};
    std::thread saver(SaveAndCheckLoop, 150, &failures);
    std::thread loader1(LoadLoop, 300, &failures);
    std::thread loader2(LoadLoop, 300, &failures);
    saver.join();
    loader1.join();
    loader2.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(dir().Read("config.ini"), dir().Read("config--"));
}

TEST_F(ConfigFileContentionTest, ProcessesLoadingAndSavingLoseNothing) {
    ASSERT_EQ(CPrintParam().SaveConfig(), 1);
    std::vector<pid_t> children;
    for (int k = 0; k < 3; ++k) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            std::atomic<int> failures{0};
            if (k == 0)
                SaveAndCheckLoop(100, &failures);
            else
                LoadLoop(200, &failures);
            _exit(failures.load() == 0 ? 0 : 1);
        }
        children.push_back(child);
    }
    for (pid_t child : children) {
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(dir().Read("config.ini"), dir().Read("config--"));
}

}  // namespace
