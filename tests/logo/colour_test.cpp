#include "logo.h"
#include "recording_surface.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(Colour332, PacksAndPreviewsByTruncation) {
    struct Case {
        ColorValue colour;
        std::uint8_t packed;
        ColorValue preview;
    };
    const Case cases[] = {
        {Rgb(255, 255, 255), 0xFF, Rgb(224, 224, 192)},
        {Rgb(0, 0, 0), 0x00, Rgb(0, 0, 0)},
        {Rgb(31, 31, 63), 0x00, Rgb(0, 0, 0)}, // every set bit is a dropped one
        {Rgb(255, 0, 0), 0xE0, Rgb(224, 0, 0)},
        {Rgb(0, 255, 0), 0x1C, Rgb(0, 224, 0)},
        {Rgb(0, 0, 255), 0x03, Rgb(0, 0, 192)},
        {Rgb(212, 208, 200), 0xDB, Rgb(192, 192, 192)},
        {Rgb(128, 128, 128), 0x92, Rgb(128, 128, 128)},
        {0xAB000000u | Rgb(128, 128, 128), 0x92, Rgb(128, 128, 128)}, // the top byte is ignored
        {0xFFFFFFFFu, 0xFF, Rgb(224, 224, 192)},                      // an invalid read
        {Rgb(0x5F, 0xA3, 0x7E), 0x55, Rgb(0x40, 0xA0, 0x40)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PackColor332(c.colour), c.packed) << std::hex << c.colour;
        EXPECT_EQ(ExpandColor332(c.packed), c.preview) << std::hex << int(c.packed);
    }
}

TEST(Colour332, EveryByteSurvivesExpandThenPack) {
    for (int p = 0; p < 256; ++p) {
        const ColorValue expanded = ExpandColor332(static_cast<std::uint8_t>(p));
        EXPECT_EQ(expanded >> 24, 0u);
        EXPECT_EQ(PackColor332(expanded), p);
    }
}

TEST(Colour332, DeviceColoursSpanTheFullRange) {
    // Worked out apart from the program: each field as a fraction of its largest value, of 255.
    for (int p = 0; p < 256; ++p) {
        const double r = (p >> 5) / 7.0, g = ((p >> 2) & 7) / 7.0, b = (p & 3) / 3.0;
        const ColorValue expected =
            Rgb(static_cast<unsigned>(std::lround(r * 255)), static_cast<unsigned>(std::lround(g * 255)),
                static_cast<unsigned>(std::lround(b * 255)));
        const ColorValue device = DeviceColor332(static_cast<std::uint8_t>(p));
        ASSERT_EQ(device, expected) << std::hex << p;
        // Each device colour packs back to its own byte.
        ASSERT_EQ(PackColor332(device), p) << std::hex << p;
    }
    EXPECT_EQ(DeviceColor332(0xFF), Rgb(255, 255, 255));
    EXPECT_EQ(DeviceColor332(0x00), Rgb(0, 0, 0));
    EXPECT_EQ(DeviceColor332(0x92), Rgb(146, 146, 170));
    // The preview keeps its own expansion.
    EXPECT_EQ(ExpandColor332(0xFF), Rgb(224, 224, 192));
}
