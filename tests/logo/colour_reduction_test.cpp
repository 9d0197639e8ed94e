// The four ways of reducing colours, each against a calculation of its own here: truncation and the
// CIELAB nearest exactly, the ordered dither exactly from its matrix, the diffusion by what it must keep.
#include "cielab.h"
#include "logo.h"
#include "recording_surface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

using Raster = std::array<ColorValue, LogoPixelCount>;
using Bytes = std::array<std::uint8_t, LogoPixelCount>;

Bytes Reduce(const Raster& colours, TColourReduction how, LogoRect covered = WholeLogo) {
    Bytes out{};
    ReduceColours(colours, out, how, covered);
    return out;
}

int Field(ColorValue colour, int k) {
    return static_cast<int>((colour >> (8 * k)) & 0xFF);
}

double Linear(int srgb) {
    const double v = srgb / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

std::array<double, 3> Lab(ColorValue colour) {
    return LabOfLinear(Linear(Field(colour, 0)), Linear(Field(colour, 1)), Linear(Field(colour, 2)));
}

// Every byte tried: the least CIE94 difference, lightness counted twice.
std::uint8_t NearestByHand(ColorValue colour) {
    const auto want = Lab(colour);
    const double chroma = std::hypot(want[1], want[2]);
    double best = 1e300;
    int bestByte = 0;
    for (int b = 0; b < 256; ++b) {
        const auto lab = Lab(DeviceColor332(static_cast<std::uint8_t>(b)));
        const double dl = lab[0] - want[0], dc = std::hypot(lab[1], lab[2]) - chroma;
        const double dh2 =
            std::max(std::pow(lab[1] - want[1], 2) + std::pow(lab[2] - want[2], 2) - dc * dc, 0.0);
        const double d =
            2 * dl * dl + dc * dc / std::pow(1 + 0.045 * chroma, 2) + dh2 / std::pow(1 + 0.015 * chroma, 2);
        if (d < best) {
            best = d;
            bestByte = b;
        }
    }
    return static_cast<std::uint8_t>(bestByte);
}

// The Bayer matrix: each level of 2 x 2 cells ranks its quadrants 0, 2 / 3, 1.
int BayerRank(int x, int y) {
    int rank = 0;
    for (int bit = 1; bit <= 4; bit *= 2) { // the finest level weighs most
        const int qx = (x & bit) != 0, qy = (y & bit) != 0;
        rank = rank * 4 + (qy ? (qx ? 1 : 3) : (qx ? 2 : 0));
    }
    return rank;
}

std::uint8_t OrderedByHand(ColorValue colour, int x, int y) {
    const double threshold = (BayerRank(x % 8, y % 8) + 0.5) / 64;
    int byte = 0;
    for (int k = 0; k < 3; ++k) {
        const int levels = k == 2 ? 3 : 7, shift = k == 0 ? 5 : k == 1 ? 2 : 0;
        const double want = Linear(Field(colour, k));
        int n = 0;
        while (n + 1 < levels && want >= Linear(static_cast<int>(std::lround((n + 1) * 255.0 / levels))))
            ++n;
        const double low = Linear(static_cast<int>(std::lround(n * 255.0 / levels)));
        const double high = Linear(static_cast<int>(std::lround((n + 1) * 255.0 / levels)));
        byte |= (n + ((want - low) / (high - low) > threshold)) << shift;
    }
    return static_cast<std::uint8_t>(byte);
}

// Photograph-like test raster: smooth colour with a sharp square and a row of steps.
Raster Picture() {
    Raster colours{};
    for (int y = 0; y < LogoHeight; ++y)
        for (int x = 0; x < LogoWidth; ++x) {
            ColorValue c = Rgb(x * 255 / 175, y * 255 / 131, (x * 7 + y * 3) % 256);
            if (x > 60 && x < 100 && y > 40 && y < 80)
                c = Rgb(200, 40, 90);
            if (y > 110)
                c = Rgb((x / 11) * 17, 128, 255 - (x / 11) * 17);
            colours[static_cast<std::size_t>(y * LogoWidth + x)] = c;
        }
    return colours;
}

} // namespace

TEST(ColourReduction, NamesRoundTripAndUnknownsAreRefused) {
    for (TColourReduction how : {TColourReduction::Truncate, TColourReduction::Nearest,
                                 TColourReduction::Dither, TColourReduction::Ordered})
        EXPECT_EQ(ColourReductionNamed(ColourReductionName(how)), how);
    EXPECT_EQ(ColourReductionName(TColourReduction::Ordered), "ordered");
    EXPECT_FALSE(ColourReductionNamed("Dither"));
    EXPECT_FALSE(ColourReductionNamed(""));
}

TEST(ColourReduction, TruncateIsThePackingAndSamplingByDefault) {
    const Raster colours = Picture();
    const Bytes bytes = Reduce(colours, TColourReduction::Truncate);
    for (int i = 0; i < LogoPixelCount; ++i)
        ASSERT_EQ(bytes[i], PackColor332(colours[i])) << i;
    RecordingSurface surface(
        [&](int x, int y) { return colours[(y - SourceOrigin.Y) * LogoWidth + x - SourceOrigin.X]; });
    SampleLogo(surface);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), LogoBuffer.begin()));
}

TEST(ColourReduction, NearestIsTheLeastDifferenceInCielabOverEveryByte) {
    const Raster colours = Picture();
    const Bytes bytes = Reduce(colours, TColourReduction::Nearest);
    for (int i = 0; i < LogoPixelCount; i += 7)
        ASSERT_EQ(bytes[i], NearestByHand(colours[i])) << i;
    // Each device colour is its own nearest; the rest are not simply truncated.
    for (int b = 0; b < 256; ++b)
        ASSERT_EQ(NearestByHand(DeviceColor332(static_cast<std::uint8_t>(b))), b);
    Raster flat{};
    flat.fill(DeviceColor332(0x6D));
    const Bytes own = Reduce(flat, TColourReduction::Nearest);
    EXPECT_TRUE(std::all_of(own.begin(), own.end(), [](std::uint8_t b) { return b == 0x6D; }));
    EXPECT_NE(bytes, Reduce(colours, TColourReduction::Truncate));
}

TEST(ColourReduction, OrderedFollowsTheBayerMatrixInLinearLight) {
    const Raster colours = Picture();
    const Bytes bytes = Reduce(colours, TColourReduction::Ordered);
    for (int i = 0; i < LogoPixelCount; ++i)
        ASSERT_EQ(bytes[i], OrderedByHand(colours[i], i % LogoWidth, i / LogoWidth)) << i;
    // Outside the covered part each pixel takes its nearest level in linear light, flat.
    Raster face{};
    face.fill(Rgb(240, 240, 240));
    const Bytes background = Reduce(face, TColourReduction::Ordered, LogoRect{0, 0, 0, 0});
    EXPECT_TRUE(std::all_of(background.begin(), background.end(), [](std::uint8_t b) { return b == 0xFF; }));
}

TEST(ColourReduction, DitherMixesFlatColoursInLinearLightAndKeepsDeviceColoursFlat) {
    for (const ColorValue colour :
         {Rgb(95, 31, 127), Rgb(80, 176, 96), Rgb(17, 222, 190), Rgb(128, 128, 128)}) {
        SCOPED_TRACE(colour);
        Raster flat{};
        flat.fill(colour);
        const Bytes bytes = Reduce(flat, TColourReduction::Dither);
        for (int k = 0; k < 3; ++k) {
            const int levels = k == 2 ? 3 : 7;
            const double step = 255.0 / levels;
            for (int by = 0; by + 8 <= LogoHeight; by += 8)
                for (int bx = 0; bx + 8 <= LogoWidth; bx += 8) {
                    double sum = 0;
                    for (int y = by; y < by + 8; ++y)
                        for (int x = bx; x < bx + 8; ++x)
                            sum += Linear(Field(DeviceColor332(bytes[y * LogoWidth + x]), k));
                    // The block's mean light, within two levels of the colour's.
                    const double mean = sum / 64, want = Field(colour, k);
                    ASSERT_GE(mean, Linear(static_cast<int>(std::max(0.0, want - 2 * step))))
                        << k << " " << bx << "," << by;
                    ASSERT_LE(mean, Linear(static_cast<int>(std::min(255.0, want + 2 * step))))
                        << k << " " << bx << "," << by;
                }
        }
    }
    for (int b = 0; b < 256; b += 5) {
        Raster flat{};
        flat.fill(DeviceColor332(static_cast<std::uint8_t>(b)));
        const Bytes bytes = Reduce(flat, TColourReduction::Dither);
        ASSERT_TRUE(std::all_of(bytes.begin(), bytes.end(), [&](std::uint8_t v) { return v == b; })) << b;
    }
}

TEST(ColourReduction, TheDithersLeaveTheUncoveredBackgroundFlat) {
    Raster colours{};
    const LogoRect covered{30, 20, 100, 70};
    for (int i = 0; i < LogoPixelCount; ++i) {
        const int x = i % LogoWidth, y = i / LogoWidth;
        const bool inside = x >= 30 && x < 130 && y >= 20 && y < 90;
        colours[i] = inside ? Rgb(100 + x, 60, 200 - y) : Rgb(212, 208, 200);
    }
    for (TColourReduction how : {TColourReduction::Dither, TColourReduction::Ordered}) {
        const Bytes bytes = Reduce(colours, how, covered);
        const std::uint8_t background = bytes[0];
        for (int i = 0; i < LogoPixelCount; ++i) {
            const int x = i % LogoWidth, y = i / LogoWidth;
            if (!(x >= 30 && x < 130 && y >= 20 && y < 90)) {
                ASSERT_EQ(bytes[i], background) << ColourReductionName(how) << " " << x << "," << y;
            }
        }
        // (212, 208, 200) in linear light is nearest (219, 219, 170): red 6, green 6, blue 2.
        EXPECT_EQ(background, (6 << 5) | (6 << 2) | 2) << ColourReductionName(how);
    }
}

TEST(ColourReduction, DitherOnAWideDeviceMatchesEveryRowWithItsOwnPicture) {
    // 4096 pixels wide, the dither refines 8 rows at a time, each group seeing the rows around it.
    // Stripes of two colours, four rows each, show whether every row is matched with its own picture:
    // each stripe's mean colour stays near its own, at the groups' edges as well as inside them. (So
    // thin, the stripes blur into each other by eye, and the mix may trade a little between them.)
    TDevice device;
    device.width = 4096;
    device.height = 72;
    auto colourOf = [](int y) { return (y / 4) % 2 == 0 ? Rgb(95, 31, 127) : Rgb(200, 200, 200); };
    std::vector<ColorValue> colours(static_cast<std::size_t>(device.PixelCount()));
    for (std::size_t i = 0; i < colours.size(); ++i)
        colours[i] = colourOf(static_cast<int>(i / 4096));
    std::vector<DeviceCode> codes(colours.size());
    ReduceToCodes(device, colours, codes, TColourReduction::Dither);
    for (int stripe = 0; stripe < device.height; stripe += 4) {
        double light[3] = {};
        for (int y = stripe; y < stripe + 4; ++y)
            for (int x = 0; x < device.width; ++x) {
                const ColorValue shown =
                    DeviceCodeColour(device, codes[static_cast<std::size_t>(y) * 4096 + x]);
                for (int k = 0; k < 3; ++k)
                    light[k] += Linear(Field(shown, k)) / (4 * 4096);
            }
        EXPECT_LE(LabDistance(LabOfLinear(light[0], light[1], light[2]), Lab(colourOf(stripe))), 3.0)
            << "rows " << stripe;
    }
    // A device colour stays itself throughout.
    std::vector<ColorValue> flat(static_cast<std::size_t>(device.PixelCount()), DeviceColor332(0x6D));
    ReduceToCodes(device, flat, flat, TColourReduction::Dither);
    EXPECT_TRUE(std::all_of(flat.begin(), flat.end(), [](DeviceCode code) { return code == 0x6D; }));
}

TEST(ColourReduction, DitherLeavesAPictureOfADeviceColourFlatUpToTheBackground) {
    // The background (212, 208, 200) shows as (219, 219, 170): its error is its own, and the picture's
    // edge beside it does not take on a tint to make up for it.
    Raster colours{};
    const LogoRect covered{30, 20, 100, 70};
    const ColorValue device = DeviceColor332(0x6D);
    for (int i = 0; i < LogoPixelCount; ++i) {
        const int x = i % LogoWidth, y = i / LogoWidth;
        colours[i] = x >= 30 && x < 130 && y >= 20 && y < 90 ? device : Rgb(212, 208, 200);
    }
    const Bytes bytes = Reduce(colours, TColourReduction::Dither, covered);
    for (int y = 20; y < 90; ++y)
        for (int x = 30; x < 130; ++x)
            ASSERT_EQ(bytes[y * LogoWidth + x], 0x6D) << x << "," << y;
}

TEST(ColourReduction, DitherOfAnySizeDependsOnlyOnItsPicture) {
    // The dither keeps only the rows it works on, reusing the memory of the reduction before: sizes
    // around its groups of 8 rows, and narrower than its blur, must give the same bytes whatever that
    // memory held, and only codes the device has.
    struct Size {
        int width, height;
        TPixelFormat pixel;
    };
    const Size sizes[] = {{1, 1, TPixelFormat::Rgb332}, {3, 2, TPixelFormat::Rgb332},
                          {7, 9, TPixelFormat::Rgb565}, {176, 17, TPixelFormat::Rgb332},
                          {5, 26, TPixelFormat::Gray4}, {33, 29, TPixelFormat::Rgb332},
                          {17, 41, TPixelFormat::Mono}, {40, 64, TPixelFormat::Rgb888}};
    auto picture = [](const TDevice& device, unsigned seed) {
        std::vector<ColorValue> colours(static_cast<std::size_t>(device.PixelCount()));
        for (std::size_t i = 0; i < colours.size(); ++i) {
            const auto x = static_cast<unsigned>(i % static_cast<std::size_t>(device.width)),
                       y = static_cast<unsigned>(i / static_cast<std::size_t>(device.width));
            colours[i] = Rgb(static_cast<int>((x * 37 + y * 11 + seed) % 256),
                             static_cast<int>((x * 5 + y * 23 + seed * 3) % 256),
                             static_cast<int>((x * y + seed * 7) % 256));
        }
        return colours;
    };
    for (const Size& size : sizes) {
        TDevice device;
        device.width = size.width;
        device.height = size.height;
        device.pixel = size.pixel;
        const std::vector<ColorValue> colours = picture(device, 1);
        std::vector<DeviceCode> first(colours.size()), again(colours.size());
        ReduceToCodes(device, colours, first, TColourReduction::Dither);
        TDevice other = device;
        other.width = 64;
        other.height = 48;
        std::vector<DeviceCode> scratch(static_cast<std::size_t>(other.PixelCount()));
        ReduceToCodes(other, picture(other, 99), scratch, TColourReduction::Dither);
        ReduceToCodes(device, colours, again, TColourReduction::Dither);
        EXPECT_EQ(first, again) << size.width << " x " << size.height;
        const DeviceCode codes = DeviceCode{1} << device.Format().bits[0] << device.Format().bits[1]
                                               << device.Format().bits[2];
        EXPECT_TRUE(std::all_of(first.begin(), first.end(), [&](DeviceCode code) { return code < codes; }))
            << size.width << " x " << size.height;
    }
}
