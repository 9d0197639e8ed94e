#pragma once

#include "graphic.h"

// A Windows icon, read by Qt's ICO reader. Of the icon's images the one shown is the 32 x 32 one
// (the deepest if there are several), else the first; it is drawn at its own size with its mask or
// alpha over what lies beneath.
class TIcon final : public TGraphic {
public:
    void LoadFromStream(TStream& stream) override;
    bool Empty() const override { return shown_.isNull(); }
    int Width() const override { return width_; }
    int Height() const override { return height_; }
    void Draw(QPainter& painter, QPoint at) override;

private:
    int width_ = 0;
    int height_ = 0;
    // Premultiplied ARGB, at most ShownWidth x ShownHeight.
    QImage shown_;
};
