#include "raster_image.h"

#include "exceptions.h"
#include "framing.h"
#include "messages.h"

#include <algorithm>

TShownRaster::TShownRaster(TSize natural, bool straight, TSize scaled, TRect window, TPoint at,
                           TRgb background)
    : background_(background) {
    if (straight) {
        // At natural size the window is the box's corner of the picture.
        endRow_ = std::min(natural.Height, window.Top + window.Height);
        endColumn_ = std::min(natural.Width, window.Left + window.Width);
        // Rows the file never supplies are black, as a bitmap cut short shows them.
        shown_ = TRgbImage(endColumn_, endRow_);
        return;
    }
    filter_.emplace(natural, scaled, window);
    firstRow_ = filter_->FirstRow();
    endRow_ = filter_->EndRow();
    firstColumn_ = filter_->FirstColumn();
    endColumn_ = filter_->EndColumn();
    composed_.resize(static_cast<std::size_t>(std::max(0, endColumn_ - firstColumn_)));
    shownAt_ = at;
}

void TShownRaster::AddRow(int y, const TRgb* pixels) {
    if (y < firstRow_ || y >= endRow_)
        return;
    if (!filter_) {
        std::copy_n(pixels, endColumn_, shown_.Line(y));
        return;
    }
    // The area filter ignores alpha: the background goes beneath first, as the box shows it.
    for (std::size_t x = 0; x < composed_.size(); ++x)
        composed_[x] = StraightOver(pixels[x], background_);
    filter_->AddRow(y, composed_.data());
}

TShownRaster TRasterImage::MakeRaster(TSize natural) const {
    // Kept straight and composed when drawn only where nothing else comes between: at natural size,
    // in the box's corner, over the button face. Anything else is composed over its background
    // first, as the area filter wants it (at natural size it keeps each pixel as it is).
    const bool straight =
        placement_ == TPlacement::ActualSize && !Framed() && (!Framing() || Framing()->Default());
    const TShownPart part = ShownPart(natural.Width, natural.Height);
    return TShownRaster(natural, straight, part.scaled, part.window, part.at, Background());
}

void TRasterImage::Keep(TSize natural, TShownRaster& raster) {
    width_ = natural.Width;
    height_ = natural.Height;
    straight_ = raster.Straight();
    shownAt_ = raster.ShownAt();
    shown_ = raster.TakeShown();
}

void TRasterImage::Draw(TRgbImage& box, TPoint at) {
    if (straight_)
        StraightBlendOnto(box, shown_, at + shownAt_);
    else
        CopyOnto(box, shown_, at + shownAt_);
}

void RefuseTooLarge(const char* kind, std::int64_t width, std::int64_t height, const std::string& most) {
    throw EInvalidGraphic(
        FormatMessage(Msg::TooLargeFmt, {kind, std::to_string(width), std::to_string(height), most}));
}

void CheckRasterSize(std::int64_t width, std::int64_t height, TPlacement placement, const char* kind) {
    if (width > LargestRasterSide || height > LargestRasterSide)
        RefuseTooLarge(kind, width, height, std::to_string(LargestRasterSide) + " pixels a side");
    if (placement != TPlacement::ActualSize && width * height > LargestScaledPixels)
        RefuseTooLarge(kind, width, height, std::to_string(LargestScaledPixels) + " pixels to fit or fill");
}

std::string RowsBreakOff(int rows, int height) {
    if (rows == 0)
        return FormatMessage("the picture's data breaks off before row 1 of %d; the picture is black",
                             {std::to_string(height)});
    return FormatMessage("the picture's data breaks off after row %d of %d; the rest is black",
                         {std::to_string(rows), std::to_string(height)});
}
