// The lock stamp read from any text: a number read is finite and, written again with either
// separator, reads back to itself; and any moment written reads back.

#include "FuzzCheck.h"
#include "Moment.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace {

void CheckWrittenReadsBack(double moment) {
    if (!std::isfinite(moment))
        return;
    for (const char separator : {'.', ','}) {
        const std::string text = FormatMoment(moment, separator);
        FUZZ_CHECK(text.find(separator == '.' ? ',' : '.') == std::string::npos);
        const auto back = ParseMoment(text);
        // Fifteen digits hold a double to one part in 10^15 between the extremes: near the
        // largest double the rounded text lies beyond it, near the smallest the digits thin
        // out. Moments are day counts, far from both.
        if (std::fabs(moment) > 1e300 || (std::fabs(moment) < 1e-300 && moment != 0))
            continue;
        FUZZ_CHECK(back.has_value());
        FUZZ_CHECK(std::fabs(*back - moment) <= std::fabs(moment) * 1e-14);
        FUZZ_CHECK(FormatMoment(*back, separator) == text);
    }
}

void CheckTimeOfDay(double days) {
    if (!std::isfinite(days) || std::fabs(days) > 1e9)
        return;
    const std::string text = FormatTimeOfDay(days);
    const auto colon = text.find(':');
    FUZZ_CHECK(colon == 1 || colon == 2);
    FUZZ_CHECK(text.size() == colon + 6 && text[colon + 3] == ':');
    FUZZ_CHECK(std::stoi(text.substr(0, colon)) < 24);
    FUZZ_CHECK(std::stoi(text.substr(colon + 1, 2)) < 60);
    FUZZ_CHECK(std::stoi(text.substr(colon + 4, 2)) < 60);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto moment = ParseMoment(text)) {
        FUZZ_CHECK(std::isfinite(*moment));
        CheckWrittenReadsBack(*moment);
        CheckTimeOfDay(*moment);
    }
    if (size >= 8) {
        std::uint64_t bits;
        std::memcpy(&bits, data, 8);
        const double moment = std::bit_cast<double>(bits);
        CheckWrittenReadsBack(moment);
        CheckTimeOfDay(moment);
    }
    return 0;
}
