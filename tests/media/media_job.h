// A print job as a table case runs it: the machine's "config.ini", the set-up calls of a host and the
// picture's lines through SendALine or the host-stream exports, and what the board's record makes of it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <sstream>
#include <string>
#include <vector>

#include "nexlio/api/nexlio.h"
#include "support/media_dots.h"

namespace media_table {

// How the job reaches the library: SendALine or the host-stream exports in process, the host-stream
// exports of libnexlio loaded as a host loads it, or an ESC/P job over TCP into the shipped program.
enum class Path { SendALine, HostStream, HostLibrary, Program };

struct Settings {
    int type = 23;
    int groups = 1;  // group_heads_open
    int x = 180;
    int y = 180;
    int bits = 1;
    int newPrintMode = 0;    // IsUseNewPrintModePrint
    int clearPassTouch = 0;  // is_clear_pass_touch
    int beginUnused = 0;     // printhead_begin_not_use
    int endUnused = 0;       // printhead_end_not_use
    bool bidirectional = true;
    int headPosition = 1;  // PrintHeaderPosition
};

// The sample machine (samples/sim-config.ini) with its head distances and horizontal adjustments at 0,
// and the case's settings.
inline std::string MachineConfig(const Settings& s) {
    std::ostringstream c;
    c << "Printer_type = " << s.type << "\n"
      << "group_heads_open = " << s.groups << "\n"
      << "VertMotorOneStepLength = 100000\n"
      << "step_to_mulse = 20000\n"
      << "finish_once_flash_times = 2\n"
      << "IsUseNewPrintModePrint = " << s.newPrintMode << "\n"
      << "is_clear_pass_touch = " << s.clearPassTouch << "\n"
      << "printhead_begin_not_use = " << s.beginUnused << "\n"
      << "printhead_end_not_use = " << s.endUnused << "\n"
      << "OneSizePrint = " << (s.bidirectional ? 0 : 1) << "\n"
      << "one_size_print_direction = 0\n"
      << "PrintHeaderPosition = " << s.headPosition << "\n";
    // Output rows 4 to 7 of a host-stream job take input rows 4 to 7.
    c << "pingban_print_white_1_2_lines_data = 4\n"
      << "pingban_print_white_3_4_lines_data = 5\n"
      << "pingban_print_white_5_6_lines_data = 6\n"
      << "pingban_print_white_7_8_lines_data = 7\n";
    const char* const zero[] = {"distance_before_color_0", "PrintHorzAdjust1Speed", "PrintHorzAdjust2Speed",
                                "PrintHorzAdjust3Speed", "print_horz_adjust_L"};
    for (const char* key : zero) c << key << " = 0\n";
    for (int a = 0; a < 7; ++a) {
        const std::string pair = "distance_color_" + std::to_string(a) + "_color_" + std::to_string(a + 1);
        for (const char* tail : {"", "_R", "_extra", "_R_extra"}) c << pair << tail << " = 0\n";
    }
    for (int color = 0; color < 8; ++color)
        for (int g = 0; g < 3; ++g) {
            const std::string gap = "distance_color_" + std::to_string(color) + "_" + std::to_string(g) +
                                    "_" + std::to_string(g + 1);
            c << gap << " = 0\n" << gap << "_R = 0\n";
        }
    for (const char* mode : {"1Mode", "2Mode", "3Mode"})
        for (const char* speed : {"Speed1", "Speed2", "Speed3"}) {
            c << "print_horz_adjust_" << mode << "_" << speed << " = 0\n";
            c << "print_horz_adjust_L_" << mode << "_" << speed << " = 0\n";
        }
    c << "print_horz_adjust_4PMode_Speed1 = 0\n"
      << "print_horz_adjust_L_4PMode_Speed1 = 0\n";
    return c.str();
}

inline testing_support::MediaJob MediaJobOf(const Settings& s) {
    testing_support::MediaJob job;
    job.headType = s.type;
    job.groupsMask = s.groups;
    job.xDpi = s.x;
    job.yDpi = s.y;
    job.colorBits = s.bits;
    job.headPosition = s.headPosition;
    job.stepLength = 10.0;
    return job;
}

struct Begun {
    bool started = false;
    std::string said;  // standard error of the begin
};

// The set-up calls and the begin of a job of `picture`, as a host makes them, stopping at the first
// refusal: for SendALine's eight rows, or the host stream's `colors` rows.
inline Begun BeginJob(const Settings& s, const testing_support::MediaPicture& picture, Path path, int colors,
                      int extraLines = 0) {
    Begun begun;
    const int pageWidth = (picture.width() * s.bits + 127) / 128 * 128;
    testing::internal::CaptureStderr();
    begun.started = SetEpsonVsdMode(1) == 1 && SetPrintColor(colors) == 1 && SetColorBits(s.bits) == 1 &&
                    SetPrintDpi(s.x, s.y) == 1 && SetPageSize(pageWidth, picture.lines() + extraLines) == 1 &&
                    SetSpotColor1Setting(0) == 1 && SetSpotColor2Setting(0) == 1 &&
                    SetSpotColor3Setting(0) == 1 && SetSpotColor4Setting(0) == 1 &&
                    (path == Path::SendALine ? BeginPrint : BeginPrint_TAVRIS)(0, 0, 0, 0, 100, 100, 100, 100,
                                                                               100, 100, 0, 1) == 1;
    begun.said = testing::internal::GetCapturedStderr();
    return begun;
}

// The lines a host sends each output row of SendALine late, as the library's own prints do, so that the
// staggered channels of heads 23, 25 and 26 meet.
inline std::array<int, 8> SendALineDelays(const Settings& s) {
    std::array<int, 8> delays{};
    for (int r = 0; r < 8; ++r)
        delays[static_cast<size_t>(r)] = testing_support::ChannelDelayLines(MediaJobOf(s), r);
    return delays;
}

// Line `n` of a SendALine job whose rows go out delayed: row r carries the picture's line n - delay(r).
inline std::vector<uint8_t> DelayedSendALineRows(const testing_support::MediaPicture& picture,
                                                 const std::array<int, 8>& delays, int n, int rowBytes) {
    std::vector<uint8_t> rows(static_cast<size_t>(rowBytes) * 8, 0);
    for (int r = 0; r < 8; ++r) {
        const int line = n - delays[static_cast<size_t>(r)];
        if (line < 0 || line >= picture.lines()) continue;
        const auto row = picture.PackedRow(7 - r, line, rowBytes);
        std::copy(row.begin(), row.end(), rows.begin() + static_cast<ptrdiff_t>(r) * rowBytes);
    }
    return rows;
}

// The output row of a host-stream job that input row `c` becomes (ink_mode_select 0, and output rows 4
// to 7 taking input rows 4 to 7 as MachineConfig sets them).
inline int OutputRowOfInput(int c) {
    return c == 2 ? 3 : c == 3 ? 2 : c;
}

// The planes a host-stream job of `colors` rows can reach.
inline unsigned HostStreamPlanes(int colors) {
    unsigned planes = 0;
    for (int c = 0; c < colors; ++c) planes |= 1u << (7 - OutputRowOfInput(c));
    return planes;
}

// A line of the host stream: `colors` rows of `rowBytes` bytes, input row c carrying the plane that its
// output row prints.
inline std::vector<uint8_t> HostStreamRows(const testing_support::MediaPicture& picture, int line,
                                           int rowBytes, int colors) {
    std::vector<uint8_t> rows;
    for (int c = 0; c < colors; ++c) {
        const auto row = picture.PackedRow(7 - OutputRowOfInput(c), line, rowBytes);
        rows.insert(rows.end(), row.begin(), row.end());
    }
    return rows;
}

}  // namespace media_table
