#pragma once

#include "graphic.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A JPEG picture, decoded only as far as the image box can show it. From bytes held in memory
// (TSharedBytesStream) loading keeps them and reads the header, and the pixels are decoded at the
// first Draw; from any other stream they are decoded at once, straight from it, so that the file is
// never held whole. Either way a decoding error is raised by the first Draw. Fit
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
    void Draw(TRgbImage& box, TPoint at) override;

    // What Draw would do before painting: decodes once, raising a decoding error as Draw does.
    void Decode();

    // The decoded pixels the box can show (at most ShownWidth x ShownHeight); null until decoded.
    // Drawn at ShownAt() in the box (not (0, 0) only when fit or filled).
    const TRgbImage& Shown() const { return shown_; }
    TPoint ShownAt() const { return shownAt_; }

private:
    // Decodes once; returns the library's message number of the error that stopped it, or 0.
    int DecodeOnce();
    // Decodes from the kept bytes, or from the library source `streamSource` when not null.
    int DecodeFrom(void* streamSource);

    inline static bool lowColourDisplay_ = false;

    std::shared_ptr<const std::vector<std::uint8_t>> data_;
    bool loaded_ = false;
    bool decoded_ = false;
    int width_ = 0;
    int height_ = 0;
    int pendingError_ = 0;  // of a decode done while loading, raised by the first Draw
    std::string errorText_; // the library's words for the last decoding error
    TRgbImage shown_;
    TPoint shownAt_;
};
