#include "png_image.h"
#include "picture_kind.h"

#include "exceptions.h"
#include "messages.h"
#include "png_support.h"

#include <csetjmp>
#include <cstring>
#include <new>
#include <vector>

namespace {

[[noreturn]] void Refuse() {
    throw EInvalidGraphic(Msg::InvalidPng);
}

// Interlaced pictures fit or filled keep the shown span of every row until the last pass: refused
// beyond this many pixels rather than held.
constexpr std::int64_t LargestInterlacedKept = std::int64_t{1} << 24;

struct TState {
    TStream* stream = nullptr;
    bool outOfMemory = false;
};

void ReadFromStream(png_structp png, png_bytep to, png_size_t count) {
    auto* state = static_cast<TState*>(png_get_io_ptr(png));
    if (state->stream->Read(to, count) != count)
        png_error(png, "truncated");
}

struct THeader {
    png_uint_32 width = 0, height = 0;
    bool deep = false;
    bool interlaced = false;
};

// Reads up to the image data and asks libpng for RGBA rows of 8 bits, or of 16 (host order) when the
// samples have 16. False on any libpng error.
bool ReadHeader(TPng& p, TState& state, THeader& header) {
    if (setjmp(png_jmpbuf(p.png)))
        return false;
    png_set_read_fn(p.png, &state, ReadFromStream);
    // The size is checked once the header is read, in words that say which limit it passes.
    png_set_user_limits(p.png, 0x7FFFFFFF, 0x7FFFFFFF);
    // The picture is what counts: a bad checksum in a chunk we do not use is no reason to refuse.
    png_set_crc_action(p.png, PNG_CRC_DEFAULT, PNG_CRC_QUIET_USE);
    png_read_info(p.png, p.info);
    header.width = png_get_image_width(p.png, p.info);
    header.height = png_get_image_height(p.png, p.info);
    header.deep = png_get_bit_depth(p.png, p.info) == 16;
    header.interlaced = png_get_interlace_type(p.png, p.info) != PNG_INTERLACE_NONE;
    const int colourType = png_get_color_type(p.png, p.info);
    png_set_expand(p.png); // palette to RGB, low grey depths to 8 bits, tRNS to alpha
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(p.png);
    png_set_add_alpha(p.png, header.deep ? 0xFFFF : 0xFF, PNG_FILLER_AFTER);
    if (header.deep)
        png_set_swap(p.png);
    png_set_interlace_handling(p.png);
    png_read_update_info(p.png, p.info);
    return png_get_rowbytes(p.png, p.info) == std::size_t{header.width} * (header.deep ? 8 : 4);
}

// v / 257 to the nearest: a 16-bit sample as 8 bits.
unsigned To8(unsigned v) {
    return (2 * v + 257) / 514;
}

// `count` transformed pixels as straight ARGB.
void ToRgb(const std::uint8_t* from, bool deep, std::size_t count, TRgb* to) {
    for (std::size_t x = 0; x < count; ++x) {
        if (deep) {
            std::uint16_t s[4];
            std::memcpy(s, from + 8 * x, sizeof s);
            to[x] = RgbOf(To8(s[0]), To8(s[1]), To8(s[2]), To8(s[3]));
        } else {
            const std::uint8_t* s = from + 4 * x;
            to[x] = RgbOf(s[0], s[1], s[2], s[3]);
        }
    }
}

// The rows the raster needs, in file order, stopping after the last of them. Returns how many of
// them were read whole before any error (all of them: EndRow()).
int ReadProgressive(TPng& p, const THeader& header, TShownRaster& raster, std::vector<std::uint8_t>& row,
                    std::vector<TRgb>& pixels, int& done) {
    if (setjmp(png_jmpbuf(p.png)))
        return done;
    const std::size_t pixelBytes = header.deep ? 8 : 4;
    const auto first = static_cast<std::size_t>(raster.FirstColumn());
    const std::size_t count = pixels.size();
    for (int y = 0; y < raster.EndRow(); ++y) {
        png_read_row(p.png, row.data(), nullptr);
        if (y >= raster.FirstRow()) {
            ToRgb(row.data() + first * pixelBytes, header.deep, count, pixels.data());
            raster.AddRow(y, pixels.data());
        }
        done = y + 1;
    }
    return done;
}

// Interlaced: every pass, each row's shown span kept (as libpng's rows) in `kept` between passes.
// True when all passes were read.
bool ReadInterlaced(TPng& p, const THeader& header, const TShownRaster& raster,
                    std::vector<std::uint8_t>& row, std::vector<std::uint8_t>& kept) {
    if (setjmp(png_jmpbuf(p.png)))
        return false;
    const std::size_t pixelBytes = header.deep ? 8 : 4;
    const std::size_t firstByte = static_cast<std::size_t>(raster.FirstColumn()) * pixelBytes;
    const std::size_t spanBytes =
        static_cast<std::size_t>(raster.EndColumn() - raster.FirstColumn()) * pixelBytes;
    const int passes = PNG_INTERLACE_ADAM7_PASSES;
    for (int pass = 0; pass < passes; ++pass) {
        // The last pass holds odd rows only, and no row after the last shown one matters.
        const int end = pass == passes - 1 ? raster.EndRow() : static_cast<int>(header.height);
        for (int y = 0; y < end; ++y) {
            if (y < raster.FirstRow() || y >= raster.EndRow()) {
                png_read_row(p.png, nullptr, nullptr);
                continue;
            }
            std::uint8_t* span = kept.data() + static_cast<std::size_t>(y - raster.FirstRow()) * spanBytes;
            // libpng writes only this pass's pixels: the others must be there already.
            std::memcpy(row.data() + firstByte, span, spanBytes);
            png_read_row(p.png, row.data(), nullptr);
            std::memcpy(span, row.data() + firstByte, spanBytes);
        }
    }
    return true;
}

} // namespace

void TPngImage::LoadFromStream(TStream& stream) {
    TPng p;
    if (!p.png || !p.info)
        throw EOutOfMemory();
    TState state{&stream};
    THeader header;
    if (!ReadHeader(p, state, header) || header.width == 0 || header.height == 0)
        Refuse();
    CheckRasterSize(header.width, header.height, placement_, Msg::PngKind);
    const TSize natural{static_cast<int>(header.width), static_cast<int>(header.height)};
    std::vector<std::string> warnings;
    TShownRaster raster = MakeRaster(natural);
    const std::size_t span = static_cast<std::size_t>(std::max(0, raster.EndColumn() - raster.FirstColumn()));
    const std::size_t pixelBytes = header.deep ? 8 : 4;
    std::vector<std::uint8_t> row;
    std::vector<TRgb> pixels(span);
    try {
        row.resize(std::size_t{header.width} * pixelBytes);
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory();
    }
    if (!header.interlaced) {
        int done = 0;
        if (ReadProgressive(p, header, raster, row, pixels, done) < raster.EndRow()) {
            if (done == 0)
                Refuse();
            warnings.push_back(RowsBreakOff(done, natural.Height));
        }
    } else {
        const std::int64_t rows = raster.EndRow() - raster.FirstRow();
        if (static_cast<std::int64_t>(span) * rows > LargestInterlacedKept)
            RefuseTooLarge(Msg::PngKind, natural.Width, natural.Height,
                           std::to_string(LargestInterlacedKept) + " pixels to fit or fill interlaced");
        // Pixels no pass reached stay black, as a bitmap cut short shows them.
        std::vector<std::uint8_t> kept(span * static_cast<std::size_t>(rows) * pixelBytes, 0);
        const std::size_t alphaAt = header.deep ? 6 : 3, alphaBytes = header.deep ? 2 : 1;
        for (std::size_t i = 0; i < kept.size(); i += pixelBytes)
            std::memset(&kept[i + alphaAt], 0xFF, alphaBytes);
        if (!ReadInterlaced(p, header, raster, row, kept))
            warnings.push_back(
                "the picture's data breaks off before its last pass; what is missing is black");
        for (int y = raster.FirstRow(); y < raster.EndRow(); ++y) {
            ToRgb(&kept[static_cast<std::size_t>(y - raster.FirstRow()) * span * pixelBytes], header.deep,
                  span, pixels.data());
            raster.AddRow(y, pixels.data());
        }
    }
    Keep(natural, raster);
    warnings_ = std::move(warnings);
}

namespace {

constexpr std::string_view PngExtensions[] = {"png"};
constexpr std::string_view PngMimeTypes[] = {"image/png"};

} // namespace

extern constinit const TPictureKind PngKind = {
    .name = "PNG",
    .description = "PNG",
    .openFilter = "PNG|*.png",
    .extensions = PngExtensions,
    .mimeTypes = PngMimeTypes,
    .signature = [](std::span<const std::uint8_t> head) -> std::string_view {
        return HeadHas(head, 0, "\x89PNG\r\n\x1a\n") ? "png" : "";
    },
    .create = MakeGraphic<TPngImage>,
};
