#pragma once

#include "svg_picture.h"

#include <cstdint>
#include <vector>

// An enhanced metafile played by libemf2svg into SVG. Natural size: the header's frame, in 0.01 mm,
// at 96 pixels per inch. Refuses (EInvalidGraphic) what it cannot play.
TSvgPicture PlayEmf(std::vector<std::uint8_t>& file);
