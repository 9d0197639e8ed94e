// Dithered colours: Floyd-Steinberg to the nearest preview colours, against truncation.
#include "logo.h"
#include "recording_surface.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace {

constexpr int Shift[3] = {0, 8, 16};
constexpr int Step[3] = {32, 32, 64}; // between preview levels of red, green and blue

int Channel(ColorValue colour, int k) {
    return static_cast<int>((colour >> Shift[k]) & 0xFF);
}

// The mean preview value of channel k over the logo pixels x0 <= x < x1, y0 <= y < y1.
double MeanPreview(int k, int x0, int x1, int y0, int y1) {
    double sum = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            sum += Channel(ExpandColor332(LogoBuffer[y * LogoWidth + x]), k);
    return sum / ((x1 - x0) * (y1 - y0));
}

class Dither : public ::testing::Test {
protected:
    void SetUp() override { LogoBuffer.fill(0); }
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
                    const double mean = MeanPreview(k, bx, bx + 8, by, by + 8);
                    // Within one level, as promised; in fact within a quarter of one.
                    ASSERT_LE(std::abs(mean - Channel(colour, k)), Step[k] / 4.0)
                        << "channel " << k << " block " << bx << "," << by;
                }
        // Truncation, the default, is flat and far off.
        SampleLogo(flat);
        for (int i = 0; i < LogoPixelCount; ++i)
            ASSERT_EQ(LogoBuffer[i], PackColor332(colour));
    }
    RecordingSurface flat([](int, int) { return Rgb(95, 31, 127); });
    SampleLogo(flat);
    EXPECT_EQ(MeanPreview(0, 0, LogoWidth, 0, LogoHeight), 64); // 31 below
    EXPECT_EQ(MeanPreview(2, 0, LogoWidth, 0, LogoHeight), 64); // 63 below
}

TEST_F(Dither, ColourOnALevelStaysFlat) {
    // Exact levels have no error to spread; white lies above the top level, and the clamp to 255
    // keeps its error from growing.
    const ColorValue colours[] = {Rgb(96, 160, 128), Rgb(0, 0, 0), Rgb(224, 224, 192), Rgb(255, 255, 255),
                                  Rgb(32, 0, 64)};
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
    // Teal from (0, 128, 128) to (0, 160, 192) across the logo: truncation gives two bands of green.
    auto teal = [](int x, int) {
        return Rgb(0, 128 + 32 * (x - SourceOrigin.X) / LogoWidth,
                   128 + 64 * (x - SourceOrigin.X) / LogoWidth);
    };
    RecordingSurface gradient(teal);
    SampleLogo(gradient, true);
    for (int strip = 0; strip < LogoWidth; strip += 8) {
        double wanted = 0;
        for (int x = strip; x < strip + 8; ++x)
            wanted += Channel(teal(SourceOrigin.X + x, 0), 1) / 8.0;
        EXPECT_LE(std::abs(MeanPreview(1, strip, strip + 8, 0, LogoHeight) - wanted), 3.0) << strip;
    }
    SampleLogo(gradient);
    EXPECT_EQ(MeanPreview(1, 0, 8, 0, LogoHeight), 128);
    EXPECT_EQ(MeanPreview(1, 168, 176, 0, LogoHeight), 128);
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
