#include "tiff_image.h"
#include "picture_kind.h"
#include "tiff_library.h"

#include "exceptions.h"
#include "messages.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

[[noreturn]] void Refuse() {
    throw EInvalidGraphic(Msg::InvalidTiff);
}

// Loaded before the first call: LoadFromStream checks it.
const TTiffLibrary& Tiff() {
    return *TiffLibrary();
}

// No single buffer libtiff allocates for us may be larger: a strip or tile that declares more is a
// decompression bomb, not a picture anyone draws.
constexpr tmsize_t LargestAllocation = tmsize_t{64} << 20;
// Separate planes and tiles are gathered for the rows the box needs before they are converted:
// refused beyond this many samples rather than held.
constexpr std::int64_t LargestGathered = std::int64_t{1} << 25;

tmsize_t ReadProc(thandle_t handle, void* to, tmsize_t count) {
    return static_cast<tmsize_t>(static_cast<TStream*>(handle)->Read(to, static_cast<std::size_t>(count)));
}
tmsize_t WriteProc(thandle_t, void*, tmsize_t) {
    return 0;
}
toff_t SeekProc(thandle_t handle, toff_t offset, int whence) {
    auto* stream = static_cast<TStream*>(handle);
    std::int64_t to = static_cast<std::int64_t>(offset);
    if (whence == SEEK_CUR)
        to += stream->Position();
    else if (whence == SEEK_END)
        to += stream->Size();
    if (to < 0)
        return static_cast<toff_t>(-1);
    stream->Seek(to);
    return static_cast<toff_t>(stream->Position());
}
int CloseProc(thandle_t) {
    return 0;
}
toff_t SizeProc(thandle_t handle) {
    return static_cast<toff_t>(static_cast<TStream*>(handle)->Size());
}
int Quiet(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

struct TCloseTiff {
    void operator()(TIFF* tif) const { Tiff().Close(tif); }
};

// v / 257 to the nearest: a 16-bit sample as 8 bits.
unsigned To8(unsigned v) {
    return (2 * v + 257) / 514;
}

// What the first directory says about the samples.
struct TLayout {
    std::uint32_t width = 0, height = 0;
    std::uint16_t bits = 1, samples = 1, photometric = PHOTOMETRIC_MINISBLACK, planar = PLANARCONFIG_CONTIG;
    std::uint16_t format = SAMPLEFORMAT_UINT;
    int alpha = -1; // the sample that holds alpha, if any
    bool associated = false;
    TRgb background = ClBtnFace; // what associated alpha is composed over
    int colours = 1;             // samples before the extra ones
    std::vector<TRgb> palette;
};

[[noreturn]] void TooLarge(const TLayout& l, const std::string& most) {
    RefuseTooLarge(Msg::TiffKind, l.width, l.height, most);
}

// Whether the samples are ones decoded here; the rest go through libtiff's RGBA conversion.
bool DecodedHere(const TLayout& l) {
    if (l.format != SAMPLEFORMAT_UINT || l.samples < l.colours)
        return false;
    const bool lowBits = l.bits == 1 || l.bits == 2 || l.bits == 4;
    switch (l.photometric) {
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_MINISWHITE:
        return lowBits || l.bits == 8 || l.bits == 16;
    case PHOTOMETRIC_PALETTE:
        return (lowBits || l.bits == 8) && !l.palette.empty();
    case PHOTOMETRIC_RGB:
    case PHOTOMETRIC_SEPARATED:
        return l.bits == 8 || l.bits == 16;
    default:
        return false;
    }
}

// A sample of `bits` as 8 bits: low depths spread over the full range, 16 bits rounded.
unsigned Level(unsigned v, int bits) {
    switch (bits) {
    case 16:
        return To8(v);
    case 8:
        return v;
    default:
        return v * 255 / ((1u << bits) - 1);
    }
}

// One pixel's samples (raw values) as straight ARGB.
TRgb Pixel(const TLayout& l, const std::uint16_t* s) {
    const unsigned max = l.bits == 16 ? 65535 : (1u << l.bits) - 1;
    unsigned alpha = l.alpha >= 0 ? s[l.alpha] : max;
    unsigned c[3] = {0, 0, 0};
    switch (l.photometric) {
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_MINISWHITE:
        c[0] = c[1] = c[2] = l.photometric == PHOTOMETRIC_MINISWHITE ? max - s[0] : s[0];
        break;
    case PHOTOMETRIC_PALETTE: {
        const TRgb entry = s[0] < l.palette.size() ? l.palette[s[0]] : RgbOf(0, 0, 0);
        return (entry & 0x00FFFFFF) | (TRgb{Level(alpha, l.bits)} << 24);
    }
    case PHOTOMETRIC_RGB:
        c[0] = s[0], c[1] = s[1], c[2] = s[2];
        break;
    default: { // CMYK, the naive way, on 8-bit levels
        const unsigned k = Level(s[3], l.bits);
        TRgb rgb = 0;
        for (int i = 0; i < 3; ++i)
            rgb = rgb << 8 | (255 - std::min(255u, Level(s[i], l.bits) + k));
        return rgb | TRgb{Level(alpha, l.bits)} << 24;
    }
    }
    if (l.associated && alpha != max) {
        // Premultiplied by the file: a·c is the sample itself, so the straight-alpha rule composes it
        // over the background exactly, with no rounding of c on the way.
        const unsigned bg[3] = {RedOf(l.background), GreenOf(l.background), BlueOf(l.background)};
        for (int i = 0; i < 3; ++i)
            c[i] = std::min(255u, (std::min(c[i], alpha) * 255 + (max - alpha) * bg[i] + max / 2) / max);
        return RgbOf(c[0], c[1], c[2]);
    }
    return RgbOf(Level(c[0], l.bits), Level(c[1], l.bits), Level(c[2], l.bits), Level(alpha, l.bits));
}

// The samples of pixels [first, first + count) of one plane's row, `perPixel` samples each, into
// `to` at every `step`-th place.
void Unpack(const std::uint8_t* row, int bits, std::size_t first, std::size_t count, int perPixel,
            std::uint16_t* to, int step) {
    for (std::size_t i = 0; i < count * static_cast<std::size_t>(perPixel); ++i) {
        const std::size_t at = first * static_cast<std::size_t>(perPixel) + i;
        std::uint16_t v;
        if (bits == 16)
            std::memcpy(&v, row + 2 * at, 2);
        else if (bits == 8)
            v = row[at];
        else
            v = static_cast<std::uint16_t>((row[at * bits / 8] >> (8 - bits - at * bits % 8)) &
                                           ((1u << bits) - 1));
        to[(i / perPixel) * step + i % perPixel] = v;
    }
}

// Rows [0, end) of the picture's samples, each row's span [first, first + count) gathered pixel by
// pixel (l.samples samples each), handed to `use(y, samples)` in order. False when the data breaks
// off, after the rows it held.
template <typename Use>
bool ReadSamples(TIFF* tif, const TLayout& l, int end, std::size_t first, std::size_t count, Use use) {
    const int planes = l.planar == PLANARCONFIG_SEPARATE ? l.samples : 1;
    const int perPixel = planes == 1 ? l.samples : 1;
    std::vector<std::uint16_t> samples(count * l.samples);
    // A row or tile larger than libtiff itself would allocate is no picture anyone draws.
    const tmsize_t unit = Tiff().IsTiled(tif) ? Tiff().TileSize(tif) : Tiff().ScanlineSize(tif);
    if (unit <= 0)
        Refuse();
    if (unit > LargestAllocation)
        TooLarge(l, std::to_string(LargestAllocation) + " bytes a row or tile");
    if (!Tiff().IsTiled(tif)) {
        std::vector<std::uint8_t> row(static_cast<std::size_t>(unit));
        if (planes == 1) {
            for (int y = 0; y < end; ++y) {
                if (Tiff().ReadScanline(tif, row.data(), static_cast<std::uint32_t>(y), 0) < 0)
                    return false;
                Unpack(row.data(), l.bits, first, count, perPixel, samples.data(), l.samples);
                use(y, samples.data());
            }
            return true;
        }
        // Separate planes, one after the other: the rows' spans are gathered first.
        if (static_cast<std::int64_t>(count) * end * l.samples > LargestGathered)
            TooLarge(l, std::to_string(LargestGathered) + " samples in separate planes");
        std::vector<std::uint16_t> gathered(count * static_cast<std::size_t>(end) * l.samples);
        bool whole = true;
        for (int s = 0; s < planes && whole; ++s)
            for (int y = 0; y < end; ++y) {
                if (Tiff().ReadScanline(tif, row.data(), static_cast<std::uint32_t>(y),
                                        static_cast<std::uint16_t>(s)) < 0) {
                    whole = false;
                    break;
                }
                Unpack(row.data(), l.bits, first, count, 1,
                       &gathered[static_cast<std::size_t>(y) * count * l.samples + s], l.samples);
            }
        for (int y = 0; y < end; ++y)
            use(y, &gathered[static_cast<std::size_t>(y) * count * l.samples]);
        return whole;
    }
    std::uint32_t tileWidth = 0, tileHeight = 0;
    Tiff().GetField(tif, TIFFTAG_TILEWIDTH, &tileWidth);
    Tiff().GetField(tif, TIFFTAG_TILELENGTH, &tileHeight);
    if (tileWidth == 0 || tileHeight == 0)
        return false;
    if (static_cast<std::int64_t>(count) * tileHeight * l.samples > LargestGathered)
        TooLarge(l, std::to_string(LargestGathered) + " samples a row of tiles");
    std::vector<std::uint8_t> tile(static_cast<std::size_t>(unit));
    const std::size_t tileRow = static_cast<std::size_t>(Tiff().TileRowSize(tif));
    std::vector<std::uint16_t> band(count * tileHeight * l.samples);
    for (std::uint32_t top = 0; top < static_cast<std::uint32_t>(end); top += tileHeight) {
        for (std::uint32_t left = static_cast<std::uint32_t>(first / tileWidth * tileWidth);
             left < first + count; left += tileWidth)
            for (int s = 0; s < planes; ++s) {
                if (Tiff().ReadTile(tif, tile.data(), left, top, 0, static_cast<std::uint16_t>(s)) < 0)
                    return false;
                const std::size_t from = std::max<std::size_t>(first, left);
                const std::size_t to = std::min<std::size_t>(first + count, left + tileWidth);
                for (std::uint32_t r = 0; r < tileHeight; ++r)
                    Unpack(tile.data() + r * tileRow, l.bits, from - left, to - from, perPixel,
                           &band[(r * count + (from - first)) * l.samples + s], l.samples);
            }
        for (std::uint32_t r = 0; r < tileHeight && top + r < static_cast<std::uint32_t>(end); ++r)
            use(static_cast<int>(top + r), &band[r * count * l.samples]);
    }
    return true;
}

// What the first directory says about the samples; `background` is what associated alpha is composed
// over. Refuses a picture of no size or of a size the placement does not take.
TLayout ReadLayout(TIFF* t, TPlacement placement, TRgb background) {
    TLayout l;
    if (!Tiff().GetField(t, TIFFTAG_IMAGEWIDTH, &l.width) ||
        !Tiff().GetField(t, TIFFTAG_IMAGELENGTH, &l.height))
        Refuse();
    if (l.width == 0 || l.height == 0)
        Refuse();
    CheckRasterSize(l.width, l.height, placement, Msg::TiffKind);
    Tiff().GetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &l.bits);
    Tiff().GetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &l.samples);
    Tiff().GetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &l.planar);
    Tiff().GetFieldDefaulted(t, TIFFTAG_SAMPLEFORMAT, &l.format);
    if (!Tiff().GetField(t, TIFFTAG_PHOTOMETRIC, &l.photometric))
        l.photometric = l.samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    std::uint16_t compression = COMPRESSION_NONE;
    Tiff().GetFieldDefaulted(t, TIFFTAG_COMPRESSION, &compression);
    if (l.photometric == PHOTOMETRIC_YCBCR && compression == COMPRESSION_JPEG) {
        // libjpeg turns these into RGB itself.
        Tiff().SetField(t, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        l.photometric = PHOTOMETRIC_RGB;
    }
    l.colours = l.photometric == PHOTOMETRIC_RGB ? 3 : l.photometric == PHOTOMETRIC_SEPARATED ? 4 : 1;
    std::uint16_t inkSet = INKSET_CMYK;
    Tiff().GetFieldDefaulted(t, TIFFTAG_INKSET, &inkSet);
    std::uint16_t extraCount = 0;
    std::uint16_t* extra = nullptr;
    if (Tiff().GetField(t, TIFFTAG_EXTRASAMPLES, &extraCount, &extra) && extraCount > 0 &&
        (extra[0] == EXTRASAMPLE_ASSOCALPHA || extra[0] == EXTRASAMPLE_UNASSALPHA) && l.samples > l.colours) {
        l.alpha = l.colours;
        l.associated = extra[0] == EXTRASAMPLE_ASSOCALPHA;
        l.background = background;
    }
    std::uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
    if (l.photometric == PHOTOMETRIC_PALETTE && l.bits <= 8 &&
        Tiff().GetField(t, TIFFTAG_COLORMAP, &red, &green, &blue)) {
        const std::size_t entries = std::size_t{1} << l.bits;
        // Some writers store 8-bit entries: a map none of whose entries reaches 256 is taken as such.
        bool eightBit = true;
        for (std::size_t i = 0; i < entries; ++i)
            eightBit = eightBit && red[i] < 256 && green[i] < 256 && blue[i] < 256;
        const auto level = [eightBit](unsigned v) { return eightBit ? v : To8(v); };
        for (std::size_t i = 0; i < entries; ++i)
            l.palette.push_back(RgbOf(level(red[i]), level(green[i]), level(blue[i])));
    }
    if (l.photometric == PHOTOMETRIC_SEPARATED && inkSet != INKSET_CMYK)
        Refuse();
    return l;
}

// The rows [0, raster.EndRow()) decoded here into the raster. The rows that came, or -1 when all did.
int DecodeHere(TIFF* t, const TLayout& l, TShownRaster& raster) {
    const std::size_t first = static_cast<std::size_t>(raster.FirstColumn());
    const std::size_t count =
        static_cast<std::size_t>(std::max(0, raster.EndColumn() - raster.FirstColumn()));
    std::vector<TRgb> pixels(count);
    int rowsRead = 0;
    const bool whole = ReadSamples(t, l, raster.EndRow(), first, count, [&](int y, const std::uint16_t* s) {
        for (std::size_t x = 0; x < count; ++x)
            pixels[x] = Pixel(l, s + x * l.samples);
        raster.AddRow(y, pixels.data());
        rowsRead = y + 1;
    });
    return whole ? -1 : rowsRead;
}

// The same through libtiff's RGBA conversion, in rectangles that start where a strip's or tile's data
// does: within a tile libtiff finds the rows of subsampled data at the wrong place, so tiles are
// converted whole, strips a band of rows at a time, and memory follows the width, not the height.
int DecodeThroughRgba(TIFF* t, const TLayout& l, TShownRaster& raster) {
    char message[1024] = "";
    if (!Tiff().RGBAImageOK(t, message))
        Refuse();
    TIFFRGBAImage image;
    if (!Tiff().RGBAImageBegin(&image, t, 0, message))
        Refuse();
    std::unique_ptr<TIFFRGBAImage, decltype(TTiffLibrary::RGBAImageEnd)> end(&image, Tiff().RGBAImageEnd);
    // Rows in the order they are stored, as the samples decoded here come: a flip asked of libtiff
    // would turn each rectangle over on its own.
    image.req_orientation = image.orientation;
    std::uint32_t across = l.width, down = 16;
    if (Tiff().IsTiled(t)) {
        Tiff().GetField(t, TIFFTAG_TILEWIDTH, &across);
        Tiff().GetField(t, TIFFTAG_TILELENGTH, &down);
        if (across == 0 || down == 0)
            Refuse();
    }
    // The subsampled conversions write rows in pairs, blocks up to four rows high: room for a
    // rectangle's last block in full.
    const std::size_t room = (static_cast<std::size_t>(down) + 3) / 4 * 4;
    if (static_cast<std::int64_t>(across) * static_cast<std::int64_t>(room) > LargestGathered)
        TooLarge(l, std::to_string(LargestGathered) + " pixels a tile");
    const std::uint32_t first = static_cast<std::uint32_t>(raster.FirstColumn());
    const std::uint32_t count =
        static_cast<std::uint32_t>(std::max(0, raster.EndColumn() - raster.FirstColumn()));
    if (static_cast<std::int64_t>(count) * static_cast<std::int64_t>(room) > LargestGathered)
        TooLarge(l, std::to_string(LargestGathered) + " pixels a row of tiles");
    std::vector<std::uint32_t> block(static_cast<std::size_t>(across) * room);
    std::vector<TRgb> band(static_cast<std::size_t>(count) * room);
    for (std::uint32_t top = 0; top < static_cast<std::uint32_t>(raster.EndRow()); top += down) {
        const std::uint32_t rows = std::min(down, l.height - top);
        // At least one rectangle a band, so that data that breaks off is found whatever the box shows.
        std::uint32_t left = first / across * across;
        do {
            const std::uint32_t columns = std::min(across, l.width - left);
            image.row_offset = static_cast<int>(top);
            image.col_offset = static_cast<int>(left);
            if (!Tiff().RGBAImageGet(&image, block.data(), columns, rows)) {
                if (top == 0)
                    Refuse();
                return static_cast<int>(top);
            }
            const std::uint32_t from = std::max(first, left), to = std::min(first + count, left + columns);
            for (std::uint32_t r = 0; r < rows; ++r)
                for (std::uint32_t x = from; x < to; ++x) {
                    const std::uint32_t p = block[static_cast<std::size_t>(r) * columns + (x - left)];
                    band[static_cast<std::size_t>(r) * count + (x - first)] =
                        RgbOf(TIFFGetR(p), TIFFGetG(p), TIFFGetB(p), TIFFGetA(p));
                }
            left += across;
        } while (left < first + count && left < l.width);
        for (std::uint32_t r = 0; r < rows; ++r)
            raster.AddRow(static_cast<int>(top + r), &band[static_cast<std::size_t>(r) * count]);
    }
    return -1;
}

} // namespace

void TTiffImage::LoadFromStream(TStream& stream) {
    const char* why = nullptr;
    if (!TiffLibrary(&why))
        throw EInvalidGraphic(std::string(Msg::TiffLibraryMissing) + (why ? why : ""));
    std::unique_ptr<TIFFOpenOptions, decltype(TTiffLibrary::OpenOptionsFree)> options(
        Tiff().OpenOptionsAlloc(), Tiff().OpenOptionsFree);
    if (!options)
        throw EOutOfMemory();
    Tiff().OpenOptionsSetMaxSingleMemAlloc(options.get(), LargestAllocation);
    Tiff().OpenOptionsSetErrorHandlerExtR(options.get(), Quiet, nullptr);
    Tiff().OpenOptionsSetWarningHandlerExtR(options.get(), Quiet, nullptr);
    // "m": no memory mapping, the stream is all libtiff sees.
    std::unique_ptr<TIFF, TCloseTiff> tif(Tiff().ClientOpenExt("picture", "rm", &stream, ReadProc, WriteProc,
                                                               SeekProc, CloseProc, SizeProc, nullptr,
                                                               nullptr, options.get()));
    if (!tif)
        Refuse();
    const TLayout l = ReadLayout(tif.get(), placement_, Background());
    const TSize natural{static_cast<int>(l.width), static_cast<int>(l.height)};
    TShownRaster raster = MakeRaster(natural);
    const int rowsRead =
        DecodedHere(l) ? DecodeHere(tif.get(), l, raster) : DecodeThroughRgba(tif.get(), l, raster);
    std::vector<std::string> warnings;
    if (rowsRead == 0)
        Refuse();
    if (rowsRead > 0)
        warnings.push_back(RowsBreakOff(rowsRead, natural.Height));
    Keep(natural, raster);
    warnings_ = std::move(warnings);
}

namespace {

constexpr std::string_view TiffExtensions[] = {"tif", "tiff"};
constexpr std::string_view TiffMimeTypes[] = {"image/tiff"};

} // namespace

extern constinit const TPictureKind TiffKind = {
    .name = "TIFF",
    .description = "TIFF",
    .openFilter = "TIFF|*.tif;*.tiff",
    .extensions = TiffExtensions,
    .mimeTypes = TiffMimeTypes,
    .signature = [](std::span<const std::uint8_t> head) -> std::string_view {
        using namespace std::string_view_literals;
        return HeadHas(head, 0, "II*\0"sv) || HeadHas(head, 0, "MM\0*"sv) || HeadHas(head, 0, "II+\0"sv) ||
                       HeadHas(head, 0, "MM\0+"sv)
                   ? "tif"
                   : "";
    },
    .create = MakeGraphic<TTiffImage>,
};
