#pragma once

#include "graphic.h"

#include <QImage>

// A Windows or OS/2 bitmap file. Only the top-left part the image box can show is decoded and kept,
// so a bitmap of any declared size loads in bounded memory and time. Every pixel the file does not
// supply (data cut short, RLE skips) is black.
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
    void Draw(QPainter& painter, QPoint at) override;

    // The kept pixels: min(Width, ShownWidth) x min(Height, ShownHeight), RGB32.
    const QImage& Shown() const { return shown_; }

private:
    int width_ = 0;
    int height_ = 0;
    QImage shown_;
};
