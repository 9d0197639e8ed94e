#pragma once

#include "device.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The logo: pixels packed as its device takes them (TDevice). The default device's: 176 x 132 pixels at
// one 3-3-2 byte each, then a zero tail, as devices expect it; these constants are its figures.

inline constexpr int LogoWidth = 176;
inline constexpr int LogoHeight = 132;
inline constexpr int LogoPixelCount = LogoWidth * LogoHeight; // 23,232
inline constexpr int LogoFileSize = 23552;                    // 0x5C00: the pixels, then 320 zero bytes

struct ClientPoint {
    int X;
    int Y;
};
// Where the logo is read from and where its preview is painted, in the surface's coordinates.
inline constexpr ClientPoint SourceOrigin{8, 0};
inline constexpr ClientPoint PreviewOrigin{8, 150};

// Red in bits 0-7, green in 8-15, blue in 16-23; the top byte is ignored.
using ColorValue = std::uint32_t;

std::uint8_t PackColor332(ColorValue colour);
// The window's preview colour of a byte: the kept bits in place, the dropped ones zero.
ColorValue ExpandColor332(std::uint8_t packed);
// The colour a device shows for a byte: each field scaled to the full range and rounded
// (r * 255 / 7, g * 255 / 7, b * 255 / 3), so 0xFF is white and 0x00 black.
ColorValue DeviceColor332(std::uint8_t packed);

// The program's two pieces of state; both live for the whole run.
// LogoBuffer is the last logo's file: LogoFileSize zero bytes at start; a conversion makes it its
// device's FileSize() long, the packed pixels and then zero bytes.
extern std::vector<std::uint8_t> LogoBuffer;
// The last file confirmed in either file dialog.
extern std::string CurrentFileName;

// What the conversion sees of the window.
class PixelSurface {
public:
    virtual ~PixelSurface() = default;
    virtual ColorValue ReadPixel(int x, int y) = 0;
    virtual void PaintPixel(int x, int y, ColorValue colour) = 0;
};

// Asks the user for the name to save under.
class SavePrompt {
public:
    virtual ~SavePrompt() = default;
    // True when the user confirmed a file; FileName() is then its name.
    virtual bool Execute() = 0;
    virtual std::string FileName() const = 0;
};

// A rectangle of logo pixels: columns X to X + Width - 1, rows Y to Y + Height - 1.
struct LogoRect {
    int X;
    int Y;
    int Width;
    int Height;
};
// All of any device's logo.
inline constexpr LogoRect WholeLogo{0, 0, DeviceMaxSide, DeviceMaxSide};

// How a conversion reduces each colour to a byte.
enum class TColourReduction {
    Truncate, // PackColor332: each channel's top bits, the logo's own rule
    Nearest,  // the byte whose device colour is nearest in CIELAB
    Dither,   // DitherColours: error diffusion in linear light
    Ordered,  // an 8 x 8 Bayer threshold between the two nearest device levels, in linear light
};
// The words the command line and the page use: "truncate", "nearest", "dither", "ordered".
std::string_view ColourReductionName(TColourReduction how);
std::optional<TColourReduction> ColourReductionNamed(std::string_view name);

// Reads the device's width x height pixels at SourceOrigin row by row, reduces them `how` and packs
// them into LogoBuffer; `covered` is the part the picture covers (the dithers leave the rest flat).
void SampleLogo(PixelSurface& surface, const TDevice& device, TColourReduction how,
                LogoRect covered = WholeLogo);
inline void SampleLogo(PixelSurface& surface, TColourReduction how, LogoRect covered = WholeLogo) {
    SampleLogo(surface, DefaultDevice(), how, covered);
}
inline void SampleLogo(PixelSurface& surface, bool dither = false, LogoRect covered = WholeLogo) {
    SampleLogo(surface, dither ? TColourReduction::Dither : TColourReduction::Truncate, covered);
}
// The device's codes of a raster of its width x height colours, reduced `how`: Truncate takes each
// channel's level by the device's own rule; a grey device first takes each colour's grey,
// round(0.299 r + 0.587 g + 0.114 b). `codes` may be the colours' own memory.
void ReduceToCodes(const TDevice& device, std::span<const ColorValue> colours, std::span<DeviceCode> codes,
                   TColourReduction how, LogoRect covered = WholeLogo);
// Makes LogoBuffer the device's file of `codes`: packed, then zero bytes to its FileSize().
void PackLogo(const TDevice& device, std::span<const DeviceCode> codes);
// The default device's bytes of a raster of LogoPixelCount colours, reduced `how`.
void ReduceColours(std::span<const ColorValue, LogoPixelCount> colours,
                   std::span<std::uint8_t, LogoPixelCount> out, TColourReduction how,
                   LogoRect covered = WholeLogo);
// The default device's dithered bytes of a raster of LogoPixelCount colours (any device: ReduceToCodes
// with Dither). Inside `covered` the colours are taken to linear light and each pixel's error, measured
// against the device colour of its byte, is diffused to its neighbours, serpentine (even rows left to
// right); then each pixel may move a level where that brings the logo nearer the picture as the eye
// blurs both, keeping each area's mean colour. Outside it (the background) each pixel takes the byte
// nearest its own colour in linear light, and neither receives nor passes on error nor moves, so a flat
// background stays flat.
void DitherColours(std::span<const ColorValue, LogoPixelCount> colours,
                   std::span<std::uint8_t, LogoPixelCount> out, LogoRect covered = WholeLogo);
// Paints LogoBuffer's colours at PreviewOrigin, from the packed bytes, not the colours read: the
// default device's with the dropped bits zero (ExpandColor332), any other's as the device shows them.
void PaintPreview(PixelSurface& surface, const TDevice& device = DefaultDevice());

// Writes LogoBuffer to exactly `name`; raises EInOutError.
void WriteLogoFile(const std::string& name);

// Sample, preview, ask for a name, write. A dismissed prompt writes nothing.
void ConvertAndSave(PixelSurface& surface, SavePrompt& prompt, const TDevice& device, TColourReduction how,
                    LogoRect covered = WholeLogo);
inline void ConvertAndSave(PixelSurface& surface, SavePrompt& prompt, TColourReduction how,
                           LogoRect covered = WholeLogo) {
    ConvertAndSave(surface, prompt, DefaultDevice(), how, covered);
}
inline void ConvertAndSave(PixelSurface& surface, SavePrompt& prompt, bool dither = false,
                           LogoRect covered = WholeLogo) {
    ConvertAndSave(surface, prompt, dither ? TColourReduction::Dither : TColourReduction::Truncate, covered);
}
