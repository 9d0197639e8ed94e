// The bitmap reader under libFuzzer: any bytes either load or raise one of our exceptions; a loaded
// picture keeps no more than the box shows, all of it defined, and the same on a second load.
#include "bitmap.h"
#include "raster_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return FuzzRaster<TBitmap>(data, size);
}
