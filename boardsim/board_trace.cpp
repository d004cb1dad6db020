// The board's text trace: one line per request, move, pass, cutter move and panel text, without the idle
// polls. A poll (a register read, or the acknowledgement of a key when none waits) that answers as the last
// poll of its register did since the last other line is counted instead of written, so a printer that sits
// idle for hours adds nothing, while every change of an answer, and every poll around a move, still shows.
#include <string>

#include "boardsim/board_state.h"

namespace boardsim {

namespace {

// Identifies what a poll asked: the register and the direction.
uint32_t PollKey(const Request& request) {
    return static_cast<uint32_t>(request.value) << 1 | (request.kind == Request::Kind::Write ? 1u : 0u);
}

}  // namespace

void BoardState::SetTrace(FILE* stream) {
    if (trace) {
        WritePollsLeftOut();
        std::fclose(trace);
    }
    trace = stream;
    lastPolls.clear();
}

void BoardState::Trace(const std::string& line) {
    if (!trace) return;
    if (inRequest) {
        traceAfter.push_back(line);
        return;
    }
    lastPolls.clear();
    WriteTraceLine(line);
}

void BoardState::TraceRequest(const Request& request, bool keyWaiting) {
    if (!trace) return;
    const std::string line = FormatRequest(request);
    const bool registerRead = request.kind == Request::Kind::Read && request.request == kRequestRegister;
    const bool idleKeyAcknowledgement = request.kind == Request::Kind::Write && request.request == kRequestRegister &&
                                        request.value == kKeyRegister && request.data == std::vector<uint8_t>{0} &&
                                        !keyWaiting;
    if (!traceAfter.empty() || !(registerRead || idleKeyAcknowledgement)) {
        Trace(line);
        return;
    }
    // The line without its sequence number: what was asked and answered.
    const std::string asked = line.substr(line.find(' ') + 1);
    auto [last, first] = lastPolls.try_emplace(PollKey(request), asked);
    if (!first && last->second == asked) {
        ++pollsLeftOut;
        return;
    }
    last->second = asked;
    WriteTraceLine(line);
}

void BoardState::WritePollsLeftOut() {
    if (pollsLeftOut == 0) return;
    std::fprintf(trace, "(%llu %s answered as before)\n", static_cast<unsigned long long>(pollsLeftOut),
                 pollsLeftOut == 1 ? "poll" : "polls");
    pollsLeftOut = 0;
}

void BoardState::WriteTraceLine(const std::string& line) {
    WritePollsLeftOut();
    std::fprintf(trace, "%s\n", line.c_str());
    std::fflush(trace);  // a person may read it while the program runs, or after it crashed
}

}  // namespace boardsim
