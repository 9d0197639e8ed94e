#include "conversion.h"

#include "conversion_words.h"
#include "exceptions.h"
#include "messages.h"
#include "picture.h"

#include <exception>
#include <new>
#include <span>
#include <unistd.h>

namespace {

// The picture as the box shows it, read back the way the window's surface is read: the box's
// top-left corner at SourceOrigin. There is no window to paint a preview on.
class TShownSurface final : public PixelSurface {
public:
    explicit TShownSurface(const TRgbImage& shown) : shown_(shown) {}
    ColorValue ReadPixel(int x, int y) override {
        const TRgb rgb = shown_.Pixel(x - SourceOrigin.X, y - SourceOrigin.Y);
        return static_cast<ColorValue>(RedOf(rgb)) | (static_cast<ColorValue>(GreenOf(rgb)) << 8) |
               (static_cast<ColorValue>(BlueOf(rgb)) << 16);
    }
    void PaintPixel(int, int, ColorValue) override {}

private:
    const TRgbImage& shown_;
};

void Prepare(TPicture& picture, const TConversion& conversion) {
    picture.SetPlacement(conversion.placement);
    picture.SetBoxSize(TSize{conversion.device.width, conversion.device.height});
    picture.SetFollowOrientation(conversion.followOrientation);
    if (!conversion.framing.Default())
        picture.SetFraming(std::make_shared<const TFraming>(conversion.framing), false);
}

// Orients, frames, composes and packs the picture just read.
std::vector<std::string> Pack(const TPicture& picture, const TConversion& conversion) {
    const TFraming shown = picture.Oriented(conversion.framing);
    TComposed composed = ComposeFramed(picture.Graphic(), shown, picture.BoxSize());
    if (composed.error)
        std::rethrow_exception(composed.error);
    PackShown(std::move(composed.image), picture.Graphic(), shown, conversion.colours, conversion.device);
    return picture.Warnings();
}

} // namespace

std::vector<std::string> ConvertPictureFile(const std::string& name, const TConversion& conversion) {
    TPicture picture;
    Prepare(picture, conversion);
    picture.LoadFromFile(name);
    return Pack(picture, conversion);
}

std::vector<std::string> ConvertPictureBytes(std::shared_ptr<const std::vector<std::uint8_t>> bytes,
                                             const std::string& kind, const TConversion& conversion) {
    TPicture picture;
    Prepare(picture, conversion);
    picture.LoadFromBytes(std::move(bytes), kind);
    return Pack(picture, conversion);
}

void PackShown(const TRgbImage& shown, const TGraphic* graphic, const TFraming& framing,
               TColourReduction colours, const TDevice& device) {
    TShownSurface surface(shown);
    // Dithering leaves what the picture does not cover flat: the part of the box it lies on, which
    // is the same part of the logo.
    const TRect covered = CoveredArea(graphic, framing);
    SampleLogo(surface, device, colours, LogoRect{covered.Left, covered.Top, covered.Width, covered.Height});
}

void PackShown(TRgbImage&& shown, const TGraphic* graphic, const TFraming& framing, TColourReduction colours,
               const TDevice& device) {
    const TRect covered = CoveredArea(graphic, framing);
    if (shown.Size() != TSize{device.width, device.height} || shown.Null()) {
        PackShown(shown, graphic, framing, colours, device);
        return;
    }
    // The box's pixels become the device's codes where they lie: a large device holds one four-byte
    // pixel per logo pixel and its file, not copies of the colours and codes besides.
    const std::span<TRgb> pixels(shown.Line(0), static_cast<std::size_t>(device.PixelCount()));
    for (TRgb& p : pixels)
        p = static_cast<ColorValue>(RedOf(p)) | (static_cast<ColorValue>(GreenOf(p)) << 8) |
            (static_cast<ColorValue>(BlueOf(p)) << 16);
    ReduceToCodes(device, pixels, pixels, colours,
                  LogoRect{covered.Left, covered.Top, covered.Width, covered.Height});
    PackLogo(device, pixels);
    shown = TRgbImage();
}

bool ConvertAndWrite(const TPictureSource& picture, const TLogoTarget& logo, const TConversion& conversion,
                     bool strict, const std::function<void(const std::string& line)>& say,
                     TSyncBatch* batch) {
    std::vector<std::string> warnings;
    try {
        warnings = picture.bytes ? ConvertPictureBytes(picture.bytes, picture.kind, conversion)
                                 : ConvertPictureFile(picture.name, conversion);
    } catch (const Exception& e) {
        say(MessageLine(picture.name, FailureWords(picture.name, e)));
        return false;
    } catch (const std::bad_alloc&) {
        say(MessageLine(picture.name, Msg::OutOfMemory));
        return false;
    }
    for (const std::string& warning : warnings)
        say(strict ? MessageLine(picture.name, warning) : WarningLine(picture.name, warning));
    if (strict && !warnings.empty())
        return false;

    try {
        const std::vector<std::uint8_t> file =
            logo.format->bytes(LogoBuffer, logo.name, picture.name, conversion.device);
        if (logo.descriptor != -1)
            WriteDescriptorBytes(logo.descriptor, file);
        else
            ReplaceFileBytes(logo.name, file, batch);
    } catch (const Exception& e) {
        say(MessageLine(logo.shownName, FailureWords(logo.shownName, e)));
        return false;
    }
    return true;
}
