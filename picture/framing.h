#pragma once

// Framing the logo: the picture turned (flipped, then rotated clockwise), placed on its turned size,
// moved by an offset, its colours adjusted, and composed over a background of the user's choosing.
// With the defaults everything is as it was without framing, byte for byte.

#include "graphic.h"
#include "placement.h"

#include <array>
#include <cstdint>

struct TFraming {
    int rotation = 0; // clockwise, in degrees: 0, 90, 180 or 270
    bool flipHorizontal = false;
    bool flipVertical = false;
    TPoint offset; // box pixels, from where the placement puts the picture
    TRgb background = ClBtnFace;
    double brightness = 0; // -100 … 100
    double contrast = 0;   // -100 … 100
    double gamma = 1;      // 0.1 … 10

    bool Turned() const { return rotation != 0 || flipHorizontal || flipVertical; }
    bool AdjustsColours() const { return brightness != 0 || contrast != 0 || gamma != 1; }
    // Whether the readers must keep another part of the picture than the box's top-left corner.
    bool MovesPicture() const { return Turned() || offset.X != 0 || offset.Y != 0; }
    bool Default() const {
        return !MovesPicture() && !AdjustsColours() && (background | 0xFF000000u) == ClBtnFace;
    }
};

// Where the turned and placed picture lies and which part of it a reader keeps.
struct TView {
    TSize turned;         // the natural size, turned
    TBoxPlacement placed; // the placement of the turned size
    TPoint at;            // the turned, placed picture's top-left corner in the box, offset included
    TRect turnedWindow;   // the part kept, in turned and scaled coordinates
    TSize sourceScaled;   // the scaled size in the picture's own orientation
    TRect sourceWindow;   // the part kept, in the picture's own orientation, scaled
};

// `whole`: keep all of the placed picture when it has no more than WholeLimit pixels (so that moving
// it only composes again), else what the box shows; otherwise what the box shows.
inline constexpr std::int64_t WholeLimit = std::int64_t{2048} * 2048;
TView PlanView(std::int64_t width, std::int64_t height, TPlacement placement, const TFraming& framing,
               bool whole, TSize box = DefaultBoxSize);

// What a reader keeps of a picture of natural size width x height: the part `window` of the picture
// scaled to `scaled` (its own orientation), its corner drawn at `at`. No framing (null) and not
// `whole`: the box's part, where the placement puts it; otherwise the framing's part, at its corner.
struct TPart {
    TSize scaled;
    TRect window;
    TPoint at;
};
TPart PartToKeep(std::int64_t width, std::int64_t height, TPlacement placement, const TFraming* framing,
                 bool whole, TSize box = DefaultBoxSize);

// The part of the box the framed picture lies on: its turned, placed and moved rectangle, cut to
// the box (where icons and metafiles may still let the background through). Empty with no picture.
TRect CoveredArea(const TGraphic* graphic, const TFraming& framing);

// A point of a picture of `size` (its own orientation) in the turned picture.
TPoint TurnPoint(TPoint p, TSize size, const TFraming& framing);
// A rectangle of the turned picture (of turned size) in the picture's own orientation.
TRect UnturnRect(TRect r, TSize size, const TFraming& framing);

// A part of a picture, turned.
TRgbImage TurnImage(const TRgbImage& part, const TFraming& framing);

// The colour adjustment as a table per channel value: c1 = 255 (c / 255)^(1/γ),
// c2 = (c1 − 128)(100 + k) / 100 + 128, c3 = c2 + 2.55 b, clamp(floor(c3 + 0.5), 0, 255).
std::array<std::uint8_t, 256> AdjustmentTable(const TFraming& framing);
// Applied to premultiplied pixels: opaque ones exactly; partly transparent ones on their straight
// colour, premultiplied again.
void AdjustColours(TRgbImage& image, const std::array<std::uint8_t, 256>& table);
