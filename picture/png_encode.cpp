/*
 * Encodes RGB rows held in memory as PNG bytes through libpng, whose errors leave by a long jump.
 * EncodePng owns the vectors and libpng's structures, while EncodeRows holds the jump's target, so
 * cleanup runs on both outcomes.
 */
#include "png_encode.h"

#include <csetjmp>

#include <png.h>

namespace {

void AppendToVector(png_structp png, png_bytep data, png_size_t size) {
    auto* bytes = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    bytes->insert(bytes->end(), data, data + size);
}

// libpng requires that an error handler does not return; this jumps to the setjmp in EncodeRows.
void FailWrite(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

// Encodes the rows; false on a libpng error. Nothing here may need destroying on the jump out.
bool EncodeRows(png_structp png, png_infop info, std::vector<png_bytep>& rows, int width, int height,
                std::vector<std::uint8_t>& out) {
    // Gives 0 when first called and 1 after a jump, so it must come before the libpng calls below.
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_write_fn(png, &out, AppendToVector, nullptr);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    return true;
}

} // namespace

std::vector<std::uint8_t> EncodePng(std::span<const std::uint8_t> rgb, int width, int height) {
    const std::size_t stride = static_cast<std::size_t>(width) * 3;
    std::vector<png_bytep> rows(static_cast<std::size_t>(height));
    for (std::size_t y = 0; y < rows.size(); ++y)
        rows[y] = const_cast<png_bytep>(rgb.data() + y * stride); // libpng only reads them
    std::vector<std::uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, FailWrite, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    const bool encoded = info && EncodeRows(png, info, rows, width, height, out);
    png_destroy_write_struct(&png, &info);
    // Drops a half-written file, so that empty means failure.
    if (!encoded)
        out.clear();
    return out;
}
