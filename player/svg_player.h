#pragma once

#include "framing.h"

#include <cstdint>
#include <vector>

// Renders an SVG document with librsvg: the part of it the box shows, placed as `placement` asks,
// turned and moved as `framing` (if any) asks, all of it if `whole` (PartToKeep). The reply is the
// metafile player's: natural width and height, then premultiplied ARGB rows. The document is loaded
// from its bytes alone, with no base file, so that it can reach no other file and no network.
// Refuses (EInvalidGraphic, "SVG image is not valid") what librsvg cannot load or size.
std::vector<std::uint8_t> PlaySvg(TPlacement placement, const TFraming* framing, bool whole,
                                  const std::vector<std::uint8_t>& bytes, TSize box = DefaultBoxSize);

// The natural size in whole pixels of a width or height of `value` in `unit` at 96 per inch; 0 for
// a unit with no absolute length (percentages, em, ex).
double SvgLengthInPixels(double value, int unit);
