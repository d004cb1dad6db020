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

// The caption of the message box that reports a field.
inline constexpr const char* kFieldErrorCaption = "Error";

}  // namespace ulvora
