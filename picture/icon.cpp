#include "icon.h"

#include "exceptions.h"
#include "messages.h"
#include "reader_support.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace {

constexpr QSize PreferredSize(32, 32);
// The largest image an icon can hold; Qt's reader keeps its bitmaps to this, we keep its PNGs to it.
constexpr int LargestIconSide = 256;

constexpr std::size_t IconDirSize = 6;
constexpr std::size_t IconEntrySize = 16;
constexpr std::size_t BitmapInfoHeaderSize = 40; // what Qt's reader assumes every icon bitmap has
constexpr std::uint8_t PngSignature[] = {137, 80, 78, 71, 13, 10, 26, 10};
constexpr std::size_t PngWidthOffset = 16; // in the IHDR chunk that follows the signature

[[noreturn]] void Refuse() {
    throw EInvalidGraphic(Msg::InvalidIcon);
}

// What the directory and the image's own header say about one image; Qt's reader tells its size
// but not its depth, nor the mask it leaves out.
struct TIconImage {
    std::size_t offset = 0;
    std::uint32_t bytesInResource = 0;
    bool png = false;
    int bitsPerPixel = 0;
    std::uint32_t pngWidth = 0;
    std::uint32_t pngHeight = 0;
};

std::optional<TIconImage> DescribeImage(std::span<const std::uint8_t> bytes, int index) {
    const std::size_t entry = IconDirSize + IconEntrySize * static_cast<std::size_t>(index);
    const auto directoryBits = LittleEndianAt(bytes, entry + 6, 2);
    const auto bytesInResource = LittleEndianAt(bytes, entry + 8, 4);
    const auto offset = LittleEndianAt(bytes, entry + 12, 4);
    if (!directoryBits || !bytesInResource || !offset || *offset >= bytes.size())
        return std::nullopt;
    TIconImage image;
    image.offset = *offset;
    image.bytesInResource = *bytesInResource;
    const auto rest = bytes.subspan(image.offset);
    image.png = rest.size() >= sizeof PngSignature &&
                std::equal(std::begin(PngSignature), std::end(PngSignature), rest.begin());
    if (image.png) {
        const auto width = BigEndianAt(rest, PngWidthOffset, 4);
        const auto height = BigEndianAt(rest, PngWidthOffset + 4, 4);
        const auto bitDepth = BigEndianAt(rest, PngWidthOffset + 8, 1);
        const auto colourType = BigEndianAt(rest, PngWidthOffset + 9, 1);
        if (!width || !height || !bitDepth || !colourType)
            return std::nullopt;
        image.pngWidth = *width;
        image.pngHeight = *height;
        // Samples per pixel by PNG colour type: grey, -, RGB, palette, grey + alpha, -, RGBA.
        constexpr int Samples[] = {1, 0, 3, 1, 2, 0, 4};
        image.bitsPerPixel =
            *colourType < std::size(Samples) ? Samples[*colourType] * static_cast<int>(*bitDepth) : 0;
    } else {
        // The bitmap header's count, or the directory's where the header has none, as Qt's reader does.
        const auto headerBits = LittleEndianAt(rest, 14, 2);
        image.bitsPerPixel = static_cast<int>(headerBits && *headerBits ? *headerBits : *directoryBits);
    }
    return image;
}

// Qt's reader shows a 24-bit icon opaque; its AND mask (one bit a pixel, rows bottom-up, set where
// the icon is transparent) follows the colour bits.
void ApplyAndMask(QImage& image, std::span<const std::uint8_t> bytes, const TIconImage& described) {
    const int width = image.width(), height = image.height();
    const std::size_t colourRow = (static_cast<std::size_t>(width) * 24 + 31) / 32 * 4;
    const std::size_t maskRow = (static_cast<std::size_t>(width) + 31) / 32 * 4;
    const std::size_t maskStart = described.offset + BitmapInfoHeaderSize + colourRow * height;
    if (maskStart > bytes.size() || bytes.size() - maskStart < maskRow * height)
        return;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* mask = bytes.data() + maskStart + maskRow * (height - 1 - y);
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            if (mask[x / 8] & (0x80 >> (x % 8)))
                line[x] = 0;
    }
}

} // namespace

void TIcon::LoadFromStream(TStream& stream) {
    const std::vector<std::uint8_t> bytes = ReadRemainingBytes(stream);
    if (bytes.empty())
        Refuse();
    QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "ico");
    const int count = reader.imageCount();
    if (count <= 0)
        Refuse();

    // Only the entries the file holds: asking Qt's reader about the others costs a warning each.
    const auto entries = static_cast<int>(
        std::min<std::size_t>(static_cast<std::size_t>(count),
                              (bytes.size() - std::min(bytes.size(), IconDirSize)) / IconEntrySize));
    int chosen = 0;
    int chosenBits = -1;
    for (int i = 0; i < entries && reader.jumpToImage(i); ++i) {
        if (reader.size() != PreferredSize)
            continue;
        const std::optional<TIconImage> candidate = DescribeImage(bytes, i);
        if (candidate && candidate->bitsPerPixel > chosenBits) {
            chosen = i;
            chosenBits = candidate->bitsPerPixel;
        }
    }

    const std::optional<TIconImage> described = DescribeImage(bytes, chosen);
    if (!described)
        Refuse();
    // Qt decodes an icon's PNG at whatever size it declares, and first takes as many bytes as the
    // directory claims for it.
    if (described->png && (described->pngWidth == 0 || described->pngHeight == 0 ||
                           described->pngWidth > LargestIconSide || described->pngHeight > LargestIconSide ||
                           described->bytesInResource > bytes.size() - described->offset))
        Refuse();
    QImage image;
    if (!reader.jumpToImage(chosen) || !reader.read(&image) || image.isNull())
        Refuse();
    image.convertTo(QImage::Format_ARGB32_Premultiplied);
    if (!described->png && described->bitsPerPixel == 24)
        ApplyAndMask(image, bytes, *described);

    width_ = image.width();
    height_ = image.height();
    shown_ = image.copy(0, 0, std::min(width_, ShownWidth), std::min(height_, ShownHeight));
}

void TIcon::Draw(QPainter& painter, QPoint at) {
    DrawOver(painter, at, shown_);
}
