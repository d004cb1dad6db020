/*
 * Checks the reading and writing of single cleaning settings, where each call goes to the config
 * file by itself. A set must leave the other keys alone, fall back on the page defaults when there
 * is no file, and return 0 when the file cannot be written.
 */
#include "ulvora/cleaning_settings.h"

#include <gtest/gtest.h>

#include "page_fixture.h"
#include "support/scoped_env.h"

namespace ulvora {
namespace {

using namespace nexlio;

class CleaningSettingsTest : public ulvora_test::PageFileTest {};

TEST_F(CleaningSettingsTest, ASetterStoresTheValueUnchangedAndSavesTheFile) {
    WriteConfig({{K_ConfigFreqNum, 4}, {K_Printer_type, 7}});
    EXPECT_EQ(SetSetting(K_Clear_LC_LM, 250), 1);
    EXPECT_EQ(GetSetting(K_Clear_LC_LM), 250);
    // Looks at the raw text too, as the padding of the name is part of the file's format.
    EXPECT_NE(ConfigText().find("Clear_LC_LM               = 250\n"), std::string::npos);
    EXPECT_EQ(SetSetting(K_protect_printhead_distance, -3), 1);
    EXPECT_EQ(Stored(K_protect_printhead_distance), -3);
    EXPECT_EQ(Stored(K_ConfigFreqNum), 4);
    EXPECT_EQ(Stored(K_Printer_type), 7);
}

// As the page variant has always done: a first save writes its defaults for every other key.
TEST_F(CleaningSettingsTest, AMissingFileGivesAndSavesThePageDefaults) {
    EXPECT_EQ(GetSetting(K_Clear_K_C), 260);
    // Reading a default must not create the file; only the set below does.
    EXPECT_FALSE(dir().Exists("config.ini"));
    EXPECT_EQ(SetSetting(K_Clear_K_C, 300), 1);
    EXPECT_EQ(Stored(K_Printer_type), 25);
    EXPECT_EQ(Stored(K_distance_color_1_color_2), -255);
    EXPECT_TRUE(dir().Exists("config--"));
}

TEST_F(CleaningSettingsTest, AFileThatCannotBeWrittenGivesZero) {
    testing_support::ScopedEnv home("NEXLIO_HOME", (dir().path() + "/missing").c_str());
    EXPECT_EQ(SetSetting(K_Clear_End_Pump, 5), 0);
}

}  // namespace
}  // namespace ulvora
