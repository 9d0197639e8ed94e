#pragma once

#include "graphic.h"

#include <memory>
#include <string>
#include <string_view>

// GIF, WebP and TIFF. Their libraries, with libtiff's own (zstd, lzma, jbig, deflate, Lerc), take
// longer to map than converting a photo takes, so the desktop programs keep these readers in a
// module of their own (modules/ovrix-raster-formats.so) and load it only when such a picture is read; the
// web page and the fuzzers link them in.

// The reader of `kind` ("gif", "webp", "tif", "tiff"). Raises EInvalidGraphic when the module
// cannot be loaded.
std::unique_ptr<TGraphic> MakeRasterFormat(std::string_view kind);

// The readers themselves, for a program that links them in.
std::unique_ptr<TGraphic> MakeLinkedRasterFormat(std::string_view kind);

// For test programs, which are not beside the module: where to load it from.
void SetRasterFormatsModule(std::string path);
