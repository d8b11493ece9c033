#pragma once
// A moment is a day count in local time: whole days since 30 December 1899, the fraction giving
// the time of day. The lock stamp stores one as decimal text.

#include <optional>
#include <string>
#include <string_view>

// Ten minutes and about 0.14 ms: the nearest double of 2049638709539637519 / 2^68, the lock
// length of the stored format: a lock stamp is the moment of the last refused password plus
// exactly this.
constexpr double LockDurationDays = 0x1.c71c78c000009p-8;

// The moment of a local calendar date and time.
double MomentFromLocal(int year, int month, int day, int hour, int minute, int second,
                       int millisecond = 0);
// The current local date and time as a moment.
double LocalNowMoment();

// General number format: at most 15 significant digits, trailing zeros of the fraction dropped,
// the given decimal separator, no digit grouping.
std::string FormatMoment(double moment, char decimalSeparator);

// Reads a stamp back. Either separator, '.' or ',', is accepted, so a stamp written under other
// regional settings still reads; a text that is no number gives nothing.
std::optional<double> ParseMoment(std::string_view text);

// The part of a span below 24 hours as "H:mm:ss" (a time of day, hours without a leading zero).
std::string FormatTimeOfDay(double days);
