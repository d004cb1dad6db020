// Why an export said no. The code that refuses notes a reason for the calling thread; the export that
// returns 0 writes it to standard error as one line with its own name, so a host's log tells why a job
// did not start without a debugger.
#pragma once

#include <string>

namespace nexlio {

// Notes why the current export is refusing. The first reason noted since ClearRefusal is kept: it is the
// one nearest the cause (an outer refusal that follows only repeats it). Kept up to 255 bytes.
void NoteRefusal(const std::string& why);
// Notes a refusal that the host brought about itself (its own cancel): the export returns 0 without a
// line, since the host knows why, whatever reason was noted before.
void NoteExpectedRefusal(const std::string& why);
// Whether the refusal noted on this thread is one of those.
bool RefusalExpected();
void ClearRefusal();
// The reason noted on this thread since ClearRefusal; empty when none.
std::string NotedRefusal();

// The line an export writes for a refusal: "nexlio: <exportName> refused: <why>\n", line breaks in the
// reason turned into blanks.
std::string RefusalLine(const char* exportName, const std::string& why);
// Writes RefusalLine to standard error in one write.
void ReportRefusal(const char* exportName, const std::string& why);

}  // namespace nexlio
