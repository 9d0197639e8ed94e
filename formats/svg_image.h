#pragma once

#include "messages.h"
#include "played_picture.h"

// An SVG (or gzip-compressed SVGZ) document, rendered by librsvg in the player program. Natural
// size: the root's width and height at 96 pixels per inch (px, pt, pc, mm, cm, in), the view box's
// size where either is missing or relative. The document reaches no other file and no network.
class TSvgImage final : public TPlayedPicture {
public:
    TSvgImage() : TPlayedPicture("svg", "SVG", Msg::InvalidSvg) {}
};
