/*
 * Connects the picture core to the image control: the control asks Compose for its image, and each
 * change of framing, device or picture invalidates it so that it asks again. Changes are first
 * tried on picture_, which may raise, and only then recorded in the members, so a failure leaves
 * both in agreement. composed_ caches the composed picture in its own colours, before any
 * reduction to the device's, and a null image means it must be composed anew.
 */
#include "picture_image.h"

#include <vector>

namespace {

// A ColorValue has red in its lowest byte: red 0x11, green 0x22 and blue 0x33 give 0x332211.
ColorValue ToColorValue(TRgb rgb) {
    return RedOf(rgb) | (GreenOf(rgb) << 8) | (BlueOf(rgb) << 16);
}

TRgb FromColorValue(ColorValue colour) {
    return RgbOf(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

} // namespace

TPictureImage::TPictureImage(QWidget* parent) : TImage(parent) {
    // Placing or framing the picture again must give what a fresh load gives, whatever became of its
    // file; once moved, the whole placed picture is kept so that moving it only composes again.
    picture_.SetKeepFileBytes(true);
    picture_.SetFraming(framing_, true);
    SetSource([this] { return Compose(); });
    picture_.OnChange = [this] {
        composed_ = TRgbImage();
        Invalidate();
    };
}

void TPictureImage::Load(const std::string& fileName, bool ownFile) {
    const std::shared_ptr<const TFraming> old = framing_;
    // The offset is cleared before the file is read, because the picture loads with the framing it
    // has been given. The framing is shared and const, so it is replaced by a changed copy, and
    // the old pointer is enough to restore it on failure.
    if (framing_->offset != TPoint{}) {
        TFraming unmoved = *framing_;
        unmoved.offset = {};
        framing_ = std::make_shared<const TFraming>(unmoved);
        picture_.SetFraming(framing_, true);
    }
    try {
        picture_.LoadFromFile(fileName);
    } catch (...) {
        framing_ = old;
        picture_.SetFraming(old, true);
        throw;
    }
    // Reached only after a successful load, so a failed one keeps the previous file name.
    fileName_ = ownFile ? fileName : std::string();
    Invalidate();
}

void TPictureImage::SetFraming(const TFraming& framing) {
    auto next = std::make_shared<const TFraming>(framing);
    // May raise, so it comes before framing_ is replaced.
    picture_.ChangeFraming(next);
    framing_ = std::move(next);
    composed_ = TRgbImage();
    Invalidate();
}

void TPictureImage::SetDevice(const TDevice& device) {
    picture_.ChangeBoxSize(TSize{device.width, device.height});
    device_ = device;
    composed_ = TRgbImage();
    Invalidate();
}

void TPictureImage::SetDeviceColours(bool on, TColourReduction colours) {
    if (on == deviceColours_ && colours == colours_)
        return;
    deviceColours_ = on;
    colours_ = colours;
    // composed_ stays valid here, since it never holds device colours.
    Invalidate();
}

LogoRect TPictureImage::Covered() const {
    const TRect covered = CoveredArea(picture_.Graphic(), picture_.Oriented(*framing_));
    return {covered.Left, covered.Top, covered.Width, covered.Height};
}

TComposed TPictureImage::Compose() {
    TComposed composed = ComposeFramed(picture_.Graphic(), picture_.Oriented(*framing_), picture_.BoxSize());
    // Kept before the pixels are recoloured below, so that ComposedPixel returns the picture's own
    // colours even while device colours are shown.
    composed_ = composed.image;
    if (!deviceColours_)
        return composed;
    // The logo's codes as Convert and Save makes them, in the colours the device gives them.
    const int width = device_.width, height = device_.height;
    std::vector<DeviceCode> codes(static_cast<std::size_t>(device_.PixelCount()));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            codes[static_cast<std::size_t>(y * width + x)] = ToColorValue(composed.image.Pixel(x, y));
    // Works in place: codes goes in holding ColorValues and comes out holding the device's codes,
    // which the next loop turns back into colours.
    ReduceToCodes(device_, codes, codes, colours_, Covered());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            composed.image.SetPixel(
                x, y,
                FromColorValue(DeviceCodeColour(device_, codes[static_cast<std::size_t>(y * width + x)])));
    return composed;
}

TRgb TPictureImage::ComposedPixel(int x, int y) {
    // Composes on demand when the pixel is asked for before the control has painted again after a
    // change.
    if (composed_.Null())
        composed_ = ComposeFramed(picture_.Graphic(), picture_.Oriented(*framing_), picture_.BoxSize()).image;
    return composed_.Pixel(x, y);
}
