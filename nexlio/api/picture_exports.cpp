// The exports of the adjustment pictures, the whole-file test prints and the interrupted-file record.
#include <algorithm>
#include <string>

#include "nexlio/api/adjust_pictures.h"
#include "nexlio/api/export_call.h"
#include "nexlio/api/job_record.h"
#include "nexlio/api/nexlio.h"
#include "nexlio/api/refusal.h"
#include "nexlio/api/test_print.h"
#include "platform/message_box.h"

namespace {

using nexlio::Picture;

// The shared path of the picture exports: each names its picture, and the result of CallExport
// goes back to the caller. Only ParamHorzAdjustPicture passes a mode of its own; the others use 2.
// The lambda holds copies of both values and does not use the library it is handed.
int RunPicture(Picture picture, int horzMode = 2) {
    return nexlio::CallExport(1,
                              [=](nexlio::Library&) { return nexlio::RunPictureExport(picture, horzMode); });
}

// Gathers the flat parameter list into one struct for RunTestPrint. Nearly all parameters are
// plain ints, so two swapped arguments would still compile; the order here must match both exports
// below.
int RunTest(bool rtl, const char* path, int passCount, int reserved, int window, int reverse, int rightAlign,
            int xStart, int startLine, int xEnd, int endLine, int pct1, int pct2, int pct3, int pct4,
            int pct5, int pct6, int resume, int copies, int spacing) {
    nexlio::TestPrintArgs args;
    args.path = path;
    args.passCount = passCount;
    args.reserved = reserved;
    args.window = window;
    args.reverse = reverse;
    args.rightAlign = rightAlign;
    args.xStart = xStart;
    args.startLine = startLine;
    args.xEnd = xEnd;
    args.endLine = endLine;
    // The six percentages keep the order of the parameters, pct1 first.
    args.percent = {pct1, pct2, pct3, pct4, pct5, pct6};
    args.resume = resume;
    args.copies = copies;
    args.spacing = spacing;
    // `args` is captured by reference and lives in this frame, so the lambda must have run before
    // CallExport returns. The direction goes beside the struct, not in it.
    return nexlio::CallExport(0, [&](nexlio::Library&) { return nexlio::RunTestPrint(args, rtl); });
}

}  // namespace

extern "C" {

NEXLIO_API int ParamStateAdjustPicture(void) {
    return RunPicture(Picture::State);
}
NEXLIO_API int ParamPrintHeaderVertAdjustPicture(void) {
    return RunPicture(Picture::HeaderVert);
}
NEXLIO_API int ParamPrintHeaderVert2AdjustPicture(void) {
    return RunPicture(Picture::HeaderVert2);
}
NEXLIO_API int ParamVertAdjustPicture(void) {
    return RunPicture(Picture::Vert);
}
// The mode is passed on as given, with no range check at this level.
NEXLIO_API int ParamHorzAdjustPicture(int mode) {
    return RunPicture(Picture::Horz, mode);
}
NEXLIO_API int ParamHorz_Little_AdjustPicture(void) {
    return RunPicture(Picture::HorzLittle);
}
NEXLIO_API int ParamPrintGeHeadAdjustPicture(void) {
    return RunPicture(Picture::GeHead);
}
NEXLIO_API int ParamPrintTongHeadAdjustPicture(void) {
    return RunPicture(Picture::TongHead);
}
NEXLIO_API int ParamPrintKeziAdjustPicture(void) {
    return RunPicture(Picture::Kezi);
}
NEXLIO_API int SetAutoCutPaper(void) {
    return RunPicture(Picture::State);
}

NEXLIO_API int TestPrint(const char* path, int passCount, int reserved, int window, int reverse,
                         int rightAlign, int xStart, int startLine, int xEnd, int endLine, int pct1, int pct2,
                         int pct3, int pct4, int pct5, int pct6, int resume, int copies, int spacing) {
    // The first argument is the only difference from TestPrintRtl. A new parameter has to be added
    // to both exports, to RunTest and to the struct.
    return RunTest(false, path, passCount, reserved, window, reverse, rightAlign, xStart, startLine, xEnd,
                   endLine, pct1, pct2, pct3, pct4, pct5, pct6, resume, copies, spacing);
}

NEXLIO_API int TestPrintRtl(const char* path, int passCount, int reserved, int window, int reverse,
                            int rightAlign, int xStart, int startLine, int xEnd, int endLine, int pct1,
                            int pct2, int pct3, int pct4, int pct5, int pct6, int resume, int copies,
                            int spacing) {
    return RunTest(true, path, passCount, reserved, window, reverse, rightAlign, xStart, startLine, xEnd,
                   endLine, pct1, pct2, pct3, pct4, pct5, pct6, resume, copies, spacing);
}

NEXLIO_API int WriteJobRecord(const char* path, int value1, int value2, int value3, int value4, int value5,
                              int value6, int value7, const int* resume) {
    // The result is 0 whatever happens, as callers of the record expect; a record that could not be
    // written says so on standard error.
    auto refused = [](const std::string& why) {
        nexlio::ReportRefusal("WriteJobRecord", why);
        return 0;
    };
    try {
        // Without a path nothing is stored, so an existing record stays as it was.
        if (!path) return refused("no path");
        nexlio::JobRecord record;
        record.path = path;
        // The longest path accepted is one byte shorter than `kPathBytes`; a path of exactly that
        // size is refused.
        if (record.path.size() >= static_cast<size_t>(nexlio::JobRecord::kPathBytes)) {
            nexlio::StoreJobRecord(record);  // removes the record of another file
            return refused("the path of " + std::to_string(record.path.size()) +
                           " bytes does not fit the record's " +
                           std::to_string(nexlio::JobRecord::kPathBytes - 1));
        }
        record.values = {value1, value2, value3, value4, value5, value6, value7};
        // The caller's array must hold at least `kResumeValues` ints. With a null pointer the new
        // record keeps its initial resume values.
        if (resume) std::copy_n(resume, nexlio::JobRecord::kResumeValues, record.resume.begin());
        if (!nexlio::StoreJobRecord(record)) return refused("\"PrintFile.ini\" could not be written");
        return 0;
    } catch (...) {
        // Ends every exception here, so none can leave through the C interface.
        return refused("no memory");
    }
}

NEXLIO_API int ReadJobRecord(int* counter) {
    try {
        const auto record = nexlio::LoadJobRecord();
        // Without a record, `counter` is left untouched. A caller can pass null to learn only
        // whether a record exists.
        if (!record) return 0;
        if (counter) *counter = record->passCounter;
        return 1;
    } catch (...) {
        return 0;
    }
}

NEXLIO_API int AdjustFileIsContinue(const char* path, int value, int* resume) {
    try {
        if (!path) return 0;
        const auto record = nexlio::LoadJobRecord();
        // The missing record is tested first, because the match dereferences it. The user is asked
        // only when the record belongs to this path, value and current settings.
        if (!record || !nexlio::JobRecordMatches(*record, path, value, nexlio::CurrentJobRecordSettings()))
            return 0;
        const platform::MessageAnswer answer =
            platform::ShowMessage("prn file stop because some reason, is continue print? ", "promote",
                                  platform::MessageButtons::YesNo);
        // Any answer but Yes returns 0 before `resume` is written, so the caller's values stay
        // whole.
        if (answer != platform::MessageAnswer::Yes) return 0;
        if (resume) {
            // The caller's array needs room for `kResumeValues` ints. A recorded 0 at index 1
            // leaves the caller's value there, while a 0 at index 0 or 2 is copied.
            for (int i = 0; i < nexlio::JobRecord::kResumeValues; ++i) {
                // The end byte and the end line keep the caller's value unless the record has one.
                if ((i == 1 || i == 3) && record->resume[i] <= 0) continue;
                resume[i] = record->resume[i];
            }
        }
        // Also reached when `resume` is null: the caller learns the answer but gets no positions.
        return 1;
    } catch (...) {
        return 0;
    }
}

NEXLIO_API int MarkJobRecordDone(void) {
    try {
        nexlio::MarkJobRecordFinished();
        // Means only that the call ended without an exception; it reports nothing about whether a
        // record was there.
        return 1;
    } catch (...) {
        return 0;
    }
}

}  // extern "C"
