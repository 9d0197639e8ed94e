#include "bitmap.h"
#include "exceptions.h"
#include "file_io.h"
#include "messages.h"
#include "qt_bridge.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

void PutU16(Bytes& b, std::size_t at, std::uint32_t v) {
    b[at] = v & 0xFF;
    b[at + 1] = (v >> 8) & 0xFF;
}
void PutU32(Bytes& b, std::size_t at, std::uint32_t v) {
    PutU16(b, at, v & 0xFFFF);
    PutU16(b, at + 2, v >> 16);
}

// A bitmap file written field by field, so each kind and each fault can be made on purpose.
struct BitmapFile {
    std::uint32_t headerSize = 40;
    std::int32_t width = 1;
    std::int32_t height = 1;
    std::uint16_t planes = 1;
    std::uint16_t bits = 24;
    std::uint32_t compression = 0;
    std::uint32_t clrUsed = 0;
    std::vector<std::uint32_t> masks;   // inside the header from 52 bytes on, after it below that
    std::vector<std::uint32_t> palette; // 0xRRGGBB; 3 bytes each after a 12-byte header, else 4;
                                        // its length is the colours used unless clrUsed says
    Bytes pixels;
    std::optional<std::uint32_t> offBits; // right after the colour table unless given
    const char* signature = "BM";

    Bytes Make() const {
        Bytes info(124, 0);
        PutU32(info, 0, headerSize);
        if (headerSize == 12) {
            PutU16(info, 4, static_cast<std::uint32_t>(width));
            PutU16(info, 6, static_cast<std::uint32_t>(height));
            PutU16(info, 8, planes);
            PutU16(info, 10, bits);
        } else {
            PutU32(info, 4, static_cast<std::uint32_t>(width));
            PutU32(info, 8, static_cast<std::uint32_t>(height));
            PutU16(info, 12, planes);
            PutU16(info, 14, bits);
            PutU32(info, 16, compression);
            PutU32(info, 32, clrUsed != 0 ? clrUsed : static_cast<std::uint32_t>(palette.size()));
            if (headerSize >= 52)
                for (std::size_t i = 0; i < masks.size(); ++i)
                    PutU32(info, 40 + 4 * i, masks[i]);
        }
        info.resize(std::min<std::uint32_t>(headerSize, 124));
        if (headerSize < 52)
            for (std::uint32_t m : masks)
                info.insert(info.end(), {std::uint8_t(m), std::uint8_t(m >> 8), std::uint8_t(m >> 16),
                                         std::uint8_t(m >> 24)});
        for (std::uint32_t c : palette) {
            info.insert(info.end(), {std::uint8_t(c), std::uint8_t(c >> 8), std::uint8_t(c >> 16)});
            if (headerSize != 12)
                info.push_back(0);
        }
        Bytes file(14 + info.size() + pixels.size(), 0);
        file[0] = signature[0];
        file[1] = signature[1];
        PutU32(file, 2, static_cast<std::uint32_t>(file.size()));
        PutU32(file, 10, offBits.value_or(static_cast<std::uint32_t>(14 + info.size())));
        std::copy(pixels.begin(), pixels.end(), std::copy(info.begin(), info.end(), file.begin() + 14));
        return file;
    }
};

TBitmap Load(const Bytes& bytes) {
    TMemoryStream stream(bytes);
    TBitmap bitmap;
    bitmap.LoadFromStream(stream);
    return bitmap;
}

// The kept pixels as 0xRRGGBB, row after row. Each must be opaque, as RGB32 requires.
std::vector<std::uint32_t> Pixels(const TBitmap& bitmap) {
    std::vector<std::uint32_t> out;
    const QImage& image = ToRgb32(bitmap.Shown());
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (qAlpha(pixel) != 255)
                ADD_FAILURE() << "alpha " << qAlpha(pixel) << " at " << x << "," << y;
            out.push_back(pixel & 0xFFFFFF);
        }
    return out;
}

std::string Refusal(const Bytes& bytes) {
    try {
        Load(bytes);
        return "loaded";
    } catch (const EReadError& e) {
        return "EReadError: " + e.Message();
    } catch (const EInvalidGraphic& e) {
        return "EInvalidGraphic: " + e.Message();
    }
}

const std::string ReadError = std::string("EReadError: ") + Msg::StreamRead;
const std::string NotValid = std::string("EInvalidGraphic: ") + Msg::InvalidBitmap;

// A 2 x 2 picture, 24 bits, bottom-up: the last two pixels in the file are the top row.
BitmapFile Plain24() {
    BitmapFile f;
    f.width = 2;
    f.height = 2;
    f.pixels = {0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0, 0,  // bottom: red, green
                0xFF, 0x00, 0x00, 0x10, 0x20, 0x30, 0, 0}; // top: blue, 0x302010
    return f;
}

} // namespace

// ----- Kinds an independent decoder can check: files made by ImageMagick, compared pixel for pixel.

namespace {

struct FixtureKind {
    const char* name;
    std::uint32_t headerSize;
    int bits;
    std::uint32_t compression;
    int width, height;
};

void PrintTo(const FixtureKind& kind, std::ostream* os) {
    *os << kind.name;
}

std::string FixturePath(const std::string& name) {
    return std::string(BITMAP_FIXTURE_DIR) + "/" + name;
}

// A binary PPM as written by the reference decoder.
QImage ReadPpm(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int width = 0, height = 0, maxValue = 0;
    in >> magic >> width >> height >> maxValue;
    in.get();
    if (magic != "P6" || maxValue != 255 || width <= 0 || height <= 0)
        return {};
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::array<char, 3> rgb{};
            in.read(rgb.data(), 3);
            image.setPixel(x, y,
                           qRgb(static_cast<unsigned char>(rgb[0]), static_cast<unsigned char>(rgb[1]),
                                static_cast<unsigned char>(rgb[2])));
        }
    return in ? image : QImage();
}

class ImageMagickFixture : public ::testing::TestWithParam<FixtureKind> {};

} // namespace

TEST_P(ImageMagickFixture, MatchesTheReferenceDecoderPixelForPixel) {
    const FixtureKind& kind = GetParam();
    const std::string path = FixturePath(std::string(kind.name) + ".bmp");
    const Bytes bytes = ReadAll(path);
    ASSERT_GT(bytes.size(), 54u) << path;
    // The writer made the kind this case stands for.
    const std::uint32_t headerSize = bytes[14] | bytes[15] << 8;
    ASSERT_EQ(headerSize, kind.headerSize);
    if (headerSize == 12) {
        ASSERT_EQ(bytes[24], kind.bits);
    } else {
        ASSERT_EQ(bytes[28], kind.bits);
        ASSERT_EQ(bytes[30], kind.compression);
    }

    TFileStream stream(path);
    TBitmap bitmap;
    bitmap.LoadFromStream(stream);
    EXPECT_FALSE(bitmap.Empty());
    EXPECT_EQ(bitmap.Width(), kind.width);
    EXPECT_EQ(bitmap.Height(), kind.height);

    const QImage expected = ReadPpm(FixturePath(std::string(kind.name) + ".ppm.expected"));
    ASSERT_FALSE(expected.isNull());
    const QImage& shown = ToRgb32(bitmap.Shown());
    ASSERT_EQ(shown.format(), QImage::Format_RGB32);
    ASSERT_EQ(shown.size(), QSize(std::min(kind.width, ShownWidth), std::min(kind.height, ShownHeight)));
    ASSERT_EQ(shown.size(), expected.size());
    int differing = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            if ((shown.pixel(x, y) & 0xFFFFFF) != (expected.pixel(x, y) & 0xFFFFFF) && differing++ < 5)
                ADD_FAILURE() << "at " << x << "," << y << std::hex << ": " << shown.pixel(x, y) << " vs "
                              << expected.pixel(x, y);
    EXPECT_EQ(differing, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ImageMagickFixture,
    ::testing::Values(FixtureKind{"core24", 12, 24, 0, 300, 200}, FixtureKind{"core8", 12, 8, 0, 300, 200},
                      FixtureKind{"core4", 12, 4, 0, 100, 50}, FixtureKind{"core1", 12, 1, 0, 300, 200},
                      FixtureKind{"info24", 40, 24, 0, 300, 200},
                      FixtureKind{"info24_small", 40, 24, 0, 100, 50},
                      FixtureKind{"info32", 40, 32, 0, 300, 200}, FixtureKind{"info8", 40, 8, 0, 300, 200},
                      FixtureKind{"info4", 40, 4, 0, 300, 200}, FixtureKind{"info1", 40, 1, 0, 300, 200},
                      FixtureKind{"rle8", 40, 8, 1, 300, 200}, FixtureKind{"rle8_small", 40, 8, 1, 100, 50},
                      FixtureKind{"v4_24", 108, 24, 0, 300, 200}, FixtureKind{"v4_1", 108, 1, 0, 100, 50},
                      FixtureKind{"v4_565", 108, 16, 3, 300, 200}, FixtureKind{"v5_24", 124, 24, 0, 300, 200},
                      FixtureKind{"v5_8", 124, 8, 0, 300, 200}, FixtureKind{"v5_rle8", 124, 8, 1, 100, 50},
                      FixtureKind{"v5_555", 124, 16, 3, 300, 200},
                      FixtureKind{"v5_32", 124, 32, 3, 300, 200}),
    [](const ::testing::TestParamInfo<FixtureKind>& info) { return std::string(info.param.name); });

// ----- Kinds the reference writer cannot make, with their pixels known by construction.

TEST(Bitmap, HandMadeKindsDecodeToTheirKnownPixels) {
    struct Case {
        const char* what;
        BitmapFile file;
        int width, height;
        std::vector<std::uint32_t> expected; // top row first
    };
    std::vector<Case> cases;

    cases.push_back({"24 bits, bottom-up", Plain24(), 2, 2, {0x0000FF, 0x302010, 0xFF0000, 0x00FF00}});
    {
        BitmapFile f = Plain24();
        f.height = -2;
        cases.push_back({"24 bits, top-down", f, 2, 2, {0xFF0000, 0x00FF00, 0x0000FF, 0x302010}});
    }
    for (std::uint32_t size : {16u, 20u, 36u, 64u}) {
        BitmapFile f = Plain24();
        f.headerSize = size;
        cases.push_back({"OS/2 2 header", f, 2, 2, {0x0000FF, 0x302010, 0xFF0000, 0x00FF00}});
    }
    {
        // A palette shorter than 8 bits allow: index 3 and up lie past it and show black.
        BitmapFile f;
        f.headerSize = 64;
        f.bits = 8;
        f.width = 5;
        f.clrUsed = 3;
        f.palette = {0x112233, 0x445566, 0x778899};
        f.pixels = {0, 1, 2, 3, 255, 0, 0, 0};
        cases.push_back({"8 bits, short palette", f, 5, 1, {0x112233, 0x445566, 0x778899, 0, 0}});
    }
    {
        BitmapFile f;
        f.bits = 2;
        f.width = 5;
        f.height = 2;
        f.palette = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
        f.pixels = {0b00011011, 0b01000000, 0, 0,  // bottom: 0 1 2 3 1
                    0b11100100, 0b11000000, 0, 0}; // top: 3 2 1 0 3
        cases.push_back(
            {"2 bits",
             f,
             5,
             2,
             {0x0000FF, 0x00FF00, 0xFF0000, 0, 0x0000FF, 0, 0xFF0000, 0x00FF00, 0x0000FF, 0xFF0000}});
    }
    {
        BitmapFile f;
        f.bits = 16;
        f.width = 3;
        f.pixels = {0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x80, 0, 0}; // 5-5-5; the top bit means nothing
        cases.push_back({"16 bits 5-5-5", f, 3, 1, {0xFF0000, 0x00FF00, 0x0000FF}});
    }
    {
        BitmapFile f;
        f.bits = 32;
        f.width = 2;
        f.pixels = {0x30, 0x20, 0x10, 0x00, 0x01, 0x02, 0x03, 0xFF}; // B, G, R, unused
        cases.push_back({"32 bits B,G,R,x", f, 2, 1, {0x102030, 0x030201}});
    }
    {
        // Masks after a 40-byte header: 10 bits of red, green with a gap (its span is 12 bits), no
        // blue at all.
        BitmapFile f;
        f.bits = 32;
        f.compression = 3;
        f.width = 3;
        f.masks = {0x3FF00000, 0x00000F0F, 0};
        f.pixels = {0x00, 0x00, 0xF0, 0x3F, 0x0F, 0x0F, 0, 0, 0x00, 0x08, 0x00, 0x20};
        cases.push_back({"bitfields with odd masks", f, 3, 1, {0xFF0000, 0x00F000, 0x808000}});
    }
    {
        // BI_ALPHABITFIELDS after a 40-byte header; the alpha channel is not blended.
        BitmapFile f;
        f.bits = 16;
        f.compression = 6;
        f.width = 2;
        f.masks = {0x0F00, 0x00F0, 0x000F, 0xF000};
        f.pixels = {0x00, 0x0F, 0x48, 0x06};
        cases.push_back({"alpha bitfields 4-4-4-4", f, 2, 1, {0xFF0000, 0x664488}});
    }
    {
        BitmapFile f;
        f.headerSize = 52;
        f.bits = 16;
        f.compression = 3;
        f.width = 2;
        f.masks = {0xF800, 0x07E0, 0x001F};
        f.pixels = {0x00, 0xF8, 0x20, 0x00};
        cases.push_back({"masks in a 52-byte header", f, 2, 1, {0xFF0000, 0x000400}});
    }
    {
        BitmapFile f;
        f.headerSize = 56;
        f.bits = 32;
        f.compression = 6;
        f.width = 1;
        f.masks = {0xFF, 0xFF00, 0xFF0000, 0xFF000000};
        f.pixels = {0x11, 0x22, 0x33, 0x00};
        cases.push_back({"alpha masks in a 56-byte header", f, 1, 1, {0x112233}});
    }
    {
        // RLE4: runs alternate two colours, absolute groups are padded to 16 bits, a delta and an
        // early end of line leave pixels unset (black), end of bitmap ends it.
        BitmapFile f;
        f.bits = 4;
        f.compression = 2;
        f.width = 6;
        f.height = 3;
        f.palette = {0x000000, 0x110000, 0x002200, 0x000033, 0x444444};
        f.pixels = {5, 0x12, 0,    0,             // bottom row: 1 2 1 2 1, end of line
                    0, 5,    0x34, 0x12, 0x30, 0, // middle row: absolute 3 4 1 2 3, one byte of padding
                    0, 2,    0,    1,             // delta: up 1, so on at x 5 of the top row
                    2, 0x44, 0,    1};            // 4 at x 5, the second 4 is past the edge; end
        cases.push_back({"RLE4 with escapes",
                         f,
                         6,
                         3,
                         {0, 0, 0, 0, 0, 0x444444,                             //
                          0x000033, 0x444444, 0x110000, 0x002200, 0x000033, 0, //
                          0x110000, 0x002200, 0x110000, 0x002200, 0x110000, 0}});
    }
    {
        BitmapFile f;
        f.bits = 8;
        f.compression = 1;
        f.width = 4;
        f.height = -2; // a top-down RLE file shows its first row at the top
        f.palette = {0x000000, 0xAA0000, 0x00BB00, 0x0000CC};
        f.pixels = {0, 3, 1, 2, 3, 0, // absolute 1 2 3, padded
                    0, 2, 0, 1,       // delta: next row, same column
                    1, 1, 0, 1};      // one pixel, end of bitmap
        cases.push_back(
            {"RLE8 top-down with a delta", f, 4, 2, {0xAA0000, 0x00BB00, 0x0000CC, 0, 0, 0, 0, 0xAA0000}});
    }
    {
        // The pixel offset decides where pixels start: here past a gap of junk.
        BitmapFile f = Plain24();
        f.offBits = 14 + 40 + 4;
        f.pixels.insert(f.pixels.begin(), {0xEE, 0xEE, 0xEE, 0xEE});
        cases.push_back({"offset past a gap", f, 2, 2, {0x0000FF, 0x302010, 0xFF0000, 0x00FF00}});
    }
    const std::pair<std::uint32_t, std::vector<std::uint32_t>> offsets[] = {
        {0, {0xABCDEF, 0x123456, 0xABCDEF}},  // none given: right after the colour table
        {20, {0xABCDEF, 0x123456, 0xABCDEF}}, // inside the headers: the same
        {54, {0x123456, 0xABCDEF, 0x123456}}, // at the colour table: taken as given, 0x56 is 0 1 0
    };
    for (const auto& [offset, expected] : offsets) {
        BitmapFile f;
        f.bits = 1;
        f.width = 3;
        f.palette = {0x123456, 0xABCDEF};
        f.offBits = offset;
        f.pixels = {0b10100000, 0, 0, 0};
        cases.push_back({"offset 0, in the headers or at the table", f, 3, 1, expected});
    }

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TBitmap bitmap = Load(c.file.Make());
        EXPECT_EQ(bitmap.Width(), c.width);
        EXPECT_EQ(bitmap.Height(), c.height);
        EXPECT_EQ(Pixels(bitmap), c.expected);
    }
}

// ----- Refusals, each with its message.

TEST(Bitmap, ShortFilesAndCutTablesAreReadErrors) {
    const Bytes whole = Plain24().Make();
    for (std::size_t n = 1; n <= 13; ++n)
        EXPECT_EQ(Refusal(Bytes(whole.begin(), whole.begin() + n)), ReadError) << n << " bytes";

    // Ends inside the info header: the header cannot be read, as with the file header.
    for (std::size_t n : {14, 17, 18, 30, 53})
        EXPECT_EQ(Refusal(Bytes(whole.begin(), whole.begin() + n)), ReadError) << n << " bytes";

    BitmapFile paletted;
    paletted.bits = 8;
    paletted.clrUsed = 20;
    paletted.palette.assign(20, 0x808080);
    Bytes cut = paletted.Make();
    cut.resize(14 + 40 + 19 * 4 + 2);
    EXPECT_EQ(Refusal(cut), ReadError) << "colour table cut short";

    BitmapFile core = paletted;
    core.headerSize = 12;
    core.clrUsed = 0;
    core.palette.assign(255, 0x808080); // 256 three-byte entries are due
    EXPECT_EQ(Refusal(core.Make()), ReadError) << "core colour table cut short";

    BitmapFile masks;
    masks.bits = 16;
    masks.compression = 3;
    masks.masks = {0xF800, 0x07E0};
    EXPECT_EQ(Refusal(masks.Make()), ReadError) << "masks cut short";
}

TEST(Bitmap, WrongSignaturePlanesAndNonsenseHeadersAreNotValid) {
    struct Case {
        const char* what;
        BitmapFile file;
    };
    std::vector<Case> cases;
    auto with = [&](const char* what, auto change) {
        BitmapFile f = Plain24();
        change(f);
        cases.push_back({what, f});
    };
    with("no BM", [](BitmapFile& f) { f.signature = "MB"; });
    with("planes 2", [](BitmapFile& f) { f.planes = 2; });
    with("planes 0", [](BitmapFile& f) { f.planes = 0; });
    with("planes 2 in a core header", [](BitmapFile& f) {
        f.headerSize = 12;
        f.planes = 2;
    });
    with("width 0", [](BitmapFile& f) { f.width = 0; });
    with("negative width", [](BitmapFile& f) { f.width = -2; });
    with("height 0", [](BitmapFile& f) { f.height = 0; });
    with("lowest height", [](BitmapFile& f) { f.height = INT32_MIN; });
    with("0 bits", [](BitmapFile& f) { f.bits = 0; });
    with("3 bits", [](BitmapFile& f) { f.bits = 3; });
    with("64 bits", [](BitmapFile& f) { f.bits = 64; });
    with("BI_JPEG", [](BitmapFile& f) { f.compression = 4; });
    with("BI_PNG", [](BitmapFile& f) { f.compression = 5; });
    with("BI_CMYK", [](BitmapFile& f) { f.compression = 11; });
    with("RLE8 at 24 bits", [](BitmapFile& f) { f.compression = 1; });
    with("RLE4 at 24 bits", [](BitmapFile& f) { f.compression = 2; });
    with("bitfields at 24 bits", [](BitmapFile& f) {
        f.compression = 3;
        f.masks = {1, 2, 4};
    });
    with("OS/2 Huffman", [](BitmapFile& f) {
        f.headerSize = 64;
        f.bits = 1;
        f.compression = 3;
    });
    with("OS/2 RLE24", [](BitmapFile& f) {
        f.headerSize = 64;
        f.compression = 4;
    });
    with("header of 8 bytes", [](BitmapFile& f) { f.headerSize = 8; });
    with("header of 100 bytes", [](BitmapFile& f) { f.headerSize = 100; });
    with("header of 4 GB", [](BitmapFile& f) { f.headerSize = 0xFFFFFFFF; });
    for (const Case& c : cases)
        EXPECT_EQ(Refusal(c.file.Make()), NotValid) << c.what;

    EXPECT_EQ(Refusal(Bytes(14, 0)), NotValid) << "14 zero bytes";
}

TEST(Bitmap, EmptyFileIsAnEmptyPicture) {
    TempDir dir;
    WriteAll(dir / "empty.bmp", {});
    TFileStream stream(dir / "empty.bmp");
    TBitmap bitmap;
    bitmap.LoadFromStream(stream);
    EXPECT_TRUE(bitmap.Empty());
    EXPECT_EQ(bitmap.Width(), 0);
    EXPECT_EQ(bitmap.Height(), 0);
    EXPECT_TRUE(ToRgb32(bitmap.Shown()).isNull());
    const QImage drawn = RenderShown(bitmap, QColor(0x12, 0x34, 0x56));
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            ASSERT_EQ(drawn.pixel(x, y), qRgb(0x12, 0x34, 0x56));
}

// ----- Data cut short, runs past the picture, any declared size.

TEST(Bitmap, PixelsCutShortAreBlackAndTheSameEveryTime) {
    // 300 x 200 at 24 bits, bottom-up: the shown rows are the file's last 132 rows, so a cut in the
    // middle of them leaves the top of the box without data.
    const Bytes whole = ReadAll(FixturePath("info24.bmp"));
    ASSERT_EQ(whole.size(), 54u + 900 * 200);
    const TBitmap full = Load(whole);
    const std::size_t cut = 54 + 900 * 150 + 100; // inside file row 150, which shows as y 49
    const Bytes part(whole.begin(), whole.begin() + cut);
    const TBitmap first = Load(part);
    const TBitmap second = Load(part);
    ASSERT_EQ(ToRgb32(first.Shown()).size(), QSize(176, 132));
    EXPECT_EQ(Pixels(first), Pixels(second));
    for (int y = 0; y < 132; ++y)
        for (int x = 0; x < 176; ++x) {
            const std::size_t lastByte = 54 + static_cast<std::size_t>(199 - y) * 900 + x * 3 + 2;
            const QRgb want = lastByte < cut ? ToRgb32(full.Shown()).pixel(x, y) : qRgb(0, 0, 0);
            ASSERT_EQ(ToRgb32(first.Shown()).pixel(x, y), want) << x << "," << y;
        }

    // RLE too: the walk stops at the end of the data and what it never reached is black.
    const Bytes rle = ReadAll(FixturePath("rle8.bmp"));
    const TBitmap rleFull = Load(rle);
    const Bytes rlePart(rle.begin(), rle.begin() + static_cast<std::ptrdiff_t>(rle.size() / 2));
    const TBitmap rleFirst = Load(rlePart);
    EXPECT_EQ(Pixels(rleFirst), Pixels(Load(rlePart)));
    for (int x = 0; x < 176; ++x) {
        EXPECT_EQ(ToRgb32(rleFirst.Shown()).pixel(x, 0), qRgb(0, 0, 0)) << x;
        EXPECT_EQ(ToRgb32(rleFirst.Shown()).pixel(x, 131), ToRgb32(rleFull.Shown()).pixel(x, 131)) << x;
    }
}

TEST(Bitmap, RunsAndDeltasPastThePictureAreClipped) {
    BitmapFile f;
    f.bits = 8;
    f.compression = 1;
    f.width = 4;
    f.height = 3;
    f.palette = {0x000000, 0x0000FF, 0x00FF00, 0xFF0000};
    f.pixels = {255, 1, 0, 0,                 // bottom row: a run far past the right edge, which
                                              // must not wrap into the next row
                0, 2, 3, 0, 6, 2,             // delta to x 3, then a run past the edge
                0, 5, 3, 3, 3, 3, 3, 0, 0, 0, // an absolute group wholly past the edge, end of line
                0, 2, 250, 0, 1, 3,           // delta far right on the top row: nothing is drawn
                0, 2, 0, 200, 1, 3};          // delta far above the picture: nothing is drawn
    const TBitmap bitmap = Load(f.Make());
    EXPECT_EQ(Pixels(bitmap), (std::vector<std::uint32_t>{0, 0, 0, 0,        //
                                                          0, 0, 0, 0x00FF00, //
                                                          0x0000FF, 0x0000FF, 0x0000FF, 0x0000FF}));

    // Wider than the box: a run across x 176 is cut at the box's edge.
    BitmapFile wide = f;
    wide.width = 400;
    wide.height = 1;
    wide.pixels = {170, 1, 255, 2, 0, 1};
    const TBitmap shown = Load(wide.Make());
    ASSERT_EQ(ToRgb32(shown.Shown()).size(), QSize(176, 1));
    EXPECT_EQ(ToRgb32(shown.Shown()).pixel(169, 0), qRgb(0, 0, 0xFF));
    EXPECT_EQ(ToRgb32(shown.Shown()).pixel(170, 0), qRgb(0, 0xFF, 0));
    EXPECT_EQ(ToRgb32(shown.Shown()).pixel(175, 0), qRgb(0, 0xFF, 0));
}

TEST(Bitmap, AnyDeclaredSizeKeepsOnlyTheBox) {
    // 100000 x 100000, top-down, with data for its first two rows only.
    BitmapFile top;
    top.width = 100000;
    top.height = -100000;
    top.pixels.assign(2 * 300000, 0);
    for (int x = 0; x < 176; ++x) {
        top.pixels[x * 3 + 2] = static_cast<std::uint8_t>(x);
        top.pixels[300000 + x * 3 + 1] = static_cast<std::uint8_t>(x);
    }
    const TBitmap bitmap = Load(top.Make());
    EXPECT_EQ(bitmap.Width(), 100000);
    EXPECT_EQ(bitmap.Height(), 100000);
    ASSERT_EQ(ToRgb32(bitmap.Shown()).size(), QSize(176, 132));
    EXPECT_EQ(ToRgb32(bitmap.Shown()).pixel(175, 0), qRgb(175, 0, 0));
    EXPECT_EQ(ToRgb32(bitmap.Shown()).pixel(100, 1), qRgb(0, 100, 0));
    EXPECT_EQ(ToRgb32(bitmap.Shown()).pixel(100, 2), qRgb(0, 0, 0));

    // Bottom-up RLE of that size: its shown rows come last, reached here by deltas.
    BitmapFile rle;
    rle.bits = 8;
    rle.compression = 1;
    rle.width = 100000;
    rle.height = 100000;
    rle.palette = {0, 0xFFFFFF};
    for (int i = 0; i < 399; ++i)
        rle.pixels.insert(rle.pixels.end(), {0, 2, 0, 250});
    rle.pixels.insert(rle.pixels.end(), {0, 2, 0, 200, 5, 1}); // file row 99950 shows as y 49
    const TBitmap tall = Load(rle.Make());
    ASSERT_EQ(ToRgb32(tall.Shown()).size(), QSize(176, 132));
    EXPECT_EQ(ToRgb32(tall.Shown()).pixel(4, 49), qRgb(255, 255, 255));
    EXPECT_EQ(ToRgb32(tall.Shown()).pixel(5, 49), qRgb(0, 0, 0));
    EXPECT_EQ(ToRgb32(tall.Shown()).pixel(0, 48), qRgb(0, 0, 0));

    // The largest sizes a header can declare: strides and offsets must not overflow.
    BitmapFile largest;
    largest.bits = 32;
    largest.width = INT32_MAX;
    largest.height = INT32_MAX;
    largest.pixels.assign(64, 0xFF);
    const TBitmap huge = Load(largest.Make());
    EXPECT_EQ(huge.Width(), INT32_MAX);
    EXPECT_EQ(Pixels(huge), std::vector<std::uint32_t>(176 * 132, 0));
}

TEST(Bitmap, DrawsTheKeptPixelsOpaqueAtTheGivenPoint) {
    // Pixels whose alpha byte is 0 are still drawn in their colour.
    BitmapFile f;
    f.bits = 32;
    f.compression = 6;
    f.width = 2;
    f.height = 1;
    f.masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000};
    f.pixels = {0x30, 0x20, 0x10, 0x00, 0xFF, 0xFF, 0xFF, 0x00};
    TBitmap bitmap = Load(f.Make());
    const QImage drawn = RenderShown(bitmap, Qt::gray);
    EXPECT_EQ(drawn.pixel(0, 0), qRgb(0x10, 0x20, 0x30));
    EXPECT_EQ(drawn.pixel(1, 0), qRgb(0xFF, 0xFF, 0xFF));
    EXPECT_EQ(drawn.pixel(2, 0), QColor(Qt::gray).rgb());
    EXPECT_EQ(drawn.pixel(0, 1), QColor(Qt::gray).rgb());

    QImage target(10, 10, QImage::Format_RGB32);
    target.fill(Qt::blue);
    DrawInto(bitmap, target, QPoint(3, 4));
    EXPECT_EQ(target.pixel(3, 4), qRgb(0x10, 0x20, 0x30));
    EXPECT_EQ(target.pixel(4, 4), qRgb(0xFF, 0xFF, 0xFF));
    for (QPoint p : {QPoint(2, 4), QPoint(5, 4), QPoint(3, 3), QPoint(3, 5)})
        EXPECT_EQ(target.pixel(p), qRgb(0, 0, 0xFF)) << p.x() << "," << p.y();
}
