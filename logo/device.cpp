/*
 * Holds the table of pixel formats and the arithmetic that turns a device's settings into byte
 * counts, levels and colours. A TPixelFormat value is an index into the table, so PixelFormatInfo
 * is a plain lookup and PixelFormatNamed an exact-match search of the same rows. TDevice sizes its
 * rows from the bit widths found there, and DeviceCodeColour splits a code by them, widening each
 * level with LevelValue.
 */
#include "device.h"

#include <array>

namespace {

// Entries stand in the order of TPixelFormat, since enumerators are cast to indices and back
// without a check.
constexpr std::array<TPixelFormatInfo, 11> Formats{{
    {"rgb332", false, {3, 3, 2}, 8},
    {"rgb565", false, {5, 6, 5}, 16},
    {"bgr565", false, {5, 6, 5}, 16},
    {"rgb444", false, {4, 4, 4}, 12},
    {"rgb666", false, {6, 6, 6}, 24},
    {"rgb888", false, {8, 8, 8}, 24},
    {"bgr888", false, {8, 8, 8}, 24},
    {"gray8", true, {8, 0, 0}, 8},
    {"gray4", true, {4, 0, 0}, 4},
    {"gray2", true, {2, 0, 0}, 2},
    {"mono", true, {1, 0, 0}, 1},
}};

} // namespace

const TPixelFormatInfo& PixelFormatInfo(TPixelFormat format) {
    return Formats[static_cast<std::size_t>(format)];
}

std::optional<TPixelFormat> PixelFormatNamed(std::string_view name) {
    for (std::size_t i = 0; i < Formats.size(); ++i)
        if (Formats[i].name == name)
            return static_cast<TPixelFormat>(i);
    return std::nullopt;
}

std::size_t TDevice::DataSize() const {
    const auto w = static_cast<std::size_t>(width), h = static_cast<std::size_t>(height);
    // A partly filled page counts whole: 132 rows take 17 pages, so 176 columns need 2,992 bytes.
    if (scan == TScan::Pages)
        return w * ((h + 7) / 8);
    return h * ((w * static_cast<std::size_t>(Format().bitsPerPixel) + 7) / 8);
}

// Byte and bit order are not compared because rgb332 bytes do not depend on them.
bool TDevice::IsDefault() const {
    const TDevice& d = DefaultDevice();
    return width == d.width && height == d.height && pixel == d.pixel && scan == d.scan &&
           reduce == d.reduce && FileSize() == d.FileSize() && !invert;
}

const TDevice& DefaultDevice() {
    static const TDevice device;
    return device;
}

int ChannelLevel(TLevelRule rule, int v, int bits) {
    if (rule == TLevelRule::Truncate)
        return v >> (8 - bits);
    // For v = 250 in 5 bits this gives (250 * 31 + 127) / 255 = 30, where truncation gives 31.
    const int top = (1 << bits) - 1;
    return (v * top + 127) / 255; // v * top / 255 is never an exact half for top < 255
}

int LevelValue(int level, int bits) {
    const int top = (1 << bits) - 1;
    return (level * 255 + top / 2) / top;
}

std::uint32_t DeviceCodeColour(const TDevice& device, DeviceCode code) {
    const TPixelFormatInfo& f = device.Format();
    if (f.grey) {
        const auto v = static_cast<std::uint32_t>(LevelValue(static_cast<int>(code), f.bits[0]));
        return v | (v << 8) | (v << 16);
    }
    const int gb = f.bits[1], bb = f.bits[2];
    const auto r = static_cast<std::uint32_t>(LevelValue(static_cast<int>(code >> (gb + bb)), f.bits[0]));
    const auto g =
        static_cast<std::uint32_t>(LevelValue(static_cast<int>((code >> bb) & ((1u << gb) - 1)), gb));
    const auto b = static_cast<std::uint32_t>(LevelValue(static_cast<int>(code & ((1u << bb) - 1)), bb));
    return r | (g << 8) | (b << 16);
}
