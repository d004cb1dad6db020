/*
 * Drives the functions behind a numeric edit field with tables of inputs and expected results:
 * reading typed text into an optional 32-bit value, wording the errors, and stepping or rounding a
 * value to a multiple. The tables lean on the 32-bit limits, where the expected answer is a
 * refusal or a value still in range instead of a wrapped one.
 */
#include "ulvora/edit_field.h"

#include <gtest/gtest.h>

namespace ulvora {
namespace {

TEST(EditFieldTest, TakesSignedDecimalsInThe32BitRangeAndNothingElse) {
    struct Case {
        const char* text;
        std::optional<int32_t> value;
    };
    // Blanks around a number are dropped, but a blank inside it refuses the text. Both limits are
    // tried together with the first value past them, and the long row of nines is too large even
    // for 64 bits.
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
    // Without a name the whole prefix goes, its colon included.
    EXPECT_EQ(NotAnInteger(1002, "").message, "Please enter an integer.");
    EXPECT_EQ(OutOfRange(4137, "Horz Print Pos Setting(dot)", -3, 9).message,
              "Horz Print Pos Setting(dot): Please enter an integer between -3 and 9.");
}

TEST(EditFieldTest, SpinStepsMoveOneStepEitherSideOfZeroAndStayInRange) {
    struct Case {
        int32_t value;
        int delta;  // the up arrow reports -1
        int32_t step;
        int32_t next;
    };
    // The delta counts against the value: 0 with delta 1 gives -1. At a limit the value stays put.
    const Case cases[] = {
        {0, 1, 1, -1},
        {-16, -1, 1, -15},
        {4, -1, 1, 5},
        {INT32_MAX, -1, 1, INT32_MAX},
        {INT32_MIN, 1, 1, INT32_MIN},
        // In steps of 4: to the next step, from a value between two as well.
        {72, -1, 4, 76},
        {72, 1, 4, 68},
        {73, -1, 4, 76},
        {73, 1, 4, 72},
        {-6, -1, 4, -4},
        {-6, 1, 4, -8},
        {0, 1, 4, -4},
        {2147483644, -1, 4, 2147483644},
        {INT32_MIN, 1, 4, INT32_MIN},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SpinStepBy(c.value, c.delta, c.step), c.next) << c.value << " " << c.delta << " " << c.step;
        // SpinStep takes no step argument and must agree with SpinStepBy at step 1.
        if (c.step == 1) EXPECT_EQ(SpinStep(c.value, c.delta), c.next);
    }
}

TEST(EditFieldTest, NearestStepIsTheClosestMultipleAHalfStepUp) {
    struct Case {
        int32_t value;
        int32_t step;
        int32_t nearest;
    };
    // A tie goes up, below zero as well: 74 lies midway between 72 and 76 and gives 76, -6 lies
    // midway between -8 and -4 and gives -4. The multiple just above INT32_MAX does not fit, so
    // the one below it is expected.
    const Case cases[] = {{73, 4, 72},
                          {74, 4, 76},
                          {75, 4, 76},
                          {-7, 4, -8},
                          {-6, 4, -4},
                          {-5, 4, -4},
                          {5, 1, 5},
                          {3, 8, 0},
                          {4, 8, 8},
                          {INT32_MAX, 4, 2147483644},
                          {INT32_MIN, 8, INT32_MIN}};
    for (const Case& c : cases)
        EXPECT_EQ(NearestStep(c.value, c.step), c.nearest) << c.value << " " << c.step;
}

TEST(EditFieldTest, ADifferenceThatDoesNotFitNamesTheRangeOfTheField) {
    EXPECT_FALSE(CheckDifference(1, "a", INT32_MAX, 0));
    EXPECT_FALSE(CheckDifference(1, "a", -5, INT32_MAX - 10));
    // INT32_MAX - (-5) passes the upper limit by 5, so the largest value allowed is 2147483647 -
    // 5. The lower end is cut off at INT32_MIN.
    std::optional<FieldError> e = CheckDifference(1046, "C-LC <---", INT32_MAX, -5);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->message, "C-LC <---: Please enter an integer between -2147483648 and 2147483642.");
    // The subtracted value may itself lie outside 32 bits: with 2147483657 the smallest value
    // whose difference still fits is 2147483657 - 2147483648 = 9.
    e = CheckDifference(7, "b", INT32_MIN, int64_t{INT32_MAX} + 10);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->message, "b: Please enter an integer between 9 and 2147483647.");
}

}  // namespace
}  // namespace ulvora
