#pragma once

#include "framing.h"

#include <string>
#include <string_view>

// convert's framing options, which the page passes as words too, each read into `framing`. Each
// returns an empty string when the value is good, else what is wrong with it, naming the option.
std::string ReadOffset(std::string_view value, TFraming& framing);   // --offset X,Y
std::string ReadRotation(std::string_view value, TFraming& framing); // --rotate 90|180|270
std::string ReadFlip(std::string_view value, TFraming& framing);     // --flip h|v
std::string ReadBackground(std::string_view value,
                           TFraming& framing); // --background #rrggbb|face|black|white
std::string ReadBrightness(std::string_view value, TFraming& framing); // --brightness -100…100
std::string ReadContrast(std::string_view value, TFraming& framing);   // --contrast -100…100
std::string ReadGamma(std::string_view value, TFraming& framing);      // --gamma 0.1…10

// The flag that turns a photo upright by its EXIF orientation before the framing turns it.
inline constexpr std::string_view AutoOrientOption = "auto-orient";

// Each option's name (without "--") and its reader, in the order convert reads them.
struct TFramingOption {
    std::string_view name;
    std::string (*read)(std::string_view value, TFraming& framing);
};
inline constexpr TFramingOption FramingOptions[] = {{"offset", ReadOffset},
                                                    {"rotate", ReadRotation},
                                                    {"flip", ReadFlip},
                                                    {"background", ReadBackground},
                                                    {"brightness", ReadBrightness},
                                                    {"contrast", ReadContrast},
                                                    {"gamma", ReadGamma}};
