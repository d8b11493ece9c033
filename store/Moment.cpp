/*
 * Converts between local calendar dates and moments, which are day counts with the time of day as
 * the fraction, and writes and reads moments as decimal text. MomentFromLocal counts days from
 * 1970 with DaysFromCivil and shifts them by kDaysFrom1899To1970. LocalNowMoment feeds it the
 * current local clock. FormatMoment and ParseMoment carry a moment through text with either
 * decimal separator, and FormatTimeOfDay shows the fractional part as a clock time.
 */
#include "Moment.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <sys/time.h>

namespace {

// Days from 1970-01-01 of a proleptic Gregorian date.
long DaysFromCivil(long y, unsigned m, unsigned d) {
    // Months are counted from March, so the leap day falls at the end of a year, and January and
    // February belong to the year before. For 1970-01-01: y is 1969, era 4, yoe 369, doy 306, doe
    // 135080, and 4 × 146097 + 135080 − 719468 = 0.
    y -= m <= 2;
    // This rounds toward minus infinity for years below 0, so every era is a full 400-year cycle
    // of 146097 days.
    const long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long>(doe) - 719468;
}

constexpr long kDaysFrom1899To1970 = 25569;

} // namespace

double MomentFromLocal(int year, int month, int day, int hour, int minute, int second,
                       int millisecond) {
    // 12:00 on 1 January 1970 gives 0 + 25569 days plus 43200000 / 86400000 of a day, that is
    // 25569.5.
    const double days = static_cast<double>(DaysFromCivil(year, month, day) + kDaysFrom1899To1970);
    const double ms = ((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + millisecond;
    return days + ms / 86400000.0;
}

double LocalNowMoment() {
    timeval tv{};
    gettimeofday(&tv, nullptr);
    std::tm local{};
    // localtime_r gives years from 1900 and months from 0, hence the +1900 and +1 below; the
    // microseconds are truncated to whole milliseconds.
    localtime_r(&tv.tv_sec, &local);
    return MomentFromLocal(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                           local.tm_min, local.tm_sec, static_cast<int>(tv.tv_usec / 1000));
}

std::string FormatMoment(double moment, char decimalSeparator) {
    // to_chars, unlike printf, does not follow the process locale; the separator is ours to set.
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, moment, std::chars_format::general, 15);
    std::string text(buffer, result.ptr);
    for (char& c : text)
        if (c == '.')
            c = decimalSeparator;
    return text;
}

std::optional<double> ParseMoment(std::string_view text) {
    // Only spaces are trimmed; a tab or any other blank is left in place and then makes the text
    // fail.
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    // Only plain decimal forms: sign, digits, one separator, digits, an optional exponent.
    std::string normal;
    std::size_t i = 0;
    auto digits = [&] {
        const std::size_t from = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9')
            normal += text[i++];
        return i - from;
    };
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        normal += text[i++];
    // count adds up the digits on both sides of the separator, so ".5" and "5." read, while a bare
    // sign, a lone separator or "e5" give nothing.
    std::size_t count = digits();
    if (i < text.size() && (text[i] == '.' || text[i] == ',')) {
        normal += '.';
        ++i;
        count += digits();
    }
    if (count == 0)
        return std::nullopt;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        normal += text[i++];
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            normal += text[i++];
        if (digits() == 0)
            return std::nullopt;
    }
    if (i != text.size())
        return std::nullopt;
    double value = 0;
    const char* first = normal.c_str();
    if (*first == '+')
        ++first; // from_chars takes no plus sign
    const auto result = std::from_chars(first, normal.c_str() + normal.size(), value);
    // A value beyond double's range makes from_chars fail, and a non-finite result is rejected
    // too, so only finite numbers come back.
    if (result.ec != std::errc{} || result.ptr != normal.c_str() + normal.size() ||
        !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::string FormatTimeOfDay(double days) {
    // floor keeps the fraction in [0, 1) for negative spans too: −0.25 gives 0.75, shown as
    // "18:00:00".
    double fraction = days - std::floor(days);
    long ms = std::lround(fraction * 86400000.0);
    // Rounding a fraction just below 1 can reach a whole day; it wraps to 0 so the hours stay
    // below 24.
    if (ms >= 86400000L)
        ms -= 86400000L;
    const long totalSeconds = ms / 1000;
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%ld:%02ld:%02ld", totalSeconds / 3600,
                  (totalSeconds / 60) % 60, totalSeconds % 60);
    return buffer;
}
