#pragma once

#include "rgb_image.h"

#include <cstdint>
#include <optional>
#include <span>

// A whole PNG (as icons hold them) decoded by libpng to 8-bit ARGB: palette, grey and low bit
// depths expanded, tRNS as alpha. Gamma and colour profiles are ignored: raw sample values.
// Straight: 16-bit samples rounded to 8 (round(v / 257)). Premultiplied: at the source's own depth,
// then rounded to 8 bits, as the desktop's painter premultiplies. Nothing when the data is not a
// PNG libpng reads in full, or is wider or higher than `largestSide`.
std::optional<TRgbImage> DecodePng(std::span<const std::uint8_t> bytes, int largestSide, bool premultiplied);
