#include "bitmap.h"
#include "picture_kind.h"

#include "exceptions.h"
#include "file_io.h"
#include "messages.h"
#include "placement.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr std::int64_t FileHeaderSize = 14;
constexpr std::uint32_t CoreHeaderSize = 12; // OS/2 1.x: 16-bit sizes, 3-byte colour entries
constexpr std::uint32_t InfoHeaderSize = 40; // Windows 3
constexpr std::uint32_t V2HeaderSize = 52;   // adds the red, green and blue masks
constexpr std::uint32_t V3HeaderSize = 56;   // adds the alpha mask
constexpr std::uint32_t V4HeaderSize = 108;
constexpr std::uint32_t V5HeaderSize = 124;
constexpr std::uint32_t Os2MinHeaderSize = 16; // OS/2 2.x headers may stop after any field from 16 on
constexpr std::uint32_t Os2MaxHeaderSize = 64;
constexpr std::uint32_t ClrUsedEnd = 36; // headers this long or longer say how many colours they use

enum Compression : std::uint32_t { Rgb = 0, Rle8 = 1, Rle4 = 2, BitFields = 3, AlphaBitFields = 6 };

std::uint16_t U16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
std::uint32_t U32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
}
std::int32_t I32(const std::uint8_t* p) {
    return static_cast<std::int32_t>(U32(p));
}

[[noreturn]] void Invalid() {
    throw EInvalidGraphic(Msg::InvalidBitmap);
}

// One colour channel of a 16- or 32-bit pixel, brought to 8 bits: a narrower channel is repeated
// downwards (5 bits abcde give abcdeabc), so none is 0 and all set is 255; a wider one keeps its top
// 8 bits. A mask with gaps is taken as the span from its lowest to its highest bit.
class Channel {
public:
    Channel() = default;
    explicit Channel(std::uint32_t mask)
        : mask_(mask), shift_(mask == 0 ? 0 : std::countr_zero(mask)), bits_(std::bit_width(mask >> shift_)) {
    }
    int Scale(std::uint32_t pixel) const {
        if (bits_ == 0)
            return 0;
        const std::uint32_t value = (pixel & mask_) >> shift_;
        if (bits_ >= 8)
            return static_cast<int>(value >> (bits_ - 8));
        std::uint32_t scaled = 0;
        for (int at = 8 - bits_; at > -bits_; at -= bits_)
            scaled |= at >= 0 ? value << at : value >> -at;
        return static_cast<int>(scaled & 0xFF);
    }

private:
    std::uint32_t mask_ = 0;
    int shift_ = 0;
    int bits_ = 0;
};

// What the headers say about the pixels.
struct Layout {
    std::int64_t width = 0;
    std::int64_t height = 0;
    bool topDown = false;
    int bitCount = 0;
    std::uint32_t compression = Rgb;
    std::array<TRgb, 256> palette; // entries the file does not give stay black
    Channel red, green, blue;
    std::int64_t pixelStart = 0; // from the start of the file
};

bool IsOs2InfoHeader(std::uint32_t size) {
    return size >= Os2MinHeaderSize && size <= Os2MaxHeaderSize && size != InfoHeaderSize &&
           size != V2HeaderSize && size != V3HeaderSize;
}

bool IsKnownHeader(std::uint32_t size) {
    return size == CoreHeaderSize || (size >= Os2MinHeaderSize && size <= Os2MaxHeaderSize) ||
           size == V4HeaderSize || size == V5HeaderSize;
}

bool IsKnownBitCount(int bits) {
    return bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// The info header's size, dimensions, depth and compression into `layout`; the number of colours it
// says the table holds (0: all of them). `info` holds the header, zero past its end.
std::uint32_t ReadInfoHeader(const std::array<std::uint8_t, V5HeaderSize>& info, std::uint32_t headerSize,
                             Layout& layout) {
    std::int64_t height;
    int planes;
    std::uint32_t clrUsed = 0;
    if (headerSize == CoreHeaderSize) {
        layout.width = U16(&info[4]);
        height = U16(&info[6]);
        planes = U16(&info[8]);
        layout.bitCount = U16(&info[10]);
    } else {
        layout.width = I32(&info[4]);
        height = I32(&info[8]);
        planes = U16(&info[12]);
        layout.bitCount = U16(&info[14]);
        layout.compression = U32(&info[16]);
        if (headerSize >= ClrUsedEnd)
            clrUsed = U32(&info[32]);
    }
    if (planes != 1)
        Invalid();
    // Nothing to show, or a size no writer means: refused rather than guessed at.
    if (layout.width <= 0 || height == 0 || height == std::numeric_limits<std::int32_t>::min() ||
        !IsKnownBitCount(layout.bitCount))
        Invalid();
    layout.topDown = height < 0;
    layout.height = height < 0 ? -height : height;
    return clrUsed;
}

// The channels' masks as the compression gives them, read from after the header where a plain info
// header is followed by them. Returns how many bytes of masks followed the header.
std::int64_t ReadChannels(TStream& stream, const std::array<std::uint8_t, V5HeaderSize>& info,
                          std::uint32_t headerSize, Layout& layout) {
    // OS/2 2.x numbers its compressions differently from 3 on (Huffman, RLE24): none of those is read.
    const bool masksAllowed = headerSize != CoreHeaderSize && !IsOs2InfoHeader(headerSize);
    switch (layout.compression) {
    case Rgb:
        if (layout.bitCount == 16)
            layout.red = Channel(0x7C00), layout.green = Channel(0x03E0), layout.blue = Channel(0x001F);
        else if (layout.bitCount == 32)
            layout.red = Channel(0xFF0000), layout.green = Channel(0xFF00), layout.blue = Channel(0xFF);
        return 0;
    case Rle8:
        if (layout.bitCount != 8)
            Invalid();
        return 0;
    case Rle4:
        if (layout.bitCount != 4)
            Invalid();
        return 0;
    case BitFields:
    case AlphaBitFields: {
        if (!masksAllowed || (layout.bitCount != 16 && layout.bitCount != 32))
            Invalid();
        std::array<std::uint8_t, 16> masks{};
        const std::uint8_t* at = &info[InfoHeaderSize];
        std::size_t count = 0;
        if (headerSize == InfoHeaderSize) {
            // The masks follow the header; alpha's is there only when it is named.
            count = layout.compression == AlphaBitFields ? 16 : 12;
            stream.ReadBuffer(masks.data(), count);
            at = masks.data();
        }
        layout.red = Channel(U32(at));
        layout.green = Channel(U32(at + 4));
        layout.blue = Channel(U32(at + 8));
        return static_cast<std::int64_t>(count);
    }
    default: // JPEG, PNG, CMYK and the rest: nothing this reader can show
        Invalid();
    }
}

// The colour table of a depth of 8 or less: `clrUsed` entries (0: all), each 3 bytes in a core header's
// file, 4 in any other. Entries the file does not give stay black.
void ReadPalette(TStream& stream, bool core, std::uint32_t clrUsed, Layout& layout) {
    layout.palette.fill(RgbOf(0, 0, 0));
    if (layout.bitCount > 8)
        return;
    std::uint32_t count = 1u << layout.bitCount;
    if (clrUsed != 0 && clrUsed < count)
        count = clrUsed;
    const std::size_t entrySize = core ? 3 : 4;
    std::vector<std::uint8_t> table(count * entrySize);
    stream.ReadBuffer(table.data(), table.size());
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t* e = &table[i * entrySize];
        layout.palette[i] = RgbOf(e[2], e[1], e[0]);
    }
}

// Reads the file header, info header, masks and colour table; the stream is left after them.
// A file that ends inside any of these cannot be read: EReadError, like a file header cut short.
Layout ReadLayout(TStream& stream, std::int64_t base) {
    std::array<std::uint8_t, FileHeaderSize> file{};
    stream.ReadBuffer(file.data(), file.size());
    if (file[0] != 'B' || file[1] != 'M')
        Invalid();
    const std::uint32_t offBits = U32(&file[10]);

    std::array<std::uint8_t, V5HeaderSize> info{}; // fields a short OS/2 header leaves out read as 0
    stream.ReadBuffer(info.data(), 4);
    const std::uint32_t headerSize = U32(info.data());
    if (!IsKnownHeader(headerSize))
        Invalid();
    stream.ReadBuffer(info.data() + 4, headerSize - 4);

    Layout layout;
    const std::uint32_t clrUsed = ReadInfoHeader(info, headerSize, layout);
    const std::int64_t headersEnd =
        FileHeaderSize + headerSize + ReadChannels(stream, info, headerSize, layout);
    ReadPalette(stream, headerSize == CoreHeaderSize, clrUsed, layout);

    // Writers that leave the offset 0 or point it into the headers mean "right after the table".
    const std::int64_t tableEnd = stream.Position() - base;
    layout.pixelStart = (offBits == 0 || offBits < headersEnd) ? tableEnd : std::int64_t{offBits};
    return layout;
}

TRgb MaskedPixel(const Layout& layout, std::uint32_t value) {
    return RgbOf(layout.red.Scale(value), layout.green.Scale(value), layout.blue.Scale(value));
}

// `count` pixels of a row piece into `out`; the piece's first pixel starts `firstBit` bits into
// `bytes` (not 0 only for depths under 8).
void DecodePixels(const Layout& layout, const std::uint8_t* bytes, int firstBit, std::int64_t count,
                  TRgb* out) {
    const int bits = layout.bitCount;
    switch (bits) {
    case 1:
    case 2:
    case 4:
        for (std::int64_t x = 0; x < count; ++x) {
            const std::int64_t bit = firstBit + x * bits;
            const int shift = 8 - bits - static_cast<int>(bit % 8);
            out[x] = layout.palette[(bytes[bit / 8] >> shift) & ((1 << bits) - 1)];
        }
        break;
    case 8:
        for (std::int64_t x = 0; x < count; ++x)
            out[x] = layout.palette[bytes[x]];
        break;
    case 16:
        for (std::int64_t x = 0; x < count; ++x)
            out[x] = MaskedPixel(layout, U16(bytes + x * 2));
        break;
    case 24:
        for (std::int64_t x = 0; x < count; ++x, bytes += 3)
            out[x] = RgbOf(bytes[2], bytes[1], bytes[0]);
        break;
    default:
        for (std::int64_t x = 0; x < count; ++x)
            out[x] = MaskedPixel(layout, U32(bytes + x * 4));
        break;
    }
}

// Uncompressed rows: only the shown rows are read, each by seeking to it, and only their shown
// columns. A row, or the end of one, that lies past the end of the file stays black.
void DecodeRows(TStream& stream, std::int64_t base, std::int64_t available, const Layout& layout,
                TRgbImage& shown) {
    const int bits = layout.bitCount;
    const std::int64_t stride = (layout.width * bits + 31) / 32 * 4;
    const std::int64_t dataSize = available - layout.pixelStart;
    if (dataSize <= 0)
        return;
    std::vector<std::uint8_t> row((static_cast<std::size_t>(shown.Width()) * bits + 7) / 8);
    for (int y = 0; y < shown.Height(); ++y) {
        const std::int64_t fileRow = layout.topDown ? y : layout.height - 1 - y;
        if (fileRow > 0 && dataSize / fileRow < stride)
            continue; // also keeps fileRow * stride from overflowing
        const std::int64_t offset = fileRow * stride;
        if (offset >= dataSize)
            continue;
        stream.Seek(base + layout.pixelStart + offset);
        const std::size_t got = stream.Read(row.data(), row.size());
        const int count = static_cast<int>(std::min<std::size_t>(shown.Width(), got * 8 / bits));
        DecodePixels(layout, row.data(), 0, count, shown.Line(y));
    }
}

// The picture's row that file row `fileRow` holds.
std::int64_t PictureRow(const Layout& layout, std::int64_t fileRow) {
    return layout.topDown ? fileRow : layout.height - 1 - fileRow;
}

// Pixels given to the area filter a piece at a time, so that no row is ever held whole.
constexpr std::int64_t FilterPiece = 4096;

// Pixels [from, from + count) of a row through the filter; `bytes` is the byte that holds pixel
// `from`.
void FilterRowPiece(const Layout& layout, const std::uint8_t* bytes, std::int64_t from, std::int64_t count,
                    TAreaFilter& filter, std::vector<TRgb>& pixels) {
    if (layout.bitCount == 24) {
        filter.AddBgrPixels(from, bytes, count);
        return;
    }
    const int firstBit = static_cast<int>(from * layout.bitCount % 8);
    // FilterPiece pixels take whole bytes, so every piece starts at the same bit of a byte.
    for (std::int64_t done = 0; done < count; done += FilterPiece) {
        const std::int64_t n = std::min(FilterPiece, count - done);
        DecodePixels(layout, bytes + done * layout.bitCount / 8, firstBit, n, pixels.data());
        filter.AddPixels(from + done, pixels.data(), n);
    }
}

// Uncompressed rows through the area filter: only the file rows that reach the window and hold
// data are read, several at a time in file order, and of each only the columns the filter needs.
// Rows of more than BlockBytes are read a piece at a time.
void FilterRows(TStream& stream, std::int64_t base, std::int64_t available, const Layout& layout,
                TAreaFilter& filter) {
    constexpr std::int64_t BlockBytes = 1 << 17; // small enough to stay in cache while it is filtered
    const int bits = layout.bitCount;
    const std::int64_t stride = (layout.width * bits + 31) / 32 * 4;
    const std::int64_t dataSize = available - layout.pixelStart;
    if (dataSize <= 0 || filter.FirstRow() >= filter.EndRow() || filter.FirstColumn() >= filter.EndColumn())
        return;
    // File rows [first, end) that the window needs, cut to those with any data.
    std::int64_t first = layout.topDown ? filter.FirstRow() : layout.height - filter.EndRow();
    std::int64_t end = layout.topDown ? filter.EndRow() : layout.height - filter.FirstRow();
    end = std::min(end, dataSize / stride + (dataSize % stride != 0));
    if (first >= end)
        return;
    const std::int64_t firstColumn = filter.FirstColumn(), endColumn = filter.EndColumn();
    std::vector<TRgb> pixels(FilterPiece);

    if (stride <= BlockBytes) {
        const std::int64_t rowsPerBlock = std::min(BlockBytes / stride, end - first);
        std::vector<std::uint8_t> block(static_cast<std::size_t>(rowsPerBlock * stride));
        for (std::int64_t fileRow = first; fileRow < end; fileRow += rowsPerBlock) {
            const std::int64_t rows = std::min(rowsPerBlock, end - fileRow);
            stream.Seek(base + layout.pixelStart + fileRow * stride);
            const auto got = static_cast<std::int64_t>(stream.Read(block.data(), rows * stride));
            for (std::int64_t i = 0; i < rows && i * stride < got; ++i) {
                const std::int64_t rowPixels = std::min(got - i * stride, stride) * 8 / bits;
                const std::int64_t count = std::min(endColumn, rowPixels) - firstColumn;
                if (count <= 0)
                    continue;
                FilterRowPiece(layout, &block[static_cast<std::size_t>(i * stride + firstColumn * bits / 8)],
                               firstColumn, count, filter, pixels);
                filter.FinishRow(static_cast<int>(PictureRow(layout, fileRow + i)));
            }
        }
        return;
    }
    // Wide rows, a piece at a time; a piece may start inside a byte, so it takes one byte more.
    std::vector<std::uint8_t> piece(static_cast<std::size_t>(FilterPiece * bits / 8 + 1));
    for (std::int64_t fileRow = first; fileRow < end; ++fileRow) {
        for (std::int64_t x = firstColumn; x < endColumn; x += FilterPiece) {
            const std::int64_t byte = x * bits / 8, firstBit = x * bits % 8;
            stream.Seek(base + layout.pixelStart + fileRow * stride + byte);
            const auto got = static_cast<std::int64_t>(stream.Read(piece.data(), piece.size()));
            const std::int64_t held = std::min(got, stride - byte); // the rest belongs to the next row
            const std::int64_t n = std::min({endColumn - x, FilterPiece, (held * 8 - firstBit) / bits});
            if (n > 0)
                FilterRowPiece(layout, piece.data(), x, n, filter, pixels);
            if (n < FilterPiece)
                break;
        }
        filter.FinishRow(static_cast<int>(PictureRow(layout, fileRow)));
    }
}

// Bytes read forward from the stream in large pieces.
class ByteReader {
public:
    explicit ByteReader(TStream& stream) : stream_(stream), buffer_(64 * 1024) {}
    bool Next(std::uint8_t& byte) {
        if (pos_ == len_) {
            len_ = stream_.Read(buffer_.data(), buffer_.size());
            pos_ = 0;
            if (len_ == 0)
                return false;
        }
        byte = buffer_[pos_++];
        return true;
    }

private:
    TStream& stream_;
    std::vector<std::uint8_t> buffer_;
    std::size_t pos_ = 0;
    std::size_t len_ = 0;
};

// RLE8 and RLE4. The stream must be walked from its start; `sink` takes the pixels, and drops any
// outside what it keeps or past the picture. The walk ends at end of bitmap, at the end of the
// data, or once no later row matters to the sink, so its work is bounded by the file's size.
// Returns true when the data ended first, with `fileRow` the row it ended in.
template <typename Sink>
bool WalkRle(TStream& stream, std::int64_t base, const Layout& layout, Sink& sink, std::int64_t& fileRow) {
    stream.Seek(base + layout.pixelStart);
    ByteReader in(stream);
    const bool four = layout.compression == Rle4;
    std::int64_t x = 0;
    fileRow = 0;
    sink.Row(fileRow);
    // Pixel i (from 0) of a run or absolute group whose byte is `value`.
    auto colour = [&](std::uint8_t value, std::int64_t i) {
        return layout.palette[four ? ((i & 1) ? value & 0x0F : value >> 4) : value];
    };
    std::array<TRgb, 255> group;
    std::uint8_t count, value;
    while (fileRow < layout.height && !sink.Done(fileRow)) {
        if (!in.Next(count) || !in.Next(value))
            return true;
        if (count > 0) {
            sink.Run(x, colour(value, 0), colour(value, 1), count);
            x += count;
            continue;
        }
        switch (value) {
        case 0: // end of line
            x = 0;
            sink.Row(++fileRow);
            break;
        case 1: // end of bitmap
            return false;
        case 2: { // delta
            std::uint8_t dx, dy;
            if (!in.Next(dx) || !in.Next(dy))
                return true;
            x += dx;
            fileRow += dy;
            sink.Row(fileRow);
            break;
        }
        default: { // absolute: `value` pixels, their bytes padded to a 16-bit boundary
            const int pixels = value;
            const int bytes = four ? (pixels + 1) / 2 : pixels;
            std::uint8_t b = 0;
            for (int i = 0; i < pixels; ++i) {
                if ((!four || i % 2 == 0) && !in.Next(b)) {
                    sink.Pixels(x, group.data(), i); // what the file held of the group
                    return true;
                }
                group[i] = colour(b, i);
            }
            sink.Pixels(x, group.data(), pixels);
            x += pixels;
            if (bytes % 2 == 1 && !in.Next(b))
                return true;
            break;
        }
        }
    }
    return false;
}

// RLE pixels into the kept top-left part of the picture.
class ShownSink {
public:
    ShownSink(const Layout& layout, TRgbImage& shown) : layout_(layout), shown_(shown) {}
    void Row(std::int64_t fileRow) {
        const std::int64_t y = PictureRow(layout_, fileRow);
        line_ = (y >= 0 && y < shown_.Height()) ? shown_.Line(static_cast<int>(y)) : nullptr;
    }
    bool Done(std::int64_t fileRow) const { return layout_.topDown && fileRow >= shown_.Height(); }
    // `count` pixels alternately `a` and `b`.
    void Run(std::int64_t x, TRgb a, TRgb b, std::int64_t count) {
        if (line_)
            for (std::int64_t px = x; px < std::min<std::int64_t>(x + count, shown_.Width()); ++px)
                line_[px] = (px - x) % 2 == 0 ? a : b;
    }
    void Pixels(std::int64_t x, const TRgb* pixels, std::int64_t count) {
        if (line_)
            for (std::int64_t px = x; px < std::min<std::int64_t>(x + count, shown_.Width()); ++px)
                line_[px] = pixels[px - x];
    }

private:
    const Layout& layout_;
    TRgbImage& shown_;
    TRgb* line_ = nullptr;
};

// RLE pixels through the area filter, a row finished whenever the walk leaves it.
class FilterSink {
public:
    FilterSink(const Layout& layout, TAreaFilter& filter) : layout_(layout), filter_(filter) {}
    void Row(std::int64_t fileRow) {
        Finish();
        const std::int64_t y = PictureRow(layout_, fileRow);
        y_ = (y >= filter_.FirstRow() && y < filter_.EndRow()) ? static_cast<int>(y) : -1;
    }
    bool Done(std::int64_t fileRow) const {
        return layout_.topDown ? fileRow >= filter_.EndRow()
                               : PictureRow(layout_, fileRow) < filter_.FirstRow();
    }
    void Run(std::int64_t x, TRgb a, TRgb b, std::int64_t count) {
        if (y_ < 0)
            return;
        if (a == b) {
            filter_.AddRun(x, a, count);
            return;
        }
        std::array<TRgb, 255> pixels;
        for (std::int64_t i = 0; i < count; ++i)
            pixels[i] = i % 2 == 0 ? a : b;
        filter_.AddPixels(x, pixels.data(), count);
    }
    void Pixels(std::int64_t x, const TRgb* pixels, std::int64_t count) {
        if (y_ >= 0)
            filter_.AddPixels(x, pixels, count);
    }
    // Called once the walk ends, for the row it ended in.
    void Finish() {
        if (y_ >= 0)
            filter_.FinishRow(y_);
        y_ = -1;
    }

private:
    const Layout& layout_;
    TAreaFilter& filter_;
    int y_ = -1;
};

// What a file cut short leaves black, in the file's own row order (bottom-up files store their
// bottom row first).
constexpr const char* EmptyFile = "the file is empty; there is no picture to show";
constexpr const char* EndsBeforeFmt = "the file ends before row 1 of %d%s; the picture is black";
constexpr const char* EndsAfterFmt = "the file ends after row %d of %d%s; the rest is black";
constexpr const char* EndsInFmt = "the file ends in row %d of %d%s; the rest is black";
constexpr const char* FromTheBottom = ", counted from the bottom";

// The words for pixel data that ends inside file row `row` (from 1), or after it when `inRow` is
// false.
std::string EndsEarly(const Layout& layout, std::int64_t row, bool inRow) {
    const std::string height = std::to_string(layout.height);
    const char* order = layout.topDown ? "" : FromTheBottom;
    if (!inRow && row == 0)
        return FormatMessage(EndsBeforeFmt, {height, order});
    return FormatMessage(inRow ? EndsInFmt : EndsAfterFmt, {std::to_string(row), height, order});
}

// The last file row whose pixels reach the box, of the picture rows [firstRow, endRow) it shows.
std::int64_t LastFileRowUsed(const Layout& layout, std::int64_t firstRow, std::int64_t endRow) {
    return layout.topDown ? endRow - 1 : layout.height - 1 - firstRow;
}

// The warning for uncompressed rows that end early where the box uses them, or none.
std::vector<std::string> RowsCutShort(const Layout& layout, std::int64_t available, std::int64_t lastUsed) {
    const std::int64_t stride = (layout.width * layout.bitCount + 31) / 32 * 4;
    const std::int64_t dataSize = std::max<std::int64_t>(0, available - layout.pixelStart);
    const std::int64_t fullRows = dataSize / stride;
    if (fullRows >= layout.height || fullRows > lastUsed)
        return {};
    if (dataSize % stride != 0)
        return {EndsEarly(layout, fullRows + 1, true)};
    return {EndsEarly(layout, fullRows, false)};
}

} // namespace

void TBitmap::LoadFromStream(TStream& stream) {
    const std::int64_t base = stream.Position();
    const std::int64_t available = stream.Size() - base;
    if (available <= 0) {
        width_ = height_ = 0;
        shown_ = TRgbImage();
        warnings_ = {EmptyFile};
        return;
    }
    const Layout layout = ReadLayout(stream, base);
    const bool rle = layout.compression == Rle8 || layout.compression == Rle4;
    std::vector<std::string> warnings;
    std::int64_t endedIn = 0;

    TRgbImage shown;
    TPoint shownAt;
    if (placement_ == TPlacement::ActualSize && !Framed()) {
        // What the file does not supply stays black, never old memory.
        shown = TRgbImage(static_cast<int>(std::min<std::int64_t>(layout.width, BoxSize().Width)),
                          static_cast<int>(std::min<std::int64_t>(layout.height, BoxSize().Height)));
        if (rle) {
            ShownSink sink(layout, shown);
            if (WalkRle(stream, base, layout, sink, endedIn))
                warnings = {EndsEarly(layout, endedIn + 1, true)};
        } else {
            DecodeRows(stream, base, available, layout, shown);
            warnings = RowsCutShort(layout, available, LastFileRowUsed(layout, 0, shown.Height()));
        }
    } else {
        // Bitmaps are opaque, so there is nothing to compose before filtering. At natural size (a
        // turned or moved picture) the filter keeps each pixel as it is.
        const TShownPart part = ShownPart(layout.width, layout.height);
        const TRect window = part.window;
        TAreaFilter filter(TSize{static_cast<int>(layout.width), static_cast<int>(layout.height)},
                           part.scaled, window);
        if (rle) {
            FilterSink sink(layout, filter);
            if (WalkRle(stream, base, layout, sink, endedIn))
                warnings = {EndsEarly(layout, endedIn + 1, true)};
            sink.Finish();
        } else {
            FilterRows(stream, base, available, layout, filter);
            if (filter.FirstRow() < filter.EndRow())
                warnings = RowsCutShort(layout, available,
                                        LastFileRowUsed(layout, filter.FirstRow(), filter.EndRow()));
        }
        shown = filter.Take();
        shownAt = part.at;
    }

    width_ = static_cast<int>(layout.width);
    height_ = static_cast<int>(layout.height);
    shown_ = std::move(shown);
    shownAt_ = shownAt;
    warnings_ = std::move(warnings);
}

void TBitmap::Draw(TRgbImage& box, TPoint at) {
    CopyOnto(box, shown_, at + shownAt_);
}

namespace {

constexpr std::string_view BitmapExtensions[] = {"bmp"};
constexpr std::string_view BitmapMimeTypes[] = {"image/bmp"};

} // namespace

extern constinit const TPictureKind BitmapKind = {
    .name = "BMP",
    .description = "Windows bitmap",
    .openFilter = "BMP|*.bmp",
    .extensions = BitmapExtensions,
    .mimeTypes = BitmapMimeTypes,
    .signature = [](std::span<const std::uint8_t> head) -> std::string_view {
        return HeadHas(head, 0, "BM") ? "bmp" : "";
    },
    .create = MakeGraphic<TBitmap>,
};
