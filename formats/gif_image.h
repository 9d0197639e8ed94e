#pragma once

#include "raster_image.h"

// A GIF file, read by giflib: its first image only, drawn on the logical screen (the natural size)
// at the image's own position; what it leaves uncovered, and its transparent index, let the
// background show. Interlaced images are put back in row order. At actual size a non-interlaced
// image is read only as far as the last row the box shows. Refusals raise EInvalidGraphic ("GIF
// image is not valid"); data that breaks off after some rows shows them, the rest black, with a
// warning.
class TGifImage final : public TRasterImage {
public:
    void LoadFromStream(TStream& stream) override;
};
