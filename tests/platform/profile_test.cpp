/*
 * Exercises the reading of INI-style profiles, from the parsing of one integer up to whole files.
 * A Profile is built from text or from a file and keeps a status that tells loaded, missing, too
 * large and unreadable apart. Lookups name a section and a key and fall back to the caller's
 * default. GetProfileInt does such a lookup in win.ini of the data folder.
 */
#include "platform/profile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/temp_dir.h"

namespace {

using platform::Profile;
using platform::ProfileStatus;

TEST(ProfileTest, IntegersReadAsTheSystemProfileReadsThem) {
    struct Case {
        const char* text;
        int expected;
    };
    const Case cases[] = {
        {"42", 42},
        {"  -17  ", -17},
        {"+8", 8},
        {"12abc", 12},
        {"abc", 0},
        {"-", 0},
        {"0x1F", 31},
        {"-0x10", -16},
        {"0x", 0},
        {"0xg", 0},
        {"007", 7},
        {"99999999999", 2147483647},
        {"-99999999999", -2147483647 - 1},
        {"", -5},
        {"   ", -5},
    };
    // The default of -5 tells two cases apart: blank text gives the default, while text without a
    // leading number gives 0. Digits count up to the first character that does not fit, so "12abc"
    // is 12, and 0x1F is 16 + 15 = 31. Values beyond 32 bits stop at the nearest limit.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(platform::ParseProfileInt(c.text, -5), c.expected);
    }
}

TEST(ProfileTest, SectionsAndKeysMatchWithoutCaseAndTheFirstCounts) {
    Profile profile = Profile::FromText(
        "orphan=1\r\n"
        "[SparyParam File]\r\n"
        "; a comment = 3\r\n"
        "ShiftBase_K = 5\r\n"
        "shiftbase_k=6\r\n"
        "SprayBase_K=\"12\"\r\n"
        "Empty=\r\n"
        "no equals sign\r\n"
        "=7\r\n"
        "[Other]\n"
        "ShiftBase_C=9\n"
        "[sparyparam file]\n"
        "ShiftBase_C=11\n"
        "[Unclosed\n"
        "X=1");
    const char* section = "SPARYPARAM FILE";
    EXPECT_EQ(profile.GetInt(section, "ShiftBase_K", -1), 5);
    EXPECT_EQ(profile.GetInt(section, "SprayBase_K", -1), 12);
    // An empty value counts as no number, so the default comes back, although GetString below
    // still finds the key and returns its empty text.
    EXPECT_EQ(profile.GetInt(section, "Empty", -1), -1);
    EXPECT_EQ(profile.GetInt(section, "Missing", -1), -1);
    EXPECT_EQ(profile.GetInt(section, "; a comment", -1), -1);
    EXPECT_EQ(profile.GetInt(section, "ShiftBase_C", -1), 11);  // a repeated header continues the section
    EXPECT_EQ(profile.GetInt("Other", "ShiftBase_C", -1), 9);
    // A header without its closing bracket still opens a section, and the last line counts without
    // a line end.
    EXPECT_EQ(profile.GetInt("Unclosed", "X", -1), 1);
    // Keys before the first header belong to no section, and an empty section name does not reach
    // them.
    EXPECT_EQ(profile.GetInt("", "orphan", -1), -1);
    EXPECT_EQ(profile.GetString(section, "Empty"), "");
}

TEST(ProfileTest, ReadsWinIniOfTheDataFolder) {
    testing_support::ScopedDataHome home;
    EXPECT_EQ(Profile::Load().status(), ProfileStatus::Missing);
    EXPECT_EQ(platform::GetProfileInt("SparyParam File", "SelectLcLmType", 3), 3);

    home.dir().Write("win.ini", "[SparyParam File]\nSelectLcLmType=2\n");
    EXPECT_EQ(Profile::Load().status(), ProfileStatus::Loaded);
    // The same lookup gave 3 before the file was written, so an earlier miss is not remembered.
    EXPECT_EQ(platform::GetProfileInt("SparyParam File", "SelectLcLmType", 3), 2);
}

TEST(ProfileTest, FilesThatAreNoProfileReadAsDefaults) {
    testing_support::TempDir dir;
    // The eight bytes in front push the file past kMaxBytes by exactly that much. K=1 is well
    // formed, yet the lookup gives the default: a file that is too large is not read in part.
    dir.Write("big.ini", "[S]\nK=1\n" + std::string(Profile::kMaxBytes, ';'));
    Profile big = Profile::LoadFile(dir.File("big.ini"));
    EXPECT_EQ(big.status(), ProfileStatus::TooLarge);
    EXPECT_EQ(big.GetInt("S", "K", -1), -1);

    std::filesystem::create_directory(dir.File("folder.ini"));
    EXPECT_EQ(Profile::LoadFile(dir.File("folder.ini")).status(), ProfileStatus::Unreadable);

    // A pipe with no writer would block a plain open.
    ASSERT_EQ(mkfifo(dir.File("pipe.ini").c_str(), 0600), 0);
    EXPECT_EQ(Profile::LoadFile(dir.File("pipe.ini")).status(), ProfileStatus::Unreadable);
}

}  // namespace
