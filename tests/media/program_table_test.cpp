// Cases of the table as ESC/P jobs over TCP into the shipped program, started as a user starts it on the
// simulated board, whose pass record it writes: each case a program of its own with the case's machine.
#include <gtest/gtest.h>

#include <sstream>

#include "support/board_record.h"
#include "table_expect.h"
#include "zelvane/app/program_fixture.h"
#include "zelvane/support/escp_stream.h"

namespace {

using namespace media_table;

// The ESC i colour code of each line slot: the slot is the host stream's input row.
constexpr int kSlotColour[8] = {0x00, 0x02, 0x01, 0x04, 0x12, 0x11, 0x10, 0x30};

// The picture as a driver sends it: the settings in units of the job's own resolution, eight colour
// slots (ESC ( K 2) or one, a row per slot and line that has ink, a line advance after each line.
std::vector<uint8_t> EscpJob(const TableCase& c, const testing_support::MediaPicture& picture) {
    testing_support::EscpStream s;
    s.Bytes(std::vector<uint8_t>(16384, 0x11)).Reset();
    s.Unit(1, 1, 1, c.s.y)
        .Resolution(c.s.y, 1, c.s.y / c.s.x)
        .PageFormat(static_cast<uint32_t>(picture.width() * c.s.y / c.s.x),
                    static_cast<uint32_t>(picture.lines()))
        .DotSize(c.s.bits == 2 ? 0x10 : 0)
        .ColourMode(c.colors == 1 ? 1 : 2);
    const int rowBytes = (picture.width() * c.s.bits + 7) / 8;
    for (int y = 0; y < picture.lines(); ++y) {
        for (int slot = 0; slot < c.colors; ++slot) {
            const auto row = picture.PackedRow(7 - OutputRowOfInput(slot), y, rowBytes);
            if (std::all_of(row.begin(), row.end(), [](uint8_t b) { return b == 0; })) continue;
            s.Row(kSlotColour[slot], row, y % 2 == 0);
        }
        s.AdvanceBy(1);
    }
    return s.FormFeed().data();
}

class ProgramTable : public program_test::ProgramTest, public testing::WithParamInterface<TableCase> {
  protected:
    size_t EndLines() const { return program_test::CountLines(program->errors(), "zelvane: job "); }
    std::unique_ptr<program_test::Program> program;
};

TEST_P(ProgramTable, PrintsThePictureOrIsRefusedAtItsBegin) {
    const TableCase& c = GetParam();
    MEDIA_TABLE_SKIP_KNOWN_WRONG(c.name);
    std::ofstream(dir.File("home/config.ini"), std::ios::trunc) << MachineConfig(c.s);
    auto environment = Environment();
    environment.push_back("NEXLIO_BOARD_RECORD=" + dir.File("record.bin"));
    program = std::make_unique<program_test::Program>(ZELVANE_PROGRAM, environment, dir.File("errors.txt"));
    ASSERT_TRUE(program->WaitListening(base)) << program->errors();
    const testing_support::MediaPicture picture = PictureOf(c);
    SendJob(EscpJob(c, picture));  // a refused job is closed with bytes unread
    ASSERT_TRUE(program_test::WaitFor([&] { return EndLines() > 0; }, std::chrono::seconds(120)))
        << program->errors();
    // The library's refusals as the program's standard error shows them.
    std::istringstream errors(program->errors());
    std::string said;
    for (std::string line; std::getline(errors, line);)
        if (line.rfind("nexlio: ", 0) == 0 && line.find(" refused: ") != std::string::npos)
            said += line + "\n";
    ExpectPrintedOrRefused(c, picture, said.empty(), said, 0, true,
                           testing_support::ReadBoardRecord(dir.File("record.bin")));
}

INSTANTIATE_TEST_SUITE_P(Program, ProgramTable, testing::ValuesIn(Named(OutsideCases(Path::Program))),
                         NameOf);

}  // namespace
