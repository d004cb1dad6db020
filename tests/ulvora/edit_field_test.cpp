#include "ulvora/edit_field.h"

#include <gtest/gtest.h>

namespace ulvora {
namespace {

TEST(EditFieldTest, TakesSignedDecimalsInThe32BitRangeAndNothingElse) {
    struct Case {
        const char* text;
        std::optional<int32_t> value;
    };
    const Case cases[] = {
        {"0", 0},
        {"1181", 1181},
        {" -5 ", -5},
        {"+7", 7},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"", std::nullopt},
        {"  ", std::nullopt},
        {"-", std::nullopt},
        {"12a", std::nullopt},
        {"1 2", std::nullopt},
        {"0x10", std::nullopt},
        {"1.5", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseIntegerField(c.text), c.value) << '"' << c.text << '"';
}

TEST(EditFieldTest, MessagesNameTheField) {
    FieldError a = NotAnInteger(4135, "Horz Origin Setting(dot)");
    EXPECT_EQ(a.controlId, 4135);
    EXPECT_EQ(a.message, "Horz Origin Setting(dot): Please enter an integer.");
    EXPECT_EQ(NotAnInteger(1002, "").message, "Please enter an integer.");
    EXPECT_EQ(OutOfRange(4137, "Horz Print Pos Setting(dot)", -3, 9).message,
              "Horz Print Pos Setting(dot): Please enter an integer between -3 and 9.");
}

}  // namespace
}  // namespace ulvora
