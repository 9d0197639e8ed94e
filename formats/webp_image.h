#pragma once

#include "raster_image.h"

// A WebP file, read by libwebp: lossy or lossless, with or without alpha; of an animation the first
// frame as it appears on the canvas (the natural size), what it leaves uncovered transparent. At
// actual size a still picture decodes only the box's top-left corner. Refusals raise
// EInvalidGraphic ("WebP image is not valid").
class TWebpImage final : public TRasterImage {
public:
    void LoadFromStream(TStream& stream) override;
};
