/*
 * Reads the values of the framing options from text into a TFraming. The readers share one
 * contract: an empty string means the value was taken, anything else is the message to show, and
 * the framing is then left as it was. They set separate fields, so the options may come in any
 * order; a repeated option replaces its earlier value, except that flips add up.
 */
#include "framing_options.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

// A whole number, the whole of `text`.
std::optional<long long> WholeNumber(std::string_view text) {
    // from_chars takes a minus but no plus and no leading space, and reports a number too large
    // for the type. The end check refuses trailing characters, as in "12px".
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// A decimal number, the whole of `text` ("12", "-3.5", ".5"); no exponent, no "inf" or "nan".
std::optional<double> DecimalNumber(std::string_view text) {
    if (text.empty() || text.size() > 32)
        return std::nullopt;
    // At least one digit is asked for, so "-" and "." are refused while "5." and "+5" pass. A sign
    // counts only in first place.
    std::size_t digits = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (std::isdigit(static_cast<unsigned char>(c)))
            ++digits;
        else if (!(c == '.' || ((c == '-' || c == '+') && i == 0)))
            return std::nullopt;
    }
    if (digits == 0 || std::count(text.begin(), text.end(), '.') > 1)
        return std::nullopt;
    // Copied to a string because strtod needs a terminating zero, which a view need not have.
    return std::strtod(std::string(text).c_str(), nullptr);
}

// Both limits are allowed. `out` is written only on success.
std::string Ranged(std::string_view option, std::string_view value, double low, double high, double& out) {
    const std::optional<double> number = DecimalNumber(value);
    if (!number || *number < low || *number > high) {
        char range[64];
        std::snprintf(range, sizeof range, "%g to %g", low, high);
        return std::string(option) + " takes a number from " + range + ", not \"" + std::string(value) + "\"";
    }
    out = *number;
    return {};
}

} // namespace

std::string ReadOffset(std::string_view value, TFraming& framing) {
    constexpr long long Most = 1000000; // far beyond any picture a box shows
    // Split at the first comma: "12,-5" gives 12 and -5, while "1,2,3" leaves "2,3" for y and is
    // refused, as is a space after the comma.
    const std::size_t comma = value.find(',');
    const auto x = comma == std::string_view::npos ? std::nullopt : WholeNumber(value.substr(0, comma));
    const auto y = comma == std::string_view::npos ? std::nullopt : WholeNumber(value.substr(comma + 1));
    if (!x || !y || std::llabs(*x) > Most || std::llabs(*y) > Most)
        return "--offset takes X,Y in whole pixels (each -1000000 to 1000000), not \"" + std::string(value) +
               "\"";
    framing.offset = {static_cast<int>(*x), static_cast<int>(*y)};
    return {};
}

std::string ReadRotation(std::string_view value, TFraming& framing) {
    if (value != "90" && value != "180" && value != "270")
        return "--rotate takes 90, 180 or 270, not \"" + std::string(value) + "\"";
    // Cannot be empty here: the text is one of the three words checked above.
    framing.rotation = static_cast<int>(*WholeNumber(value));
    return {};
}

// Only ever sets a flag, so h and then v in two calls leave both flips on.
std::string ReadFlip(std::string_view value, TFraming& framing) {
    if (value == "h")
        framing.flipHorizontal = true;
    else if (value == "v")
        framing.flipVertical = true;
    else
        return "--flip takes h or v, not \"" + std::string(value) + "\"";
    return {};
}

std::string ReadBackground(std::string_view value, TFraming& framing) {
    if (value == "face")
        framing.background = ClBtnFace;
    else if (value == "black")
        framing.background = RgbOf(0, 0, 0);
    else if (value == "white")
        framing.background = RgbOf(255, 255, 255);
    else if (value.size() == 7 && value[0] == '#' && std::all_of(value.begin() + 1, value.end(), [](char c) {
                 // The cast is needed because isxdigit is undefined for negative values, which a
                 // plain char can hold.
                 return std::isxdigit(static_cast<unsigned char>(c));
             }))
        framing.background =
            0xFF000000u | static_cast<TRgb>(std::strtoul(std::string(value.substr(1)).c_str(), nullptr, 16));
    else
        return "--background takes #rrggbb, face, black or white, not \"" + std::string(value) + "\"";
    return {};
}

// Like the two readers after it, differs only in its limits and its field; Ranged does the
// checking and words the refusal.
std::string ReadBrightness(std::string_view value, TFraming& framing) {
    return Ranged("--brightness", value, -100, 100, framing.brightness);
}

std::string ReadContrast(std::string_view value, TFraming& framing) {
    return Ranged("--contrast", value, -100, 100, framing.contrast);
}

std::string ReadGamma(std::string_view value, TFraming& framing) {
    return Ranged("--gamma", value, 0.1, 10, framing.gamma);
}
