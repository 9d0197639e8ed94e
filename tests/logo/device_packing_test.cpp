/*
 * Checks PackDeviceCodes and UnpackDeviceCodes against a slow packer kept here, against bytes
 * written out by hand, and against ffmpeg and Pillow where they are installed. A fixed noisy
 * picture is reduced to device codes by truncation, and those codes are laid out by both packers,
 * or by a tool working from the same picture. The table of cases drives the comparison with the
 * slow packer, and the hand-written bytes test the slow packer too, so that the two cannot agree
 * on a shared mistake there.
 */
#include "device.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using Codes = std::vector<DeviceCode>;

// Channels are ints so that noise can push them below 0 or above 255 before clamping, and so that
// three of them can be summed.
struct Rgb8 {
    int r, g, b;
};

// A gradient in each channel (red across, green down, blue along the diagonal) with deterministic
// noise, so neighbouring codes differ in every channel and every bit gets used.
std::vector<Rgb8> Picture(int w, int h) {
    std::vector<Rgb8> picture;
    // The seed is fixed, so two calls with the same size give the same picture, which the tool
    // tests rely on. It must not be zero: shifts and exclusive-ors would keep a zero state at zero
    // for good.
    std::uint32_t state = 0x9E3779B9u;
    auto noise = [&state] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // The remainder is 0 to 96, so the noise runs from -48 to 48.
        return static_cast<int>(state % 97) - 48;
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            auto channel = [&](int base) { return std::clamp(base + noise(), 0, 255); };
            // Braces evaluate their items from left to right, so the noise is drawn for red, green
            // and blue in that order whatever the compiler; function arguments would not promise
            // this. The maximum with 1 keeps a picture one pixel wide or high from dividing by
            // zero. At width 13, column 6 has a red base of 6 * 255 / 12 = 127.
            picture.push_back({channel(x * 255 / std::max(1, w - 1)), channel(y * 255 / std::max(1, h - 1)),
                               channel((x + y) * 255 / std::max(1, w + h - 2))});
        }
    return picture;
}

// The channels' bits of each colour format, and the grey formats' level bits, written out here
// rather than read from the format table.
struct Channels {
    int r, g, b;
};
// A grey level's bits are given as r with g and b zero, so the sum of the three is the width of a
// code for grey and colour formats alike.
Channels ChannelBits(TPixelFormat pixel) {
    switch (pixel) {
    case TPixelFormat::Rgb332:
        return {3, 3, 2};
    case TPixelFormat::Rgb565:
    case TPixelFormat::Bgr565:
        return {5, 6, 5};
    case TPixelFormat::Rgb444:
        return {4, 4, 4};
    case TPixelFormat::Rgb666:
        return {6, 6, 6};
    case TPixelFormat::Rgb888:
    case TPixelFormat::Bgr888:
        return {8, 8, 8};
    case TPixelFormat::Gray8:
        return {8, 0, 0};
    case TPixelFormat::Gray4:
        return {4, 0, 0};
    case TPixelFormat::Gray2:
        return {2, 0, 0};
    case TPixelFormat::Mono:
        return {1, 0, 0};
    }
    return {};
}

bool IsGrey(TPixelFormat pixel) {
    // The colour formats all have green bits, so zero green marks a grey format, mono included.
    return ChannelBits(pixel).g == 0;
}

// The picture's codes for the device, each channel truncated.
Codes CodesOf(const TDevice& device, const std::vector<Rgb8>& picture) {
    const Channels c = ChannelBits(device.pixel);
    Codes codes;
    for (const Rgb8& p : picture) {
        // Grey is the plain mean of the channels, without weights. For mono the truncated mean is
        // its top bit: 127 gives 0 and 128 gives 1.
        if (IsGrey(device.pixel)) {
            codes.push_back(
                static_cast<DeviceCode>(ChannelLevel(TLevelRule::Truncate, (p.r + p.g + p.b) / 3, c.r)));
            continue;
        }
        const auto r = static_cast<DeviceCode>(ChannelLevel(TLevelRule::Truncate, p.r, c.r));
        const auto g = static_cast<DeviceCode>(ChannelLevel(TLevelRule::Truncate, p.g, c.g));
        const auto b = static_cast<DeviceCode>(ChannelLevel(TLevelRule::Truncate, p.b, c.b));
        // Red takes the top bits of a code for the bgr formats as well; their swap belongs to the
        // packing. In rgb332 the colour (200, 100, 50) has levels 6, 3 and 0, so its code is 6 <<
        // 5 | 3 << 2 | 0 = 0xCC.
        codes.push_back(r << (c.g + c.b) | g << c.b | b);
    }
    return codes;
}

// ---- the reference packer: the naive way -------------------------------------------------------

// Bits appended most significant first, cut into bytes.
class BitString {
public:
    // Takes the low count bits of the value and drops those above: Append(5, 4) adds 0, 1, 0, 1.
    void Append(unsigned value, int count) {
        for (int i = count - 1; i >= 0; --i)
            bits_.push_back((value >> i) & 1);
    }
    // Adds nothing when the bits already end on a byte.
    void PadToByte() {
        while (bits_.size() % 8)
            bits_.push_back(false);
    }
    // Bits short of a whole last byte would be lost in the division, so callers pad first. Bit 9,
    // for example, lands in byte 1 under the mask 0x40.
    Bytes Cut() const {
        Bytes bytes(bits_.size() / 8);
        for (std::size_t i = 0; i < bytes.size() * 8; ++i)
            if (bits_[i])
                bytes[i / 8] |= static_cast<std::uint8_t>(0x80 >> (i % 8));
        return bytes;
    }

private:
    std::vector<bool> bits_;
};

// Takes the layouts in turn: grey in pages, grey rows filled from the least significant bit, grey
// rows filled from the most significant bit, then the colour formats. The codes must hold one
// entry for each pixel, row by row, with no bits set beyond the code's width.
Bytes ReferencePack(const TDevice& d, const Codes& codes) {
    const Channels c = ChannelBits(d.pixel);
    const auto at = [&](int x, int y) { return codes[static_cast<std::size_t>(y * d.width + x)]; };
    if (IsGrey(d.pixel)) {
        const unsigned top = (1u << c.r) - 1;
        // Inversion is done on levels, not on finished bytes, so padding stays zero. Levels 1, 2,
        // 3 of gray4 become 14, 13, 12 and pack to 0xED, 0xC0, where inverting the bytes would
        // have ended in 0xCF.
        const auto stored = [&](int x, int y) { return d.invert ? top - at(x, y) : at(x, y); };
        // A page is a band of eight rows with one byte for each column, its top row in bit 0,
        // whatever the bit order says. At width 13, pixel (2, 9) is bit 1 of byte 1 * 13 + 2 = 15.
        // The height is rounded up, so 13 rows take two pages.
        if (d.scan == TScan::Pages) {
            Bytes out(static_cast<std::size_t>(d.width * ((d.height + 7) / 8)));
            for (int y = 0; y < d.height; ++y)
                for (int x = 0; x < d.width; ++x)
                    if (stored(x, y))
                        out[static_cast<std::size_t>(y / 8 * d.width + x)] |=
                            static_cast<std::uint8_t>(1 << (y % 8));
            return out;
        }
        if (d.bitOrder == TBitOrder::Lsb) {
            // Pixel x of a row sits at bit x * n of the row, counted from each byte's least significant.
            const int rowBytes = (d.width * c.r + 7) / 8;
            // Rows start on a byte, hence the rounding: three gray4 pixels are 12 bits and take 2
            // bytes. Grey pixels have 1, 2, 4 or 8 bits, which all divide 8, so a pixel never
            // straddles two bytes and one shift places it.
            Bytes out(static_cast<std::size_t>(rowBytes * d.height));
            for (int y = 0; y < d.height; ++y)
                for (int x = 0; x < d.width; ++x)
                    out[static_cast<std::size_t>(y * rowBytes + x * c.r / 8)] |=
                        static_cast<std::uint8_t>(stored(x, y) << (x * c.r % 8));
            return out;
        }
        BitString bits;
        for (int y = 0; y < d.height; ++y) {
            for (int x = 0; x < d.width; ++x)
                bits.Append(stored(x, y), c.r);
            // Padding after each row, not once at the end, makes the next row begin on a new byte.
            bits.PadToByte();
        }
        return bits.Cut();
    }
    BitString bits;
    for (int y = 0; y < d.height; ++y) {
        for (int x = 0; x < d.width; ++x) {
            const DeviceCode code = at(x, y);
            // Green and blue are masked to cut off the channels above them. Red is not, which is
            // why the codes given here must be free of stray high bits.
            const unsigned r = code >> (c.g + c.b), g = (code >> c.b) & ((1u << c.g) - 1),
                           b = code & ((1u << c.b) - 1);
            switch (d.pixel) {
            case TPixelFormat::Rgb565:
            case TPixelFormat::Bgr565: {
                const unsigned v =
                    d.pixel == TPixelFormat::Rgb565 ? r << 11 | g << 5 | b : b << 11 | g << 5 | r;
                if (d.byteOrder == TByteOrder::Big) {
                    bits.Append(v, 16);
                } else {
                    // The low byte goes first; the bits inside each byte keep their order.
                    bits.Append(v & 0xFF, 8);
                    bits.Append(v >> 8, 8);
                }
                break;
            }
            case TPixelFormat::Rgb666:
                // Each channel fills the upper six bits of its own byte, with two zero bits below:
                // 63 gives 0xFC, 1 gives 0x04 and 32 gives 0x80.
                for (unsigned channel : {r, g, b}) {
                    bits.Append(channel, 6);
                    bits.Append(0, 2);
                }
                break;
            case TPixelFormat::Bgr888:
                bits.Append(b, 8);
                bits.Append(g, 8);
                bits.Append(r, 8);
                break;
            default: // rgb332, rgb444, rgb888: the channels in turn
                bits.Append(r, c.r);
                bits.Append(g, c.g);
                bits.Append(b, c.b);
                break;
            }
        }
        // This matters for rgb444 at an odd width, where 13 pixels are 156 bits and leave half a
        // byte to fill. The other colour formats use whole bytes for each pixel, so nothing is
        // added.
        bits.PadToByte();
    }
    return bits.Cut();
}

// ---- the table of cases ------------------------------------------------------------------------

struct PackCase {
    // In the table below this becomes part of a GoogleTest name, so it must be unique there and
    // made of letters, digits and underscores. The known-bytes cases leave it empty, as they are
    // reported by another text.
    const char* name;
    TPixelFormat pixel;
    TByteOrder byteOrder = TByteOrder::Big;
    TBitOrder bitOrder = TBitOrder::Msb;
    TScan scan = TScan::Rows;
    bool invert = false;
    // 13 is odd and no multiple of 8, so rows of rgb444, gray4, gray2 and mono all end inside a
    // byte. The height differs from the width, so mixed-up axes show.
    int width = 13;
    int height = 5;
};

TDevice DeviceFor(const PackCase& c) {
    TDevice d;
    d.width = c.width;
    d.height = c.height;
    d.pixel = c.pixel;
    d.byteOrder = c.byteOrder;
    d.bitOrder = c.bitOrder;
    d.scan = c.scan;
    d.invert = c.invert;
    d.fileSize.reset();
    return d;
}

using enum TPixelFormat;
using enum TByteOrder;
using enum TBitOrder;
using enum TScan;

// Entries are filled in the order of PackCase's members, so a new member belongs at its end or
// each row here needs another look. Among the page cases, heights 13 and 21 leave the last page
// partly filled, while 16 fills two pages exactly.
const PackCase Cases[] = {
    {"Rgb332", Rgb332},
    {"Rgb565Big", Rgb565, Big},
    {"Rgb565Little", Rgb565, Little},
    {"Bgr565Big", Bgr565, Big},
    {"Bgr565Little", Bgr565, Little},
    {"Rgb444OddWidth", Rgb444},
    {"Rgb444EvenWidth", Rgb444, Big, Msb, Rows, false, 14},
    {"Rgb444OneColumn", Rgb444, Big, Msb, Rows, false, 1},
    {"Rgb666", Rgb666},
    {"Rgb888", Rgb888},
    {"Bgr888", Bgr888},
    {"Gray8", Gray8},
    {"Gray8Inverted", Gray8, Big, Msb, Rows, true},
    {"Gray4Msb", Gray4, Big, Msb},
    {"Gray4Lsb", Gray4, Big, Lsb},
    {"Gray4LsbInverted", Gray4, Big, Lsb, Rows, true},
    {"Gray2Msb", Gray2, Big, Msb},
    {"Gray2Lsb", Gray2, Big, Lsb},
    {"Gray2MsbInverted", Gray2, Big, Msb, Rows, true},
    {"MonoMsb", Mono, Big, Msb},
    {"MonoLsb", Mono, Big, Lsb},
    {"MonoMsbInverted", Mono, Big, Msb, Rows, true},
    {"MonoLsbInverted", Mono, Big, Lsb, Rows, true},
    {"MonoPages13", Mono, Big, Msb, Pages, false, 13, 13},
    {"MonoPages21Inverted", Mono, Big, Msb, Pages, true, 13, 21},
    {"MonoPages16", Mono, Big, Msb, Pages, false, 13, 16},
    {"MonoPagesLsbIgnored", Mono, Big, Lsb, Pages, false, 13, 21},
};

// GoogleTest finds this through the argument's namespace and shows the name when a case fails;
// without it the message would be a dump of the struct's bytes.
void PrintTo(const PackCase& c, std::ostream* os) {
    *os << c.name;
}

class DevicePacking : public ::testing::TestWithParam<PackCase> {};

TEST_P(DevicePacking, MatchesTheNaivePackerAndUnpacksBack) {
    const TDevice device = DeviceFor(GetParam());
    const Codes codes = CodesOf(device, Picture(device.width, device.height));
    const Bytes expected = ReferencePack(device, codes);
    // Sizes are settled first, because the iterator ranges below are built from expected.size()
    // and would be wrong for a buffer of another length.
    ASSERT_EQ(device.DataSize(), expected.size());

    // Only the first DataSize() bytes are written, every one of them.
    constexpr std::uint8_t Untouched = 0xA5;
    // The filler serves twice: the five bytes past the data must keep it, and a packer that only
    // sets bits without clearing the byte first would leave parts of it in the data.
    Bytes out(device.DataSize() + 5, Untouched);
    PackDeviceCodes(device, codes, out);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(expected.size())), expected);
    EXPECT_EQ(Bytes(out.end() - 5, out.end()), Bytes(5, Untouched));

    // The filler is larger than a code of the widest format, 24 bits, so an entry that was never
    // written cannot pass for a code.
    Codes back(codes.size() + 3, 0xDEADBEEF);
    UnpackDeviceCodes(device, out, back);
    EXPECT_EQ(Codes(back.begin(), back.begin() + static_cast<std::ptrdiff_t>(codes.size())), codes);
    EXPECT_EQ(Codes(back.end() - 3, back.end()), Codes(3, 0xDEADBEEF));
}

TEST_P(DevicePacking, IgnoresBitsBeyondTheCode) {
    const TDevice device = DeviceFor(GetParam());
    const Codes codes = CodesOf(device, Picture(device.width, device.height));
    const Channels c = ChannelBits(device.pixel);
    Codes noisy = codes;
    // Noise goes only above the code's own bits. For rgb332 the mask is 0xFFFFFF00, so even pixels
    // gain 0x5A5A5A00 and odd ones 0xFFFFFF00, giving neighbours different noise. Codes have at
    // most 24 bits, which keeps the shift below the 32 that would be undefined.
    for (std::size_t i = 0; i < noisy.size(); ++i)
        noisy[i] |=
            static_cast<DeviceCode>(0xFFFFFFFFu << (c.r + c.g + c.b)) & (i % 2 ? 0xFFFFFFFFu : 0x5A5A5A5Au);
    Bytes clean(device.DataSize()), dirty(device.DataSize());
    PackDeviceCodes(device, codes, clean);
    PackDeviceCodes(device, noisy, dirty);
    EXPECT_EQ(dirty, clean);
}

// The lambda names each case after its table entry, as in
// Formats/DevicePacking.IgnoresBitsBeyondTheCode/Rgb332, instead of by its index, so adding a row
// does not rename the others.
INSTANTIATE_TEST_SUITE_P(Formats, DevicePacking, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<PackCase>& info) { return info.param.name; });

// ---- known bytes, which the naive packer must give too -----------------------------------------

TEST(DevicePackingBytes, ClassicLayouts) {
    struct Known {
        const char* what;
        PackCase device;
        Codes codes;
        Bytes bytes;
    };
    // (0x12, 0x34, 0x56) truncated to 5-6-5 is 2, 13, 10: 0x11AA, and 0x51A2 with blue on top.
    const Known known[] = {
        {"rgb565 big", {"", Rgb565, Big, Msb, Rows, false, 1, 1}, {0x11AA}, {0x11, 0xAA}},
        {"rgb565 little", {"", Rgb565, Little, Msb, Rows, false, 1, 1}, {0x11AA}, {0xAA, 0x11}},
        {"bgr565 big", {"", Bgr565, Big, Msb, Rows, false, 1, 1}, {0x11AA}, {0x51, 0xA2}},
        {"bgr565 little", {"", Bgr565, Little, Msb, Rows, false, 1, 1}, {0x11AA}, {0xA2, 0x51}},
        {"rgb332", {"", Rgb332, Big, Msb, Rows, false, 2, 1}, {0xE3, 0x1C}, {0xE3, 0x1C}},
        {"rgb444 odd width",
         {"", Rgb444, Big, Msb, Rows, false, 3, 2},
         {0x123, 0x456, 0x789, 0xABC, 0xDEF, 0xF0E},
         {0x12, 0x34, 0x56, 0x78, 0x90, 0xAB, 0xCD, 0xEF, 0xF0, 0xE0}},
        {"rgb666",
         {"", Rgb666, Big, Msb, Rows, false, 1, 1},
         {63u << 12 | 1u << 6 | 32u},
         {0xFC, 0x04, 0x80}},
        {"bgr888", {"", Bgr888, Big, Msb, Rows, false, 1, 1}, {0x123456}, {0x56, 0x34, 0x12}},
        {"gray4 msb", {"", Gray4, Big, Msb, Rows, false, 3, 1}, {1, 2, 3}, {0x12, 0x30}},
        {"gray4 lsb", {"", Gray4, Big, Lsb, Rows, false, 3, 1}, {1, 2, 3}, {0x21, 0x03}},
        {"gray4 msb inverted", {"", Gray4, Big, Msb, Rows, true, 3, 1}, {1, 2, 3}, {0xED, 0xC0}},
        {"gray2 msb", {"", Gray2, Big, Msb, Rows, false, 5, 1}, {0, 1, 2, 3, 1}, {0x1B, 0x40}},
        {"gray2 lsb", {"", Gray2, Big, Lsb, Rows, false, 5, 1}, {0, 1, 2, 3, 1}, {0xE4, 0x01}},
        {"mono msb", {"", Mono, Big, Msb, Rows, false, 10, 1}, {1, 0, 1, 1, 0, 0, 0, 1, 1, 1}, {0xB1, 0xC0}},
        {"mono lsb", {"", Mono, Big, Lsb, Rows, false, 10, 1}, {1, 0, 1, 1, 0, 0, 0, 1, 1, 1}, {0x8D, 0x03}},
        // One column of 13: rows 0, 3, 7 in the first page, rows 8 and 12 in the second.
        {"mono page",
         {"", Mono, Big, Msb, Pages, false, 1, 13},
         {1, 0, 0, 1, 0, 0, 0, 1, 1, 0, 0, 0, 1},
         {0x89, 0x11}},
        // Inverted, the last page's missing rows stay zero.
        {"mono page inverted",
         {"", Mono, Big, Msb, Pages, true, 1, 13},
         {1, 0, 0, 1, 0, 0, 0, 1, 1, 0, 0, 0, 1},
         {0x76, 0x0E}},
        {"mono pages two columns",
         {"", Mono, Big, Msb, Pages, false, 2, 9},
         {1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
         {0x01, 0x02, 0x00, 0x01}},
    };
    for (const Known& k : known) {
        const TDevice device = DeviceFor(k.device);
        Bytes out(device.DataSize());
        PackDeviceCodes(device, k.codes, out);
        EXPECT_EQ(out, k.bytes) << k.what;
        EXPECT_EQ(ReferencePack(device, k.codes), k.bytes) << k.what << " (the naive packer)";
        Codes back(k.codes.size());
        // Unpacking starts from the listed bytes rather than from out, so a packing mistake cannot
        // be undone by a matching unpacking mistake.
        UnpackDeviceCodes(device, k.bytes, back);
        EXPECT_EQ(back, k.codes) << k.what;
    }
}

TEST(DevicePackingBytes, TheDefaultDeviceCopiesItsBytes) {
    const TDevice& device = DefaultDevice();
    Codes codes(static_cast<std::size_t>(device.PixelCount()));
    // 7 is odd, so any 256 pixels in a row take all 256 byte values.
    for (std::size_t i = 0; i < codes.size(); ++i)
        codes[i] = static_cast<DeviceCode>(i * 7 % 256);
    Bytes out(device.DataSize());
    ASSERT_EQ(out.size(), 176u * 132u);
    PackDeviceCodes(device, codes, out);
    for (std::size_t i = 0; i < codes.size(); ++i)
        ASSERT_EQ(out[i], codes[i]) << i;
}

TEST(DevicePackingBytes, RefusesShortBuffersAndColourPages) {
    // Twelve pixels of two bytes need exactly 12 codes and 24 bytes; the short calls below are one
    // entry under, the smallest shortage there is.
    TDevice device = DeviceFor({"", Rgb565, Big, Msb, Rows, false, 4, 3});
    Codes codes(12);
    Bytes bytes(24);
    struct Refusal {
        const char* what;
        std::function<void()> call;
        const char* message;
    };
    // The buffers for this device have their full length, leaving the scan as the one reason to
    // refuse.
    TDevice colourPages = device;
    colourPages.scan = Pages;
    // The lambdas hold references to the device and buffers above, so they must be called within
    // this test.
    const Refusal refusals[] = {
        {"few codes", [&] { PackDeviceCodes(device, std::span(codes).first(11), bytes); },
         "PackDeviceCodes: 11 codes for a 4 x 3 device, which has 12 pixels"},
        {"few bytes", [&] { PackDeviceCodes(device, codes, std::span(bytes).first(23)); },
         "PackDeviceCodes: 23 bytes where the rgb565 device's pixels take 24"},
        {"few codes to unpack", [&] { UnpackDeviceCodes(device, bytes, std::span(codes).first(11)); },
         "UnpackDeviceCodes: 11 codes for a 4 x 3 device, which has 12 pixels"},
        {"few bytes to unpack", [&] { UnpackDeviceCodes(device, std::span(bytes).first(23), codes); },
         "UnpackDeviceCodes: 23 bytes where the rgb565 device's pixels take 24"},
        {"colour pages", [&] { PackDeviceCodes(colourPages, codes, bytes); },
         "PackDeviceCodes: rgb565 cannot be stored in pages, only mono can"},
        {"colour pages unpacked", [&] { UnpackDeviceCodes(colourPages, bytes, codes); },
         "UnpackDeviceCodes: rgb565 cannot be stored in pages, only mono can"},
    };
    for (const Refusal& r : refusals) {
        try {
            r.call();
            // ADD_FAILURE records the failure and goes on, so the remaining refusals are still
            // tried.
            ADD_FAILURE() << r.what << ": no exception";
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()), r.message) << r.what;
        }
    }
}

// ---- against other tools -----------------------------------------------------------------------

constexpr int ToolWidth = 13, ToolHeight = 7;

// The picture as 8-bit RGB bytes, written for a tool to read.
std::string WritePicture(const TempDir& dir) {
    // The file has no header, just 13 x 7 x 3 = 273 bytes, so each tool is told the size on its
    // command line.
    Bytes rgb;
    for (const Rgb8& p : Picture(ToolWidth, ToolHeight))
        for (int v : {p.r, p.g, p.b})
            rgb.push_back(static_cast<std::uint8_t>(v));
    const std::string name = dir / "in.rgb";
    WriteAll(name, rgb);
    return name;
}

// Builds the picture again instead of taking it from the caller; it equals the one WritePicture
// stored, since both use the same size and seed.
Bytes Ours(TPixelFormat pixel, TByteOrder order, TBitOrder bitOrder = Msb, bool invert = false) {
    const TDevice device = DeviceFor({"", pixel, order, bitOrder, Rows, invert, ToolWidth, ToolHeight});
    Bytes out(device.DataSize());
    PackDeviceCodes(device, CodesOf(device, Picture(ToolWidth, ToolHeight)), out);
    return out;
}

// ffmpeg's swscale dithers rgb24 to 16 bits by default; with point sampling ("neighbor") it takes its
// direct converter, which drops each channel's low bits.
TEST(DevicePackingTools, Rgb565AsFfmpegPacksIt) {
    const char* ffmpeg = "/usr/bin/ffmpeg";
    if (!std::filesystem::exists(ffmpeg))
        GTEST_SKIP() << "ffmpeg is not installed";
    TempDir dir;
    const std::string in = WritePicture(dir);
    struct Target {
        const char* pixFmt;
        TPixelFormat pixel;
        TByteOrder order;
    };
    for (const Target& t : {Target{"rgb565be", Rgb565, Big}, Target{"rgb565le", Rgb565, Little},
                            Target{"bgr565be", Bgr565, Big}, Target{"bgr565le", Bgr565, Little}}) {
        const std::string out = dir / (std::string(t.pixFmt) + ".raw");
        // With -nostdin ffmpeg leaves the test runner's input alone, and -y lets it replace an
        // output file without asking.
        const std::string command = std::string(ffmpeg) +
                                    " -nostdin -v error -y -f rawvideo -pix_fmt rgb24 -s " +
                                    std::to_string(ToolWidth) + "x" + std::to_string(ToolHeight) + " -i " +
                                    in + " -sws_flags neighbor -f rawvideo -pix_fmt " + t.pixFmt + " " + out;
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        EXPECT_EQ(ReadAll(out), Ours(t.pixel, t.order)) << t.pixFmt;
    }
}

// Pillow (Debian 12's 9.4) has no raw packer to 16 bits from RGB; its "BGR;16" image mode holds red in
// the top five bits, by truncation, in the machine's byte order. Its "1" packers give mono rows: most
// significant bit first, ";R" least first, ";I" inverted.
TEST(DevicePackingTools, AsPillowPacksIt) {
    const char* python = "/usr/bin/python3";
    // Python may be there without Pillow, so the import itself is tried, with its error output
    // hidden; either lack skips the test rather than failing it.
    if (!std::filesystem::exists(python) ||
        std::system((std::string(python) + " -c 'import PIL' 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "Pillow (python3-pil) is not installed";
    TempDir dir;
    const std::string in = WritePicture(dir);
    const std::string script = dir / "pack.py";
    // The script takes the top bit of the channels' mean, as CodesOf does for mono, and spreads it
    // to 0 or 255. The undithered conversion to one bit then has no borderline value to decide.
    // Semicolons are dropped from the mode names to make the file endings.
    const std::string program =
        "import sys\n"
        "from PIL import Image\n"
        "src, w, h, out = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]\n"
        "rgb = Image.frombytes('RGB', (w, h), open(src, 'rb').read())\n"
        "open(out + '.565', 'wb').write(rgb.convert('BGR;16').tobytes())\n"
        "data = rgb.tobytes()\n"
        "grey = bytes(255 if (sum(data[i:i + 3]) // 3) >> 7 else 0\n"
        "             for i in range(0, len(data), 3))\n"
        "mono = Image.frombytes('L', (w, h), grey).convert('1', dither=Image.Dither.NONE)\n"
        "for mode in ('1', '1;R', '1;I', '1;IR'):\n"
        "    open(out + '.' + mode.replace(';', ''), 'wb').write(mono.tobytes('raw', mode))\n";
    WriteAll(script, Bytes(program.begin(), program.end()));
    const std::string out = dir / "pillow";
    const std::string command = std::string(python) + " " + script + " " + in + " " +
                                std::to_string(ToolWidth) + " " + std::to_string(ToolHeight) + " " + out;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    const TByteOrder native = std::endian::native == std::endian::little ? Little : Big;
    EXPECT_EQ(ReadAll(out + ".565"), Ours(Rgb565, native));
    // Big merely fills the parameter here: a mono pixel is smaller than a byte, so byte order has
    // no part in its layout.
    EXPECT_EQ(ReadAll(out + ".1"), Ours(Mono, Big, Msb));
    EXPECT_EQ(ReadAll(out + ".1R"), Ours(Mono, Big, Lsb));
    EXPECT_EQ(ReadAll(out + ".1I"), Ours(Mono, Big, Msb, true));
    EXPECT_EQ(ReadAll(out + ".1IR"), Ours(Mono, Big, Lsb, true));
}

} // namespace
