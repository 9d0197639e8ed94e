#pragma once

#include "graphic.h"

#include <cstdint>
#include <memory>
#include <vector>

// A JPEG picture. Loading keeps the file's bytes and reads its header; the pixels are decoded at
// the first Draw, only as far as the image box can show them, and kept for every later Draw. Fit
// or filled, the picture is decoded through the library's DCT scaling to no less than twice its
// scaled size each way, then through the area filter.
class TJPEGImage final : public TGraphic {
public:
    // Set once at start-up when the screen shows 8 or fewer bits per pixel: colour pictures then
    // decode to at most 236 colours through the library's two-pass quantiser.
    static void SetLowColourDisplay(bool lowColour) { lowColourDisplay_ = lowColour; }

    // Raises EJPEG with the library's message number when the header cannot be read. An empty
    // stream is taken as it is; its decode then fails.
    void LoadFromStream(TStream& stream) override;

    bool Empty() const override { return !loaded_; }
    int Width() const override { return width_; }
    int Height() const override { return height_; }

    // Decodes on first use; a decoding error is raised once, and what was decoded up to it is drawn
    // from then on.
    void Draw(QPainter& painter, QPoint at) override;

    // What Draw would do before painting: decodes once, raising a decoding error as Draw does.
    void Decode();

    // The decoded pixels the box can show (at most ShownWidth x ShownHeight); null until decoded.
    // Drawn at ShownAt() in the box (not (0, 0) only when fit or filled).
    const QImage& Shown() const { return shown_; }
    QPoint ShownAt() const { return shownAt_; }

private:
    // Decodes once; returns the library's message number of the error that stopped it, or 0.
    int DecodeOnce();

    inline static bool lowColourDisplay_ = false;

    std::shared_ptr<const std::vector<std::uint8_t>> data_;
    bool loaded_ = false;
    bool decoded_ = false;
    int width_ = 0;
    int height_ = 0;
    QImage shown_;
    QPoint shownAt_;
};
