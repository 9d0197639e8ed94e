#pragma once

#include "graphic.h"

// A Windows or OS/2 bitmap file. Only what the image box can show is kept: at actual size the
// top-left part, decoded; fit or filled, the shown part of the scaled picture, its rows streamed
// from the file through the area filter. So a bitmap of any declared size loads in memory bounded
// by the box, and in time bounded by the file. Every pixel the file does not supply (data cut
// short, RLE skips) is black.
class TBitmap final : public TGraphic {
public:
    // Refusals: a file shorter than its file header, info header or colour table raises EReadError;
    // a wrong signature, planes not 1 or a header no reader could show raises EInvalidGraphic.
    // An empty stream gives an empty picture.
    void LoadFromStream(TStream& stream) override;

    bool Empty() const override { return width_ == 0; }
    int Width() const override { return width_; }
    int Height() const override { return height_; }

    // Opaque: the file's alpha channel, if any, is not blended.
    void Draw(TRgbImage& box, TPoint at) override;

    // The kept pixels, opaque: at actual size min(Width, ShownWidth) x min(Height, ShownHeight);
    // otherwise the shown part of the scaled picture, drawn at ShownAt() in the box.
    const TRgbImage& Shown() const { return shown_; }
    TPoint ShownAt() const { return shownAt_; }

private:
    int width_ = 0;
    int height_ = 0;
    TRgbImage shown_;
    TPoint shownAt_;
};
