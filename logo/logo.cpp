#include "logo.h"

#include "file_io.h"

#include <vector>

std::array<std::uint8_t, LogoFileSize> LogoBuffer{};
std::string CurrentFileName;

std::uint8_t PackColor332(ColorValue colour) {
    const ColorValue r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
    return static_cast<std::uint8_t>((r & 0xE0) | ((g & 0xE0) >> 3) | ((b & 0xC0) >> 6));
}

ColorValue ExpandColor332(std::uint8_t packed) {
    // The dropped low bits stay zero: white previews as (224, 224, 192).
    const ColorValue r = packed & 0xE0, g = (packed & 0x1C) << 3, b = (packed & 0x03) << 6;
    return r | (g << 8) | (b << 16);
}

ColorValue DeviceColor332(std::uint8_t packed) {
    // k * 255 / 7 is never an exact half, so adding 3 before dividing rounds it.
    const ColorValue r = ((packed >> 5) * 255u + 3) / 7, g = (((packed >> 2) & 7) * 255u + 3) / 7,
                     b = (packed & 3) * 85u;
    return r | (g << 8) | (b << 16);
}

void SampleLogo(PixelSurface& surface, TColourReduction how, LogoRect covered) {
    if (how == TColourReduction::Truncate) {
        int index = 0;
        for (int r = 0; r < LogoHeight; ++r)
            for (int c = 0; c < LogoWidth; ++c)
                LogoBuffer[index++] = PackColor332(surface.ReadPixel(SourceOrigin.X + c, SourceOrigin.Y + r));
        return;
    }
    std::vector<ColorValue> colours(LogoPixelCount);
    int index = 0;
    for (int r = 0; r < LogoHeight; ++r)
        for (int c = 0; c < LogoWidth; ++c)
            colours[index++] = surface.ReadPixel(SourceOrigin.X + c, SourceOrigin.Y + r);
    ReduceColours(std::span<const ColorValue, LogoPixelCount>(colours.data(), LogoPixelCount),
                  std::span<std::uint8_t, LogoPixelCount>(LogoBuffer.data(), LogoPixelCount), how, covered);
}

void PaintPreview(PixelSurface& surface) {
    int index = 0;
    for (int r = 0; r < LogoHeight; ++r)
        for (int c = 0; c < LogoWidth; ++c)
            surface.PaintPixel(PreviewOrigin.X + c, PreviewOrigin.Y + r, ExpandColor332(LogoBuffer[index++]));
}

void WriteLogoFile(const std::string& name) {
    WriteFileBytes(name, LogoBuffer);
}

void ConvertAndSave(PixelSurface& surface, SavePrompt& prompt, TColourReduction how, LogoRect covered) {
    SampleLogo(surface, how, covered);
    PaintPreview(surface);
    if (!prompt.Execute())
        return; // CurrentFileName may be the picture just loaded: never write over it unasked
    CurrentFileName = prompt.FileName();
    WriteLogoFile(CurrentFileName);
}
