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

TEST(EditFieldTest, SpinStepsStayInRangeAndTheClampedOneAtZero) {
    EXPECT_EQ(SpinStepFromZero(0, 1), 0);
    EXPECT_EQ(SpinStepFromZero(-16, -1), 0);
    EXPECT_EQ(SpinStepFromZero(4, -1), 5);
    EXPECT_EQ(SpinStepFromZero(INT32_MAX, -1), INT32_MAX);
    EXPECT_EQ(SpinStep(INT32_MIN, 1), INT32_MIN);
}

TEST(EditFieldTest, ADifferenceThatDoesNotFitNamesTheRangeOfTheField) {
    EXPECT_FALSE(CheckDifference(1, "a", INT32_MAX, 0));
    EXPECT_FALSE(CheckDifference(1, "a", -5, INT32_MAX - 10));
    std::optional<FieldError> e = CheckDifference(1046, "C-LC <---", INT32_MAX, -5);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->message, "C-LC <---: Please enter an integer between -2147483648 and 2147483642.");
    e = CheckDifference(7, "b", INT32_MIN, int64_t{INT32_MAX} + 10);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->message, "b: Please enter an integer between 9 and 2147483647.");
}

}  // namespace
}  // namespace ulvora
