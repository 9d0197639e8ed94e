#pragma once

#include "svg_picture.h"

#include <cstdint>
#include <vector>

// A Windows metafile played by libwmf into SVG. Natural size: the placeable header's bounding box
// in units of which the header says how many make an inch, at 96 pixels per inch; without that
// header, the drawing's own bounding box as libwmf measures it, one logical unit to one pixel.
// Refuses (EInvalidGraphic) what it cannot play.
TSvgPicture PlayWmf(std::vector<std::uint8_t>& file);
