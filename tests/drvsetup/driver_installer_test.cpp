/*
 * Runs the driver installation against a fake system that supplies the temporary parent, the rules
 * folder, the sysfs tree and the udevadm runner. RunWorker takes the full path: unpack the rule,
 * look for the printer, write the rule, run two udevadm commands, remove the unpacked files and
 * post a message. Other tests call the installer's steps by hand, where each step needs the result
 * of the one before, to look at the state in between. The outcome is judged by the posted message,
 * the log, the recorded commands and what is left in the folders.
 */
#include "drvsetup/driver_installer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "drvsetup/driver_files.h"
#include "drvsetup/install_worker.h"
#include "fake_system.h"

namespace {

using drvsetup::CDriverInstaller;
using drvsetup::InstallMessage;
using drvsetup_test::FakeSystem;
using drvsetup_test::PrinterDevice;
using drvsetup_test::UsbDevice;

// The order matters: udev has to load the new rule before the add event is replayed for the
// printer.
const std::vector<std::vector<std::string>> kUdevadmCalls = {
    {"udevadm", "control", "--reload-rules"},
    {"udevadm", "trigger", "--action=add", "--subsystem-match=usb", "--attr-match=idVendor=0523",
     "--attr-match=idProduct=1002"},
};

// Takes the expected text from the packed files themselves, so a change to the rule needs no
// second copy here. It relies on the rule being the first entry.
std::string RuleText() {
    return std::string(drvsetup::DriverFiles()[0].content);
}

struct WorkerRun {
    std::vector<unsigned> posted;
    std::string log;  // standard error during the run
};

// Runs the worker on this thread with an installer on the fake system.
WorkerRun RunWorker(const FakeSystem& system) {
    WorkerRun run;
    auto param = std::make_unique<drvsetup::InstallThreadParam>();
    param->installer = system.MakeInstaller();
    // The callback keeps a reference to the local result. That holds because the worker runs on
    // this thread and has finished before the result is returned.
    param->post = [&run](InstallMessage message) { run.posted.push_back(message); };
    testing::internal::CaptureStderr();
    // The return value is 1 after success and failure alike; the posted message tells them apart.
    EXPECT_EQ(drvsetup::InstallThreadProc(std::move(param)), 1);
    // Read after the worker has returned, so that the log also holds what the clean-up reports.
    run.log = testing::internal::GetCapturedStderr();
    return run;
}

// Comparing whole vectors also fails when a second message is posted or none at all.
const std::vector<unsigned> kSucceeded = {drvsetup::WM_INSTALL_SUCCEEDED};
const std::vector<unsigned> kFailed = {drvsetup::WM_INSTALL_FAILED};

class InstallerTest : public ::testing::Test {
  protected:
    FakeSystem system_;
};

TEST_F(InstallerTest, InstallsTheRuleForAConnectedPrinterAndLeavesNothingBehind) {
    system_.Plug({"usb1", "1d6b", "0002", "0606"});
    system_.Plug({"1-1", "046d", "c52b", "1211"});
    system_.Plug(PrinterDevice());
    system_.Plug({"1-1.4:1.0", "", "", ""});  // an interface of the printer: no identity of its own

    const WorkerRun run = RunWorker(system_);
    EXPECT_EQ(run.posted, kSucceeded);
    EXPECT_EQ(run.log, "");
    EXPECT_EQ(system_.dir().Read("rules.d/70-tavris-printer.rules"), RuleText());
    // The installed rule is readable by everyone, unlike the unpacked copy with its mode 0600, so
    // the mode must not simply carry over from that copy.
    EXPECT_EQ(FakeSystem::Mode(system_.RuleFile()), 0644u);
    EXPECT_EQ(FakeSystem::Entries(system_.RulesFolder()),
              std::vector<std::string>{"70-tavris-printer.rules"});
    EXPECT_EQ(system_.runner()->Calls(), kUdevadmCalls);
    EXPECT_TRUE(FakeSystem::Entries(system_.TempParent()).empty());
}

TEST_F(InstallerTest, RuleGivesTheSeatUserAccessToThePrinterOnly) {
    const std::string rule = RuleText();
    // The mode shuts out other users, and the uaccess tag is what lets the user at the seat in.
    // The newline at the end of the searched text means that nothing may follow the tag on that
    // line.
    EXPECT_NE(rule.find("SUBSYSTEM==\"usb\", ENV{DEVTYPE}==\"usb_device\", ATTR{idVendor}==\"0523\", "
                        "ATTR{idProduct}==\"1002\", MODE=\"0660\", TAG+=\"uaccess\"\n"),
              std::string::npos);
    // Before the seat rules that turn the tag into an access list.
    EXPECT_LT(std::string(drvsetup::kRuleFileName), "73");
}

TEST_F(InstallerTest, UnpackedFilesArePrivateWhileTheInstallationRuns) {
    system_.Plug(PrinterDevice());
    std::vector<std::string> folders;
    unsigned folderMode = 0;
    unsigned fileMode = 0;
    // The hook runs while udevadm is being called, which is when the unpacked files still exist.
    // Once it has seen a folder it returns early, so the second command does not overwrite the
    // findings.
    system_.runner()->SetHook([&](const std::vector<std::string>&) {
        if (!folders.empty()) return;
        folders = FakeSystem::Entries(system_.TempParent());
        // With any other count there is no single folder to inspect; the modes stay 0 and the
        // assertion on the count below reports it.
        if (folders.size() != 1) return;
        const std::string folder = system_.TempParent() + "/" + folders[0];
        folderMode = FakeSystem::Mode(folder);
        fileMode = FakeSystem::Mode(folder + "/70-tavris-printer.rules");
    });
    auto installer = system_.MakeInstaller();
    ASSERT_TRUE(installer->ExtractDriverFiles());
    std::string rule;
    ASSERT_TRUE(installer->FindInfFile(&rule));
    EXPECT_EQ(rule, installer->folderPath() + "/70-tavris-printer.rules");
    std::string id;
    ASSERT_TRUE(installer->ReadInfHardwareId(rule, &id));
    EXPECT_EQ(id, "USB\\VID_0523&PID_1002");
    ASSERT_TRUE(installer->InstallDriver(rule, "USB\\VID_0523&PID_1002"));

    ASSERT_EQ(folders.size(), 1u);
    // Searching backwards from position 0 can match at the start only, so this is a prefix test.
    EXPECT_EQ(folders[0].rfind("InstallBuffer-", 0), 0u) << folders[0];
    // With 0700 on the folder and 0600 on the file, other ordinary users can neither read the rule
    // nor replace it before it is installed.
    EXPECT_EQ(folderMode, 0700u);
    EXPECT_EQ(fileMode, 0600u);
    EXPECT_TRUE(installer->RemoveDriverFiles());
    EXPECT_TRUE(installer->folderPath().empty());
    EXPECT_TRUE(FakeSystem::Entries(system_.TempParent()).empty());
}

TEST_F(InstallerTest, NoPrinterConnectedInstallsNothingAndStillRemovesTheFiles) {
    system_.Plug({"1-1", "046d", "c52b", "1211"});
    // Shares the vendor and differs in the last product digit, so a match on the vendor alone
    // would wrongly succeed here.
    system_.Plug({"1-2", "0523", "1003", "0100"});  // the maker's other product

    const WorkerRun run = RunWorker(system_);
    EXPECT_EQ(run.posted, kFailed);
    EXPECT_NE(run.log.find("no USB device USB\\VID_0523&PID_1002 is connected"), std::string::npos)
        << run.log;
    EXPECT_TRUE(FakeSystem::Entries(system_.RulesFolder()).empty());
    EXPECT_TRUE(system_.runner()->Calls().empty());
    EXPECT_TRUE(FakeSystem::Entries(system_.TempParent()).empty());
}

TEST_F(InstallerTest, LeftoversOfEarlierRunsAreNeitherUsedNorTouched) {
    system_.Plug(PrinterDevice());
    // What an earlier run, or someone else, left under the temporary parent.
    system_.dir().Write("tmp/InstallBuffer", "not a folder");
    std::filesystem::create_directory(system_.TempParent() + "/InstallBuffer_");
    // Has the same file name as the real rule but a wider mode. If the installer picked this
    // folder up, the installed text would differ from the packed rule.
    system_.dir().Write("tmp/InstallBuffer_/70-tavris-printer.rules", "SUBSYSTEM==\"usb\", MODE=\"0666\"\n");
    // Points at the rules folder, so a clean-up that followed the link would delete the rule just
    // installed.
    std::filesystem::create_symlink(system_.dir().File("rules.d"), system_.TempParent() + "/InstallBuffer__");

    EXPECT_EQ(RunWorker(system_).posted, kSucceeded);
    EXPECT_EQ(system_.dir().Read("rules.d/70-tavris-printer.rules"), RuleText());
    EXPECT_EQ(FakeSystem::Entries(system_.TempParent()),
              (std::vector<std::string>{"InstallBuffer", "InstallBuffer_", "InstallBuffer__"}));
    EXPECT_EQ(system_.dir().Read("tmp/InstallBuffer"), "not a folder");
    EXPECT_TRUE(system_.dir().Exists("tmp/InstallBuffer_/70-tavris-printer.rules"));
}

TEST_F(InstallerTest, TwoInstallationsInARowReplaceTheRule) {
    system_.Plug(PrinterDevice());
    system_.dir().Write("rules.d/70-tavris-printer.rules", "# an older rule\n");
    EXPECT_EQ(RunWorker(system_).posted, kSucceeded);
    EXPECT_EQ(RunWorker(system_).posted, kSucceeded);
    EXPECT_EQ(system_.dir().Read("rules.d/70-tavris-printer.rules"), RuleText());
    EXPECT_EQ(FakeSystem::Entries(system_.RulesFolder()),
              std::vector<std::string>{"70-tavris-printer.rules"});
    // Two commands for each of the two runs: the second run does not skip udev because the same
    // rule is already there.
    EXPECT_EQ(system_.runner()->Calls().size(), 4u);
    EXPECT_TRUE(FakeSystem::Entries(system_.TempParent()).empty());
}

// The posted message reflects the installation alone. A folder that cannot be removed adds a line
// to the log but leaves the success message and the installed rule as they are.
TEST_F(InstallerTest, AFailedCleanUpIsLoggedAndDoesNotUndoTheInstallation) {
    system_.Plug(PrinterDevice());
    // Something appears in the unpacked folder while udev runs, so the folder cannot be removed.
    system_.runner()->SetHook([&](const std::vector<std::string>&) {
        for (const std::string& folder : FakeSystem::Entries(system_.TempParent()))
            system_.dir().Write("tmp/" + folder + "/stray", "x");
    });
    const WorkerRun run = RunWorker(system_);
    EXPECT_EQ(run.posted, kSucceeded);
    EXPECT_NE(run.log.find("the unpacked files were not all removed"), std::string::npos) << run.log;
    EXPECT_EQ(system_.dir().Read("rules.d/70-tavris-printer.rules"), RuleText());
    // The unpacked rule itself went; only the stray file keeps the folder.
    const std::vector<std::string> left = FakeSystem::Entries(system_.TempParent());
    // Asserted, because the next line uses the first entry.
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(FakeSystem::Entries(system_.TempParent() + "/" + left[0]), std::vector<std::string>{"stray"});
}

TEST_F(InstallerTest, AnInstallerDroppedMidwayRemovesItsFiles) {
    {
        // The inner scope ends the installer's life before the folder is looked at, so its
        // destructor has to do the removal.
        auto installer = system_.MakeInstaller();
        ASSERT_TRUE(installer->ExtractDriverFiles());
        EXPECT_EQ(FakeSystem::Entries(system_.TempParent()).size(), 1u);
    }
    EXPECT_TRUE(FakeSystem::Entries(system_.TempParent()).empty());
    // Nothing unpacked: nothing to remove.
    EXPECT_TRUE(system_.MakeInstaller()->RemoveDriverFiles());
}

// The two defaults describe a failure before the rule is written: no command run and no rule in
// the folder.
struct FailureCase {
    std::string name;
    std::function<void(FakeSystem&)> arrange;
    std::string logged;          // part of the reason on standard error
    size_t udevadmCalls = 0;     // commands run before the failure
    bool ruleInstalled = false;  // whether the rule reached the rules folder
};

class InstallFailureTest : public ::testing::TestWithParam<FailureCase> {};

// Different causes end in the same failure message, so the log is the one place where they can be
// told apart.
TEST_P(InstallFailureTest, ReportsNoDeviceWithTheRealReasonOnStandardError) {
    const FailureCase& c = GetParam();
    FakeSystem system;
    // The printer is plugged in before the fault is arranged, so a missing device cannot be the
    // cause unless the case itself takes the device tree away.
    system.Plug(PrinterDevice());
    c.arrange(system);

    const WorkerRun run = RunWorker(system);
    EXPECT_EQ(run.posted, kFailed);
    EXPECT_NE(run.log.find(c.logged), std::string::npos) << run.log;
    EXPECT_EQ(system.runner()->Calls().size(), c.udevadmCalls);
    EXPECT_EQ(system.dir().Exists("rules.d/70-tavris-printer.rules"), c.ruleInstalled);
    // Some cases remove the rules folder or put a file in its place, and then there is nothing to
    // list.
    if (std::filesystem::is_directory(system.RulesFolder())) {
        // No half-written rule is left beside.
        for (const std::string& name : FakeSystem::Entries(system.RulesFolder()))
            EXPECT_EQ(name, "70-tavris-printer.rules");
    }
    // One case removes the temporary parent itself. In the others the unpacked files must be gone
    // after the failure too.
    if (std::filesystem::is_directory(system.TempParent())) {
        EXPECT_TRUE(FakeSystem::Entries(system.TempParent()).empty());
    }
}

// Builds the result of a command that ran to its end with the given exit status and no further
// text.
platform::ProcessResult Exited(int code) {
    return {platform::ProcessResult::Status::Exited, code, {}};
}

// The cases fall into two groups. Faults in the folders or in sysfs stop the run before udev is
// called, so they expect 0 commands and no rule. Faults in udev come after the rule is written, so
// they expect the rule in place and 1 command, since a failed reload keeps the trigger from
// running.
INSTANTIATE_TEST_SUITE_P(
    Cases, InstallFailureTest,
    ::testing::Values(
        FailureCase{"RulesFolderMissing", [](FakeSystem& s) { std::filesystem::remove(s.RulesFolder()); },
                    "cannot write the rule into", 0, false},
        FailureCase{"RulesFolderIsAFile",
                    [](FakeSystem& s) {
                        // This removes a folder only while it is empty, which holds here because
                        // nothing has been installed yet.
                        std::filesystem::remove(s.RulesFolder());
                        s.dir().Write("rules.d", "");
                    },
                    "Not a directory", 0, false},
        FailureCase{"TemporaryParentMissing", [](FakeSystem& s) { std::filesystem::remove(s.TempParent()); },
                    "cannot make a folder in", 0, false},
        FailureCase{"NoSysfs", [](FakeSystem& s) { std::filesystem::remove_all(s.SysfsRoot()); },
                    "cannot list the USB devices", 0, false},
        FailureCase{"UnreadableAttribute",
                    [](FakeSystem& s) {
                        // An attribute that exists but cannot be read ends the search.
                        std::filesystem::create_directories(s.SysfsDevices() + "/1-1/idVendor");
                        // The vendor attribute above is a folder, so reading it as a file fails
                        // even for root, which taking away permissions would not achieve.
                        s.dir().Write("sys/bus/usb/devices/1-1/idProduct", "0001\n");
                    },
                    "cannot list the USB devices", 0, false},
        FailureCase{"ReloadRefused", [](FakeSystem& s) { s.runner()->SetResult(Exited(1)); },
                    "udevadm control --reload-rules: exit status 1", 1, true},
        FailureCase{"UdevHangs",
                    [](FakeSystem& s) {
                        // The status decides the wording: a timeout is logged as killed together
                        // with this text, and the -1 is not shown as an exit status.
                        s.runner()->SetResult(
                            {platform::ProcessResult::Status::TimedOut, -1, "still running after 30000 ms"});
                    },
                    "killed: still running after 30000 ms", 1, true}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

// The rule is in place when udev fails: the dialog keeps its one failure message, and the line on standard
// error says what was done, what failed and when the rule applies.
TEST(InstallFailure, AUdevFailureAfterTheRuleIsWrittenSaysWhatWasDoneAndWhatFailed) {
    // The text holds {rule} as a placeholder, because the rule's path is known only once the case
    // has its own FakeSystem.
    struct Case {
        const char* failing;  // the udevadm command that fails
        std::string logged;
    };
    // The command as the log shows it, with the arguments joined by single spaces.
    const std::string trigger =
        "udevadm trigger --action=add --subsystem-match=usb --attr-match=idVendor=0523 "
        "--attr-match=idProduct=1002";
    const Case cases[] = {
        {"control",
         "the rule was installed as {rule}, but udev did not reload its rules (udevadm control "
         "--reload-rules: "
         "exit status 1): it applies once udev has reloaded them and the printer is plugged in again, or "
         "after the computer restarts"},
        {"trigger",
         "the rule was installed as {rule} and udev reloaded its rules, but they were not applied to "
         "the printer already connected (" +
             trigger + ": exit status 1): they apply when the printer is plugged in again"},
    };
    for (const Case& c : cases) {
        FakeSystem system;
        system.Plug(PrinterDevice());
        // The hook sets the result for the very command it is called with. For the trigger case,
        // control gets 0 and the run goes on, then trigger gets 1; for the control case the first
        // command already fails. The comparison is by content, since one side is a std::string.
        system.runner()->SetHook([&system, &c](const std::vector<std::string>& argv) {
            system.runner()->SetResult(Exited(argv[1] == c.failing ? 1 : 0));
        });
        const WorkerRun run = RunWorker(system);
        EXPECT_EQ(run.posted, kFailed);
        std::string expected = "drvsetup: " + c.logged + "\n";
        // The 6 is the length of {rule}, braces included.
        expected.replace(expected.find("{rule}"), 6, system.RuleFile());
        // The whole log is compared, so a clean-up message or a second reason would fail the test
        // as well.
        EXPECT_EQ(run.log, expected);
        EXPECT_EQ(system.dir().Read("rules.d/70-tavris-printer.rules"), RuleText());
    }
}

TEST(InstallFailure, RulesFolderWithoutWritePermission) {
    // Permission bits do not stop root, so the write would succeed and the test would prove
    // nothing.
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into any folder";
    FakeSystem system;
    system.Plug(PrinterDevice());
    // Read and execute let the owner list and enter the folder but not create a file in it, so the
    // failure comes at the write.
    std::filesystem::permissions(system.RulesFolder(),
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    auto installer = system.MakeInstaller();
    ASSERT_TRUE(installer->ExtractDriverFiles());
    std::string rule;
    ASSERT_TRUE(installer->FindInfFile(&rule));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(installer->InstallDriver(rule, "USB\\VID_0523&PID_1002"));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Permission denied"), std::string::npos);
    // Gives the owner full access again, so that the folder is not left read-only when the
    // FakeSystem goes out of scope.
    std::filesystem::permissions(system.RulesFolder(), std::filesystem::perms::owner_all);
}

}  // namespace
