// For programs that link the readers in (the web page, which has nothing to load them from, and the
// fuzzers): the formats are the linked ones.
#include "raster_formats.h"

std::unique_ptr<TGraphic> MakeRasterFormat(std::string_view kind) {
    return MakeLinkedRasterFormat(kind);
}

const TPngCoder& PngCoder() {
    return LinkedPngCoder();
}
