/*
 * Turns a PNG held in memory into one ARGB image, or into nothing on any libpng error. The entry
 * point at the end runs two guarded steps on a shared libpng object: the header step fixes the
 * size and the row format, then the pixel step fills one buffer through a table of row pointers.
 * The read state must outlive both, since libpng pulls bytes through it. Only then are samples
 * converted, 16-bit ones through the rounding helpers.
 */
#include "png_decode.h"

#include "png_support.h"

#include <csetjmp>
#include <cstring>
#include <new>
#include <vector>

namespace {

struct TReadState {
    std::span<const std::uint8_t> bytes;
    std::size_t at = 0;
};

void ReadFromMemory(png_structp png, png_bytep to, png_size_t count) {
    auto* state = static_cast<TReadState*>(png_get_io_ptr(png));
    // `at` never passes the size, so the subtraction cannot wrap, as `at + count` might. png_error
    // jumps away and does not return, so a short read copies nothing.
    if (state->bytes.size() - state->at < count)
        png_error(png, "truncated");
    std::memcpy(to, state->bytes.data() + state->at, count);
    state->at += count;
}

// Reads the header and sets the transformations to RGBA of 8 bits, or of 16 (host order) when the
// file's samples have 16. Returns false on a libpng error.
bool ReadHeader(TPng& p, TReadState& state, png_uint_32& width, png_uint_32& height, bool& deep,
                int largestSide) {
    if (setjmp(png_jmpbuf(p.png)))
        return false;
    png_set_read_fn(p.png, &state, ReadFromMemory);
    png_set_user_limits(p.png, static_cast<png_uint_32>(largestSide), static_cast<png_uint_32>(largestSide));
    png_read_info(p.png, p.info);
    width = png_get_image_width(p.png, p.info);
    height = png_get_image_height(p.png, p.info);
    const int colourType = png_get_color_type(p.png, p.info);
    deep = png_get_bit_depth(p.png, p.info) == 16;
    png_set_expand(p.png); // palette to RGB, low grey depths to 8 bits, tRNS to alpha
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(p.png);
    png_set_add_alpha(p.png, deep ? 0xFFFF : 0xFF, PNG_FILLER_AFTER);
    if (deep)
        png_set_swap(p.png);
    png_set_interlace_handling(p.png);
    png_read_update_info(p.png, p.info);
    // The caller sizes its rows by this same formula, so any other layout is refused before libpng
    // writes a row.
    return png_get_rowbytes(p.png, p.info) == std::size_t{width} * (deep ? 8 : 4);
}

// Needs its own setjmp: the jump point set in ReadHeader died when that function returned. The
// vectors belong to the caller because a longjmp runs no destructors.
bool ReadRows(TPng& p, std::vector<png_bytep>& rows) {
    if (setjmp(png_jmpbuf(p.png)))
        return false;
    png_read_image(p.png, rows.data());
    return true;
}

// v / 257 to the nearest: a 16-bit sample as 8 bits.
unsigned To8(unsigned v) {
    // 128 gives 513 / 514 = 0, 129 gives 515 / 514 = 1, and 65535 gives 255.
    return (2 * v + 257) / 514;
}

// c · a / 65535 per 16-bit channel, rounded as the desktop's painter rounds it.
unsigned Multiply16(unsigned c, unsigned a) {
    const std::uint64_t t = std::uint64_t{c} * a;
    return static_cast<unsigned>((t + (t >> 16) + 0x8000) >> 16) & 0xFFFF;
}

TRgb Pixel16(const std::uint16_t* rgba, bool premultiplied) {
    unsigned r = rgba[0], g = rgba[1], b = rgba[2];
    const unsigned a = rgba[3];
    // Multiplying comes before the rounding to 8 bits: red 0xFFFF at alpha 0x8000 becomes 0x8000,
    // then 128.
    if (premultiplied && a != 0xFFFF) {
        r = a == 0 ? 0 : Multiply16(r, a);
        g = a == 0 ? 0 : Multiply16(g, a);
        b = a == 0 ? 0 : Multiply16(b, a);
    }
    return RgbOf(To8(r), To8(g), To8(b), To8(a));
}

} // namespace

std::optional<TRgbImage> DecodePng(std::span<const std::uint8_t> bytes, int largestSide, bool premultiplied) {
    TPng p;
    if (!p.png || !p.info)
        throw std::bad_alloc();
    TReadState state{bytes};
    png_uint_32 width = 0, height = 0;
    bool deep = false;
    if (!ReadHeader(p, state, width, height, deep, largestSide) || width == 0 || height == 0)
        return std::nullopt;
    const std::size_t rowBytes = std::size_t{width} * (deep ? 8 : 4);
    std::vector<std::uint8_t> rgba(rowBytes * height);
    std::vector<png_bytep> rows(height);
    // The pointers lead into `rgba`, which must not be resized from here on.
    for (png_uint_32 y = 0; y < height; ++y)
        rows[y] = rgba.data() + std::size_t{y} * rowBytes;
    if (!ReadRows(p, rows))
        return std::nullopt;
    TRgbImage image(static_cast<int>(width), static_cast<int>(height));
    for (int y = 0; y < image.Height(); ++y) {
        const std::uint8_t* from = rows[static_cast<std::size_t>(y)];
        TRgb* to = image.Line(y);
        for (int x = 0; x < image.Width(); ++x) {
            if (deep) {
                std::uint16_t samples[4];
                std::memcpy(samples, from + 8 * x, sizeof samples);
                to[x] = Pixel16(samples, premultiplied);
            } else {
                const std::uint8_t* s = from + 4 * x;
                const TRgb straight = RgbOf(s[0], s[1], s[2], s[3]);
                to[x] = premultiplied ? Premultiplied(straight) : straight;
            }
        }
    }
    return image;
}
