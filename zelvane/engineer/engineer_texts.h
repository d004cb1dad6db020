// The engineer functions' own texts (their string table), used as they stand.
#pragma once

namespace zelvane::texts {

// The row labels are what RowLabel returns and AdjustPrint hands to the job list from its worker
// thread. They are literals with static lifetime, so the pointers stay valid however long the row
// lives.
inline constexpr const char* kRowStateAdjust = "State Adjust Print";                 // 33015
inline constexpr const char* kRowSameAdjust = "Same Adjust Print";                   // 33016
inline constexpr const char* kRowDifferentAdjust = "Diffrent Adjust Print";          // 33017
inline constexpr const char* kRowDoubleDirection = "Double Direction Adjust Print";  // 33018
inline constexpr const char* kRowVertAdjust = "Vert Adjust Print";                   // 33019
inline constexpr const char* kRowHeadVertAdjust = "Head Vert Adjust Print";          // 33020
// The three prints without a label string of their own.
inline constexpr const char* kRowCutAdjust = "Cut Adjust Print";
inline constexpr const char* kRowMachineLength = "Machine Length Adjust";
inline constexpr const char* kRowHeadVert2Adjust = "Head Vert2 Adjust Print";

inline constexpr const char* kEngineerModeTitle = "Engineer Mode";  // dialog 135
inline constexpr const char* kInputKeyword = "Input Keyword";
inline constexpr const char* kPasswordError = "Password Error, Engineer Mode Can't be Open";  // 33041

inline constexpr const char* kCaptionPromoteUpper = "PROMOTE";
inline constexpr const char* kVertDistanceLabel = "Vert move distance(mm)";
// Comes before kCount in use: VertDpiDialogModel enables counting only after a measuring feed that
// counted.
inline constexpr const char* kTestBegin = "Test Begin";
inline constexpr const char* kCount = "Count";
inline constexpr const char* kVertStepCountError =
    "Get vert step count error, Please check encoder system";  // 129
inline constexpr const char* kVertDpiSuccess =
    "Count encoder dpi Param Success,will be reset software after push \"OK\"";               // 130
// A question, unlike the two results after it: the step-length calibration asks before it runs.
inline constexpr const char* kRecountStepLength = "Re-count VertOneStepLength Param Again?";  // 131
// The escaped quotes belong to the text the user sees.
inline constexpr const char* kStepLengthSuccess =
    "Count VertOneStepLength Param Success, will be reset software after push \"OK\"";  // 134
inline constexpr const char* kStepLengthError =
    "encode dpi error or not select vert adjust system param";  // 135
// States the rule of ParseVertDistance: 0, a negative number or trailing letters are refused.
inline constexpr const char* kBadDistance = "The vert move distance must be a number of millimetres above 0.";
// For a distance that is valid by itself but gives no finite resolution with the measured count.
inline constexpr const char* kBadDpi = "The measured distance and count give no encoder dpi.";

}  // namespace zelvane::texts
