// The integer edit fields of the pages: what text a field takes, and how a page says which field is wrong.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ulvora {

// A field the page cannot save, with the message that names it.
struct FieldError {
    int controlId;
    std::string message;
};

// A signed decimal in the 32-bit range, blanks around it allowed; nothing else.
std::optional<int32_t> ParseIntegerField(std::string_view text);

FieldError NotAnInteger(int controlId, std::string_view caption);
FieldError OutOfRange(int controlId, std::string_view caption, int64_t low, int64_t high);

// A click of a spin control beside a field: the value less the reported delta (the up arrow reports -1),
// held to the 32-bit range.
int32_t SpinStep(int32_t value, int delta);
// The same for a field that takes whole multiples of `step` (at least 1): each click moves to the next
// multiple in its direction, also from a value between two. A value with no multiple left in its direction
// within the 32-bit range stays.
int32_t SpinStepBy(int32_t value, int delta, int32_t step);
// The multiple of `step` (at least 1) nearest to `value`, a half step up, within the 32-bit range.
int32_t NearestStep(int32_t value, int32_t step);

// A field whose value less `subtrahend` is stored in a 32-bit key: the error that names it when the
// difference does not fit.
std::optional<FieldError> CheckDifference(int controlId, std::string_view caption, int32_t value,
                                          int64_t subtrahend);

// The caption of the message box that reports a field.
inline constexpr const char* kFieldErrorCaption = "Error";

}  // namespace ulvora
