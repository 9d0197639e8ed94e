#include "gif_image.h"

#include "exceptions.h"
#include "messages.h"

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include <gif_lib.h>

namespace {

[[noreturn]] void Refuse() {
    throw EInvalidGraphic(Msg::InvalidGif);
}

// Interlaced images fit or filled are held whole (the shown span of each row) until the last pass:
// refused beyond this many pixels rather than held.
constexpr std::int64_t LargestInterlacedKept = std::int64_t{1} << 24;

int ReadFromStream(GifFileType* gif, GifByteType* to, int count) {
    auto* stream = static_cast<TStream*>(gif->UserData);
    return static_cast<int>(stream->Read(to, static_cast<std::size_t>(std::max(count, 0))));
}

struct TCloseGif {
    void operator()(GifFileType* gif) const {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};

// Moves to the first image's descriptor, taking the transparent index from the graphic control
// extension before it. False when there is no image.
bool FindFirstImage(GifFileType* gif, int& transparent) {
    for (;;) {
        GifRecordType type;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR)
            return false;
        if (type == IMAGE_DESC_RECORD_TYPE)
            return DGifGetImageDesc(gif) != GIF_ERROR;
        if (type == TERMINATE_RECORD_TYPE)
            return false;
        if (type != EXTENSION_RECORD_TYPE)
            return false;
        int code = 0;
        GifByteType* block = nullptr;
        if (DGifGetExtension(gif, &code, &block) == GIF_ERROR)
            return false;
        if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
            GraphicsControlBlock control;
            if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK)
                transparent = control.TransparentColor;
        }
        while (block) {
            if (DGifGetExtensionNext(gif, &block) == GIF_ERROR)
                return false;
        }
    }
}

} // namespace

void TGifImage::LoadFromStream(TStream& stream) {
    int error = 0;
    std::unique_ptr<GifFileType, TCloseGif> gif(DGifOpen(&stream, ReadFromStream, &error));
    if (!gif)
        Refuse();
    int transparent = NO_TRANSPARENT_COLOR;
    if (!FindFirstImage(gif.get(), transparent))
        Refuse();
    const GifImageDesc& image = gif->Image;
    if (image.Width <= 0 || image.Height <= 0 || image.Left < 0 || image.Top < 0)
        Refuse();
    // Writers that leave the screen smaller than the image mean the image's extent.
    const std::int64_t width = std::max<std::int64_t>(gif->SWidth, std::int64_t{image.Left} + image.Width);
    const std::int64_t height = std::max<std::int64_t>(gif->SHeight, std::int64_t{image.Top} + image.Height);
    if (!RasterSizeAccepted(width, height, placement_))
        Refuse();

    // Entries the colour map does not hold are black.
    std::array<TRgb, 256> palette;
    palette.fill(RgbOf(0, 0, 0));
    if (const ColorMapObject* map = image.ColorMap ? image.ColorMap : gif->SColorMap)
        for (int i = 0; i < std::min(map->ColorCount, 256); ++i)
            palette[static_cast<std::size_t>(i)] =
                RgbOf(map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue);
    if (transparent >= 0 && transparent < 256)
        palette[static_cast<std::size_t>(transparent)] = 0;

    const TSize natural{static_cast<int>(width), static_cast<int>(height)};
    TShownRaster raster = MakeRaster(natural);
    const int first = raster.FirstColumn(), span = std::max(0, raster.EndColumn() - first);
    std::vector<GifPixelType> line(static_cast<std::size_t>(image.Width));
    std::vector<TRgb> pixels(static_cast<std::size_t>(span));
    // One image row into `row` (the shown span of a screen row, transparent elsewhere).
    const auto put = [&](TRgb* row) {
        for (int x = std::max(first, image.Left); x < std::min(raster.EndColumn(), image.Left + image.Width); ++x)
            row[x - first] = palette[line[static_cast<std::size_t>(x - image.Left)]];
    };
    std::vector<std::string> warnings;
    const int imageRows = image.Height;
    if (!image.Interlace) {
        int read = 0;
        bool broken = false;
        for (int y = 0; y < raster.EndRow(); ++y) {
            std::fill(pixels.begin(), pixels.end(), 0);
            const int row = y - image.Top;
            if (row >= 0 && row < imageRows) {
                if (!broken && DGifGetLine(gif.get(), line.data(), image.Width) == GIF_ERROR) {
                    if (read == 0)
                        Refuse();
                    broken = true;
                    warnings.push_back(RowsBreakOff(read, imageRows));
                    // What the file does not supply is black, as a bitmap cut short shows it.
                    for (auto& index : line)
                        index = 0;
                    palette[0] = RgbOf(0, 0, 0);
                }
                read += !broken;
                put(pixels.data());
            }
            raster.AddRow(y, pixels.data());
        }
    } else {
        const std::int64_t rows = raster.EndRow() - raster.FirstRow();
        if (std::int64_t{span} * rows > LargestInterlacedKept)
            Refuse();
        // Rows no pass reached are black, as a bitmap cut short shows them; the screen outside the
        // image is transparent.
        std::vector<TRgb> kept(static_cast<std::size_t>(span) * static_cast<std::size_t>(rows), 0);
        for (int y = std::max(raster.FirstRow(), image.Top);
             y < std::min(raster.EndRow(), image.Top + imageRows); ++y)
            for (int x = std::max(first, image.Left); x < std::min(raster.EndColumn(), image.Left + image.Width); ++x)
                kept[static_cast<std::size_t>(y - raster.FirstRow()) * span + (x - first)] = RgbOf(0, 0, 0);
        constexpr int Start[] = {0, 4, 2, 1}, Step[] = {8, 8, 4, 2};
        bool broken = false;
        for (int pass = 0; pass < 4 && !broken; ++pass)
            for (int row = Start[pass]; row < imageRows; row += Step[pass]) {
                if (DGifGetLine(gif.get(), line.data(), image.Width) == GIF_ERROR) {
                    broken = true;
                    break;
                }
                const int y = image.Top + row;
                if (y >= raster.FirstRow() && y < raster.EndRow())
                    put(&kept[static_cast<std::size_t>(y - raster.FirstRow()) * span]);
            }
        if (broken)
            warnings.push_back("the picture's data breaks off before its last pass; what is missing is black");
        for (int y = raster.FirstRow(); y < raster.EndRow(); ++y)
            raster.AddRow(y, &kept[static_cast<std::size_t>(y - raster.FirstRow()) * span]);
    }
    Keep(natural, raster);
    warnings_ = std::move(warnings);
}
