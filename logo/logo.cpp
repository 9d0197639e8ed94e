#include "logo.h"

#include "file_io.h"

#include <algorithm>
#include <cmath>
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

void SampleLogo(PixelSurface& surface, bool dither, LogoRect covered) {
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
                  std::span<std::uint8_t, LogoPixelCount>(LogoBuffer.data(), LogoPixelCount), covered);
}

namespace {

// Per channel of a colour value: its shift, and the bits the byte keeps of it and where they go.
struct Channel {
    int shift, bits, position;
};
constexpr Channel Channels[3] = {{0, 3, 5}, {8, 3, 2}, {16, 2, 0}};

// The device's value of each level of a channel, from DeviceColor332 itself.
struct DeviceLevels {
    int count;
    float value[8];
};
DeviceLevels LevelsOf(const Channel& ch) {
    DeviceLevels levels{1 << ch.bits, {}};
    for (int level = 0; level < levels.count; ++level)
        levels.value[level] =
            float((DeviceColor332(static_cast<std::uint8_t>(level << ch.position)) >> ch.shift) & 0xFF);
    return levels;
}

// The level whose device value is nearest to `wanted` (the lower on a tie).
int NearestLevel(const DeviceLevels& levels, float wanted) {
    int best = 0;
    for (int level = 1; level < levels.count; ++level)
        if (std::abs(levels.value[level] - wanted) < std::abs(levels.value[best] - wanted))
            best = level;
    return best;
}

} // namespace

void DitherColours(std::span<const ColorValue, LogoPixelCount> colours,
                   std::span<std::uint8_t, LogoPixelCount> out, LogoRect covered) {
    const DeviceLevels levels[3] = {LevelsOf(Channels[0]), LevelsOf(Channels[1]), LevelsOf(Channels[2])};
    const int left = std::max(covered.X, 0), top = std::max(covered.Y, 0);
    // Clipped to the logo; widened first, as a rectangle far outside must not overflow.
    const int right = static_cast<int>(
        std::clamp<std::int64_t>(std::int64_t{covered.X} + std::max(covered.Width, 0), 0, LogoWidth));
    const int bottom = static_cast<int>(
        std::clamp<std::int64_t>(std::int64_t{covered.Y} + std::max(covered.Height, 0), 0, LogoHeight));
    // Errors diffused to this row and the next, per channel, with a column of margin each side.
    std::vector<float> here((LogoWidth + 2) * 3), next((LogoWidth + 2) * 3);
    for (int r = 0; r < LogoHeight; ++r) {
        const int step = r % 2 == 0 ? 1 : -1;
        for (int i = 0; i < LogoWidth; ++i) {
            const int c = step > 0 ? i : LogoWidth - 1 - i;
            const ColorValue colour = colours[r * LogoWidth + c];
            const bool inside = c >= left && c < right && r >= top && r < bottom;
            std::uint8_t byte = 0;
            for (int k = 0; k < 3; ++k) {
                const Channel& ch = Channels[k];
                const float own = float((colour >> ch.shift) & 0xFF);
                const float wanted = inside ? std::clamp(own + here[(c + 1) * 3 + k], 0.0f, 255.0f) : own;
                const int level = NearestLevel(levels[k], wanted);
                byte = static_cast<std::uint8_t>(byte | (level << ch.position));
                if (!inside)
                    continue;
                // What falls on the background is dropped, as at the logo's edges.
                const float error = wanted - levels[k].value[level];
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

void ConvertAndSave(PixelSurface& surface, SavePrompt& prompt, bool dither, LogoRect covered) {
    SampleLogo(surface, dither, covered);
    PaintPreview(surface);
    if (!prompt.Execute())
        return; // CurrentFileName may be the picture just loaded: never write over it unasked
    CurrentFileName = prompt.FileName();
    WriteLogoFile(CurrentFileName);
}
