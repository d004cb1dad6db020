/*
 * Checks that the data folder is the one a ScopedDataHome provides, and the folder of the running
 * executable once NEXLIO_HOME is unset.
 */
#include "platform/data_folder.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "support/temp_dir.h"

namespace {

TEST(DataFolderTest, NexlioHomeOverridesTheProgramFolder) {
    {
        testing_support::ScopedDataHome home;
        EXPECT_EQ(platform::DataFolder(), home.dir().path());
        EXPECT_EQ(platform::DataFile("config.ini"), home.dir().path() + "/config.ini");
    }
    // A value left in the environment would hide the fallback.
    unsetenv("NEXLIO_HOME");
    auto exe = std::filesystem::canonical("/proc/self/exe");
    EXPECT_EQ(platform::DataFolder(), exe.parent_path().string());
}

}  // namespace
