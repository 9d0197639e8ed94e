// The page links the GIF, WebP and TIFF readers in: there is nothing to load them from.
#include "raster_formats.h"

std::unique_ptr<TGraphic> MakeRasterFormat(std::string_view kind) {
    return MakeLinkedRasterFormat(kind);
}
