#pragma once

// The device a logo is made for: its size, how a pixel's channels are reduced and packed into bytes,
// and the length of its file. The default is the logo the program has always made: 176 x 132 at one
// 3-3-2 byte each by truncation, then 320 zero bytes.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

enum class TPixelFormat { Rgb332, Rgb565, Bgr565, Rgb444, Rgb666, Rgb888, Bgr888, Gray8, Gray4, Gray2, Mono };
enum class TByteOrder { Little, Big };
enum class TBitOrder { Msb, Lsb };
// Rows: left to right, top to bottom, each row padded to a whole byte. Pages: each byte a column of
// 8 pixels, least significant bit on top, pages of 8 rows from the top, each left to right.
enum class TScan { Rows, Pages };
// How a channel of 0-255 becomes n bits: v >> (8 - n), or round(v * (2^n - 1) / 255).
enum class TLevelRule { Truncate, Nearest };

struct TPixelFormatInfo {
    std::string_view name; // "rgb565"
    bool grey;             // one channel, the picture's grey
    int bits[3];           // per channel (red, green, blue; grey in bits[0])
    int bitsPerPixel;      // as stored
};
const TPixelFormatInfo& PixelFormatInfo(TPixelFormat format);
std::optional<TPixelFormat> PixelFormatNamed(std::string_view name);

inline constexpr int DeviceMaxSide = 4096;

struct TDevice {
    std::string name = "ovrix";
    std::string description = "the logo's own device";
    int width = 176;
    int height = 132;
    TPixelFormat pixel = TPixelFormat::Rgb332;
    TByteOrder byteOrder = TByteOrder::Big;
    TBitOrder bitOrder = TBitOrder::Msb;
    TScan scan = TScan::Rows;
    TLevelRule reduce = TLevelRule::Truncate;
    std::optional<std::size_t> fileSize = 23552; // padded with zero bytes to this length
    bool invert = false;                         // grey and mono: stored level = 2^n - 1 - level

    const TPixelFormatInfo& Format() const { return PixelFormatInfo(pixel); }
    int PixelCount() const { return width * height; }
    // The packed pixels' length, rows (or pages) padded to whole bytes.
    std::size_t DataSize() const;
    // The file's length: fileSize when given, else DataSize().
    std::size_t FileSize() const { return fileSize.value_or(DataSize()); }
    // The device the program makes logos for when none is chosen.
    bool IsDefault() const;
};

// The default device (176 x 132, rgb332, truncate, 23,552 bytes).
const TDevice& DefaultDevice();

// A pixel as the device holds it, before packing: a colour format's levels as r << (gb + bb) | g << bb |
// b (for rgb332 exactly its byte, for rgb565 its 16-bit value), a grey format's level (not inverted).
using DeviceCode = std::uint32_t;

// The level of channel value v (0-255) in n bits by `rule`.
int ChannelLevel(TLevelRule rule, int v, int bits);
// The value (0-255) the device shows for level k of n bits: round(k * 255 / (2^n - 1)).
int LevelValue(int level, int bits);
// The colour (red in bits 0-7, green 8-15, blue 16-23) the device shows for a code.
std::uint32_t DeviceCodeColour(const TDevice& device, DeviceCode code);

// Packs width x height codes (rows, top to bottom) into the device's bytes: out holds at least
// DataSize() bytes; only the first DataSize() are written (every one of them, padding bits zero).
void PackDeviceCodes(const TDevice& device, std::span<const DeviceCode> codes, std::span<std::uint8_t> out);
// The inverse: the codes of DataSize() packed bytes.
void UnpackDeviceCodes(const TDevice& device, std::span<const std::uint8_t> bytes,
                       std::span<DeviceCode> codes);
