/*
 * Checks the temperature table against a settings file in a temporary data home: creation with
 * defaults, lookup at the range edges, and loading while the file is locked. Constructing a table
 * does the loading, so each test prepares the file or the lock first. Message boxes go to a
 * recorder, where the lookup test counts them.
 */
#include "nexlio/param/temperature_table.h"

#include <gtest/gtest.h>

#include <sstream>

#include "platform/clock.h"
#include "platform/exclusive_file.h"
#include "platform/message_box.h"
#include "support/temp_dir.h"

namespace {

using nexlio::CTemperatureTable;

class TemperatureTableTest : public ::testing::Test {
  protected:
    // Declared before the clock that refers to it. Time runs 1000 times faster, so waiting on a
    // held lock ends quickly.
    platform::ScaledClock fast_{1000.0};
    platform::ScopedClock clock_{fast_};
    testing_support::ScopedDataHome home_;
    std::shared_ptr<platform::RecordingPresenter> boxes_ = std::make_shared<platform::RecordingPresenter>();
    platform::ScopedMessagePresenter presenter_{boxes_};
};

TEST_F(TemperatureTableTest, MissingFileIsCreatedWithDefaults) {
    CTemperatureTable table;
    std::string text = home_.dir().Read("Temprature.ini");
    std::istringstream in(text);
    std::string first;
    std::getline(in, first);
    EXPECT_EQ(first, "1 degree                  = 200");
    int lines = 1;
    for (std::string line; std::getline(in, line);) ++lines;
    EXPECT_EQ(lines, 280);
    EXPECT_EQ(CTemperatureTable::KeyName(70), "C_1 degree");
    EXPECT_EQ(CTemperatureTable::KeyName(279), "Y_70 degree");
}

TEST_F(TemperatureTableTest, LookupEdges) {
    // C_1 degree sits at index 70, right behind 70 degree at index 69, so a lookup running past
    // its group would return 99.
    home_.dir().Write("Temprature.ini", "1 degree = 11\n70 degree = 77\nC_1 degree = 99\n2 degree=12\n");
    CTemperatureTable table;
    struct Case {
        int reading;
        int expected;
        bool message;
    };
    // Readings are tenths of a degree, cut toward zero: 10 gives step 1 and the second entry,
    // while -5 still gives step 0.
    const Case cases[] = {
        {0, 11, false},   {9, 11, false},   {-5, 11, false},  {10, 12, false},
        {695, 77, false}, {700, 77, false},  // 70.x degrees: the group's last entry, never the next group's
                                             // first
        {709, 77, false}, {710, 200, true}, {720, 200, true}, {-10, 200, true},
    };
    for (const Case& c : cases) {
        size_t before = boxes_->Count();
        EXPECT_EQ(table.TempLookup(c.reading), c.expected) << c.reading;
        EXPECT_EQ(boxes_->Count() - before, c.message ? 1u : 0u) << c.reading;
    }
    // The first box comes from reading 710, reported as 71.
    auto messages = boxes_->Messages();
    EXPECT_EQ(messages[0].text, "超过温度范围71");
    EXPECT_EQ(messages[0].caption, "ERROR");
}

TEST_F(TemperatureTableTest, AHeldFileIsNeverOverwritten) {
    home_.dir().Write("Temprature.ini", "1 degree = 5\n");
    platform::OpenStatus status;
    auto holder = platform::LockFile(home_.dir().File("Temprature.lock"), &status);
    ASSERT_TRUE(holder.IsOpen());
    CTemperatureTable table;
    holder.Close();
    EXPECT_EQ(table.GetTempByIndex(0), 200);
    EXPECT_EQ(home_.dir().Read("Temprature.ini"), "1 degree = 5\n");
    // With the lock released, a new table reads the stored 5.
    EXPECT_EQ(CTemperatureTable().GetTempByIndex(0), 5);
    EXPECT_EQ(table.GetTempByIndex(280), 280);
}

}  // namespace
