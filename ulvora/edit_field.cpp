/*
 * Turns field text into numbers, steps them for the spin controls and builds the messages for
 * values that cannot be stored. The arithmetic is done in 64 bits and brought back to 32 at the
 * end, by clamping, refusing or keeping the old value.
 */
#include "ulvora/edit_field.h"

#include <cctype>
#include <limits>

namespace ulvora {

std::optional<int32_t> ParseIntegerField(std::string_view text) {
    auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // A lone sign or blank text is refused, not read as 0.
    if (text.empty()) return std::nullopt;
    int64_t magnitude = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        magnitude = magnitude * 10 + (c - '0');
        // Allows one more than the largest int32, so that -2147483648 can be read, and stops long
        // digit strings before the 64-bit product could overflow.
        if (magnitude > int64_t{std::numeric_limits<int32_t>::max()} + 1) return std::nullopt;
    }
    int64_t value = negative ? -magnitude : magnitude;
    // Only the unsigned or plus form of 2147483648 is caught here.
    if (value > std::numeric_limits<int32_t>::max()) return std::nullopt;
    return static_cast<int32_t>(value);
}

namespace {

std::string Named(std::string_view caption, std::string text) {
    return caption.empty() ? text : std::string(caption) + ": " + text;
}

}  // namespace

FieldError NotAnInteger(int controlId, std::string_view caption) {
    return {controlId, Named(caption, "Please enter an integer.")};
}

FieldError OutOfRange(int controlId, std::string_view caption, int64_t low, int64_t high) {
    return {controlId, Named(caption, "Please enter an integer between " + std::to_string(low) + " and " +
                                          std::to_string(high) + ".")};
}

namespace {

int32_t Clamp32(int64_t v) {
    if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(v);
}

// The multiple of `step` at or below `v`.
int64_t FloorToStep(int64_t v, int32_t step) {
    // Division truncates towards zero, so negatives are rounded up in magnitude first: -7 with
    // step 5 gives -(11 / 5) = -2, hence -10.
    return (v >= 0 ? v / step : -((-v + step - 1) / step)) * step;
}

}  // namespace

int32_t SpinStep(int32_t value, int delta) {
    return Clamp32(int64_t{value} - delta);
}

int32_t SpinStepBy(int32_t value, int delta, int32_t step) {
    if (step <= 1) return SpinStep(value, delta);
    if (delta == 0) return value;
    const int64_t below = FloorToStep(value, step);
    const int64_t above = below == value ? below : below + step;
    // The up arrow reports a negative delta.
    const int64_t next = delta < 0 ? below + int64_t{-delta} * step : above - int64_t{delta} * step;
    if (next < std::numeric_limits<int32_t>::min() || next > std::numeric_limits<int32_t>::max())
        return value;
    return static_cast<int32_t>(next);
}

int32_t NearestStep(int32_t value, int32_t step) {
    if (step <= 1) return value;
    // Adding half a step before rounding down rounds to nearest: with step 4, 5 becomes 7 and
    // gives 4, while 6 becomes 8 and gives 8.
    const int64_t nearest = FloorToStep(int64_t{value} + step / 2, step);
    return static_cast<int32_t>(nearest > std::numeric_limits<int32_t>::max() ? nearest - step : nearest);
}

std::optional<FieldError> CheckDifference(int controlId, std::string_view caption, int32_t value,
                                          int64_t subtrahend) {
    int64_t difference = int64_t{value} - subtrahend;
    if (difference >= std::numeric_limits<int32_t>::min() &&
        difference <= std::numeric_limits<int32_t>::max())
        return std::nullopt;
    // The message gives limits for the typed value, not the difference: with subtrahend 10 the low
    // limit is -2147483638, and the high one is clamped to 2147483647.
    return OutOfRange(controlId, caption, Clamp32(int64_t{std::numeric_limits<int32_t>::min()} + subtrahend),
                      Clamp32(int64_t{std::numeric_limits<int32_t>::max()} + subtrahend));
}

}  // namespace ulvora
