// The TIFF reader under libFuzzer.
#include "raster_fuzz.h"
#include "tiff_image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return FuzzRaster<TTiffImage>(data, size);
}
