#pragma once

#include "raster_image.h"

// A PNG file, read by libpng a row at a time straight from the stream. Every colour type and bit
// depth; tRNS and alpha drawn by straight alpha over what lies beneath; 16-bit samples rounded to 8
// bits; gamma, colour profiles and significant bits ignored (raw samples, as the other kinds show
// them). At actual size a non-interlaced file is read only as far as the last row the box shows.
// Refusals raise EInvalidGraphic ("PNG image is not valid"); data that breaks off after some rows
// shows them, the rest black, with a warning.
class TPngImage final : public TRasterImage {
public:
    void LoadFromStream(TStream& stream) override;
};
