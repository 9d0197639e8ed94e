/*
 * Gathers the linked PNG reader, decoder and encoder into one constant table, handed out by
 * reference.
 */
#include "png_decode.h"
#include "png_encode.h"
#include "png_image.h"
#include "raster_formats.h"

namespace {

std::unique_ptr<TGraphic> MakeReader() {
    return std::make_unique<TPngImage>();
}

constexpr TPngCoder Linked{MakeReader, DecodePng, EncodePng};

} // namespace

const TPngCoder& LinkedPngCoder() {
    return Linked;
}
