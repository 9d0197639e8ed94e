// What the page's worker calls: the picture core and the pipeline, compiled to WebAssembly. The
// picture is a file in the module's file system, so that it is read exactly as the desktop reads a
// file; the download is what `convert` writes for it, by the same pipeline, for the device chosen.

#include "conversion.h"
#include "conversion_words.h"
#include "device_profiles.h"
#include "exceptions.h"
#include "file_io.h"
#include "framing.h"
#include "framing_options.h"
#include "graphic.h"
#include "logo.h"
#include "messages.h"
#include "output_formats.h"
#include "picture.h"

#include <emscripten.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace {

// What the last call has to say: a message for the user, or nothing.
std::string message;
// The device the box and the logo are made for; the box takes its size.
TDevice device = DefaultDevice();
// The box as the page shows it and the preview, RGBA row by row (a canvas's ImageData), the device's
// size.
std::vector<std::uint8_t> box;
std::vector<std::uint8_t> preview;

TSize BoxSize() {
    return TSize{device.width, device.height};
}

// The picture in the box. A new one is read as convert reads it, from its file, only as far as the
// box needs; the first change of its placement or framing reads it again keeping its file's bytes and,
// where it is small enough, the whole placed picture, as the window keeps it, so that further changes
// read or compose it again as the window does.
std::unique_ptr<TPicture> picture;
bool kept = false;
// Whether the box shows any of the picture, or only the background.
bool covered = false;

std::unique_ptr<TPicture> Read(const char* path, TPlacement placement,
                               std::shared_ptr<const TFraming> framing, bool keep, bool followOrientation) {
    auto fresh = std::make_unique<TPicture>();
    fresh->SetBoxSize(BoxSize());
    fresh->SetKeepFileBytes(keep);
    fresh->SetPlacement(placement);
    fresh->SetFollowOrientation(followOrientation);
    fresh->SetFraming(keep || !framing->Default() ? std::move(framing) : nullptr, keep);
    fresh->LoadFromFile(path);
    return fresh;
}

// The kinds the desktop's player program draws, as the kinds table marks them; the page's stand-in
// for that program (player_kinds_web.cpp) refuses them.
bool PlayedByTheDesktop(std::string_view extension) {
    const TPictureKind* kind = PictureKindOf(extension);
    return kind && kind->played;
}

TPlacement PlacementOf(int placement) {
    return placement == 1 ? TPlacement::Fit : placement == 2 ? TPlacement::Fill : TPlacement::ActualSize;
}

// The framing that convert's options name: words as convert takes them ("--rotate", "90", ...), and
// whether the photo's orientation is followed ("--auto-orient", a word of its own). Raises
// EInvalidGraphic with convert's own words for a bad value.
TFraming FramingOf(int count, char** words, bool& followOrientation) {
    TFraming framing;
    followOrientation = false;
    for (int i = 0; i < count; ++i) {
        if (words[i] == "--" + std::string(AutoOrientOption)) {
            followOrientation = true;
            continue;
        }
        for (const auto& [option, read] : FramingOptions)
            if (i + 1 < count && words[i] == "--" + std::string(option))
                if (const std::string wrong = read(words[i + 1], framing); !wrong.empty())
                    throw EInvalidGraphic(wrong);
        ++i;
    }
    return framing;
}

void PutPixel(std::uint8_t* to, unsigned red, unsigned green, unsigned blue) {
    to[0] = static_cast<std::uint8_t>(red);
    to[1] = static_cast<std::uint8_t>(green);
    to[2] = static_cast<std::uint8_t>(blue);
    to[3] = 255;
}

// The window's preview, painted into the page's: its pixels at PreviewOrigin.
class TPreviewSurface final : public PixelSurface {
public:
    ColorValue ReadPixel(int, int) override { return 0; }
    void PaintPixel(int x, int y, ColorValue c) override {
        const auto at =
            static_cast<std::size_t>(y - PreviewOrigin.Y) * static_cast<std::size_t>(device.width) +
            static_cast<std::size_t>(x - PreviewOrigin.X);
        PutPixel(&preview[at * 4], c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
    }
};

// The preview: the logo's bytes in the colours the window's preview gives them.
void ShowPreview() {
    preview.assign(static_cast<std::size_t>(device.PixelCount()) * 4, 0);
    TPreviewSurface surface;
    PaintPreview(surface, device);
}

// On the module's stderr, which the worker reads as convert's messages.
void Say(const std::string& line) {
    std::fputs((line + "\n").c_str(), stderr);
}

void ShowImage(const TRgbImage& image) {
    box.assign(static_cast<std::size_t>(device.PixelCount()) * 4, 0);
    const auto width = static_cast<std::size_t>(device.width);
    for (int y = 0; y < device.height; ++y)
        for (int x = 0; x < device.width; ++x) {
            const TRgb c = image.Pixel(x, y);
            PutPixel(&box[(static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)) * 4], RedOf(c),
                     GreenOf(c), BlueOf(c));
        }
}

// The box as the device shows the logo of it: the bytes packed as convert packs them (the dithers
// leave flat what the picture does not cover), each in the device's colour.
void ShowDeviceColours(const TRgbImage& image, const TGraphic* graphic, const TFraming& framing,
                       TColourReduction colours) {
    PackShown(image, graphic, framing, colours, device);
    std::vector<DeviceCode> codes(static_cast<std::size_t>(device.PixelCount()));
    UnpackDeviceCodes(device, LogoBuffer, codes);
    box.assign(codes.size() * 4, 0);
    for (std::size_t i = 0; i < codes.size(); ++i) {
        const std::uint32_t c = DeviceCodeColour(device, codes[i]);
        PutPixel(&box[i * 4], c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
    }
}

std::string MessageOf(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const Exception& e) {
        // As the command line says it: the library's words after a JPEG error's number.
        return ErrorBoxText(FailureText(e));
    } catch (const std::bad_alloc&) {
        return ErrorBoxText(Msg::OutOfMemory);
    }
}

// What the page says of a device: "NAME\tWIDTH\tHEIGHT\tPIXEL FORMAT\tFILE BYTES\tDESCRIPTION".
std::string DeviceLine(const TDevice& d) {
    return d.name + "\t" + std::to_string(d.width) + "\t" + std::to_string(d.height) + "\t" +
           std::string(d.Format().name) + "\t" + std::to_string(d.FileSize()) + "\t" + d.description;
}

} // namespace

extern "C" {

// The file layer flushes a batch's file system with Linux's syncfs; the module's file system lives in
// memory and has nothing to flush.
int syncfs(int) {
    return 0;
}

// Composes what the box shows over the framing's background, as the window does: the picture file
// `path` read afresh when `load` is set (else the picture already in the box, placed and framed
// anew), none when `path` is empty. `placement` is 0 for actual size, 1 fit, 2 fill; the framing is
// convert's options (`count` words). With `deviceColours` the box shows the logo's bytes (reduced as
// `colours`, convert's word for it) in the device's colours. Returns 1 when the box shows the picture
// (message() may still hold a decoding error to report after showing it), 0 when the picture, the placement
// or the framing was refused (message() says why; the box and the picture are left as they were).
EMSCRIPTEN_KEEPALIVE int ovrix_show(const char* path, int load, int placement, int count, char** words,
                                    int deviceColours, const char* colours) {
    message.clear();
    try {
        bool follow = false;
        const TFraming chosen = FramingOf(count, words, follow);
        auto shared = std::make_shared<const TFraming>(chosen);
        if (*path == '\0') {
            picture.reset();
        } else if (load || !picture || picture->BoxSize() != BoxSize()) {
            // A new picture, or a device of another size: read as far as this box shows it.
            picture = Read(path, PlacementOf(placement), shared, false, follow);
            kept = false;
        } else if (!kept) {
            picture = Read(path, PlacementOf(placement), shared, true, follow);
            kept = true;
        } else {
            // As the window changes them: should any raise, the picture keeps what it had.
            const TPlacement oldPlacement = picture->Placement();
            const std::shared_ptr<const TFraming> oldFraming = picture->Framing();
            const bool oldFollow = picture->FollowOrientation();
            picture->ChangePlacement(PlacementOf(placement));
            try {
                picture->ChangeFraming(shared);
                picture->ChangeFollowOrientation(follow);
            } catch (...) {
                picture->ChangePlacement(oldPlacement);
                picture->ChangeFraming(oldFraming);
                picture->ChangeFollowOrientation(oldFollow);
                throw;
            }
        }
        TGraphic* graphic = picture ? picture->Graphic() : nullptr;
        const TFraming framing = picture ? picture->Oriented(chosen) : chosen;
        const TComposed composed = ComposeFramed(graphic, framing, BoxSize());
        if (deviceColours)
            ShowDeviceColours(composed.image, graphic, framing,
                              ColourReductionNamed(colours).value_or(TColourReduction::Truncate));
        else
            ShowImage(composed.image);
        covered = !CoveredArea(graphic, framing).Empty();
        if (composed.error)
            message = MessageOf(composed.error);
        // What a new picture lacks, in convert's words on the module's stderr.
        else if (load && graphic)
            for (const std::string& warning : graphic->Warnings())
                Say(WarningLine(path, warning));
        return 1;
    } catch (...) {
        message = MessageOf(std::current_exception());
    }
    return 0;
}

EMSCRIPTEN_KEEPALIVE int ovrix_covered() {
    return covered ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE const std::uint8_t* ovrix_box() {
    return box.data();
}

// What `convert -q --format FORMAT [--fit|--fill] [--colours COLOURS] FRAMING... -o FOLDER/ -- PATH`
// does, by the same pipeline: the picture file `path` converted (`placement` 0 actual size, 1 fit, 2
// fill; the framing is convert's options, `count` words) and its logo written into `folder` under
// the name convert gives it. Fills the preview. Returns convert's exit status; its messages go to
// the module's stderr in its words.
EMSCRIPTEN_KEEPALIVE int ovrix_convert(const char* path, int placement, int count, char** words,
                                       const char* colours, const char* format, const char* folder) {
    TConversion conversion;
    const TOutputFormat* written = FormatNamed(format);
    try {
        conversion.framing = FramingOf(count, words, conversion.followOrientation);
        if (!written)
            throw EInvalidGraphic(FormatMessage(ConvertMsg::UnknownFormatFmt, {format, FormatNames()}));
    } catch (const Exception& e) {
        // The page offers no such words; convert would refuse them as a usage error.
        Say(e.Message());
        return 2;
    }
    conversion.placement = PlacementOf(placement);
    conversion.device = device;
    conversion.colours = ColourReductionNamed(colours).value_or(TColourReduction::Truncate);
    const std::string output = std::string(folder) + "/" + LogoNameOf(path, *written);
    const bool done =
        ConvertAndWrite({path, nullptr, {}}, {written, output, output, -1}, conversion, false, Say);
    ShowPreview();
    return done ? 0 : 1;
}

// What the window's Convert and Save writes for a picture that failed to decode, which convert
// refuses: the box as it shows it, as far as the picture decoded, packed and written into `folder`
// as ovrix_convert names it (`format` as convert's --format). Fills the preview too. Returns 0, or 1
// with message() saying why not.
EMSCRIPTEN_KEEPALIVE int ovrix_convert_shown(const char* path, int placement, int count, char** words,
                                             const char* colours, const char* format, const char* folder) {
    message.clear();
    try {
        const TOutputFormat* written = FormatNamed(format);
        if (!written)
            throw EInvalidGraphic(FormatMessage(ConvertMsg::UnknownFormatFmt, {format, FormatNames()}));
        bool follow = false;
        const TFraming chosen = FramingOf(count, words, follow);
        const auto shown =
            Read(path, PlacementOf(placement), std::make_shared<const TFraming>(chosen), false, follow);
        const TFraming framing = shown->Oriented(chosen);
        const TComposed composed = ComposeFramed(shown->Graphic(), framing, BoxSize());
        PackShown(composed.image, shown->Graphic(), framing,
                  ColourReductionNamed(colours).value_or(TColourReduction::Truncate), device);
        const std::string output = std::string(folder) + "/" + LogoNameOf(path, *written);
        ReplaceFileBytes(output, written->bytes(LogoBuffer, output, path, device));
    } catch (...) {
        message = MessageOf(std::current_exception());
        return 1;
    }
    ShowPreview();
    return 0;
}

// The device the box and the logos are made for from now on: the built-in `name`, or the profile file
// `profile` (a path; its messages name it as given) when not empty. Returns 1, or 0 with message()
// saying why not (the device stays as it was).
EMSCRIPTEN_KEEPALIVE int ovrix_device(const char* name, const char* profile) {
    message.clear();
    try {
        if (*profile != '\0') {
            device = ReadDeviceProfile(profile);
            return 1;
        }
        for (const TDevice& builtIn : BuiltInDevices())
            if (builtIn.name == name) {
                device = builtIn;
                return 1;
            }
        // The page offers only the built-in devices' names.
        throw EDeviceProfile("no built-in device \"" + std::string(name) + "\"");
    } catch (const EDeviceProfile& e) {
        // Its own words: the file, the line and the key.
        message = e.Message();
    } catch (...) {
        message = MessageOf(std::current_exception());
    }
    return 0;
}

// The device chosen, as a line of ovrix_devices.
EMSCRIPTEN_KEEPALIVE const char* ovrix_device_line() {
    static std::string line;
    line = DeviceLine(device);
    return line.c_str();
}

// The built-in devices, a line each, in their table's order.
EMSCRIPTEN_KEEPALIVE const char* ovrix_devices() {
    static std::string list;
    list.clear();
    for (const TDevice& builtIn : BuiltInDevices())
        list += DeviceLine(builtIn) + "\n";
    return list.c_str();
}

EMSCRIPTEN_KEEPALIVE const std::uint8_t* ovrix_preview() {
    return preview.data();
}

EMSCRIPTEN_KEEPALIVE const char* ovrix_message() {
    return message.c_str();
}

// The kinds the page reads, and those only the desktop reads (its player program draws them), as
// ".bmp .jpg ..." lists, in the order of the kinds table.
EMSCRIPTEN_KEEPALIVE const char* ovrix_kinds(int desktopOnly) {
    static std::string list;
    list.clear();
    for (std::string_view extension : PictureExtensions())
        if (PlayedByTheDesktop(extension) == (desktopOnly != 0))
            list += (list.empty() ? "." : " .") + std::string(extension);
    return list.c_str();
}

} // extern "C"
