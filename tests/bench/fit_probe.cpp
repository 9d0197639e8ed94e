// The conversion of one picture file as a whole process, for timing and peak memory beside other
// tools: load (streamed from the file), show in the box, sample, write the logo.
//   fit_probe actual|fit|fill [--dither] PICTURE LOGO
#include "graphic.h"
#include "logo.h"
#include "picture.h"
#include "qt_bridge.h"

#include <cstdio>
#include <exception>
#include <string>

namespace {

class ImageSurface : public PixelSurface {
public:
    explicit ImageSurface(const QImage& image) : image_(image) {}
    ColorValue ReadPixel(int x, int y) override {
        const QRgb rgb = image_.pixel(x - SourceOrigin.X, y - SourceOrigin.Y);
        return static_cast<ColorValue>(qRed(rgb) | qGreen(rgb) << 8 | qBlue(rgb) << 16);
    }
    void PaintPixel(int, int, ColorValue) override {}

private:
    const QImage& image_;
};

} // namespace

int main(int argc, char** argv) {
    const bool dither = argc == 5 && std::string(argv[2]) == "--dither";
    if (argc != 4 + dither) {
        std::fprintf(stderr, "usage: fit_probe actual|fit|fill [--dither] PICTURE LOGO\n");
        return 2;
    }
    const std::string mode = argv[1];
    try {
        TPicture picture;
        picture.SetPlacement(mode == "fit"    ? TPlacement::Fit
                             : mode == "fill" ? TPlacement::Fill
                                              : TPlacement::ActualSize);
        picture.LoadFromFile(argv[2 + dither]);
        const QImage shown = RenderShown(*picture.Graphic(), QColor::fromRgb(ClBtnFace));
        ImageSurface surface(shown);
        SampleLogo(surface, dither);
        WriteLogoFile(argv[3 + dither]);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
