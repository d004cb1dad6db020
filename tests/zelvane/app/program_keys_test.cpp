// The printer's keys on the built program, pressed through the simulated board's key pipe by someone at
// the printer: what a key does there needs no engineer keyword.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "program_fixture.h"

namespace {

using namespace program_test;

class ProgramKeysTest : public ProgramTest {
  protected:
    void SetUp() override {
        ProgramTest::SetUp();
        // The adjustment pictures, as scripts/run writes them into the data folder.
        const std::string command =
            std::string(ZELVANE_MAKE_PICTURES) + " '" + dir.File("home") + "' > /dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    size_t PassLines() const {
        const auto lines = TraceLines();
        return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
            return line.rfind("pass bytes", 0) == 0;
        }));
    }
    bool Shown(const std::string& start) const {
        const auto lines = TraceLines();
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& line) { return line.rfind("panel \"" + start, 0) == 0; });
    }
};

// CUT at an idle printer prints the nozzle-state picture at once, in user mode: no keyword dialog stands
// in its way (offscreen nobody could even see one).
TEST_F(ProgramKeysTest, CutAtTheIdlePrinterPrintsThePictureWithoutTheKeyword) {
    auto program = Start(ZELVANE_PROGRAM, "errors.txt");
    ASSERT_TRUE(program->WaitListening(base)) << program->errors();
    // The keys are taken once the printer is connected and idle, its display showing the positions.
    ASSERT_TRUE(WaitFor([&] { return Shown("H "); })) << program->errors();
    ASSERT_EQ(PassLines(), 0u);
    PressKey("CUT");
    EXPECT_TRUE(WaitFor([&] { return PassLines() > 0; })) << program->errors();
    program->Terminate();
    EXPECT_EQ(program->Wait(), 0) << program->errors();
}

}  // namespace
