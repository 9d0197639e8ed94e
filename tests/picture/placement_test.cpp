// Fitting and filling the box: the placement's geometry, the area filter, and the bitmap and JPEG
// readers in both modes, against a straightforward calculation made here.
#include "area_reference.h"
#include "bitmap.h"
#include "exceptions.h"
#include "file_io.h"
#include "jpeg_image.h"
#include "picture.h"
#include "placement.h"
#include "qt_bridge.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// What a graphic shows in the box, as the window draws it.
QImage Box(TGraphic& graphic) {
    // Everything is brought to one pixel format here, so Differences can compare two boxes pixel
    // by pixel whatever RenderShown returns.
    return RenderShown(graphic, QColor::fromRgb(ClBtnFace)).convertToFormat(QImage::Format_RGB32);
}
// Takes a graphic returned by value, such as LoadBitmap's result. Inside, the named parameter is
// an lvalue, so the call goes to the overload above and does not recurse.
QImage Box(TGraphic&& graphic) {
    return Box(graphic);
}

// Counts the differing pixels, reporting the first few.
int Differences(const QImage& got, const QImage& want) {
    // A size mismatch is recorded as a failure of its own and the loops then cover just the
    // overlap, so a return of 0 means equal pictures only together with this check.
    EXPECT_EQ(got.size(), want.size());
    int differing = 0;
    // The counter is incremented only after the pixels have been found to differ, so it goes on
    // counting past the fifth while the messages stop there. Alpha is masked off.
    for (int y = 0; y < std::min(got.height(), want.height()); ++y)
        for (int x = 0; x < std::min(got.width(), want.width()); ++x)
            if ((got.pixel(x, y) & 0xFFFFFF) != (want.pixel(x, y) & 0xFFFFFF) && differing++ < 5)
                ADD_FAILURE() << "at " << x << "," << y << std::hex << ": " << got.pixel(x, y) << " want "
                              << want.pixel(x, y);
    return differing;
}

// ----- Pictures made here.

QRgb Noise(std::int64_t x, std::int64_t y) {
    // The colour depends on the coordinates alone, so the bitmap writer and the reference can each
    // call this and agree without sharing a picture. Unsigned arithmetic wraps, so large
    // coordinates are fine. Noise(0, 0) is 0 at each step and gives black.
    const std::uint64_t n =
        static_cast<std::uint64_t>(x) * 0x9E3779B1u + static_cast<std::uint64_t>(y) * 0x85EBCA77u;
    const std::uint64_t m = (n ^ (n >> 15)) * 0x2C1B3C6Du;
    return qRgb(static_cast<int>(m & 0xFF), static_cast<int>((m >> 8) & 0xFF),
                static_cast<int>((m >> 16) & 0xFF));
}

// Writes the low `count` bytes of v, lowest first, over what is already there. It does not grow
// the vector: at + count must not exceed its size.
void Put(Bytes& b, std::size_t at, std::uint64_t v, int count) {
    for (int i = 0; i < count; ++i)
        b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// An uncompressed bitmap with a 40-byte header: 24-bit from `pixel`, or `bits` <= 8 with a palette
// and each pixel's index from `index`.
Bytes WriteBitmap(std::int64_t w, std::int64_t h, int bits, bool topDown, const PixelAt& pixel,
                  const std::vector<QRgb>& palette = {},
                  const std::function<int(std::int64_t, std::int64_t)>& index = {}) {
    // Rows are padded to whole 32-bit units. 333 pixels of 1 bit give (333 + 31) / 32 = 11 units,
    // or 44 bytes; 300 pixels of 24 bits give exactly 900 bytes without padding.
    const std::int64_t stride = (w * bits + 31) / 32 * 4;
    // The pixels follow the 14-byte file header, the 40-byte info header and four bytes for each
    // palette entry.
    const std::size_t start = 54 + 4 * palette.size();
    // The zero fill matters: row padding and the header fields not written below, compression
    // among them, stay 0, and the packed pixels are ORed into these bytes.
    Bytes b(start + static_cast<std::size_t>(stride * h), 0);
    b[0] = 'B', b[1] = 'M';
    Put(b, 2, b.size(), 4);
    Put(b, 10, start, 4);
    Put(b, 14, 40, 4);
    Put(b, 18, static_cast<std::uint64_t>(w), 4);
    // A negative height marks rows stored from the top. The value goes through 32 bits so that it
    // is written in two's complement: -200 becomes 0xFFFFFF38.
    Put(b, 22,
        static_cast<std::uint32_t>(topDown ? -static_cast<std::int32_t>(h) : static_cast<std::int32_t>(h)),
        4);
    Put(b, 26, 1, 2);
    Put(b, 28, static_cast<std::uint64_t>(bits), 2);
    // A QRgb written low byte first comes out as blue, green, red, which is the palette's order;
    // the mask clears alpha for the reserved fourth byte. The header's colour count stays 0, which
    // stands for a full table, so a palette needs at least 1 << bits entries.
    for (std::size_t i = 0; i < palette.size(); ++i)
        Put(b, 54 + 4 * i, palette[i] & 0xFFFFFF, 4);
    for (std::int64_t y = 0; y < h; ++y) {
        // Picture row y is stored in file row h - 1 - y unless the bitmap is top-down: with h = 3,
        // row 0 lands in the last stored row.
        std::uint8_t* row = &b[start + static_cast<std::size_t>((topDown ? y : h - 1 - y) * stride)];
        for (std::int64_t x = 0; x < w; ++x) {
            // Exactly one of the two callbacks is used, `pixel` at 24 bits and `index` below that,
            // so the other may be left empty.
            if (bits == 24) {
                const QRgb c = pixel(x, y);
                row[x * 3] = static_cast<std::uint8_t>(qBlue(c));
                row[x * 3 + 1] = static_cast<std::uint8_t>(qGreen(c));
                row[x * 3 + 2] = static_cast<std::uint8_t>(qRed(c));
            } else {
                // The leftmost pixel takes the highest bits of its byte. At 2 bits, x = 5 starts
                // at bit 10: byte 1, shifted left by 8 - 2 - 2 = 4. An index must fit in `bits`,
                // or it would spill into its neighbour.
                const std::int64_t bit = x * bits;
                row[bit / 8] |= static_cast<std::uint8_t>(index(x, y) << (8 - bits - bit % 8));
            }
        }
    }
    return b;
}

// The placement is set before the stream is read, so the load itself is already done in that mode.
TBitmap LoadBitmap(const Bytes& bytes, TPlacement placement) {
    TMemoryStream stream(bytes);
    TBitmap bitmap;
    bitmap.SetPlacement(placement);
    bitmap.LoadFromStream(stream);
    return bitmap;
}

// A binary PPM or PGM.
QImage ReadPnm(const std::string& path) {
    // A null image stands for any failure. A file that cannot be opened leaves the magic empty and
    // so yields 0 channels; a header with comment lines fails to parse as numbers and is refused
    // as well.
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int width = 0, height = 0, maxValue = 0;
    in >> magic >> width >> height >> maxValue;
    // Exactly one whitespace byte separates the header from the pixels. Left unread, it would
    // shift each sample by a byte.
    in.get();
    const int channels = magic == "P6" ? 3 : magic == "P5" ? 1 : 0;
    if (channels == 0 || maxValue != 255 || width <= 0 || height <= 0)
        return {};
    QImage image(width, height, QImage::Format_RGB32);
    std::vector<unsigned char> row(static_cast<std::size_t>(width) * channels);
    for (int y = 0; y < height; ++y) {
        in.read(reinterpret_cast<char*>(row.data()), static_cast<std::streamsize>(row.size()));
        // Grey samples are spread over all three channels, so callers can compare both kinds of
        // file as RGB.
        for (int x = 0; x < width; ++x) {
            const unsigned char* p = &row[static_cast<std::size_t>(x) * channels];
            image.setPixel(x, y, channels == 3 ? qRgb(p[0], p[1], p[2]) : qRgb(p[0], p[0], p[0]));
        }
    }
    // Checking the stream after the last row turns a file that ends early into a null image rather
    // than one with unread rows.
    return in ? image : QImage();
}

// The image is captured by value, a cheap shared copy, so the returned function stays valid after
// the caller's image is gone. Coordinates must lie inside the image.
PixelAt PixelsOf(const QImage& image) {
    return [image](std::int64_t x, std::int64_t y) {
        return image.pixel(static_cast<int>(x), static_cast<int>(y));
    };
}

// The modes that go through the area filter; ActualSize does not scale and has a test of its own.
constexpr TPlacement Scaled[] = {TPlacement::Fit, TPlacement::Fill};

} // namespace

// ----- Geometry

TEST(PlaceInBox, ScalesRoundsAndCentresAsDefined) {
    struct Case {
        int w, h;
        TPlacement placement;
        QSize scaled;
        QPoint offset;
    };
    // Each row gives the scaled size and where its top left corner lies relative to the box:
    // positive offsets are margins, negative ones are parts cut off. For 1920x1080, fitting scales
    // by 176 / 1920, which gives 1080 * 176 / 1920 = 99 rows.
    const Case cases[] = {
        {1920, 1080, TPlacement::ActualSize, {1920, 1080}, {0, 0}},
        {1920, 1080, TPlacement::Fit, {176, 99}, {0, 16}},    // 99 rows, 33 spare: 16 above
        {1920, 1080, TPlacement::Fill, {235, 132}, {-29, 0}}, // 234.67 columns, 59 cut: 29 on the left
        {40, 30, TPlacement::Fit, {176, 132}, {0, 0}},        // scaled up
        {1, 1, TPlacement::Fit, {132, 132}, {22, 0}},
        {1, 1, TPlacement::Fill, {176, 176}, {0, -22}},
        {1, 10000, TPlacement::Fit, {1, 132}, {87, 0}}, // 0.0132 columns: at least 1
        {1, 10000, TPlacement::Fill, {176, 1760000}, {0, -879934}},
        {177, 132, TPlacement::Fill, {177, 132}, {0, 0}}, // one column cut: the left cut rounds down
        {179, 132, TPlacement::Fill, {179, 132}, {-1, 0}},
        {175, 132, TPlacement::Fit, {175, 132}, {0, 0}}, // one column spare: the left gap rounds down
        {100, 50, TPlacement::Fit, {176, 88}, {0, 22}},
        {2, 3, TPlacement::Fit, {88, 132}, {44, 0}},
        {3, 2, TPlacement::Fit, {176, 117}, {0, 7}}, // 117.33 rows
        {4, 3, TPlacement::Fill, {176, 132}, {0, 0}},
    };
    for (const Case& c : cases) {
        const TBoxPlacement placed = PlaceInBox(c.w, c.h, c.placement);
        EXPECT_EQ(placed.scaled, c.scaled) << c.w << "x" << c.h << " mode " << int(c.placement);
        EXPECT_EQ(placed.offset, c.offset) << c.w << "x" << c.h << " mode " << int(c.placement);
        // The reference's own geometry is held to the same table, so the pixel tests below do not
        // rest on a reference that places pictures differently.
        const Geometry g = ReferenceGeometry(c.w, c.h, c.placement);
        EXPECT_EQ(QSize(int(g.width), int(g.height)), c.scaled);
        EXPECT_EQ(QPoint(int(g.left), int(g.top)), c.offset);
    }
    // The shown window: all of a fitted picture, the box's worth of a filled one.
    EXPECT_EQ(PlaceInBox(1920, 1080, TPlacement::Fit).Window(), QRect(0, 0, 176, 99));
    // The window is in the scaled picture's coordinates, so the 29 columns cut on the left appear
    // here as its left edge. Adding the offset of -29 brings it to the box's column 0.
    EXPECT_EQ(PlaceInBox(1920, 1080, TPlacement::Fill).Window(), QRect(29, 0, 176, 132));
    // A side past int's range is held there instead of wrapping.
    const TBoxPlacement extreme = PlaceInBox(1, std::numeric_limits<std::int32_t>::max(), TPlacement::Fill);
    // The height would be 176 * 2147483647 = 377957121872 rows, far beyond int, while the window
    // still has to come out at the size of the box.
    EXPECT_EQ(extreme.scaled, QSize(176, std::numeric_limits<int>::max()));
    EXPECT_EQ(extreme.Window().Size(), QSize(176, 132));
}

// ----- The filter on its own: rows in any order and in pieces give the same bytes.

TEST(AreaFilter, RowsInAnyOrderAndInPiecesGiveTheReference) {
    // Nine columns in every 37 share one colour, so each row feeds the filter through AddRun as
    // well as AddPixels.
    const QImage picture = [] {
        QImage image(301, 203, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, x % 37 < 9 ? qRgb(10, 200, 30) : Noise(x, y)); // runs and noise
        return image;
    }();
    for (TPlacement placement : Scaled) {
        const TBoxPlacement placed = PlaceInBox(picture.width(), picture.height(), placement);
        const TRect window = placed.Window();
        // The filter is told the source size, the size it scales to and which part of the scaled
        // picture is wanted; it produces pixels for that window alone.
        TAreaFilter filter(FromQt(picture.size()), placed.scaled, window);
        std::vector<int> rows;
        for (int y = 0; y < picture.height(); ++y)
            rows.push_back(y);
        // The order differs from run to run, since the result must not depend on any particular
        // one.
        std::shuffle(rows.begin(), rows.end(), *QRandomGenerator::global());
        for (int y : rows) {
            const auto* line = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
            // Pieces of uneven length, right to left, the single-colour stretches as runs.
            for (int x = picture.width(); x > 0;) {
                // A piece holds 1 to 23 pixels, so `from` is always below x and the loop ends. In
                // row 0 with x = 301, 2107 % 23 is 14, so the first piece covers columns 286 to
                // 300.
                const int from = std::max(0, x - 1 - (x * 7 + y) % 23);
                int at = from;
                while (at < x) {
                    if (line[at] == qRgb(10, 200, 30)) {
                        // The run stops at the end of the piece, so one stretch of colour may
                        // reach the filter as several adjoining runs.
                        int end = at;
                        while (end < x && line[end] == line[at])
                            ++end;
                        filter.AddRun(at, line[at], end - at);
                        at = end;
                    } else {
                        filter.AddPixels(at, line + at, 1);
                        ++at;
                    }
                }
                x = from;
            }
            // The row is finished once all its pieces are in; finishing after each piece is
            // covered by the next test.
            filter.FinishRow(y);
        }
        QImage box(176, 132, QImage::Format_RGB32);
        box.fill(ClBtnFace);
        // The window's corner plus the offset is where the result belongs in the box. Filling
        // scales 301x203 to 196x132, so the window starts at column 10, the offset is -10 and the
        // drawing starts at 0. Fitting leaves the margins in the background colour.
        QPainter(&box).drawImage(ToQt(window.TopLeft() + placed.offset), ToRgb32(filter.Result()));
        EXPECT_EQ(
            Differences(box, ReferenceBox(picture.width(), picture.height(), PixelsOf(picture), placement)),
            0);
        // The whole-picture helper gives the same.
        EXPECT_EQ(AreaFilter(FromQImage(picture), placed.scaled, window), filter.Result());
    }
}

// A row finished after each of its pieces (as a run-length walk that moves along its row finishes it)
// counts once; rows never given are black; taking the result gives what Result() gives.
TEST(AreaFilter, RowsFinishedPieceByPieceAndRowsNeverGiven) {
    for (const QSize size : {QSize(301, 203), QSize(37, 29)}) { // scaled down, scaled up
        QImage picture(size, QImage::Format_RGB32);
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                picture.setPixel(x, y, Noise(x, y));
        // Leaves out rows 3, 8, 13 and so on, so that gaps lie between rows that are given.
        const auto skipped = [](int y) { return y % 5 == 3; };
        QImage gapped = picture; // what the filter is given, the missing rows black
        for (int y = 0; y < gapped.height(); ++y)
            if (skipped(y))
                for (int x = 0; x < gapped.width(); ++x)
                    gapped.setPixel(x, y, qRgb(0, 0, 0));
        for (TPlacement placement : Scaled) {
            const TBoxPlacement placed = PlaceInBox(size.width(), size.height(), placement);
            TAreaFilter filter(FromQt(size), placed.scaled, placed.Window());
            for (int y = size.height() - 1; y >= 0; --y) { // bottom up, as bitmaps store their rows
                if (skipped(y))
                    continue;
                const auto* line = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
                // The last piece is shorter: one pixel for a width of 301, seven for 37. The wide
                // picture's rows are thus finished 31 times each, the narrow one's 4 times.
                for (int x = 0; x < size.width(); x += 10) {
                    filter.AddPixels(x, line + x, std::min(10, size.width() - x));
                    filter.FinishRow(y);
                }
            }
            // The expectation comes from the filter's own helper over a picture with the gaps
            // painted black. The test above is what ties that helper to the independent reference.
            const TRgbImage expected = AreaFilter(FromQImage(gapped), placed.scaled, placed.Window());
            EXPECT_EQ(filter.Result(), expected) << size.width() << " mode " << int(placement);
            // Take() is called last, since the filter is not used again once its result has been
            // taken.
            EXPECT_EQ(filter.Take(), expected) << size.width() << " mode " << int(placement);
        }
    }
}

// ----- Bitmaps against the reference, byte for byte.

TEST(FitAndFill, BitmapsOfEveryShapeAreTheReferenceExactly) {
    struct Shape {
        int w, h;
        const char* what;
    };
    const Shape shapes[] = {
        {640, 480, "larger"}, {41, 29, "smaller"},    {900, 70, "wider"},  {60, 700, "taller"},
        {1, 1, "one pixel"},  {1, 10000, "a column"}, {10000, 1, "a row"}, {176, 132, "the box's size"},
    };
    for (const Shape& s : shapes)
        for (bool topDown : {false, true})
            for (TPlacement placement : Scaled) {
                SCOPED_TRACE(std::string(s.what) + (topDown ? " top-down" : " bottom-up") +
                             (placement == TPlacement::Fit ? " fit" : " fill"));
                TBitmap bitmap = LoadBitmap(WriteBitmap(s.w, s.h, 24, topDown, Noise), placement);
                // Width() goes on reporting the picture's own width, not the scaled or shown one.
                EXPECT_EQ(bitmap.Width(), s.w);
                EXPECT_EQ(Differences(Box(bitmap), ReferenceBox(s.w, s.h, Noise, placement)), 0);
            }
}

TEST(FitAndFill, PalettedDepthsAndWideRowsAreTheReferenceExactly) {
    // Sampling the noise along one line gives the entries varied colours, so a wrongly decoded
    // index shows up as a wrong colour.
    const std::vector<QRgb> palette = [] {
        std::vector<QRgb> p;
        for (int i = 0; i < 256; ++i)
            p.push_back(Noise(i, 999));
        return p;
    }();
    // Returns the index function for one depth. `bits` is captured by value because the outer call
    // has ended by the time the inner function runs. The remainder keeps each index inside the
    // palette: at 2 bits, x = 3 and y = 2 give 39 + 14 + 6 = 59, and 59 % 4 = 3.
    auto index = [](int bits) {
        return [bits](std::int64_t x, std::int64_t y) {
            return static_cast<int>((x * 13 + y * 7 + x * y) % (1 << bits));
        };
    };
    struct Case {
        std::int64_t w, h;
        int bits;
    };
    // 400,000 24-bit pixels and 9,000,000 1-bit ones make rows of over a megabyte, read in pieces.
    const Case cases[] = {{333, 211, 1}, {333, 211, 2},   {333, 211, 4},
                          {333, 211, 8}, {9000000, 2, 1}, {400000, 2, 24}};
    for (const Case& c : cases)
        for (TPlacement placement : Scaled) {
            SCOPED_TRACE(std::to_string(c.bits) + "-bit " + std::to_string(c.w) + " wide, mode " +
                         std::to_string(int(placement)));
            const auto at = index(c.bits);
            // For palettes, the reference looks up the same index function the writer packs. The
            // lambda refers to `at` and `palette`, so both must outlive it.
            const PixelAt pixel =
                c.bits == 24 ? PixelAt(Noise) : PixelAt([&](std::int64_t x, std::int64_t y) {
                    return palette[static_cast<std::size_t>(at(x, y))];
                });
            // A 24-bit file gets no palette at all; the others get exactly the 1 << bits entries
            // their depth can address.
            const std::vector<QRgb> used(palette.begin(), palette.begin() + (c.bits == 24 ? 0 : 1 << c.bits));
            TBitmap bitmap = LoadBitmap(WriteBitmap(c.w, c.h, c.bits, false, pixel, used, at), placement);
            EXPECT_EQ(Differences(Box(bitmap), ReferenceBox(c.w, c.h, pixel, placement)), 0);
        }
}

TEST(FitAndFill, Rle4RowsAreTheReferenceExactly) {
    const int w = 301, h = 157;
    auto index = [](std::int64_t x, std::int64_t y) { return static_cast<int>((x / 5 + y / 3) % 16); };
    std::vector<QRgb> palette;
    for (int i = 0; i < 16; ++i)
        palette.push_back(Noise(i, 7));
    // Runs of two pixels per byte pair, an end of line per row, then end of bitmap.
    Bytes pixels;
    // Compressed rows are stored bottom up, so the picture's last row is written first.
    for (int y = h - 1; y >= 0; --y) {
        // Each pair is a count and a byte with two indices, the high half used first. With 301
        // columns, the last pair of a row has a count of 1 and its low half is just filler.
        for (int x = 0; x < w; x += 2) {
            const int count = std::min(2, w - x);
            pixels.push_back(static_cast<std::uint8_t>(count));
            pixels.push_back(
                static_cast<std::uint8_t>(index(x, y) << 4 | (count == 2 ? index(x + 1, y) : 0)));
        }
        pixels.insert(pixels.end(), {0, 0});
    }
    pixels.insert(pixels.end(), {0, 1});
    // The plain writer is used only for its headers and palette: it makes a single 4-bit row, and
    // the empty pixel function is not called at that depth.
    Bytes file = WriteBitmap(w, 1, 4, false, {}, palette, index);
    // 54 header bytes and 16 palette entries of four bytes are kept; the uncompressed row behind
    // them is dropped to make room for the coded pixels.
    file.resize(54 + 64);
    // The header still says one row, so the real height is patched in along with the compression.
    Put(file, 22, h, 4);
    Put(file, 30, 2, 4); // RLE4
    file.insert(file.end(), pixels.begin(), pixels.end());
    // The file size is written again last, once the coded pixels have been appended.
    Put(file, 2, file.size(), 4);
    const PixelAt pixel = [&](std::int64_t x, std::int64_t y) {
        return palette[static_cast<std::size_t>(index(x, y))];
    };
    for (TPlacement placement : Scaled)
        EXPECT_EQ(Differences(Box(LoadBitmap(file, placement)), ReferenceBox(w, h, pixel, placement)), 0);
}

// Every kind the reference writer makes (core and info headers, 1 to 32 bits, RLE8, bit fields),
// against ImageMagick's decode of the whole picture.
TEST(FitAndFill, EveryFixtureKindIsTheReferenceOfItsWholeDecode) {
    DIR* dir = ::opendir(BITMAP_FIXTURE_DIR);
    ASSERT_NE(dir, nullptr);
    std::vector<std::string> names;
    // The length check leaves out a file named just ".bmp", whose base name would be empty.
    while (dirent* entry = ::readdir(dir))
        if (std::string name = entry->d_name; name.size() > 4 && name.ends_with(".bmp"))
            names.push_back(name.substr(0, name.size() - 4));
    ::closedir(dir);
    // Without a minimum, an empty or wrong directory would let the loop below pass without testing
    // anything.
    ASSERT_GE(names.size(), 20u);
    for (const std::string& name : names) {
        const std::string base = std::string(BITMAP_FIXTURE_DIR) + "/" + name;
        const QImage whole = ReadPnm(base + ".ppm.whole");
        ASSERT_FALSE(whole.isNull()) << name;
        for (TPlacement placement : Scaled) {
            SCOPED_TRACE(name + (placement == TPlacement::Fit ? " fit" : " fill"));
            // The stream is opened again for each placement, because loading moves its position.
            TFileStream stream(base + ".bmp");
            TBitmap bitmap;
            bitmap.SetPlacement(placement);
            bitmap.LoadFromStream(stream);
            EXPECT_EQ(Differences(Box(bitmap),
                                  ReferenceBox(whole.width(), whole.height(), PixelsOf(whole), placement)),
                      0);
        }
    }
}

TEST(FitAndFill, CutShortDataIsBlackAndHostileSizesStayBounded) {
    // A cut-short file: the missing rows count as black, as at actual size.
    Bytes file = WriteBitmap(300, 200, 24, false, Noise);
    const std::size_t kept = 54 + 900 * 120 + 450; // 120 whole rows and half of the next
    file.resize(kept);
    // Rows are stored bottom up, so the cut removes the top of the picture. File row 120 is y =
    // 79, where 450 bytes hold the left 150 pixels; rows 0 to 78 are missing entirely.
    const PixelAt cut = [](std::int64_t x, std::int64_t y) {
        const std::int64_t fileRow = 199 - y;
        return fileRow < 120 || (fileRow == 120 && x < 150) ? Noise(x, y) : qRgb(0, 0, 0);
    };
    for (TPlacement placement : Scaled)
        EXPECT_EQ(Differences(Box(LoadBitmap(file, placement)), ReferenceBox(300, 200, cut, placement)), 0);

    // Sizes no file could hold: the headers and a few bytes load at once, the window all black.
    struct Case {
        std::int32_t w, h;
        std::uint32_t compression;
        int bits;
    };
    const std::int32_t most = std::numeric_limits<std::int32_t>::max();
    const Case cases[] = {
        {most, most, 0, 24}, {1, most, 0, 24}, {most, 1, 0, 1}, {most, most, 1, 8}, {1, -most, 0, 8}};
    for (const Case& c : cases)
        for (TPlacement placement : Scaled) {
            // A valid 1x1 file is written first and its header patched afterwards, because the
            // writer would otherwise allocate the whole declared size.
            Bytes hostile = WriteBitmap(1, 1, c.bits, false, Noise,
                                        std::vector<QRgb>(c.bits == 24 ? 0 : 256, qRgb(255, 255, 255)),
                                        [](std::int64_t, std::int64_t) { return 0; });
            Put(hostile, 18, static_cast<std::uint32_t>(c.w), 4);
            Put(hostile, 22, static_cast<std::uint32_t>(c.h), 4);
            Put(hostile, 30, c.compression, 4);
            if (c.compression == 1)
                hostile.insert(hostile.end(),
                               {255, 1, 255, 1, 0, 0, 3, 1}); // two runs of 255, a line's end, ...
            TBitmap bitmap = LoadBitmap(hostile, placement);
            EXPECT_EQ(bitmap.Width(), c.w);
            // A negative height only says that the rows run top-down, so the geometry is worked
            // out from its magnitude, widened to 64 bits before the sign is turned.
            const TBoxPlacement placed = PlaceInBox(c.w, c.h < 0 ? -std::int64_t{c.h} : c.h, placement);
            EXPECT_EQ(bitmap.Shown().Size(), placed.Window().Size());
            EXPECT_EQ(bitmap.ShownAt(), placed.Window().TopLeft() + placed.offset);
        }
}

TEST(FitAndFill, ActualSizeIsTheDefaultAndUnchanged) {
    const Bytes file = WriteBitmap(300, 200, 24, false, Noise);
    // No placement is set here, so the checks below see the default.
    TBitmap plain;
    TMemoryStream stream(file);
    plain.LoadFromStream(stream);
    EXPECT_EQ(plain.Placement(), TPlacement::ActualSize);
    // The picture is larger than the box both ways, so the shown part is cut to exactly the box.
    EXPECT_EQ(ToRgb32(plain.Shown()).size(), QSize(176, 132));
    EXPECT_EQ(Differences(Box(plain), ReferenceBox(300, 200, Noise, TPlacement::ActualSize)), 0);
}

// ----- JPEG: DCT-scaled, then filtered, close to the filter over the full decode.

TEST(FitAndFill, JpegIsCloseToTheReferenceOfItsFullDecode) {
    // The limit is the mean absolute difference per colour channel, on the 0 to 255 scale. A limit
    // of 0.0 therefore demands identical pixels.
    struct Case {
        const char* name;
        double mostMeanDifference;
    };
    // large: decoded at an eighth; c420: at 6/8; grey: quantised as at actual size; small: scaled up
    // from its full decode, so exactly the reference.
    const Case cases[] = {{"large", 1.0}, {"c420", 1.0}, {"progressive", 1.0},
                          {"grey", 1.0},  {"cmyk", 1.0}, {"small", 0.0}};
    for (const Case& c : cases)
        for (TPlacement placement : Scaled) {
            SCOPED_TRACE(std::string(c.name) + (placement == TPlacement::Fit ? " fit" : " fill"));
            const std::string base = std::string(JPEG_FIXTURES) + "/" + c.name;
            const QImage full = ReadPnm(base + ".pnm");
            ASSERT_FALSE(full.isNull());
            TFileStream stream(base + ".jpg");
            TJPEGImage jpeg;
            jpeg.SetPlacement(placement);
            jpeg.LoadFromStream(stream);
            const QImage got = Box(jpeg);
            const QImage want = ReferenceBox(full.width(), full.height(), PixelsOf(full), placement);
            const TBoxPlacement placed = PlaceInBox(full.width(), full.height(), placement);
            // The window is in scaled-picture coordinates; moving it by the offset gives the
            // rectangle the picture covers in the box.
            const QRect window = ToQt(placed.Window()).translated(ToQt(placed.offset));
            double difference = 0;
            int outside = 0;
            for (int y = 0; y < 132; ++y)
                for (int x = 0; x < 176; ++x) {
                    const QRgb a = got.pixel(x, y), b = want.pixel(x, y);
                    // Margin pixels must be exactly the background and are left out of the sum,
                    // since their perfect match would pull the mean down.
                    if (!window.contains(x, y)) {
                        outside += (a & 0xFFFFFF) != (ClBtnFace & 0xFFFFFF);
                        continue;
                    }
                    difference += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
                                  std::abs(qBlue(a) - qBlue(b));
                }
            // Three channels are summed for each pixel in the window, hence the divisor.
            const double mean = difference / (3.0 * window.width() * window.height());
            EXPECT_LE(mean, c.mostMeanDifference);
            EXPECT_EQ(outside, 0);
            // Not trivially close: the picture is not flat.
            EXPECT_NE(got.pixel(window.left() + 10, window.top() + 10),
                      got.pixel(window.right() - 10, window.bottom() - 10));
        }
}

TEST(FitAndFill, JpegDecodingErrorsKeepTheRowsBeforeThem) {
    const std::string base = std::string(JPEG_FIXTURES) + "/";
    for (TPlacement placement : Scaled) {
        // An empty file fails at the first draw, once, and shows black where the picture lies.
        TMemoryStream empty(nullptr, 0);
        TJPEGImage jpeg;
        jpeg.SetPlacement(placement);
        jpeg.LoadFromStream(empty);
        // Loading the empty stream raises nothing; the error appears when decoding. The second
        // call must be silent, so a failed picture drawn again and again reports its error once.
        EXPECT_THROW(jpeg.Decode(), EJPEG);
        EXPECT_NO_THROW(jpeg.Decode());
        EXPECT_EQ(ToRgb32(jpeg.Shown()).size(), QSize(0, 0)); // 0 x 0 declared: nothing to place
        // A cut-short file decodes with the library's fill, as djpeg shows it.
        TFileStream cut(base + "c420_cut.jpg");
        TJPEGImage cutJpeg;
        cutJpeg.SetPlacement(placement);
        cutJpeg.LoadFromStream(cut);
        // Missing data at the end is not an error for the decoder, unlike the empty file above.
        EXPECT_NO_THROW(cutJpeg.Decode());
        const QImage full = ReadPnm(base + "c420_cut.pnm");
        const QImage want = ReferenceBox(full.width(), full.height(), PixelsOf(full), placement);
        const QImage got = Box(cutJpeg);
        // Only the green channel is compared here, over the whole box, so the sum is divided by
        // the pixel count without a factor of three.
        double difference = 0;
        for (int y = 0; y < 132; ++y)
            for (int x = 0; x < 176; ++x)
                difference += std::abs(qGreen(got.pixel(x, y)) - qGreen(want.pixel(x, y)));
        EXPECT_LE(difference / (176 * 132), 1.0);
    }
}

// ----- Placing the current picture again.

TEST(ChangePlacement, GivesTheSamePixelsAsAFreshLoadInThatMode) {
    TempDir dir;
    const std::string bmp = dir / "picture.bmp", jpg = std::string(JPEG_FIXTURES) + "/c420.jpg";
    WriteAll(bmp, WriteBitmap(640, 480, 24, false, Noise));
    for (const std::string& name : {bmp, jpg}) {
        TPicture kept;
        // With the bytes kept, ChangePlacement can decode the picture again without going back to
        // the file.
        kept.SetKeepFileBytes(true);
        int changes = 0;
        kept.OnChange = [&] { ++changes; };
        kept.LoadFromFile(name);
        for (TPlacement placement :
             {TPlacement::Fit, TPlacement::Fill, TPlacement::ActualSize, TPlacement::Fit}) {
            SCOPED_TRACE(name + " mode " + std::to_string(int(placement)));
            kept.ChangePlacement(placement);
            TPicture fresh; // streams from the file
            fresh.SetPlacement(placement);
            fresh.LoadFromFile(name);
            EXPECT_EQ(kept.Graphic()->Placement(), placement);
            EXPECT_EQ(Differences(Box(*kept.Graphic()), Box(*fresh.Graphic())), 0);
        }
        // One change for the load and one for each of the four placements, each of which differs
        // from the one before it. The count is taken before the further changes below.
        EXPECT_EQ(changes, 5);
        // The kept bytes outlive the file: the picture is placed again from them.
        if (name == bmp) {
            // The loop ended on Fit, so this is the fitted picture. Going to Fill and back makes
            // it be placed anew, and the result must match this copy.
            const QImage before = Box(*kept.Graphic());
            // The file now holds a small black picture, so a reload from disk would show up at
            // once as a difference. Only the temporary bitmap is overwritten, not the JPEG
            // fixture.
            WriteAll(bmp, WriteBitmap(10, 10, 24, false,
                                      [](std::int64_t, std::int64_t) { return qRgb(0, 0, 0); }));
            kept.ChangePlacement(TPlacement::Fill);
            kept.ChangePlacement(TPlacement::Fit);
            EXPECT_EQ(Differences(Box(*kept.Graphic()), before), 0);
        }
    }
    // Nothing loaded: the placement is only remembered for the next load.
    TPicture empty;
    // Keeping bytes is switched on although there are none yet, so this also covers changing the
    // placement with nothing to decode: no graphic may appear.
    empty.SetKeepFileBytes(true);
    empty.ChangePlacement(TPlacement::Fill);
    EXPECT_EQ(empty.Graphic(), nullptr);
    EXPECT_EQ(empty.Placement(), TPlacement::Fill);
}
