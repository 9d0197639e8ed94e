#include "logo.h"

#include "file_io.h"

#include <algorithm>
#include <vector>

std::vector<std::uint8_t> LogoBuffer(LogoFileSize);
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

void PackLogo(const TDevice& device, std::span<const DeviceCode> codes) {
    // Every byte is written: the packed pixels, then the zero tail, whatever the last device left.
    LogoBuffer.assign(std::max(device.FileSize(), device.DataSize()), 0);
    PackDeviceCodes(device, codes, LogoBuffer);
    LogoBuffer.resize(device.FileSize());
}

void SampleLogo(PixelSurface& surface, const TDevice& device, TColourReduction how, LogoRect covered) {
    // One buffer: the colours read become the device's codes in place.
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(device.PixelCount()));
    std::size_t index = 0;
    for (int r = 0; r < device.height; ++r)
        for (int c = 0; c < device.width; ++c)
            pixels[index++] = surface.ReadPixel(SourceOrigin.X + c, SourceOrigin.Y + r);
    ReduceToCodes(device, pixels, pixels, how, covered);
    PackLogo(device, pixels);
}

void PaintPreview(PixelSurface& surface, const TDevice& device) {
    if (device.IsDefault()) {
        int index = 0;
        for (int r = 0; r < LogoHeight; ++r)
            for (int c = 0; c < LogoWidth; ++c)
                surface.PaintPixel(PreviewOrigin.X + c, PreviewOrigin.Y + r,
                                   ExpandColor332(LogoBuffer[index++]));
        return;
    }
    std::vector<DeviceCode> codes(static_cast<std::size_t>(device.PixelCount()));
    UnpackDeviceCodes(device, LogoBuffer, codes);
    std::size_t index = 0;
    for (int r = 0; r < device.height; ++r)
        for (int c = 0; c < device.width; ++c)
            surface.PaintPixel(PreviewOrigin.X + c, PreviewOrigin.Y + r,
                               DeviceCodeColour(device, codes[index++]));
}

void WriteLogoFile(const std::string& name) {
    WriteFileBytes(name, LogoBuffer);
}

void ConvertAndSave(PixelSurface& surface, SavePrompt& prompt, const TDevice& device, TColourReduction how,
                    LogoRect covered) {
    SampleLogo(surface, device, how, covered);
    PaintPreview(surface, device);
    if (!prompt.Execute())
        return; // CurrentFileName may be the picture just loaded: never write over it unasked
    CurrentFileName = prompt.FileName();
    WriteLogoFile(CurrentFileName);
}
