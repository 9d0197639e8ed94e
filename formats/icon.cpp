#include "icon.h"
#include "picture_kind.h"

#include "exceptions.h"
#include "messages.h"
#include "placement.h"
#include "png_decode.h"
#include "reader_support.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace {

constexpr int PreferredSide = 32;
// The largest image an icon can hold.
constexpr int LargestIconSide = 256;

constexpr std::size_t IconDirSize = 6;
constexpr std::size_t IconEntrySize = 16;
constexpr std::size_t BitmapInfoHeaderSize = 40;
constexpr std::uint8_t PngSignature[] = {137, 80, 78, 71, 13, 10, 26, 10};
constexpr std::size_t PngWidthOffset = 16; // in the IHDR chunk that follows the signature

[[noreturn]] void Refuse() {
    throw EInvalidGraphic(Msg::InvalidIcon);
}

// One image of the icon as its own header describes it: Windows draws an image at the size its
// bitmap header gives, whatever the directory entry says.
struct TIconImage {
    std::size_t offset = 0;
    std::size_t bytes = 0; // what the file holds of it, from its offset
    bool png = false;
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;
    // Bitmaps: the header's size and the colour table's entries.
    std::size_t headerSize = 0;
    std::size_t colours = 0;
};

std::optional<TIconImage> DescribeImage(std::span<const std::uint8_t> file, int index) {
    const std::size_t entry = IconDirSize + IconEntrySize * static_cast<std::size_t>(index);
    const auto bytesInResource = LittleEndianAt(file, entry + 8, 4);
    const auto offset = LittleEndianAt(file, entry + 12, 4);
    if (!bytesInResource || !offset || *offset >= file.size())
        return std::nullopt;
    TIconImage image;
    image.offset = *offset;
    const auto rest = file.subspan(image.offset);
    image.bytes = rest.size();
    image.png = rest.size() >= sizeof PngSignature &&
                std::equal(std::begin(PngSignature), std::end(PngSignature), rest.begin());
    if (image.png) {
        const auto width = BigEndianAt(rest, PngWidthOffset, 4);
        const auto height = BigEndianAt(rest, PngWidthOffset + 4, 4);
        const auto bitDepth = BigEndianAt(rest, PngWidthOffset + 8, 1);
        const auto colourType = BigEndianAt(rest, PngWidthOffset + 9, 1);
        // libpng decodes at whatever size the PNG declares; the directory's byte count
        // bounds what it is given.
        if (!width || !height || !bitDepth || !colourType || *width == 0 || *height == 0 ||
            *width > LargestIconSide || *height > LargestIconSide || *bytesInResource > rest.size())
            return std::nullopt;
        image.width = static_cast<int>(*width);
        image.height = static_cast<int>(*height);
        image.bytes = *bytesInResource;
        // Samples per pixel by PNG colour type: grey, -, RGB, palette, grey + alpha, -, RGBA.
        constexpr int Samples[] = {1, 0, 3, 1, 2, 0, 4};
        image.bitsPerPixel =
            *colourType < std::size(Samples) ? Samples[*colourType] * static_cast<int>(*bitDepth) : 0;
        return image;
    }
    const auto headerSize = LittleEndianAt(rest, 0, 4);
    const auto width = LittleEndianAt(rest, 4, 4);
    const auto doubleHeight = LittleEndianAt(rest, 8, 4);
    const auto planes = LittleEndianAt(rest, 12, 2);
    const auto bits = LittleEndianAt(rest, 14, 2);
    const auto compression = LittleEndianAt(rest, 16, 4);
    const auto coloursUsed = LittleEndianAt(rest, 32, 4);
    if (!headerSize || !coloursUsed || *headerSize < BitmapInfoHeaderSize || *headerSize > rest.size() ||
        *planes != 1 || *compression != 0)
        return std::nullopt;
    // The bitmap's height counts the colour rows and the mask's.
    const auto side = [](std::uint32_t v) {
        return static_cast<std::int32_t>(v) > 0 && v <= LargestIconSide;
    };
    if (!side(*width) || !side(*doubleHeight / 2))
        return std::nullopt;
    if (*bits != 1 && *bits != 4 && *bits != 8 && *bits != 24 && *bits != 32)
        return std::nullopt;
    image.width = static_cast<int>(*width);
    image.height = static_cast<int>(*doubleHeight / 2);
    image.bitsPerPixel = static_cast<int>(*bits);
    image.headerSize = *headerSize;
    if (*bits <= 8)
        image.colours = *coloursUsed && *coloursUsed < (1u << *bits) ? *coloursUsed : (1u << *bits);
    return image;
}

// An image decoded the way Windows draws it over what lies beneath: `over` (premultiplied ARGB)
// where it covers or blends, and `inverted` (RGB32, black elsewhere) where the AND mask is set and
// the colour is not black, which Windows XORs into what lies beneath.
struct TDecoded {
    TRgbImage over;
    TRgbImage inverted;
};

TRgb Colour(std::span<const std::uint8_t> at) {
    return RgbOf(at[2], at[1], at[0]);
}

void Premultiply(TRgbImage& image) {
    for (int y = 0; y < image.Height(); ++y) {
        TRgb* line = image.Line(y);
        for (int x = 0; x < image.Width(); ++x)
            line[x] = Premultiplied(line[x]);
    }
}

TDecoded DecodeBitmap(std::span<const std::uint8_t> file, const TIconImage& image) {
    const auto bitmap = file.subspan(image.offset);
    const std::size_t width = static_cast<std::size_t>(image.width),
                      height = static_cast<std::size_t>(image.height);
    const std::size_t paletteAt = image.headerSize;
    const std::size_t colourAt = paletteAt + image.colours * 4;
    const std::size_t colourRow = (width * static_cast<std::size_t>(image.bitsPerPixel) + 31) / 32 * 4;
    const std::size_t maskAt = colourAt + colourRow * height;
    const std::size_t maskRow = (width + 31) / 32 * 4;
    if (bitmap.size() < maskAt)
        Refuse();
    std::vector<TRgb> palette(image.colours);
    for (std::size_t i = 0; i < palette.size(); ++i)
        palette[i] = Colour(bitmap.subspan(paletteAt + 4 * i, 3));

    TDecoded decoded{TRgbImage(image.width, image.height), TRgbImage(image.width, image.height)};
    bool alpha = false;
    for (std::size_t y = 0; y < height; ++y) {
        const std::uint8_t* row = bitmap.data() + colourAt + colourRow * (height - 1 - y);
        TRgb* line = decoded.over.Line(static_cast<int>(y));
        for (std::size_t x = 0; x < width; ++x) {
            switch (image.bitsPerPixel) {
            case 32:
                line[x] = RgbOf(row[4 * x + 2], row[4 * x + 1], row[4 * x], row[4 * x + 3]);
                alpha = alpha || row[4 * x + 3] != 0;
                break;
            case 24:
                line[x] = Colour({row + 3 * x, 3});
                break;
            default: {
                const std::size_t bits = static_cast<std::size_t>(image.bitsPerPixel);
                const std::size_t bit = x * bits;
                const unsigned index = (row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
                line[x] = index < palette.size() ? palette[index] : RgbOf(0, 0, 0);
            }
            }
        }
    }
    // A 32-bit image with any alpha is drawn by its alpha alone; one whose alpha is all zero, and
    // every other depth, by its AND mask.
    if (alpha) {
        Premultiply(decoded.over);
        return {std::move(decoded.over), TRgbImage()};
    }
    const bool maskComplete = bitmap.size() - maskAt >= maskRow * height;
    bool anyInverted = false;
    for (std::size_t y = 0; y < height; ++y) {
        const std::uint8_t* mask =
            maskComplete ? bitmap.data() + maskAt + maskRow * (height - 1 - y) : nullptr;
        TRgb* line = decoded.over.Line(static_cast<int>(y));
        TRgb* inverted = decoded.inverted.Line(static_cast<int>(y));
        for (std::size_t x = 0; x < width; ++x) {
            const TRgb colour = line[x] | 0xFF000000;
            if (mask && (mask[x / 8] & (0x80 >> (x % 8)))) {
                line[x] = 0;
                if (colour & 0x00FFFFFF) {
                    inverted[x] = colour;
                    anyInverted = true;
                }
            } else
                line[x] = colour;
        }
    }
    if (!maskComplete)
        Refuse();
    if (!anyInverted)
        decoded.inverted = TRgbImage();
    // Every pixel is now opaque or fully transparent: already premultiplied.
    return decoded;
}

TDecoded Decode(std::span<const std::uint8_t> file, const TIconImage& image) {
    if (!image.png)
        return DecodeBitmap(file, image);
    std::optional<TRgbImage> decoded =
        DecodePng(file.subspan(image.offset, image.bytes), LargestIconSide, true);
    if (!decoded)
        Refuse();
    return {std::move(*decoded), TRgbImage()};
}

// The image over the box's background, opaque, as the area filter wants it.
TRgbImage Composed(const TDecoded& decoded, TRgb background) {
    TRgbImage composed(decoded.over.Size(), background);
    BlendOnto(composed, decoded.over, TPoint{});
    XorOnto(composed, decoded.inverted, TPoint{});
    return composed;
}

} // namespace

void TIcon::LoadFromStream(TStream& stream) {
    const std::vector<std::uint8_t> bytes = ReadRemainingBytes(stream);
    const auto reserved = LittleEndianAt(bytes, 0, 2);
    const auto type = LittleEndianAt(bytes, 2, 2);
    const auto count = LittleEndianAt(bytes, 4, 2);
    if (!reserved || *reserved != 0 || (*type != 1 && *type != 2) || *count == 0)
        Refuse();
    // Only the entries the file holds.
    const auto entries =
        static_cast<int>(std::min<std::size_t>(*count, (bytes.size() - IconDirSize) / IconEntrySize));
    std::vector<TIconImage> images;
    for (int i = 0; i < entries; ++i)
        if (const std::optional<TIconImage> image = DescribeImage(bytes, i))
            images.push_back(*image);
    if (images.empty())
        Refuse();

    // At natural size: the 32 x 32 image (the deepest if there are several), else the first.
    const TIconImage* natural = &images.front();
    for (const TIconImage& image : images)
        if (image.width == PreferredSide && image.height == PreferredSide &&
            (natural->width != PreferredSide || natural->height != PreferredSide ||
             image.bitsPerPixel > natural->bitsPerPixel))
            natural = &image;
    width_ = natural->width;
    height_ = natural->height;

    if (placement_ == TPlacement::ActualSize) {
        TDecoded decoded = Decode(bytes, *natural);
        const TShownPart part = ShownPart(width_, height_); // the box's top-left corner unless framed
        shown_ = decoded.over.Copy(part.window);
        inverted_ = decoded.inverted.Null() ? TRgbImage() : decoded.inverted.Copy(part.window);
        shownAt_ = part.at;
        return;
    }
    // Scaled: the image nearest above the scaled size (else the largest), the deepest among equals,
    // over the background and through the area filter.
    const TShownPart part = ShownPart(width_, height_);
    const auto covers = [&](const TIconImage& image) {
        return image.width >= part.scaled.Width && image.height >= part.scaled.Height;
    };
    const auto area = [](const TIconImage& image) { return image.width * image.height; };
    const TIconImage* source = nullptr;
    for (const TIconImage& image : images) {
        const bool better =
            !source || (covers(image) != covers(*source)
                            ? covers(image)
                            : (area(image) != area(*source) ? (covers(image) ? area(image) < area(*source)
                                                                             : area(image) > area(*source))
                                                            : image.bitsPerPixel > source->bitsPerPixel));
        if (better)
            source = &image;
    }
    shown_ = AreaFilter(Composed(Decode(bytes, *source), Background()), part.scaled, part.window);
    inverted_ = TRgbImage();
    shownAt_ = part.at;
}

void TIcon::Draw(TRgbImage& box, TPoint at) {
    BlendOnto(box, shown_, at + shownAt_);
    XorOnto(box, inverted_, at + shownAt_);
}

namespace {

constexpr std::string_view IconExtensions[] = {"ico"};
constexpr std::string_view IconMimeTypes[] = {"image/vnd.microsoft.icon"};

} // namespace

extern constinit const TPictureKind IconKind = {
    .name = "ICO",
    .description = "icon",
    .openFilter = "",
    .extensions = IconExtensions,
    .mimeTypes = IconMimeTypes,
    .signature = [](std::span<const std::uint8_t> head) -> std::string_view {
        using namespace std::string_view_literals;
        return HeadHas(head, 0, "\0\0\1\0"sv) || HeadHas(head, 0, "\0\0\2\0"sv) ? "ico" : "";
    },
    .create = MakeGraphic<TIcon>,
};
