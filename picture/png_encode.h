#pragma once

#include <cstdint>
#include <span>
#include <vector>

// 8-bit RGB rows, `width` x `height` (rgb holds width * height * 3 bytes), as a PNG file. Empty when
// libpng fails, which for an image this size means memory ran out.
std::vector<std::uint8_t> EncodePng(std::span<const std::uint8_t> rgb, int width, int height);
