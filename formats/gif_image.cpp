#include "gif_image.h"
#include "picture_kind.h"

#include "exceptions.h"
#include "messages.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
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

// The image data of a first image whose LZW minimum code size is 9 to 11, which giflib refuses: codes
// are still at most 12 bits wide, as the format allows and browsers read; only the literals reach
// past the colour map. Read straight from the stream, sub-block by sub-block.
class TWideLzw {
public:
    TWideLzw(TStream& stream, int minimum)
        : stream_(stream), minimum_(minimum), clear_(1 << minimum), width_(minimum + 1), next_(clear_ + 2) {}

    // The next `count` pixels; false when the data breaks off or is damaged before them.
    bool Line(std::uint16_t* to, int count) {
        for (int i = 0; i < count; ++i) {
            if (stack_.empty() && !Expand())
                return false;
            to[i] = stack_.back();
            stack_.pop_back();
        }
        return true;
    }

private:
    static constexpr int Codes = 4096;

    // The next code's string onto the stack, last pixel first.
    bool Expand() {
        for (;;) {
            const int code = Code();
            if (code < 0 || code == clear_ + 1)
                return false;
            if (code == clear_) {
                width_ = minimum_ + 1;
                next_ = clear_ + 2;
                old_ = -1;
                continue;
            }
            if (old_ < 0) {
                if (code >= clear_)
                    return false;
                stack_.push_back(static_cast<std::uint16_t>(code));
                first_ = code;
                old_ = code;
                return true;
            }
            if (code > next_ || (code == next_ && next_ >= Codes))
                return false;
            int walk = code;
            if (code == next_) {
                stack_.push_back(static_cast<std::uint16_t>(first_));
                walk = old_;
            }
            while (walk >= clear_) {
                stack_.push_back(suffix_[static_cast<std::size_t>(walk)]);
                walk = prefix_[static_cast<std::size_t>(walk)];
            }
            stack_.push_back(static_cast<std::uint16_t>(walk));
            first_ = walk;
            // A full table takes no more entries until the next clear code.
            if (next_ < Codes) {
                prefix_[static_cast<std::size_t>(next_)] = static_cast<std::uint16_t>(old_);
                suffix_[static_cast<std::size_t>(next_)] = static_cast<std::uint16_t>(first_);
                ++next_;
                if (next_ == 1 << width_ && width_ < 12)
                    ++width_;
            }
            old_ = code;
            return true;
        }
    }

    int Code() {
        while (bits_ < width_) {
            if (left_ == 0) {
                std::uint8_t length = 0;
                if (stream_.Read(&length, 1) != 1 || length == 0)
                    return -1;
                left_ = length;
            }
            std::uint8_t byte = 0;
            if (stream_.Read(&byte, 1) != 1)
                return -1;
            --left_;
            held_ |= std::uint32_t{byte} << bits_;
            bits_ += 8;
        }
        const int code = static_cast<int>(held_ & ((1u << width_) - 1));
        held_ >>= width_;
        bits_ -= width_;
        return code;
    }

    TStream& stream_;
    const int minimum_, clear_;
    int width_, next_, old_ = -1, first_ = 0;
    std::uint32_t held_ = 0;
    int bits_ = 0, left_ = 0;
    std::array<std::uint16_t, Codes> prefix_{}, suffix_{};
    std::vector<std::uint16_t> stack_;
};

// Moves to the first image's descriptor, taking the transparent index from the graphic control
// extension before it. False when there is no image. `wideCode` becomes the LZW minimum code size
// when it is one giflib refuses but the format allows (9 to 11); the stream then stands at the
// image data.
bool FindFirstImage(GifFileType* gif, int& transparent, int& wideCode) {
    auto& stream = *static_cast<TStream*>(gif->UserData);
    for (;;) {
        GifRecordType type;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR)
            return false;
        if (type == IMAGE_DESC_RECORD_TYPE) {
            const std::int64_t at = stream.Position();
            if (DGifGetImageDesc(gif) != GIF_ERROR)
                return true;
            // giflib reads the whole descriptor and its colour map before it looks at the code size.
            const ColorMapObject* map = gif->Image.ColorMap;
            const std::int64_t codeSizeAt = at + 9 + (map ? 3 * std::int64_t{map->ColorCount} : 0);
            std::uint8_t codeSize = 0;
            if (gif->Error != D_GIF_ERR_READ_FAILED || stream.Position() != codeSizeAt + 1)
                return false;
            stream.Seek(codeSizeAt);
            if (stream.Read(&codeSize, 1) != 1 || codeSize < 9 || codeSize > 11)
                return false;
            wideCode = codeSize;
            return true;
        }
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
    int transparent = NO_TRANSPARENT_COLOR, wideCode = 0;
    if (!FindFirstImage(gif.get(), transparent, wideCode))
        Refuse();
    const GifImageDesc& image = gif->Image;
    if (image.Width <= 0 || image.Height <= 0 || image.Left < 0 || image.Top < 0)
        Refuse();
    // Writers that leave the screen smaller than the image mean the image's extent.
    const std::int64_t width = std::max<std::int64_t>(gif->SWidth, std::int64_t{image.Left} + image.Width);
    const std::int64_t height = std::max<std::int64_t>(gif->SHeight, std::int64_t{image.Top} + image.Height);
    CheckRasterSize(width, height, placement_, Msg::GifKind);

    // Entries the colour map does not hold are black.
    std::array<TRgb, 4096> palette;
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
    std::vector<std::uint16_t> line(static_cast<std::size_t>(image.Width));
    std::vector<GifPixelType> narrow(wideCode ? 0 : line.size());
    std::optional<TWideLzw> wide;
    if (wideCode)
        wide.emplace(stream, wideCode);
    const auto getLine = [&] {
        if (wide)
            return wide->Line(line.data(), image.Width);
        if (DGifGetLine(gif.get(), narrow.data(), image.Width) == GIF_ERROR)
            return false;
        std::copy(narrow.begin(), narrow.end(), line.begin());
        return true;
    };
    std::vector<TRgb> pixels(static_cast<std::size_t>(span));
    // One image row into `row` (the shown span of a screen row, transparent elsewhere).
    const auto put = [&](TRgb* row) {
        for (int x = std::max(first, image.Left); x < std::min(raster.EndColumn(), image.Left + image.Width);
             ++x)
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
                if (!broken && !getLine()) {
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
            RefuseTooLarge(Msg::GifKind, width, height,
                           std::to_string(LargestInterlacedKept) + " pixels to fit or fill interlaced");
        // Rows no pass reached are black, as a bitmap cut short shows them; the screen outside the
        // image is transparent.
        std::vector<TRgb> kept(static_cast<std::size_t>(span) * static_cast<std::size_t>(rows), 0);
        for (int y = std::max(raster.FirstRow(), image.Top);
             y < std::min(raster.EndRow(), image.Top + imageRows); ++y)
            for (int x = std::max(first, image.Left);
                 x < std::min(raster.EndColumn(), image.Left + image.Width); ++x)
                kept[static_cast<std::size_t>(y - raster.FirstRow()) * span + (x - first)] = RgbOf(0, 0, 0);
        constexpr int Start[] = {0, 4, 2, 1}, Step[] = {8, 8, 4, 2};
        bool broken = false;
        for (int pass = 0; pass < 4 && !broken; ++pass)
            for (int row = Start[pass]; row < imageRows; row += Step[pass]) {
                if (!getLine()) {
                    broken = true;
                    break;
                }
                const int y = image.Top + row;
                if (y >= raster.FirstRow() && y < raster.EndRow())
                    put(&kept[static_cast<std::size_t>(y - raster.FirstRow()) * span]);
            }
        if (broken)
            warnings.push_back(
                "the picture's data breaks off before its last pass; what is missing is black");
        for (int y = raster.FirstRow(); y < raster.EndRow(); ++y)
            raster.AddRow(y, &kept[static_cast<std::size_t>(y - raster.FirstRow()) * span]);
    }
    Keep(natural, raster);
    warnings_ = std::move(warnings);
}

namespace {

constexpr std::string_view GifExtensions[] = {"gif"};
constexpr std::string_view GifMimeTypes[] = {"image/gif"};

} // namespace

extern constinit const TPictureKind GifKind = {
    .name = "GIF",
    .description = "GIF",
    .openFilter = "GIF|*.gif",
    .extensions = GifExtensions,
    .mimeTypes = GifMimeTypes,
    .signature = [](std::span<const std::uint8_t> head) -> std::string_view {
        return HeadHas(head, 0, "GIF87a") || HeadHas(head, 0, "GIF89a") ? "gif" : "";
    },
    .create = MakeGraphic<TGifImage>,
};
