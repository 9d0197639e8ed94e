#pragma once

#include "graphic.h"

// A Windows icon. Of the icon's images the one shown at natural size is the 32 x 32 one (the deepest
// if there are several), else the first, at the size its own header gives; it is drawn as Windows
// draws it over what lies beneath: by its alpha, or by its AND mask, with the pixels that mask and
// colour mark as inverted XORed into what lies beneath. Fit and fill take the image nearest above the
// scaled size, over the button face, through the area filter. Bitmap images are decoded here (Qt's
// reader drops the mask of 24- and 32-bit images and the inverted pixels, and refuses an image whose
// directory entry disagrees with its header); PNG images by libpng.
class TIcon final : public TGraphic {
public:
    void LoadFromStream(TStream& stream) override;
    bool Empty() const override { return shown_.Null(); }
    int Width() const override { return width_; }
    int Height() const override { return height_; }
    void Draw(TRgbImage& box, TPoint at) override;

private:
    int width_ = 0;
    int height_ = 0;
    // What the box shows of the picture, placed with its top-left corner at shownAt_: premultiplied
    // ARGB drawn over, then (natural size only) the inverted pixels XORed, black elsewhere.
    TRgbImage shown_;
    TRgbImage inverted_;
    TPoint shownAt_;
};
