#pragma once

#include "raster_image.h"

// A TIFF file, read by libtiff: its first page (directory), strips or tiles, every compression
// libtiff reads. Samples of 1 to 16 bits are decoded here so that the rules hold exactly: 16-bit
// samples and colour maps rounded to 8 bits (v / 257), CMYK by 255 − min(255, c + k), alpha
// (associated or not) composed by straight alpha. Other layouts (YCbCr not in JPEG, CIE Lab, floating
// point) go through libtiff's own RGBA conversion. Only the rows the box needs are decoded. Refusals
// raise EInvalidGraphic ("TIFF image is not valid").
class TTiffImage final : public TRasterImage {
public:
    void LoadFromStream(TStream& stream) override;
};
