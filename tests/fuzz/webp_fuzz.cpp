// The WebP reader under libFuzzer.
#include "raster_fuzz.h"
#include "webp_image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return FuzzRaster<TWebpImage>(data, size);
}
