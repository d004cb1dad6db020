// The table over head types through SendALine and the host-stream exports, each job on a simulated board
// of its own: the media must show the picture, or the job is refused at its begin with its reason.
#include <gtest/gtest.h>

#include "in_process_printer.h"
#include "table_expect.h"

namespace {

using namespace media_table;

class HeadTypeTable : public testing::TestWithParam<TableCase> {};

TEST_P(HeadTypeTable, PrintsThePictureOrIsRefusedAtItsBegin) {
    const TableCase& c = GetParam();
    MEDIA_TABLE_SKIP_KNOWN_WRONG(c.name);
    const testing_support::MediaPicture picture = PictureOf(c);
    InProcessPrinter printer(c.s);
    const Printed printed = printer.Print(c.s, picture, c.path, c.colors);
    ExpectPrintedOrRefused(c, picture, printed.begun.started, printed.begun.said, printed.linesRefused,
                           printed.ended, printed.passes);
}

INSTANTIATE_TEST_SUITE_P(Cross, HeadTypeTable, testing::ValuesIn(Named(CrossCases())), NameOf);
INSTANTIATE_TEST_SUITE_P(Settings, HeadTypeTable, testing::ValuesIn(Named(SettingCases())), NameOf);

}  // namespace
