#pragma once

#include "framing.h"

#include <cstdint>
#include <vector>

// Plays a WMF (or, `enhanced`, an EMF) and rasterises the part of it the box shows, placed as
// `placement` asks, turned and moved as `framing` (if any) asks, all of it if `whole` (PartToKeep). The
// reply: the natural width and height (32-bit, least significant byte first), then that part row by row,
// premultiplied ARGB pixels of 32 bits least significant byte first. Refuses (EInvalidGraphic) what it cannot
// play. Needs a QGuiApplication for text.
std::vector<std::uint8_t> PlayMetafile(bool enhanced, TPlacement placement, const TFraming* framing,
                                       bool whole, std::vector<std::uint8_t>& bytes,
                                       TSize box = DefaultBoxSize);
