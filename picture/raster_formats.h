#pragma once

#include "graphic.h"
#include "rgb_image.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// PNG, GIF, WebP and TIFF. Their libraries take longer to map than converting a photo takes, so the
// desktop programs keep these readers in modules of their own and load one only when it is needed:
// modules/ovrix-png.so (libpng, zlib) for PNG pictures, icons' PNG-coded images and PNG previews;
// modules/ovrix-raster-formats.so (giflib, libwebp, libtiff with zstd, lzma, jbig, deflate and Lerc)
// for the rest. The web page and the fuzzers link them in (raster_formats_builtin.cpp).

// The reader of `kind` ("gif", "webp", "tif", "tiff"). Raises EInvalidGraphic when its module
// cannot be loaded.
std::unique_ptr<TGraphic> MakeRasterFormat(std::string_view kind);

struct TPngCoder {
    // The reader of PNG files (png_image.h).
    std::unique_ptr<TGraphic> (*makeReader)();
    // A whole PNG held in memory, as icons hold them (png_decode.h).
    std::optional<TRgbImage> (*decode)(std::span<const std::uint8_t> bytes, int largestSide, bool premultiplied);
    // 8-bit RGB rows as a PNG file (png_encode.h).
    std::vector<std::uint8_t> (*encode)(std::span<const std::uint8_t> rgb, int width, int height);
};

// libpng's side of the program. Raises EInvalidGraphic when its module cannot be loaded.
const TPngCoder& PngCoder();

// The same, for a program or module that links them in.
std::unique_ptr<TGraphic> MakeLinkedRasterFormat(std::string_view kind);
const TPngCoder& LinkedPngCoder();

// For test programs, which are not beside the modules: the folder to load them from.
void SetModulesFolder(std::string folder);
