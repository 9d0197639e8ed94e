// Framing against an independent calculation: the picture turned by Qt's own mirroring and rotation,
// placed and moved by the slow area-mean reference, adjusted by the formula written out again.
#include "area_reference.h"
#include "bitmap.h"
#include "bmp_writer.h"
#include "framing.h"
#include "jpeg_image.h"
#include "photo_orientation.h"
#include "qt_bridge.h"

#include <gtest/gtest.h>

#include <QTransform>

#include <cmath>

namespace {

// A hash of the coordinates, so the picture is the same on every run while neighbouring pixels
// differ, and a shift by one pixel shows. The products wrap around, which is well defined for
// unsigned values.
QRgb Noise(int x, int y) {
    const unsigned h = static_cast<unsigned>(x) * 73856093u ^ static_cast<unsigned>(y) * 19349663u;
    return qRgb((h >> 3) & 0xFF, (h >> 11) & 0xFF, (h >> 19) & 0xFF);
}

QImage NoisePicture(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, x % 11 < 3 ? qRgb(200, 40, 90) : Noise(x, y));
    return image;
}

// The flips come first, then the clockwise turn. The order matters: with a quarter turn, a
// horizontal flip before it equals a vertical flip after it.
QImage Turned(const QImage& picture, const TFraming& f) {
    const QImage flipped = picture.mirrored(f.flipHorizontal, f.flipVertical);
    return f.rotation == 0 ? flipped : flipped.transformed(QTransform().rotate(f.rotation));
}

// The expected 176 x 132 box: turn the picture, place and move it over the background, and adjust
// the colours last, on the finished box. Adjusting before the scaling would give other values,
// because gamma and clamping are not linear.
QImage Reference(const QImage& picture, TPlacement placement, const TFraming& f) {
    const QImage turned = Turned(picture, f).convertToFormat(QImage::Format_RGB32);
    QImage box = ReferenceBox(
        turned.width(), turned.height(),
        [&](std::int64_t x, std::int64_t y) { return turned.pixel(int(x), int(y)); }, placement,
        ToQt(f.offset), f.background);
    if (f.AdjustsColours()) {
        // Only the picture's pixels: where the turned, placed picture lies.
        const Geometry g = ReferenceGeometry(turned.width(), turned.height(), placement);
        // This rectangle hides the parameter of the same name. It may reach outside the box; the
        // loop below visits only the pixels that lie in both.
        const QRect picture(int(g.left) + f.offset.X, int(g.top) + f.offset.Y, int(g.width), int(g.height));
        // Gamma, then contrast about 128, then brightness, with rounding and clamping only at the
        // end. With gamma 1.8, contrast 35 and brightness 20, the value 64 goes to 118.3, then
        // 114.9, then 165.9, and comes out as 166.
        auto adjust = [&](int c) {
            const double c1 = 255 * std::pow(c / 255.0, 1 / f.gamma);
            const double c2 = (c1 - 128) * (100 + f.contrast) / 100 + 128;
            return std::clamp(int(std::floor(c2 + 2.55 * f.brightness + 0.5)), 0, 255);
        };
        for (int y = 0; y < 132; ++y)
            for (int x = 0; x < 176; ++x)
                if (picture.contains(x, y)) {
                    const QRgb p = box.pixel(x, y);
                    box.setPixel(x, y, qRgb(adjust(qRed(p)), adjust(qGreen(p)), adjust(qBlue(p))));
                }
    }
    return box;
}

// The result of the code under test. Placement and framing are set before the load, and the same
// framing is handed to ComposeFramed again.
template <typename Graphic>
QImage Framed(const std::vector<unsigned char>& file, TPlacement placement, const TFraming& f,
              bool whole = false) {
    Graphic graphic;
    graphic.SetPlacement(placement);
    graphic.SetFraming(std::make_shared<const TFraming>(f), whole);
    TMemoryStream stream(file.data(), file.size());
    graphic.LoadFromStream(stream);
    const TComposed composed = ComposeFramed(&graphic, f);
    EXPECT_FALSE(composed.error);
    return ToRgb32(composed.image);
}

// Counts the differing pixels of two boxes, both at least 176 x 132. The top byte is masked off,
// as only the colour matters.
int Differences(const QImage& a, const QImage& b) {
    int n = 0;
    for (int y = 0; y < 132; ++y)
        for (int x = 0; x < 176; ++x)
            n += (a.pixel(x, y) & 0xFFFFFF) != (b.pixel(x, y) & 0xFFFFFF);
    return n;
}

TEST(Framing, EveryTurnAndOffsetWithEachPlacementMatchesTheReference) {
    struct Turn {
        int rotation;
        bool h, v;
    };
    // The last entry, both flips and a half turn, cancels out and must give the picture as it was.
    const Turn turns[] = {{0, false, false},   {90, false, false}, {180, false, false},
                          {270, false, false}, {0, true, false},   {0, false, true},
                          {90, true, false},   {270, false, true}, {180, true, true}};
    // Inside, partly out on each side, and entirely out of the box.
    const QPoint offsets[] = {{0, 0}, {9, -5}, {-60, 40}, {150, 110}, {400, 0}, {0, -500}};
    // The first picture is smaller than the box on both sides, the second larger on both.
    for (const QImage& picture : {NoisePicture(61, 37), NoisePicture(250, 140)}) {
        const std::vector<unsigned char> file = Bmp24(picture);
        for (TPlacement placement : {TPlacement::ActualSize, TPlacement::Fit, TPlacement::Fill})
            for (const Turn& t : turns)
                for (QPoint offset : offsets) {
                    TFraming f;
                    f.rotation = t.rotation;
                    f.flipHorizontal = t.h;
                    f.flipVertical = t.v;
                    f.offset = FromQt(offset);
                    EXPECT_EQ(
                        Differences(Framed<TBitmap>(file, placement, f), Reference(picture, placement, f)), 0)
                        << picture.width() << "x" << picture.height() << " placement " << int(placement)
                        << " rotation " << t.rotation << " flips " << t.h << t.v << " offset " << offset.x()
                        << "," << offset.y();
                }
    }
}

// One graphic, loaded once and kept whole, serves several offsets. A move can bring in parts that
// lay outside the box at loading time, so keeping just the visible part would not do.
TEST(Framing, KeptWholeAndMovedGivesWhatAFreshLoadAtThatOffsetGives) {
    const std::vector<unsigned char> file = Bmp24(NoisePicture(250, 140));
    TFraming f;
    f.rotation = 90;
    TBitmap whole;
    whole.SetPlacement(TPlacement::Fill);
    whole.SetFraming(std::make_shared<const TFraming>(f), true);
    TMemoryStream stream(file.data(), file.size());
    whole.LoadFromStream(stream);
    for (QPoint offset : {QPoint(0, 0), QPoint(-30, 12), QPoint(170, -3)}) {
        // The graphic holds its own copy of the framing, made before the load, so the new offset
        // reaches it through ComposeFramed alone.
        f.offset = FromQt(offset);
        EXPECT_EQ(ToRgb32(ComposeFramed(&whole, f).image), Framed<TBitmap>(file, TPlacement::Fill, f))
            << offset.x() << "," << offset.y();
    }
}

TEST(Framing, BackgroundsColourWhatThePictureLeavesAndOnlyThat) {
    const QImage picture = NoisePicture(250, 60); // fitted: bands above and below
    const std::vector<unsigned char> file = Bmp24(picture);
    for (QRgb background : {qRgb(0, 0, 0), qRgb(255, 255, 255), qRgb(12, 200, 99)}) {
        TFraming f;
        f.background = background;
        const QImage got = Framed<TBitmap>(file, TPlacement::Fit, f);
        EXPECT_EQ(Differences(got, Reference(picture, TPlacement::Fit, f)), 0);
        // Fitted to the width, 250 x 60 becomes about 176 x 42, so both opposite corners lie in
        // the bands.
        EXPECT_EQ(got.pixel(0, 0) & 0xFFFFFF, background & 0xFFFFFF);
        EXPECT_EQ(got.pixel(175, 131) & 0xFFFFFF, background & 0xFFFFFF);
    }
}

TEST(Framing, AdjustmentKeepsTheDefaultsExactAndReachesItsEnds) {
    const std::array<std::uint8_t, 256> identity = AdjustmentTable(TFraming{});
    for (int c = 0; c < 256; ++c)
        EXPECT_EQ(identity[c], c);
    TFraming flat;
    // The contrast factor becomes (100 - 100) / 100 = 0, which leaves the middle value 128 for
    // every input.
    flat.contrast = -100;
    for (std::uint8_t v : AdjustmentTable(flat))
        EXPECT_EQ(v, 128);
    TFraming brightest;
    // 100 steps of 2.55 make 255, enough to lift black to white, and below to lower white to
    // black.
    brightest.brightness = 100;
    EXPECT_EQ(AdjustmentTable(brightest)[0], 255);
    TFraming darkest;
    darkest.brightness = -100;
    EXPECT_EQ(AdjustmentTable(darkest)[255], 0);
    TFraming gamma;
    gamma.gamma = 10;
    EXPECT_EQ(AdjustmentTable(gamma)[0], 0);
    EXPECT_EQ(AdjustmentTable(gamma)[255], 255);
    // Gamma 10 means the power 0.1. It leaves 0 and 255 in place and moves 1 the furthest, to
    // 146.52, rounded to 147.
    EXPECT_EQ(AdjustmentTable(gamma)[1], int(std::floor(255 * std::pow(1 / 255.0, 0.1) + 0.5)));

    // On a picture, with a turn and a move: the background stays as it is.
    const QImage picture = NoisePicture(90, 50);
    const std::vector<unsigned char> file = Bmp24(picture);
    TFraming f;
    f.rotation = 270;
    f.offset = {30, 20};
    f.brightness = 20;
    f.contrast = 35;
    f.gamma = 1.8;
    const QImage got = Framed<TBitmap>(file, TPlacement::ActualSize, f);
    EXPECT_EQ(Differences(got, Reference(picture, TPlacement::ActualSize, f)), 0);
    // The picture stands as 50 x 90 and is moved right and down, so this corner is background and
    // must escape the adjustment.
    EXPECT_EQ(got.pixel(0, 0) & 0xFFFFFF, ClBtnFace & 0xFFFFFF);
}

// A photo stood upright as EXIF orientation `o` says, computed pixel by pixel from what each value
// means: where each pixel of the upright photo comes from in the stored one.
QImage Upright(const QImage& stored, int o) {
    const int w = stored.width(), h = stored.height();
    // Orientations 5 to 8 exchange the sides: a stored 7 x 5 photo stands as 5 x 7.
    const bool side = o >= 5;
    QImage upright(side ? h : w, side ? w : h, QImage::Format_RGB32);
    for (int y = 0; y < upright.height(); ++y)
        for (int x = 0; x < upright.width(); ++x) {
            // Indexed by o - 1. For orientation 6 and a stored height of 5, the upright (0, 0)
            // comes from (0, 4), the lower left corner: a clockwise quarter turn. The entries not
            // chosen may lie outside the stored photo.
            const QPoint from[] = {{x, y}, {w - 1 - x, y}, {w - 1 - x, h - 1 - y}, {x, h - 1 - y},
                                   {y, x}, {y, h - 1 - x}, {w - 1 - y, h - 1 - x}, {w - 1 - y, x}};
            upright.setPixel(x, y, stored.pixel(from[o - 1]));
        }
    return upright;
}

// OrientedFraming folds the orientation into the framing, so one TurnImage must equal two steps:
// standing the photo upright, then turning it as the user asked. All 8 x 4 x 4 combinations are
// tried.
TEST(PhotoOrientation, EachOrientationThenEachTurnOfTheFraming) {
    const QImage stored = NoisePicture(7, 5);
    TRgbImage picture(stored.width(), stored.height());
    for (int y = 0; y < stored.height(); ++y)
        for (int x = 0; x < stored.width(); ++x)
            picture.SetPixel(
                x, y, RgbOf(qRed(stored.pixel(x, y)), qGreen(stored.pixel(x, y)), qBlue(stored.pixel(x, y))));
    for (int o = 1; o <= 8; ++o)
        for (int rotation : {0, 90, 180, 270})
            for (int flips = 0; flips < 4; ++flips) {
                TFraming framing;
                framing.rotation = rotation;
                // Bit 0 is the horizontal flip and bit 1 the vertical one, so 0 to 3 cover all
                // four pairs.
                framing.flipHorizontal = flips & 1;
                framing.flipVertical = flips & 2;
                const QImage want = Turned(Upright(stored, o), framing).convertToFormat(QImage::Format_RGB32);
                const QImage got = ToRgb32(TurnImage(picture, OrientedFraming(framing, o)));
                EXPECT_EQ(got, want) << o << " " << rotation << " " << flips;
            }
}

TEST(PhotoOrientation, ReadFromTheExifBlockOrIgnoredWhenDamaged) {
    // An APP1 "Exif" block with one IFD entry, after an APP0 block, in either byte order.
    const auto jpeg = [](const std::vector<std::uint8_t>& tiff) {
        std::vector<std::uint8_t> file;
        for (const unsigned byte :
             {0xFF, 0xD8, 0xFF, 0xE0, 0, 4, 0, 0, 0xFF, 0xE1, 0, 0, 0x45, 0x78, 0x69, 0x66, 0, 0}) // "Exif"
            file.push_back(static_cast<std::uint8_t>(byte));
        for (const std::uint8_t byte : tiff)
            file.push_back(byte);
        file[10] = static_cast<std::uint8_t>((file.size() - 8) >> 8);
        file[11] = static_cast<std::uint8_t>(file.size() - 8);
        for (const unsigned byte : {0xFF, 0xDA, 0, 2})
            file.push_back(static_cast<std::uint8_t>(byte));
        return file;
    };
    // The cases below overwrite bytes of this block: 0 the byte order, 4 the offset of the IFD, 8
    // the number of entries, 12 the type (3 is a short), 18 the value, here 6.
    const std::vector<std::uint8_t> little = {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 1, 3,
                                              0,   1,   0,  0, 0, 6, 0, 0, 0, 0, 0,    0, 0};
    // The same entry with the high byte first, so its value 8 sits at byte 19.
    const std::vector<std::uint8_t> big = {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 1, 0x12, 0,
                                           3,   0,   0, 0,  1, 0, 8, 0, 0, 0, 0, 0,    0};
    // The value falls back to 1, upright as stored, when none can be used. `damaged` separates a
    // block that is there but makes no sense from a file that simply offers no orientation.
    const struct {
        const char* name;
        std::vector<std::uint8_t> file;
        int value;
        bool damaged;
    } cases[] = {
        {"little endian", jpeg(little), 6, false},
        {"big endian", jpeg(big), 8, false},
        {"no orientation entry", jpeg({'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0}), 1, false},
        {"no EXIF block", {0xFF, 0xD8, 0xFF, 0xDA, 0, 2}, 1, false},
        {"not a JPEG", {'B', 'M', 0, 0}, 1, false},
        {"value 0",
         [&] {
             auto t = little;
             // Valid orientations run from 1 to 8.
             t[18] = 0;
             return jpeg(t);
         }(),
         1, true},
        {"a long, not a short",
         [&] {
             auto t = little;
             t[12] = 4;
             return jpeg(t);
         }(),
         1, true},
        {"entries beyond the block",
         [&] {
             auto t = little;
             // 200 entries of 12 bytes need 2400 bytes, and the whole block has 26.
             t[8] = 200;
             return jpeg(t);
         }(),
         1, true},
        {"IFD beyond the block",
         [&] {
             auto t = little;
             t[4] = 250;
             return jpeg(t);
         }(),
         1, true},
        {"no byte order",
         [&] {
             auto t = little;
             t[0] = 'X';
             return jpeg(t);
         }(),
         1, true},
        {"cut inside the block",
         [&] {
             auto f = jpeg(little);
             // Leaves 6 bytes of the TIFF data, which start at byte 18. This counts as no
             // orientation, not as damage.
             f.resize(24);
             return f;
         }(),
         1, false},
    };
    for (const auto& c : cases) {
        TMemoryStream stream(c.file);
        const TPhotoOrientation read = ReadPhotoOrientation(stream);
        EXPECT_EQ(read.value, c.value) << c.name;
        EXPECT_EQ(!read.damage.empty(), c.damaged) << c.name;
        // The stream must be back at its start, even after damage, so that the picture can be
        // loaded from it next.
        EXPECT_EQ(stream.Position(), 0) << c.name;
    }
}

TEST(Framing, TheDefaultFramingChangesNoByte) {
    const std::vector<unsigned char> file = Bmp24(NoisePicture(250, 140));
    for (TPlacement placement : {TPlacement::ActualSize, TPlacement::Fit, TPlacement::Fill}) {
        TBitmap plain;
        plain.SetPlacement(placement);
        TMemoryStream stream(file.data(), file.size());
        plain.LoadFromStream(stream);
        // Compares the framed path with the plain one, which never had a framing set.
        EXPECT_EQ(Framed<TBitmap>(file, placement, TFraming{}), ToRgb32(ComposeShown(plain, ClBtnFace)));
    }
}

} // namespace
