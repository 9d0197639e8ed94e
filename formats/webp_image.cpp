#include "webp_image.h"
#include "picture_kind.h"

#include "exceptions.h"
#include "messages.h"
#include "reader_support.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include <webp/decode.h>
#include <webp/demux.h>

namespace {

[[noreturn]] void Refuse() {
    throw EInvalidGraphic(Msg::InvalidWebp);
}

// libwebp decodes a whole picture (or its top-left corner) at once: a canvas beyond this many pixels
// is refused rather than held (a picture of the largest size WebP allows would take a gigabyte).
constexpr std::int64_t LargestDecoded = std::int64_t{1} << 25;

struct TDeleteAnimDecoder {
    void operator()(WebPAnimDecoder* decoder) const { WebPAnimDecoderDelete(decoder); }
};

// Straight RGBA rows (`stride` bytes apart) of a `width` x `height` picture through the raster.
void AddRows(TShownRaster& raster, const std::uint8_t* rgba, int stride, int rows) {
    std::vector<TRgb> pixels(
        static_cast<std::size_t>(std::max(0, raster.EndColumn() - raster.FirstColumn())));
    for (int y = raster.FirstRow(); y < std::min(raster.EndRow(), rows); ++y) {
        const std::uint8_t* s = rgba + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride) +
                                static_cast<std::size_t>(raster.FirstColumn()) * 4;
        for (std::size_t x = 0; x < pixels.size(); ++x, s += 4)
            pixels[x] = RgbOf(s[0], s[1], s[2], s[3]);
        raster.AddRow(y, pixels.data());
    }
}

} // namespace

void TWebpImage::LoadFromStream(TStream& stream) {
    const std::vector<std::uint8_t> bytes = ReadRemainingBytes(stream);
    WebPBitstreamFeatures features;
    if (bytes.empty() || WebPGetFeatures(bytes.data(), bytes.size(), &features) != VP8_STATUS_OK)
        Refuse();
    if (features.width <= 0 || features.height <= 0)
        Refuse();
    CheckRasterSize(features.width, features.height, placement_, Msg::WebpKind);
    const TSize natural{features.width, features.height};
    TShownRaster raster = MakeRaster(natural);
    // The rows the box needs, from the top: the corner alone when only the corner is shown.
    const int rows = raster.EndRow();
    const int columns = raster.EndColumn();

    if (features.has_animation) {
        if (std::int64_t{natural.Width} * natural.Height > LargestDecoded)
            RefuseTooLarge(Msg::WebpKind, natural.Width, natural.Height,
                           std::to_string(LargestDecoded) + " pixels for an animation");
        WebPData data{bytes.data(), bytes.size()};
        WebPAnimDecoderOptions options;
        if (!WebPAnimDecoderOptionsInit(&options))
            Refuse();
        options.color_mode = MODE_RGBA;
        options.use_threads = 0;
        std::unique_ptr<WebPAnimDecoder, TDeleteAnimDecoder> decoder(WebPAnimDecoderNew(&data, &options));
        WebPAnimInfo info;
        if (!decoder || !WebPAnimDecoderGetInfo(decoder.get(), &info) ||
            static_cast<int>(info.canvas_width) != natural.Width ||
            static_cast<int>(info.canvas_height) != natural.Height)
            Refuse();
        std::uint8_t* canvas = nullptr;
        int timestamp = 0;
        if (!WebPAnimDecoderGetNext(decoder.get(), &canvas, &timestamp) || !canvas)
            Refuse();
        AddRows(raster, canvas, natural.Width * 4, natural.Height);
    } else {
        if (std::int64_t{columns} * rows > LargestDecoded)
            RefuseTooLarge(Msg::WebpKind, natural.Width, natural.Height,
                           std::to_string(LargestDecoded) + " pixels to fit or fill");
        WebPDecoderConfig config;
        if (!WebPInitDecoderConfig(&config))
            Refuse();
        config.output.colorspace = MODE_RGBA;
        // A lossy picture's last row and column of a corner take their colour from the chroma
        // beyond it: the corner is cut a macroblock larger, so that its pixels are the whole
        // picture's.
        constexpr int Macroblock = 16;
        const int cropRows = std::min(natural.Height, rows + Macroblock);
        const int cropColumns = std::min(natural.Width, columns + Macroblock);
        if (cropRows < natural.Height || cropColumns < natural.Width) {
            config.options.use_cropping = 1;
            config.options.crop_left = 0;
            config.options.crop_top = 0;
            config.options.crop_width = cropColumns;
            config.options.crop_height = cropRows;
        }
        const VP8StatusCode status = WebPDecode(bytes.data(), bytes.size(), &config);
        std::unique_ptr<WebPDecBuffer, decltype(&WebPFreeDecBuffer)> output(&config.output,
                                                                            WebPFreeDecBuffer);
        if (status != VP8_STATUS_OK)
            Refuse();
        AddRows(raster, config.output.u.RGBA.rgba, config.output.u.RGBA.stride, config.output.height);
    }
    Keep(natural, raster);
    warnings_.clear();
}

namespace {

constexpr std::string_view WebpExtensions[] = {"webp"};
constexpr std::string_view WebpMimeTypes[] = {"image/webp"};

} // namespace

extern constinit const TPictureKind WebpKind = {
    .name = "WebP",
    .description = "WebP",
    .openFilter = "WebP|*.webp",
    .extensions = WebpExtensions,
    .mimeTypes = WebpMimeTypes,
    .signature = [](std::span<const std::uint8_t> head) -> std::string_view {
        return HeadHas(head, 0, "RIFF") && HeadHas(head, 8, "WEBP") ? "webp" : "";
    },
    .create = MakeGraphic<TWebpImage>,
};
