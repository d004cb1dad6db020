// The autostart entry's command: only a copy that runs for a printer registers, and it starts the program
// as that copy was started.
#include "zelvane/app/autostart_entry.h"

#include <gtest/gtest.h>

#include <map>

namespace zelvane {
namespace {

// Runs AutostartCommand over a table of environments and argument lists and compares the whole
// command it returns. The lookup reads each row's map, not the process environment, so the
// settings of the machine that runs the test do not matter. A row with NEXLIO_BOARD set to
// anything but "usb" expects no command; the others expect the program's path, preceded by "env"
// and NAME=value words when a carried setting has a value.
TEST(AutostartEntryTest, ACopyForAPrinterStartsAsItWasStarted) {
    using Environment = std::map<std::string, std::string>;
    using Command = std::optional<std::vector<std::string>>;
    struct Case {
        const char* what;
        Environment environment;
        std::vector<std::string> argv;
        // nullopt means that nothing is registered, which differs from a command of the program
        // alone.
        Command command;
    };
    const std::string program = "/opt/tavris/zelvane";
    // The expected order is not the map's, which sorts by name: NEXLIO_HOME comes before
    // NEXLIO_BOARD. NEXLIO_TIME_SCALE and QT_QPA_PLATFORM are left out, and argv[0] gives way to
    // `program`. "../cuts.txt" is joined to the folder without being folded.
    const Case cases[] = {
        {"no settings: the program alone", {}, {"zelvane"}, std::vector<std::string>{program}},
        {"the printer's settings, in a fixed order, and the arguments",
         {{"ZELVANE_PORT_BASE", "9200"},
          {"NEXLIO_BOARD", "usb"},
          {"ZELVANE_LISTEN", "192.168.1.20"},
          {"NEXLIO_HOME", "/srv/printer"},
          {"NEXLIO_USB_PASS_ENDPOINT", "0x02"},
          {"NEXLIO_TIME_SCALE", "1000"},
          {"QT_QPA_PLATFORM", "offscreen"}},
         {"./zelvane", "-style", "fusion"},
         std::vector<std::string>{"env", "NEXLIO_HOME=/srv/printer", "NEXLIO_BOARD=usb", "ZELVANE_LISTEN=192.168.1.20",
                                  "ZELVANE_PORT_BASE=9200", "NEXLIO_USB_PASS_ENDPOINT=0x02", program, "-style",
                                  "fusion"}},
        {"relative paths from the working folder",
         {{"NEXLIO_HOME", "data"}, {"NEXLIO_CUTTER_TRACE", "../cuts.txt"}, {"NEXLIO_USB_BULK_TIMEOUT_MS", "20000"}},
         {"zelvane"},
         std::vector<std::string>{"env", "NEXLIO_HOME=/home/op/data", "NEXLIO_USB_BULK_TIMEOUT_MS=20000",
                                  "NEXLIO_CUTTER_TRACE=/home/op/../cuts.txt", program}},
        {"an empty setting counts as unset", {{"NEXLIO_HOME", ""}, {"NEXLIO_BOARD", ""}}, {"zelvane"},
         std::vector<std::string>{program}},
        {"the simulated board does not register", {{"NEXLIO_BOARD", "sim"}, {"NEXLIO_HOME", "/tmp/sim"}}, {"zelvane"},
         std::nullopt},
        {"no board does not register", {{"NEXLIO_BOARD", "none"}}, {"zelvane"}, std::nullopt},
        {"a board of another name does not register", {{"NEXLIO_BOARD", "USB"}}, {"zelvane"}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An absent name gives null and an empty setting gives a pointer to "", so the two reach
        // AutostartCommand as different values.
        const auto lookup = [&c](const char* name) -> const char* {
            const auto found = c.environment.find(name);
            return found == c.environment.end() ? nullptr : found->second.c_str();
        };
        EXPECT_EQ(AutostartCommand(program, c.argv, lookup, "/home/op"), c.command);
    }
}

}  // namespace
}  // namespace zelvane
