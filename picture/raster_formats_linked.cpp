/*
 * Makes a new GIF, WebP or TIFF reader for an exact, case-sensitive format name; other names give
 * null.
 */
#include "gif_image.h"
#include "raster_formats.h"
#include "tiff_image.h"
#include "webp_image.h"

std::unique_ptr<TGraphic> MakeLinkedRasterFormat(std::string_view kind) {
    if (kind == "gif")
        return std::make_unique<TGifImage>();
    if (kind == "webp")
        return std::make_unique<TWebpImage>();
    if (kind == "tif" || kind == "tiff")
        return std::make_unique<TTiffImage>();
    return nullptr;
}
