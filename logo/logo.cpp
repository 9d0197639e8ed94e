#include "logo.h"

#include "file_io.h"

#include <algorithm>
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

void SampleLogo(PixelSurface& surface, bool dither) {
    if (!dither) {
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
    DitherColours(std::span<const ColorValue, LogoPixelCount>(colours.data(), LogoPixelCount),
                  std::span<std::uint8_t, LogoPixelCount>(LogoBuffer.data(), LogoPixelCount));
}

void DitherColours(std::span<const ColorValue, LogoPixelCount> colours,
                   std::span<std::uint8_t, LogoPixelCount> out) {
    // Per channel: its shift in a colour value, the bits the byte keeps of it and where they go.
    struct Channel {
        int shift, bits, position;
    };
    constexpr Channel Channels[3] = {{0, 3, 5}, {8, 3, 2}, {16, 2, 0}};
    // Errors diffused to this row and the next, per channel, with a column of margin each side.
    std::vector<float> here((LogoWidth + 2) * 3), next((LogoWidth + 2) * 3);
    for (int r = 0; r < LogoHeight; ++r) {
        const int step = r % 2 == 0 ? 1 : -1;
        for (int i = 0; i < LogoWidth; ++i) {
            const int c = step > 0 ? i : LogoWidth - 1 - i;
            const ColorValue colour = colours[r * LogoWidth + c];
            std::uint8_t byte = 0;
            for (int k = 0; k < 3; ++k) {
                const Channel& ch = Channels[k];
                const float wanted =
                    std::clamp(float((colour >> ch.shift) & 0xFF) + here[(c + 1) * 3 + k], 0.0f, 255.0f);
                const int levelStep = 256 >> ch.bits; // 32 or 64
                const int maxLevel = (1 << ch.bits) - 1;
                const int level = std::min(maxLevel, int((wanted + levelStep / 2.0f) / levelStep));
                byte = static_cast<std::uint8_t>(byte | (level << ch.position));
                const float error = wanted - float(level * levelStep);
                here[(c + 1 + step) * 3 + k] += error * 7 / 16;
                next[(c + 1 - step) * 3 + k] += error * 3 / 16;
                next[(c + 1) * 3 + k] += error * 5 / 16;
                next[(c + 1 + step) * 3 + k] += error * 1 / 16;
            }
            out[r * LogoWidth + c] = byte;
        }
        std::swap(here, next);
        std::fill(next.begin(), next.end(), 0.0f);
    }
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

void ConvertAndSave(PixelSurface& surface, SavePrompt& prompt, bool dither) {
    SampleLogo(surface, dither);
    PaintPreview(surface);
    if (!prompt.Execute())
        return; // CurrentFileName may be the picture just loaded: never write over it unasked
    CurrentFileName = prompt.FileName();
    WriteLogoFile(CurrentFileName);
}
