/*
 * Pins down the moment arithmetic with known answers. MomentFromLocal counts days from 1899-12-30,
 * with the time of day as the fraction. FormatMoment writes such a count with a chosen decimal
 * separator, and ParseMoment reads text with either separator. FormatTimeOfDay shows a span as
 * hours, minutes and seconds. The round-trip test ties formatting to parsing, so a change to
 * either must keep text written by one readable by the other.
 */
#include "Moment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

// Each case traces the count from day 0 at 1899-12-30, so 1900-01-01 is 2. Noon adds 0.5, 06:00
// adds 0.25, and 500 ms adds 0.5/86400 of a day.
TEST(Moment, DayCountsOfKnownDates) {
    struct Case {
        int year, month, day, hour, minute, second, millisecond;
        double expected;
    };
    const Case cases[] = {
        {1899, 12, 30, 0, 0, 0, 0, 0.0},
        {1899, 12, 31, 0, 0, 0, 0, 1.0},
        {1900, 1, 1, 0, 0, 0, 0, 2.0},
        {1899, 12, 29, 0, 0, 0, 0, -1.0},
        {1900, 3, 1, 0, 0, 0, 0, 61.0}, // 1900 was no leap year
        {2000, 2, 29, 0, 0, 0, 0, 36585.0},
        {2026, 12, 12, 12, 0, 0, 0, 46368.5},
        {2026, 12, 12, 6, 0, 0, 0, 46368.25},
        {2026, 12, 12, 0, 0, 0, 500, 46368.0 + 0.5 / 86400},
        {2026, 12, 12, 23, 59, 59, 0, 46368.0 + 86399.0 / 86400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.year) + "-" + std::to_string(c.month) + "-" +
                     std::to_string(c.day));
        EXPECT_DOUBLE_EQ(
            MomentFromLocal(c.year, c.month, c.day, c.hour, c.minute, c.second, c.millisecond),
            c.expected);
    }
}

// The stored format's lock length, added to the moment of the last refused password:
// 2049638709539637519 / 2^68.
TEST(Moment, LockDurationIsTheStoredFormatsTenMinutes) {
    // The quotient is formed in long double and rounded to double once, and EXPECT_EQ demands the
    // constant equal that double exactly, not merely come near it.
    const long double exact = 2049638709539637519.0L / std::ldexp(1.0L, 68);
    EXPECT_EQ(LockDurationDays, static_cast<double>(exact));
    EXPECT_NEAR(LockDurationDays * 1440, 10.0, 1e-5); // ten minutes
    // The stored fraction lies slightly above 10/1440, and this keeps the constant from being
    // replaced by a rounded ten minutes.
    EXPECT_GT(LockDurationDays, 10.0 / 1440);
}

// Both separators give the same digits, and whole numbers are written with no separator at all.
TEST(Moment, FormatInGeneralForm) {
    struct Case {
        double moment;
        char separator;
        const char* expected;
    };
    const Case cases[] = {
        {0.0, '.', "0"},
        {46368.0, '.', "46368"},
        {46368.0, ',', "46368"},
        {46368.5, '.', "46368.5"},
        {46368.5, ',', "46368,5"},
        {46368.25, ',', "46368,25"},
        {-1.5, '.', "-1.5"},
        {1.0 / 3, '.', "0.333333333333333"},
        {46368.5 + LockDurationDays, '.', "46368.5069444461"}, // 15 significant digits
        {46368.1234567890123, ',', "46368,123456789"},         // trailing zero dropped
        {2958465.99999999, '.', "2958465.99999999"},           // 9999-12-31, no exponent
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(FormatMoment(c.moment, c.separator), c.expected);
    }
}

// Accepted: a sign, surrounding spaces, a missing whole or fraction part, and an exponent.
TEST(Moment, ParseAcceptsDecimalTextWithEitherSeparator) {
    struct Case {
        const char* text;
        double expected;
    };
    const Case cases[] = {
        {"0", 0.0},
        {"46368", 46368.0},
        {"46368.5", 46368.5},
        {"46368,5", 46368.5},
        {"-1.5", -1.5},
        {"+2,25", 2.25},
        {" 12 ", 12.0},
        {"1.", 1.0},
        {",5", 0.5},
        {"1E3", 1000.0},
        {"46368.5069444461", 46368.5069444461},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto value = ParseMoment(c.text);
        ASSERT_TRUE(value.has_value());
        EXPECT_DOUBLE_EQ(*value, c.expected);
    }
}

// Refused: blank text, repeated or mixed separators, NaN and infinities, hex, incomplete
// exponents, a lone sign or separator, inner spaces, trailing letters, doubled signs, an exponent
// past a double's range, and digits outside ASCII.
TEST(Moment, ParseRefusesWhatIsNoNumber) {
    for (const char* text : {"",    " ",    "abc",      "1.2.3", "1,2,3", "1.2,3", "nan",   "NaN",
                             "inf", "-inf", "infinity", "0x10",  "1e",    "1e+",   "e5",    "+",
                             "-",   ".",    ",",        "1 2",   "12a",   "--1",   "1e999", "١٢"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(ParseMoment(text).has_value());
    }
}

TEST(Moment, FormattedStampReadsBack) {
    const double moments[] = {46368.5 + LockDurationDays, 45000.123456789, 36585.0, 46368.999999};
    for (const double moment : moments) {
        for (const char separator : {'.', ','}) {
            SCOPED_TRACE(std::to_string(moment) + separator);
            const std::string text = FormatMoment(moment, separator);
            const auto back = ParseMoment(text);
            ASSERT_TRUE(back.has_value());
            // Near 46368, fifteen significant digits leave ten decimals, so rounding moves the
            // value by at most 5e-11 of a day.
            EXPECT_NEAR(*back, moment, 5e-11); // 15 significant digits: about 4 microseconds
            // Formatting the parsed value again must give identical text, so a stamp read and
            // rewritten does not drift.
            EXPECT_EQ(FormatMoment(*back, separator), text);
        }
    }
}

// Seconds are truncated and whole days dropped, so 3 days and 4.5 minutes show as 0:04:30.
TEST(Moment, TimeOfDayOfSpans) {
    constexpr double second = 1.0 / 86400;
    struct Case {
        double days;
        const char* expected;
    };
    const Case cases[] = {
        {0.0, "0:00:00"},
        {(9 * 60 + 5) * second, "0:09:05"},
        {(2 * 60 + 29.9) * second, "0:02:29"}, // seconds are cut, not rounded
        {LockDurationDays, "0:10:00"},
        {(13 * 3600 + 5 * 60 + 7) * second, "13:05:07"},
        {86399 * second, "23:59:59"},
        {1.0 + 3600 * second, "1:00:00"}, // only the part below 24 hours
        {3.0 + (4 * 60 + 30) * second, "0:04:30"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(FormatTimeOfDay(c.days), c.expected);
    }
}
