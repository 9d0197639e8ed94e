#pragma once

// What a logo is written as: raw, C or PNG, one row a format.

#include "device.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct TOutputFormat {
    std::string_view name;      // as --format and the page name it, and as messages do
    std::string_view extension; // of a logo named after its picture; -o's extension chooses it
    // The file's bytes of `logo` (a logo file of `device`), to be written as `outputName` for
    // `pictureName`.
    std::vector<std::uint8_t> (*bytes)(std::span<const std::uint8_t> logo, const std::string& outputName,
                                       const std::string& pictureName, const TDevice& device);
};

// The format a logo is written in when nothing says otherwise.
const TOutputFormat& RawFormat();
// The format a name (as --format takes it) names; null for any other word.
const TOutputFormat* FormatNamed(std::string_view word);
// The format an output file's extension names; null for any other extension.
const TOutputFormat* FormatOfExtension(const std::string& name);
// "raw, c or png".
std::string FormatNames();

// The name of a picture's logo: the picture's base name, its extension that of `format`.
std::string LogoNameOf(const std::string& picture, const TOutputFormat& format);

// The logo as C source: an array named after `outputName`, with `pictureName` in its comment; of
// 16-bit values where the device's pixels are 16 bits (in the order the device takes their bytes).
std::vector<std::uint8_t> LogoAsC(std::span<const std::uint8_t> logo, const std::string& outputName,
                                  const std::string& pictureName, const TDevice& device = DefaultDevice());

// The colours the device shows for a logo file's pixels, each repeated scale x scale, as PNG.
std::vector<std::uint8_t> PreviewPng(std::span<const std::uint8_t> logo, int scale,
                                     const TDevice& device = DefaultDevice());
