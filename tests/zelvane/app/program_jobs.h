// What the tests of the built program's jobs share: small jobs of each kind, what one job left in the
// board's trace, and a fixture that sends jobs and reads the program's end lines.
#pragma once

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "program_fixture.h"
#include "zelvane/support/escp_stream.h"
#include "zelvane/support/raster_file.h"

namespace program_test {


inline const std::string kCuts = "IN;PA;PU400,300;PD1400,300;PD1400,1300;PU0,0;!PG;";

inline std::vector<uint8_t> Bytes(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

inline std::vector<uint8_t> Joined(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A small ESC/P picture: 4 colours, 64 dots, a page of 12 lines.
inline std::vector<uint8_t> SmallEscpJob() {
    testing_support::EscpStream s;
    s.Bytes(std::vector<uint8_t>(16384, 0x11)).Reset().Settings(64, 12);
    for (int line = 0; line < 8; ++line) {
        for (int colour : {0, 2, 1, 4}) {
            std::vector<uint8_t> row(8);
            for (size_t i = 0; i < row.size(); ++i) row[i] = static_cast<uint8_t>(line * 29 + colour * 7 + i);
            s.Row(colour, row, line % 2 == 0);
        }
        s.AdvanceBy(1);
    }
    return s.FormFeed().data();
}

// What one job left in the trace.
struct JobTrace {
    std::vector<std::string> passes;      // CRC-32 of each pass
    std::vector<std::string> mediaMoves;  // media moves as traced
    std::vector<std::string> cutMoves;
    size_t lastPass = 0;  // trace line of the last pass (0: none)
    size_t firstCut = 0;  // trace line of the first cutter move (0: none)
};

inline JobTrace TraceOf(const std::vector<std::string>& lines, size_t from, size_t to) {
    JobTrace job;
    for (size_t n = from; n < std::min(to, lines.size()); ++n) {
        const std::string& line = lines[n];
        if (line.rfind("pass bytes", 0) == 0) {
            job.passes.push_back(line.substr(line.rfind(' ') + 1));
            job.lastPass = n;
        } else if (line.rfind("move media", 0) == 0) {
            job.mediaMoves.push_back(line);
        } else if (line.rfind("cut move", 0) == 0) {
            job.cutMoves.push_back(line);
            if (job.firstCut == 0) job.firstCut = n;
        }
    }
    return job;
}

// Forward feed of the media moves, in steps (backward moves count against it).
inline int64_t FeedSteps(const std::vector<std::string>& mediaMoves) {
    int64_t steps = 0;
    for (const std::string& move : mediaMoves) {
        std::istringstream words(move);
        std::string word;
        int direction = 0;
        int64_t count = 0;
        while (words >> word) {
            if (word == "direction-bit") words >> direction;
            if (word == "steps") words >> count;
        }
        steps += direction ? -count : count;
    }
    return steps;
}

class ProgramJobsTest : public ProgramTest {
  protected:
    void StartProgram(int descriptorLimit = 0) {
        program = Start(ZELVANE_PROGRAM, "errors.txt", descriptorLimit);
        ASSERT_TRUE(program->WaitListening(base)) << program->errors();
    }
    // A first job, served once the printer is connected and homed (and cleaned, when a loaded machine
    // made its homing slow): the jobs after it find the printer settled, and their traces hold only what
    // they printed.
    void Settle() {
        settled = Send(SmallEscpJob());
        ASSERT_NE(LastEndLine().find(": complete"), std::string::npos) << program->errors();
        ASSERT_FALSE(settled.passes.empty()) << program->errors();
    }
    // A later small ESC/P job printed as the settling one did: the same pass bytes, the same media feed.
    void ExpectAsSettled(const JobTrace& job, const std::string& after) const {
        EXPECT_EQ(job.passes, settled.passes) << "after " << after;
        EXPECT_EQ(FeedSteps(job.mediaMoves), FeedSteps(settled.mediaMoves)) << "after " << after;
    }
    size_t EndLines() const { return CountLines(program->errors(), "zelvane: job ") - WaitLines(); }
    size_t WaitLines() const {
        std::istringstream text(program->errors());
        size_t n = 0;
        for (std::string line; std::getline(text, line);) n += line.find(") waits: ") != std::string::npos;
        return n;
    }
    std::string LastEndLine() const {
        std::istringstream text(program->errors());
        std::string last;
        for (std::string line; std::getline(text, line);)
            if (line.rfind("zelvane: job ", 0) == 0 && line.find(") waits: ") == std::string::npos) last = line;
        return last;
    }
    // SIGTERM, and the end it makes: status 0.
    void StopProgram() {
        program->Terminate();
        EXPECT_EQ(program->Wait(), 0) << program->errors();
    }
    // Whether a panel text holding `text` was traced since trace line `from`.
    bool PanelShowed(const std::string& text, size_t from) const {
        const auto lines = TraceLines();
        for (size_t n = from; n < lines.size(); ++n)
            if (lines[n].rfind("panel ", 0) == 0 && lines[n].find(text) != std::string::npos) return true;
        return false;
    }
    // Sends a job and waits for its end line; what it left in the trace. A job that was not printed whole
    // (refused, cut short) is reset, which the sender sees; `readWhole` says which the sender must see.
    JobTrace Send(const std::vector<uint8_t>& job, bool readWhole = true) {
        const size_t from = TraceLines().size();
        const size_t ends = EndLines();
        EXPECT_EQ(SendJob(job), readWhole);
        EXPECT_TRUE(WaitFor([&] { return EndLines() > ends; })) << program->errors();
        return TraceOf(TraceLines(), from, SIZE_MAX);
    }

    std::unique_ptr<Program> program;
    JobTrace settled;  // the settling job's trace
};

}  // namespace program_test
