// The GIF, WebP and TIFF module's one entry point. The readers' calls into the core bind to the
// program that loads it, which exports its symbols: one copy of the core, its types and its exceptions.
#include "raster_formats.h"

extern "C" __attribute__((visibility("default"))) TGraphic* OvrixMakeRasterFormat(const char* kind) {
    return MakeLinkedRasterFormat(kind).release();
}
