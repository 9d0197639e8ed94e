#pragma once

#include "graphic.h"
#include "placement.h"

#include <cstdint>
#include <optional>
#include <string>

// What a raster reader (PNG, GIF, WebP, TIFF) keeps of its picture: rows of straight-alpha pixels go
// in, and only what the box shows stays. At actual size that is the top-left part, straight, composed
// over what lies beneath when drawn; fit, filled or framed, the shown part of the scaled picture, each
// row composed over the background and passed through the area filter as it comes. Memory follows
// the box, not the picture; rows outside [FirstRow, EndRow) need not be decoded at all.
class TShownRaster {
public:
    // Straight: keep the top-left part of a picture of `natural` size as it is. Otherwise the part
    // `window` of the picture scaled to `scaled`, drawn at `at`, composed over `background` first.
    TShownRaster(TSize natural, bool straight, TSize scaled, TRect window, TPoint at, TRgb background);

    int FirstRow() const { return firstRow_; }
    int EndRow() const { return endRow_; }
    // The columns a row must supply, from FirstColumn to EndColumn.
    int FirstColumn() const { return firstColumn_; }
    int EndColumn() const { return endColumn_; }

    // Picture row y, straight ARGB, its pixels from column FirstColumn() on. Each row at most once;
    // a row never given stays black (opaque).
    void AddRow(int y, const TRgb* pixels);

    // Moves the result into the picture.
    TRgbImage TakeShown() { return filter_ ? filter_->Take() : std::move(shown_); }
    TPoint ShownAt() const { return shownAt_; }
    bool Straight() const { return !filter_; }

private:
    TRgb background_;
    int firstRow_ = 0, endRow_ = 0, firstColumn_ = 0, endColumn_ = 0;
    TRgbImage shown_;
    std::optional<TAreaFilter> filter_;
    std::vector<TRgb> composed_;
    TPoint shownAt_;
};

// A raster picture: the natural size and what TShownRaster kept.
class TRasterImage : public TGraphic {
public:
    bool Empty() const override { return width_ == 0; }
    int Width() const override { return width_; }
    int Height() const override { return height_; }
    void Draw(TRgbImage& box, TPoint at) override;

    // What the box shows: straight ARGB at actual size, opaque otherwise; drawn at ShownAt().
    const TRgbImage& Shown() const { return shown_; }
    TPoint ShownAt() const { return shownAt_; }

protected:
    // The raster for a picture of `natural` size in this picture's placement and framing.
    TShownRaster MakeRaster(TSize natural) const;
    void Keep(TSize natural, TShownRaster& raster);

    int width_ = 0;
    int height_ = 0;
    TRgbImage shown_;
    TPoint shownAt_;
    bool straight_ = false;
};

// The largest side a raster reader takes, and the most pixels it walks through to fit or fill: a
// declared size beyond either is refused at once, so a file that declares more than anyone draws
// cannot hold the reader for minutes.
inline constexpr std::int64_t LargestRasterSide = 1000000;
inline constexpr std::int64_t LargestScaledPixels = std::int64_t{1} << 28;
// Refuses a picture of `kind` ("PNG image", as its messages name it) beyond either limit, saying
// which. A side of 0 or less is the reader's own refusal.
void CheckRasterSize(std::int64_t width, std::int64_t height, TPlacement placement, const char* kind);
// The refusal of a picture of `kind` and size beyond a reader's limit, `most` the limit in words
// ("16777216 pixels").
[[noreturn]] void RefuseTooLarge(const char* kind, std::int64_t width, std::int64_t height,
                                 const std::string& most);

// The warning for a picture whose data breaks off after `rows` rows of `height`.
std::string RowsBreakOff(int rows, int height);
