#include "icon.h"

#include "exceptions.h"
#include "messages.h"
#include "placement.h"
#include "reader_support.h"

#include <QByteArray>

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
        // Qt's PNG reader decodes at whatever size the PNG declares; the directory's byte count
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
    QImage over;
    QImage inverted;
};

QRgb Colour(std::span<const std::uint8_t> at) {
    return qRgb(at[2], at[1], at[0]);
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
    std::vector<QRgb> palette(image.colours);
    for (std::size_t i = 0; i < palette.size(); ++i)
        palette[i] = Colour(bitmap.subspan(paletteAt + 4 * i, 3));

    TDecoded decoded{QImage(image.width, image.height, QImage::Format_ARGB32),
                     QImage(image.width, image.height, QImage::Format_RGB32)};
    if (decoded.over.isNull() || decoded.inverted.isNull())
        throw EOutOfMemory();
    decoded.inverted.fill(Qt::black);
    bool alpha = false;
    for (std::size_t y = 0; y < height; ++y) {
        const std::uint8_t* row = bitmap.data() + colourAt + colourRow * (height - 1 - y);
        auto* line = reinterpret_cast<QRgb*>(decoded.over.scanLine(static_cast<int>(y)));
        for (std::size_t x = 0; x < width; ++x) {
            switch (image.bitsPerPixel) {
            case 32:
                line[x] = qRgba(row[4 * x + 2], row[4 * x + 1], row[4 * x], row[4 * x + 3]);
                alpha = alpha || row[4 * x + 3] != 0;
                break;
            case 24:
                line[x] = Colour({row + 3 * x, 3});
                break;
            default: {
                const std::size_t bits = static_cast<std::size_t>(image.bitsPerPixel);
                const std::size_t bit = x * bits;
                const unsigned index = (row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
                line[x] = index < palette.size() ? palette[index] : qRgb(0, 0, 0);
            }
            }
        }
    }
    // A 32-bit image with any alpha is drawn by its alpha alone; one whose alpha is all zero, and
    // every other depth, by its AND mask.
    if (alpha)
        return {decoded.over.convertToFormat(QImage::Format_ARGB32_Premultiplied), QImage()};
    const bool maskComplete = bitmap.size() - maskAt >= maskRow * height;
    bool anyInverted = false;
    for (std::size_t y = 0; y < height; ++y) {
        const std::uint8_t* mask =
            maskComplete ? bitmap.data() + maskAt + maskRow * (height - 1 - y) : nullptr;
        auto* line = reinterpret_cast<QRgb*>(decoded.over.scanLine(static_cast<int>(y)));
        auto* inverted = reinterpret_cast<QRgb*>(decoded.inverted.scanLine(static_cast<int>(y)));
        for (std::size_t x = 0; x < width; ++x) {
            const QRgb colour = line[x] | 0xFF000000;
            if (mask && (mask[x / 8] & (0x80 >> (x % 8)))) {
                line[x] = 0;
                if (qRed(colour) | qGreen(colour) | qBlue(colour)) {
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
        decoded.inverted = QImage();
    decoded.over.convertTo(QImage::Format_ARGB32_Premultiplied);
    return decoded;
}

TDecoded Decode(std::span<const std::uint8_t> file, const TIconImage& image) {
    if (!image.png)
        return DecodeBitmap(file, image);
    QImage decoded;
    if (!decoded.loadFromData(file.data() + image.offset, static_cast<int>(image.bytes), "png") ||
        decoded.isNull())
        Refuse();
    return {decoded.convertToFormat(QImage::Format_ARGB32_Premultiplied), QImage()};
}

// The image over the box's background, opaque, as the area filter wants it.
QImage Composed(const TDecoded& decoded) {
    QImage composed(decoded.over.size(), QImage::Format_RGB32);
    if (composed.isNull())
        throw EOutOfMemory();
    composed.fill(ClBtnFace);
    QPainter painter(&composed);
    DrawOver(painter, QPoint(0, 0), decoded.over);
    if (!decoded.inverted.isNull()) {
        painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        painter.drawImage(0, 0, decoded.inverted);
    }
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
        const QRect shown(0, 0, std::min(width_, ShownWidth), std::min(height_, ShownHeight));
        shown_ = decoded.over.copy(shown);
        inverted_ = decoded.inverted.isNull() ? QImage() : decoded.inverted.copy(shown);
        shownAt_ = QPoint(0, 0);
        return;
    }
    // Scaled: the image nearest above the scaled size (else the largest), the deepest among equals,
    // over the background and through the area filter.
    const TBoxPlacement placed = PlaceInBox(width_, height_, placement_);
    const auto covers = [&](const TIconImage& image) {
        return image.width >= placed.scaled.width() && image.height >= placed.scaled.height();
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
    const QRect window = placed.Window();
    shown_ = AreaFilter(Composed(Decode(bytes, *source)), placed.scaled, window);
    inverted_ = QImage();
    shownAt_ = placed.offset + window.topLeft();
}

void TIcon::Draw(QPainter& painter, QPoint at) {
    DrawOver(painter, at + shownAt_, shown_);
    if (!inverted_.isNull()) {
        painter.save();
        painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        painter.drawImage(at + shownAt_, inverted_);
        painter.restore();
    }
}
