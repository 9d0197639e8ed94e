// Dithered colours: error diffusion in linear light towards the device colours, against truncation;
// the background left flat. Mixes are measured as the eye adds them up: in linear light.
#include "cielab.h"
#include "logo.h"
#include "recording_surface.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <set>
#include <vector>

namespace {

constexpr int Shift[3] = {0, 8, 16};
int Channel(ColorValue colour, int k) {
    return static_cast<int>((colour >> Shift[k]) & 0xFF);
}

// An sRGB value 0-255 in linear light 0-1.
double Linear(double srgb) {
    const double v = srgb / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

// The mean of channel k over the logo pixels x0 <= x < x1, y0 <= y < y1, in linear light, as the
// device shows them.
double MeanLight(int k, int x0, int x1, int y0, int y1) {
    double sum = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            sum += Linear(Channel(DeviceColor332(LogoBuffer[y * LogoWidth + x]), k));
    return sum / ((x1 - x0) * (y1 - y0));
}

// CIELAB of the mean colour, in linear light, of the logo pixels x0 <= x < x1, y0 <= y < y1.
std::array<double, 3> MeanLab(int x0, int x1, int y0, int y1) {
    return LabOfLinear(MeanLight(0, x0, x1, y0, y1), MeanLight(1, x0, x1, y0, y1),
                       MeanLight(2, x0, x1, y0, y1));
}

std::array<double, 3> LabOf(ColorValue colour) {
    return LabOfLinear(Linear(Channel(colour, 0)), Linear(Channel(colour, 1)), Linear(Channel(colour, 2)));
}

// The step in linear light between the two device levels of channel k around `value`.
double LightStep(int k, int value) {
    const int levels = k == 2 ? 3 : 7;
    const int below = value * levels / 255;
    const int above = std::min(below + 1, levels);
    return Linear(std::round(above * 255.0 / levels)) - Linear(std::round((above - 1) * 255.0 / levels));
}

// The mean device value of channel k over the logo pixels x0 <= x < x1, y0 <= y < y1.
double MeanDevice(int k, int x0, int x1, int y0, int y1) {
    double sum = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            sum += Channel(DeviceColor332(LogoBuffer[y * LogoWidth + x]), k);
    return sum / ((x1 - x0) * (y1 - y0));
}

class Dither : public ::testing::Test {
protected:
    void SetUp() override { std::ranges::fill(LogoBuffer, 0); }
};

} // namespace

TEST_F(Dither, FlatColourBetweenLevelsMixesToItsColourInEveryBlock) {
    // Each channel of these lies between two levels; truncation takes each almost a whole step down.
    const ColorValue colours[] = {Rgb(95, 31, 127), Rgb(80, 176, 96), Rgb(200, 100, 20), Rgb(17, 222, 190)};
    for (ColorValue colour : colours) {
        SCOPED_TRACE(colour);
        RecordingSurface flat([&](int, int) { return colour; });
        SampleLogo(flat, true);
        for (int k = 0; k < 3; ++k)
            for (int by = 0; by + 8 <= LogoHeight; by += 8)
                for (int bx = 0; bx + 8 <= LogoWidth; bx += 8) {
                    const double mean = MeanLight(k, bx, bx + 8, by, by + 8);
                    // Every 8 x 8 block mixes to the colour: within one step between levels.
                    ASSERT_LE(std::abs(mean - Linear(Channel(colour, k))), LightStep(k, Channel(colour, k)))
                        << "channel " << k << " block " << bx << "," << by;
                }
        // And the whole logo looks the colour: the mix may trade a little of its mean for a quieter
        // pattern, never enough to see side by side.
        EXPECT_LE(LabDistance(MeanLab(0, LogoWidth, 0, LogoHeight), LabOf(colour)), 2.0);
        // Truncation, the default, is flat and far off.
        SampleLogo(flat);
        for (int i = 0; i < LogoPixelCount; ++i)
            ASSERT_EQ(LogoBuffer[i], PackColor332(colour));
    }
    RecordingSurface flat([](int, int) { return Rgb(95, 31, 127); });
    SampleLogo(flat);
    EXPECT_EQ(MeanDevice(0, 0, LogoWidth, 0, LogoHeight), 73); // 22 below
    EXPECT_EQ(MeanDevice(2, 0, LogoWidth, 0, LogoHeight), 85); // 42 below
}

TEST_F(Dither, MidGreyKeepsItsBrightnessOnTheDevice) {
    // Mixed in sRGB values, a mix of dark and light pixels looks lighter than the grey it stands for
    // (grey 64 by about one unit of lightness); mixed in linear light it stays the grey, and grey.
    for (unsigned grey : {64u, 128u, 160u, 200u, 240u}) {
        SCOPED_TRACE(grey);
        RecordingSurface flat([&](int, int) { return Rgb(grey, grey, grey); });
        SampleLogo(flat, true);
        const auto lab = MeanLab(0, LogoWidth, 0, LogoHeight);
        EXPECT_NEAR(lab[0], LabOf(Rgb(grey, grey, grey))[0], 0.6);
        EXPECT_LT(std::hypot(lab[1], lab[2]), 1.0);
    }
}

TEST_F(Dither, BackgroundOutsideTheCoveredRectangleStaysOneColour) {
    // A picture of grey 128 at logo columns 40-119, rows 30-89, on the window's face colour, which
    // lies between device levels in every channel.
    const ColorValue face = Rgb(240, 240, 240), grey = Rgb(128, 128, 128);
    const LogoRect covered{40, 30, 80, 60};
    auto inside = [&](int c, int r) {
        return c >= covered.X && c < covered.X + covered.Width && r >= covered.Y &&
               r < covered.Y + covered.Height;
    };
    RecordingSurface box(
        [&](int x, int y) { return inside(x - SourceOrigin.X, y - SourceOrigin.Y) ? grey : face; });
    SampleLogo(box, true, covered);
    // The face's nearest device colour in linear light: 255 in every channel.
    const std::uint8_t background = 0xFF;
    bool mixed = false;
    for (int r = 0; r < LogoHeight; ++r)
        for (int c = 0; c < LogoWidth; ++c) {
            const std::uint8_t byte = LogoBuffer[r * LogoWidth + c];
            if (!inside(c, r))
                ASSERT_EQ(byte, background) << c << "," << r;
            else
                mixed = mixed || byte != LogoBuffer[covered.Y * LogoWidth + covered.X];
        }
    EXPECT_TRUE(mixed);
    // The picture's own mix is what the picture alone gives: no error crosses from the background,
    // whose light would show as a lighter grey.
    EXPECT_LE(LabDistance(MeanLab(40, 120, 30, 90), LabOf(grey)), 1.0);

    // Without the rectangle the same box diffuses the face's error into a pattern.
    SampleLogo(box, true);
    std::set<std::uint8_t> seen;
    for (int r = 0; r < LogoHeight; ++r)
        for (int c = 0; c < LogoWidth; ++c)
            if (!inside(c, r))
                seen.insert(LogoBuffer[r * LogoWidth + c]);
    EXPECT_GT(seen.size(), 1u);

    // DitherColours takes the same rectangle, and ConvertAndSave passes it on.
    std::vector<ColorValue> colours(LogoPixelCount);
    for (int i = 0; i < LogoPixelCount; ++i)
        colours[i] = inside(i % LogoWidth, i / LogoWidth) ? grey : face;
    std::array<std::uint8_t, LogoPixelCount> direct{};
    DitherColours(std::span<const ColorValue, LogoPixelCount>(colours.data(), LogoPixelCount), direct,
                  covered);
    TempDir dir;
    ScriptedPrompt prompt(true, dir / "logo.dat");
    ConvertAndSave(box, prompt, true, covered);
    EXPECT_TRUE(std::equal(direct.begin(), direct.end(), LogoBuffer.begin()));
    const auto file = ReadAll(dir / "logo.dat");
    ASSERT_EQ(file.size(), static_cast<std::size_t>(LogoFileSize));
    EXPECT_TRUE(std::equal(direct.begin(), direct.end(), file.begin()));
}

TEST_F(Dither, RectanglesPartlyOrWhollyOutsideTheLogoAreClipped) {
    const ColorValue face = Rgb(240, 240, 240);
    RecordingSurface flat([&](int, int) { return face; });
    const LogoRect cases[] = {{0, 0, 0, 0},
                              {-5000, -5000, 10, 10},
                              {LogoWidth, 0, 50, 50},
                              {0, 0, -3, LogoHeight},
                              {1 << 30, 1 << 30, 1 << 30, 1 << 30}};
    for (const LogoRect& rect : cases) {
        SampleLogo(flat, true, rect);
        for (int i = 0; i < LogoPixelCount; ++i)
            ASSERT_EQ(LogoBuffer[i], 0xFF) << rect.X << "," << rect.Y << " at " << i;
    }
    // Larger than the logo on every side: all of it is covered and diffused.
    SampleLogo(flat, true, LogoRect{-10, -10, LogoWidth + 20, LogoHeight + 20});
    std::set<std::uint8_t> seen(LogoBuffer.begin(), LogoBuffer.begin() + LogoPixelCount);
    EXPECT_GT(seen.size(), 1u);
}

TEST_F(Dither, ColourOnALevelStaysFlat) {
    // Device levels have no error to spread; white is the top level itself.
    const ColorValue colours[] = {Rgb(109, 146, 170), Rgb(0, 0, 0), Rgb(255, 255, 255), Rgb(36, 0, 85),
                                  Rgb(219, 182, 255)};
    for (ColorValue colour : colours) {
        RecordingSurface flat([&](int, int) { return colour; });
        SampleLogo(flat, true);
        const std::uint8_t expected = LogoBuffer[0];
        EXPECT_EQ(expected, PackColor332(colour)) << colour;
        for (int i = 0; i < LogoPixelCount; ++i)
            ASSERT_EQ(LogoBuffer[i], expected) << colour << " at " << i;
    }
}

TEST_F(Dither, GradientKeepsItsSlopeWhereTruncationMakesBands) {
    // Teal from (0, 128, 128) to (0, 160, 192) across the logo: truncation flattens its green to one level.
    auto teal = [](int x, int) {
        return Rgb(0, 128 + 32 * (x - SourceOrigin.X) / LogoWidth,
                   128 + 64 * (x - SourceOrigin.X) / LogoWidth);
    };
    RecordingSurface gradient(teal);
    SampleLogo(gradient, true);
    for (int strip = 0; strip < LogoWidth; strip += 8) {
        double wanted = 0;
        for (int x = strip; x < strip + 8; ++x)
            wanted += Linear(Channel(teal(SourceOrigin.X + x, 0), 1)) / 8.0;
        EXPECT_LE(std::abs(MeanLight(1, strip, strip + 8, 0, LogoHeight) - wanted), 0.01) << strip;
    }
    SampleLogo(gradient);
    EXPECT_EQ(MeanDevice(1, 0, 8, 0, LogoHeight), 146);
    EXPECT_EQ(MeanDevice(1, 168, 176, 0, LogoHeight), 146);
}

TEST_F(Dither, ConvertAndSaveWritesAndPreviewsTheDitheredBytes) {
    TempDir dir;
    const std::string name = dir / "logo.dat";
    RecordingSurface flat([](int, int) { return Rgb(80, 176, 96); });
    ScriptedPrompt prompt(true, name);
    ConvertAndSave(flat, prompt, true);
    const auto file = ReadAll(name);
    ASSERT_EQ(file.size(), static_cast<std::size_t>(LogoFileSize));
    bool mixed = false;
    for (int i = 0; i < LogoPixelCount; ++i) {
        ASSERT_EQ(file[i], LogoBuffer[i]);
        ASSERT_EQ(flat.paints.at({PreviewOrigin.X + i % LogoWidth, PreviewOrigin.Y + i / LogoWidth}),
                  ExpandColor332(LogoBuffer[i]));
        mixed = mixed || file[i] != file[0];
    }
    EXPECT_TRUE(mixed);
    for (int i = LogoPixelCount; i < LogoFileSize; ++i)
        ASSERT_EQ(file[i], 0);
}
