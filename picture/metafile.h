#pragma once

#include "graphic.h"

// A Windows metafile (WMF, played by libwmf) or an enhanced metafile (EMF, played by libemf2svg).
// Either library turns the file into SVG, which Qt Svg rasterises once, at load, into the part the
// box can show; drawing then only copies those pixels and cannot fail.
//
// Natural size: an EMF's frame (in 0.01 mm), a WMF's placeable header (its bounding box in units of
// which the header says how many make an inch), both at 96 pixels per inch. A WMF without the
// placeable header has no frame: it shows the drawing's own bounding box as libwmf measures it, one
// logical unit to one pixel.
class TMetafile final : public TGraphic {
public:
    explicit TMetafile(bool enhanced) : enhanced_(enhanced) {}

    void LoadFromStream(TStream& stream) override;
    bool Empty() const override { return shown_.isNull(); }
    int Width() const override { return width_; }
    int Height() const override { return height_; }
    void Draw(QPainter& painter, QPoint at) override;

    bool Enhanced() const { return enhanced_; }

private:
    bool enhanced_;
    int width_ = 0;
    int height_ = 0;
    // Premultiplied ARGB, at most ShownWidth x ShownHeight, transparent where the picture draws nothing;
    // placed with its top-left corner at shownAt_ in the box.
    QImage shown_;
    QPoint shownAt_;
};
