#include "zelvane/server/job_list_model.h"

#include <gtest/gtest.h>

namespace {

using zelvane::JobListModel;

TEST(JobListModelTest, RowsAreRemovedByTheirOwnIdentity) {
    JobListModel model;
    int changes = 0;
    model.SetChangedCallback([&] { ++changes; });
    EXPECT_TRUE(model.AddJobRow(1, "20240101120000.prn"));
    EXPECT_TRUE(model.AddJobRow(2, "20240101120001.prn"));
    // A second job of the same name (in any case) is not listed again, and its end removes nothing.
    EXPECT_FALSE(model.AddJobRow(3, "20240101120000.PRN"));
    EXPECT_FALSE(model.RemoveJobRow(3));
    EXPECT_TRUE(model.RemoveJobRow(1));
    ASSERT_EQ(model.RowCount(), 1u);
    EXPECT_EQ(model.Rows()[0].id, 2u);
    EXPECT_EQ(model.Rows()[0].name, "20240101120001.prn");
    EXPECT_EQ(model.Rows()[0].state, "Printing");
    EXPECT_FALSE(model.RemoveJobRow(1));
    EXPECT_EQ(changes, 3);
}

}  // namespace
