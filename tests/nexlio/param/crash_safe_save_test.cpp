// Savers of "config.ini" and "Temprature.ini" killed at every step and at random instants, and loads of
// the files such deaths (or older writers) leave behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <optional>
#include <random>
#include <thread>
#include <vector>

#include "nexlio/param/config_file.h"
#include "nexlio/param/print_param.h"
#include "nexlio/param/settings_text.h"
#include "nexlio/param/temperature_table.h"
#include "platform/clock.h"
#include "platform/exclusive_file.h"
#include "support/temp_dir.h"

namespace {

using nexlio::CPrintParam;
using nexlio::CTemperatureTable;
using platform::FileStep;

// --- killing a child at a file step

int killAtStep = 0;
// Only the child writes this counter and killAtStep, after the fork and so in its own copy of the
// memory. The parent's values stay 0.
int stepsTaken = 0;
// Points at the local vector of StepsOf and is set only while that function runs. RecordStep
// follows it without a null check.
std::vector<std::pair<FileStep, std::string>>* recordedSteps = nullptr;

// The increment comes before the comparison, so steps count from 1. SIGKILL can be neither caught
// nor blocked: no destructor, buffer flush or cleanup of the saver runs after it, and the files
// stay as that step left them.
void KillAtStep(FileStep, const std::string&) {
    if (++stepsTaken == killAtStep) raise(SIGKILL);
}

// Keeps only the file name, so that steps compare with plain names such as "config.ini". A path
// without a slash is kept whole, because npos + 1 wraps to 0.
void RecordStep(FileStep step, const std::string& path) {
    recordedSteps->emplace_back(step, path.substr(path.rfind('/') + 1));
}

// Runs `work` in a child that dies by SIGKILL right after its file step number `step` (from 1). True when
// the child was killed, false when it finished first.
bool RunKilledAfterStep(int step, const std::function<void()>& work) {
    // The child works on a copy of the caller's objects. Whatever `work` changes in memory is lost
    // with it, and only its changes to files reach the parent.
    pid_t child = fork();
    if (child < 0) {
        ADD_FAILURE() << "fork failed";
        return false;
    }
    if (child == 0) {
        killAtStep = step;
        stepsTaken = 0;
        platform::SetFileStepHook(KillAtStep);
        work();
        // Skips the exit handlers and static destructors inherited from the parent, and with _exit
        // the stack is not unwound either, so the child never destroys the fixture that owns the
        // temporary directory.
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // Only SIGKILL counts as the planned death. Another signal or a non-zero exit code is reported
    // as a failure below, and the false that follows also ends the caller's loop instead of
    // letting it run on.
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) return true;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child ended with status " << status;
    return false;
}

// The steps `work` takes, run in this process.
std::vector<std::pair<FileStep, std::string>> StepsOf(const std::function<void()>& work) {
    std::vector<std::pair<FileStep, std::string>> steps;
    recordedSteps = &steps;
    // The vector is in place before the hook is installed, and the hook is replaced before the
    // pointer is cleared, since RecordStep needs a valid pointer at each call.
    platform::FileStepHook previous = platform::SetFileStepHook(RecordStep);
    work();
    platform::SetFileStepHook(previous);
    recordedSteps = nullptr;
    return steps;
}

// The 1-based number of the step that renamed a new file over `name`.
int RenameStep(const std::vector<std::pair<FileStep, std::string>>& steps, const std::string& name) {
    // Takes the first matching rename. Adding 1 to the index gives the same count that
    // RunKilledAfterStep uses, so the result can be compared directly with the step a child died
    // after.
    for (size_t i = 0; i < steps.size(); ++i)
        if (steps[i].first == FileStep::Renamed && steps[i].second == name) return static_cast<int>(i) + 1;
    ADD_FAILURE() << "no rename of " << name;
    return 0;
}

// --- records and their saved texts

// Short values and long ones, so that the two saves differ in length both ways.
void ApplyValues(CPrintParam* record, bool longValues) {
    // The long values have ten digits and two of them a sign, against one digit each for the short
    // ones. One changed key is the last, so a text that lost its end also loses a difference
    // between the two saves.
    record->Set_pass_num(longValues ? -2000000000 : 8);
    record->Set_MachineTotalSteps(longValues ? 1999999999 : 1);
    record->SetParamByIndex(388, longValues ? -1000000000 : 5);  // the last key
}

// Gives the settings a load should end with for a text that may lack keys: a key without a line
// keeps its default. The result is in the full saved form, so it can be compared with FormatConfig
// of a loaded record.
std::string ParsedText(const std::string& text) {
    CPrintParam record;
    record.LoadConfigDefaults();
    nexlio::ForEachSettingLine(
        text, [&](std::string_view line) { record.ParseConfigLine(line.data(), line.size()); });
    return record.FormatConfig();
}

// Fixture giving each test a data home of its own, where records built without a path find their
// files. Members are built in the order declared, and clock_ takes fast_, so fast_ must stay above
// it.
class CrashSafeSaveTest : public ::testing::Test {
  protected:
    platform::ScaledClock fast_{1000.0};
    platform::ScopedClock clock_{fast_};
    testing_support::ScopedDataHome home_;
    const testing_support::TempDir& dir() { return home_.dir(); }

    // Puts the directory into a known state. The ".new" files go too, so that one round does not
    // inherit what a killed saver left in the round before. A nullopt leaves the file missing,
    // while an empty string writes an empty file.
    void Reset(const std::optional<std::string>& main, const std::optional<std::string>& backup) {
        for (const char* name : {"config.ini", "config--", "config.ini.new", "config--.new"})
            if (dir().Exists(name)) dir().Remove(name);
        if (main) dir().Write("config.ini", *main);
        if (backup) dir().Write("config--", *backup);
    }

    // Keeps a missing file apart from an empty one: the first gives nullopt, the second an empty
    // string.
    std::optional<std::string> ReadIfAny(const char* name) {
        return dir().Exists(name) ? std::optional<std::string>(dir().Read(name)) : std::nullopt;
    }

    // Meant to be called after a CPrintParam has been built, because the load in its constructor
    // is what has to clear the files of a killed saver.
    void ExpectNoLeftovers(const std::string& when) {
        EXPECT_FALSE(dir().Exists("config.ini.new")) << when;
        EXPECT_FALSE(dir().Exists("config--.new")) << when;
    }

    // The constructor may have read settings from files already in the home, so the defaults are
    // loaded again first. The text then depends on `longValues` alone.
    std::string SaveText(bool longValues) {
        CPrintParam record(nexlio::ParamVariant::Device);
        record.LoadConfigDefaults();
        ApplyValues(&record, longValues);
        return record.FormatConfig();
    }
};

// --- killed at every step

enum class Before {
    // UnbackedFile starts from the long text as well, since the test asks SaveText for the short
    // one only when the value is ShortSave. The last step case therefore puts a short save over a
    // long file without a backup.
    NoFiles,
    ShortSave,
    LongSave,
    UnbackedFile,  // a "config.ini" beside no "config--" (placed by hand, or by an older program)
};

struct StepCase {
    const char* name;
    Before before;
    bool longValues;  // of the new save
};

class ConfigKilledAtEachStep : public CrashSafeSaveTest, public ::testing::WithParamInterface<StepCase> {};

// Records the steps of one full save in this process, then repeats that save in children killed
// after step 1, 2, 3 and so on, until a child finishes. After each death it checks the load, both
// files and the next save.
TEST_P(ConfigKilledAtEachStep, LoadGivesTheOldOrTheNewSaveWhole) {
    const StepCase& c = GetParam();
    // Taken while the home is still empty, because the constructor loads "config.ini" if there is
    // one.
    const std::string defaults = CPrintParam().FormatConfig();
    const std::optional<std::string> old =
        c.before == Before::NoFiles ? std::nullopt
                                    : std::optional<std::string>(SaveText(c.before != Before::ShortSave));
    const std::string next = SaveText(c.longValues);

    const std::optional<std::string> oldBackup = c.before == Before::UnbackedFile ? std::nullopt : old;
    Reset(old, oldBackup);
    CPrintParam record;
    // The record was built after Reset and so loaded the old save. That save differs from the
    // defaults only in the keys set here, so the record now formats to exactly `next`.
    ApplyValues(&record, c.longValues);
    auto save = [&record] { EXPECT_EQ(record.SaveConfig(), 1); };
    const auto steps = StepsOf(save);
    const int mainRenamed = RenameStep(steps, "config.ini");
    const int backupRenamed = RenameStep(steps, "config--");
    // The backup may be replaced only once the new main file is in place. Otherwise a death
    // between the renames would leave the old file beside a new backup, and the checks in the loop
    // rest on this order.
    ASSERT_LT(mainRenamed, backupRenamed);

    // Failures name the save a file holds instead of printing it.
    auto which = [&](const std::optional<std::string>& text) -> std::string {
        if (!text) return "no file";
        if (*text == next) return "the new save";
        if (old && *text == *old) return "the old save";
        if (*text == defaults) return "the defaults";
        return "a text of " + std::to_string(text->size()) + " bytes";
    };
    int step = 1;
    for (;; ++step) {
        // The recording above and the save at the end of each round leave new files behind, so the
        // old state is set up again before each child.
        Reset(old, oldBackup);
        if (!RunKilledAfterStep(step, save)) break;
        const std::string when = "killed after step " + std::to_string(step);
        // Between the renames the new file stands beside the old backup, shorter or not.
        const std::optional<std::string> file = step < mainRenamed ? old : next;
        // Building the record runs the load and must come before the files are checked. When
        // neither file exists the load gives the defaults, yet "config.ini" is still expected to
        // be missing afterwards.
        EXPECT_EQ(which(CPrintParam().FormatConfig()), which(file ? *file : defaults)) << when;
        EXPECT_EQ(which(ReadIfAny("config.ini")), which(file)) << when;
        // If the renames were steps 4 and 8, say, deaths after steps 4 to 7 would leave the new
        // main file beside the old backup, and from step 8 on both would hold the new save.
        EXPECT_EQ(which(ReadIfAny("config--")), which(step < backupRenamed ? oldBackup : next)) << when;
        ExpectNoLeftovers(when);
        // The next saver finishes what the killed one began.
        ASSERT_EQ(record.SaveConfig(), 1) << when;
        EXPECT_EQ(which(CPrintParam().FormatConfig()), which(next)) << when;
        EXPECT_EQ(which(ReadIfAny("config--")), which(next)) << when;
    }
    // Shows that no step was passed over. If the recording has 8 steps, children 1 to 8 are killed
    // and number 9 is the first to finish, so the loop stops at 9.
    EXPECT_EQ(step, static_cast<int>(steps.size()) + 1) << "the child took other steps than this process";
    EXPECT_EQ(which(ReadIfAny("config.ini")), which(next));
}

// GoogleTest finds this by argument-dependent lookup and prints the case name in failures instead
// of the raw bytes of the struct.
void PrintTo(const StepCase& c, std::ostream* out) {
    *out << c.name;
}

const StepCase kStepCases[] = {
    {"FirstSaveOfAll", Before::NoFiles, false},
    {"LongerOverShorter", Before::ShortSave, true},
    {"ShorterOverLonger", Before::LongSave, false},
    {"FirstSaveBesideAnUnbackedFile", Before::UnbackedFile, false},
};

// The case names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Saves, ConfigKilledAtEachStep, ::testing::ValuesIn(kStepCases),
                         [](const ::testing::TestParamInfo<StepCase>& info) { return info.param.name; });

// --- killed at random instants

TEST_F(CrashSafeSaveTest, SaversKilledAtRandomInstantsLeaveOneWholeSave) {
    const std::string a = SaveText(false);
    const std::string b = SaveText(true);
    CPrintParam recordA;
    ApplyValues(&recordA, false);
    CPrintParam recordB;
    ApplyValues(&recordB, true);
    // Both files exist before the first round, so even a child killed before it does anything
    // leaves something to read. The checks below read "config--" without asking whether it exists.
    ASSERT_EQ(recordA.SaveConfig(), 1);

    // The fixed seed repeats the same 40 delays, each from 0 to 3000 microseconds. The step a
    // delay hits still varies with scheduling.
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> delayUs(0, 3000);
    for (int round = 0; round < 40; ++round) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The loop has no exit of its own, and only the parent's signal ends it. Alternating
            // the texts makes each new save differ in length from the one it replaces.
            for (;;) {
                recordB.SaveConfig();
                recordA.SaveConfig();
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs(random)));
        kill(child, SIGKILL);
        int status = 0;
        // Once the wait returns the child is gone, so nothing writes to the files while they are
        // checked.
        waitpid(child, &status, 0);
        const std::string when = "round " + std::to_string(round);
        const std::string loaded = CPrintParam().FormatConfig();
        // A kill between the two renames leaves different saves in the main file and the backup.
        // Each is therefore compared with both texts on its own, and the two are not compared with
        // each other.
        EXPECT_TRUE(loaded == a || loaded == b) << when;
        EXPECT_EQ(dir().Read("config.ini"), loaded) << when;
        const std::string backup = dir().Read("config--");
        EXPECT_TRUE(backup == a || backup == b) << when;
        ExpectNoLeftovers(when);
    }
}

// --- loads of files left cut, garbled or half-written

struct Texts {
    std::string shortSave;
    std::string longSave;
};

using Content = std::optional<std::string> (*)(const Texts&);

// The contents are functions because the two save texts exist only once a fixture is running. A
// null `main`, `backup` or `stale` means that the file is not written.
struct LoadCase {
    const char* name;
    Content main;
    Content backup;
    Content stale;                          // a "config.ini.new" and "config--.new" that a killed saver left
    std::string (*expected)(const Texts&);  // what the load reads, and "config.ini" holds afterwards
};

// A cut inside a line, longer than the short save.
std::string CutMidLine(const std::string& text, size_t atLeast) {
    // Moves the cut on until the characters on both sides of it belong to a line. With "ab\ncd\n"
    // and atLeast 2 the length goes 2, 3, 4 and the result is "ab\nc". `atLeast` must be 1 or
    // more, because text[length - 1] is read, and a line must still follow the starting point.
    size_t length = atLeast;
    while (text[length - 1] == '\n' || text[length] == '\n') ++length;
    return text.substr(0, length);
}

const LoadCase kLoadCases[] = {
    // Saves write beside the file and rename, so a file without a final line feed, or shorter than its
    // backup, is one a person edited: it stands.
    {"NoFinalLineFeedStands",
     [](const Texts& t) -> std::optional<std::string> {
         // Cutting at 7 characters past the length of the short save keeps this file longer than
         // its backup, so here only the missing line feed could speak against it.
         return CutMidLine(t.longSave, t.shortSave.size() + 7);
     },
     [](const Texts& t) -> std::optional<std::string> { return t.shortSave; }, nullptr,
     [](const Texts& t) { return CutMidLine(t.longSave, t.shortSave.size() + 7); }},
    {"ShorterThanBackupStands",
     [](const Texts& t) -> std::optional<std::string> {
         // rfind takes the last line feed at or before half the length of the short save, and the
         // + 1 keeps it. The file then consists of whole lines and is at most about half as long
         // as the backup.
         return t.longSave.substr(0, t.longSave.rfind('\n', t.shortSave.size() / 2) + 1);
     },
     [](const Texts& t) -> std::optional<std::string> { return t.shortSave; }, nullptr,
     [](const Texts& t) { return t.longSave.substr(0, t.longSave.rfind('\n', t.shortSave.size() / 2) + 1); }},
    {"ZeroFilledTail",
     [](const Texts& t) -> std::optional<std::string> {
         // The length stays that of a whole save and the first half still holds readable settings.
         // The zero bytes alone make the load turn to the backup.
         std::string text = t.longSave;
         std::fill(text.begin() + static_cast<long>(text.size() / 2), text.end(), '\0');
         return text;
     },
     [](const Texts& t) -> std::optional<std::string> { return t.shortSave; }, nullptr,
     [](const Texts& t) { return t.shortSave; }},
    {"EmptyFileWithBackup", [](const Texts&) -> std::optional<std::string> { return std::string(); },
     [](const Texts& t) -> std::optional<std::string> { return t.shortSave; }, nullptr,
     [](const Texts& t) { return t.shortSave; }},
    {"BlankFileWithBackup",
     [](const Texts&) -> std::optional<std::string> { return std::string(" \r\n\n\t"); },
     [](const Texts& t) -> std::optional<std::string> { return t.shortSave; }, nullptr,
     [](const Texts& t) { return t.shortSave; }},
    {"NotesOnlyWithBackup",
     [](const Texts&) -> std::optional<std::string> { return std::string("; nothing here\npass_num\n"); },
     [](const Texts& t) -> std::optional<std::string> { return t.shortSave; }, nullptr,
     [](const Texts& t) { return t.shortSave; }},
    {"CutFileWithoutBackupIsStillRead",
     [](const Texts& t) -> std::optional<std::string> {
         return CutMidLine(t.longSave, t.longSave.size() / 2);
     },
     nullptr, nullptr, [](const Texts& t) { return CutMidLine(t.longSave, t.longSave.size() / 2); }},
    {"CutBackupNeverReplacesAFile", [](const Texts& t) -> std::optional<std::string> { return t.shortSave; },
     [](const Texts& t) -> std::optional<std::string> {
         // Only three characters are missing, so the backup is still nearly complete. It must not
         // be used, because the main file can be read.
         return CutMidLine(t.longSave, t.longSave.size() - 3);
     },
     nullptr, [](const Texts& t) { return t.shortSave; }},
    {"CutFileStandsBesideACutBackup",
     [](const Texts& t) -> std::optional<std::string> {
         return CutMidLine(t.longSave, t.longSave.size() / 2);
     },
     [](const Texts& t) -> std::optional<std::string> {
         return CutMidLine(t.shortSave, t.shortSave.size() / 3);
     },
     nullptr, [](const Texts& t) { return CutMidLine(t.longSave, t.longSave.size() / 2); }},
    {"HandEditedFileWithMissingKeysAndNotes",
     [](const Texts& t) -> std::optional<std::string> {
         // The first line of the short save gives way to a note and two settings. The same text is
         // expected back in "config.ini", so a load that accepts a file must not reformat it or
         // drop its notes.
         return "; my printer\nPrinter_type = 25\nMachineTotalSteps = -1999999999\n" +
                t.shortSave.substr(t.shortSave.find('\n') + 1);
     },
     [](const Texts& t) -> std::optional<std::string> { return t.shortSave; }, nullptr,
     [](const Texts& t) {
         return "; my printer\nPrinter_type = 25\nMachineTotalSteps = -1999999999\n" +
                t.shortSave.substr(t.shortSave.find('\n') + 1);
     }},
    {"LeftoversBesideAMissingFile", nullptr,
     [](const Texts& t) -> std::optional<std::string> { return t.shortSave; },
     [](const Texts& t) -> std::optional<std::string> { return t.longSave; },
     [](const Texts& t) { return t.shortSave; }},
    {"HalfWrittenLeftoversBesideAWholeFile",
     [](const Texts& t) -> std::optional<std::string> { return t.shortSave; },
     [](const Texts& t) -> std::optional<std::string> { return t.shortSave; },
     [](const Texts& t) -> std::optional<std::string> {
         // The leftovers hold the other save, so a load that used them would show the long values.
         return CutMidLine(t.longSave, t.longSave.size() / 2);
     },
     [](const Texts& t) { return t.shortSave; }},
};

void PrintTo(const LoadCase& c, std::ostream* out) {
    *out << c.name;
}

class ConfigLoadOfDamagedFiles : public CrashSafeSaveTest, public ::testing::WithParamInterface<LoadCase> {};

// Builds the files of one case, loads them, and compares three things: the settings in memory, the
// text of "config.ini" and the untouched backup.
TEST_P(ConfigLoadOfDamagedFiles, ReadsTheWholeSaveAndMendsTheFile) {
    const LoadCase& c = GetParam();
    // SaveText builds records in this same home, so the texts are made before Reset sets up the
    // files under test.
    const Texts texts{SaveText(false), SaveText(true)};
    ASSERT_LT(texts.shortSave.size(), texts.longSave.size());
    const std::optional<std::string> backup = c.backup ? c.backup(texts) : std::nullopt;
    Reset(c.main ? c.main(texts) : std::nullopt, backup);
    // A leftover is dropped even when it holds a whole save, as in LeftoversBesideAMissingFile,
    // where the settings must come from the backup.
    if (c.stale) {
        dir().Write("config.ini.new", *c.stale(texts));
        dir().Write("config--.new", *c.stale(texts));
    }
    const std::string expected = c.expected(texts);
    CPrintParam record;
    // A load served by the backup also counts as Loaded, so this holds for each case.
    EXPECT_EQ(record.lastLoad(), nexlio::LoadResult::Loaded);
    EXPECT_EQ(record.FormatConfig(), ParsedText(expected));
    // Compares the raw text: the backup's text where the main file was missing or damaged, and
    // otherwise the file exactly as it was found.
    EXPECT_EQ(dir().Read("config.ini"), expected);
    EXPECT_EQ(ReadIfAny("config--"), backup);  // a load never writes the backup
    ExpectNoLeftovers(c.name);
}

INSTANTIATE_TEST_SUITE_P(Files, ConfigLoadOfDamagedFiles, ::testing::ValuesIn(kLoadCases),
                         [](const ::testing::TestParamInfo<LoadCase>& info) { return info.param.name; });

// Falling back from a file that is there says why, once, on standard error; a file that stands, or a
// missing one restored from the backup, says nothing.
TEST_F(CrashSafeSaveTest, FallingBackToTheBackupSaysWhy) {
    const std::string saved = SaveText(false);
    const std::string main = dir().File("config.ini");
    const std::string backup = dir().File("config--");
    struct Case {
        const char* name;
        std::optional<std::string> text;  // none: missing
        std::string said;
    };
    // The ZeroBytes text passes its length because a string built from a plain literal would end
    // at the first zero byte: 12 characters of setting, 1 line feed and 2 zeros make 15.
    const Case cases[] = {
        {"Empty", std::string(), main + " is empty: the settings of " + backup + " are used\n"},
        {"Blank", std::string("\n  \n"), main + " is empty: the settings of " + backup + " are used\n"},
        {"NoSetting", std::string("pass_num\n"),
         main + " holds no setting: the settings of " + backup + " are used\n"},
        {"ZeroBytes", std::string("pass_num = 2\n\0\0", 15),
         main + " is not a text file: the settings of " + backup + " are used\n"},
        {"OneSettingStands", std::string("pass_num = 2"), ""},
        {"Missing", std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset(c.text, saved);
        // The load, and with it the message, happens in the constructor, so the capture has to
        // start before the record is built.
        testing::internal::CaptureStderr();
        CPrintParam record;
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(said, c.said);
        EXPECT_EQ(record.lastLoad(), nexlio::LoadResult::Loaded);
        // With no message and a text present, the file's own settings count, with defaults for the
        // other keys. In the remaining cases, the missing file included, the backup's settings are
        // expected.
        EXPECT_EQ(record.FormatConfig(), c.said.empty() && c.text ? ParsedText(*c.text) : saved);
    }
}

// A "config.ini" that cannot be read is not replaced: the backup's settings are read, and the next save
// writes the file anew.
TEST_F(CrashSafeSaveTest, UnreadableFileFallsBackWithoutBeingReplaced) {
    const std::string saved = SaveText(false);
    Reset(std::nullopt, saved);
    // Opening a directory for reading succeeds and reading it then fails, even for root, who would
    // get past a file mode that forbids reading.
    ASSERT_EQ(::mkdir(dir().File("config.ini").c_str(), 0700), 0);  // opens, but cannot be read
    testing::internal::CaptureStderr();
    CPrintParam record;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), dir().File("config.ini") +
                                                          " cannot be read: the settings of " +
                                                          dir().File("config--") + " are used\n");
    EXPECT_EQ(record.lastLoad(), nexlio::LoadResult::Loaded);
    EXPECT_EQ(record.FormatConfig(), saved);
    struct stat info;
    ASSERT_EQ(::stat(dir().File("config.ini").c_str(), &info), 0);
    // The directory is still there, so the load did not put the backup's text in its place.
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    // rmdir succeeds only on an empty directory, so this also shows that nothing was written
    // inside it.
    ASSERT_EQ(::rmdir(dir().File("config.ini").c_str()), 0);
}

// --- "Temprature.ini"

TEST_F(CrashSafeSaveTest, TemperatureFileHoldsTheOldOrTheNewTableWhole) {
    CTemperatureTable table;  // creates the file with its defaults
    const std::string old = dir().Read("Temprature.ini");
    // Each entry gets a value of its own, for example 100279 at index 279, so that entries out of
    // place would show in the text.
    for (int i = 0; i < CTemperatureTable::kEntryCount; ++i) table.SetTempByIndex(i, 100000 + i);
    const std::string next = table.FormatTable();
    auto save = [&table] { EXPECT_EQ(table.SaveTempTable(), 1); };
    const auto steps = StepsOf(save);
    const int renamed = RenameStep(steps, "Temprature.ini");

    // Same scheme as for "config.ini", with one rename as the turning point: before it the old
    // table is read, from it on the new one.
    int step = 1;
    for (;; ++step) {
        // Puts back only the table itself. A "Temprature.ini.new" from the child before is not
        // removed here, and the check after the loop wants it gone.
        dir().Write("Temprature.ini", old);
        if (!RunKilledAfterStep(step, save)) break;
        const std::string when = "killed after step " + std::to_string(step);
        EXPECT_EQ(dir().Read("Temprature.ini"), step < renamed ? old : next) << when;
        EXPECT_EQ(CTemperatureTable().GetTempByIndex(279),
                  step < renamed ? CTemperatureTable::kDefault : 100279)
            << when;
    }
    EXPECT_EQ(step, static_cast<int>(steps.size()) + 1);
    EXPECT_EQ(dir().Read("Temprature.ini"), next);
    EXPECT_FALSE(dir().Exists("Temprature.ini.new"));
}

}  // namespace
