// The PNG, GIF, WebP and TIFF readers against an independent decoder's pixels, made by
// make_format_fixtures.sh before the tests run; their refusals; and what damaged and hostile files do.
#include "exceptions.h"
#include "messages.h"
#include "picture.h"
#include "placement.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

const std::string Fixtures = FORMAT_FIXTURES;

// An independent decoder's pixels: a PAM file of 1 to 4 samples of 8 or 16 bits, as RGBA, straight
// unless its tuple type says premultiplied; 16-bit samples rounded to the nearest 8-bit level (v / 257).
struct TReference {
    TRgbImage image;
    bool premultiplied = false;
};
TReference ReadPam(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::string word, tuple;
    int width = 0, height = 0, depth = 0, maxval = 255;
    while (in >> word && word != "ENDHDR") {
        if (word == "WIDTH")
            in >> width;
        else if (word == "HEIGHT")
            in >> height;
        else if (word == "DEPTH")
            in >> depth;
        else if (word == "MAXVAL")
            in >> maxval;
        else if (word == "TUPLTYPE")
            in >> tuple;
    }
    in.get();
    TRgbImage image(width, height);
    const int sampleBytes = maxval > 255 ? 2 : 1;
    std::vector<unsigned char> bytes(static_cast<std::size_t>(depth * sampleBytes));
    std::vector<unsigned> px(static_cast<std::size_t>(depth));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            in.read(reinterpret_cast<char*>(bytes.data()), depth * sampleBytes);
            for (int i = 0; i < depth; ++i)
                px[i] =
                    sampleBytes == 1
                        ? bytes[i]
                        : static_cast<unsigned>(std::lround((bytes[2 * i] << 8 | bytes[2 * i + 1]) / 257.0));
            const bool grey = depth <= 2, alpha = depth == 2 || depth == 4;
            image.SetPixel(
                x, y, RgbOf(px[0], grey ? px[0] : px[1], grey ? px[0] : px[2], alpha ? px[depth - 1] : 255));
        }
    EXPECT_TRUE(in) << name;
    return {image, tuple == "RGB_ALPHA_PREMULTIPLIED"};
}

// The reference over the button face by straight alpha, every pixel opaque. Premultiplied samples
// are a·c already.
TRgbImage OverButtonFace(const TReference& reference) {
    const TRgbImage& straight = reference.image;
    TRgbImage composed(straight.Size(), ClBtnFace);
    for (int y = 0; y < straight.Height(); ++y)
        for (int x = 0; x < straight.Width(); ++x) {
            const TRgb s = straight.Pixel(x, y);
            const unsigned a = AlphaOf(s);
            const auto mix = [a, &reference](unsigned c, unsigned bg) {
                const double ac = reference.premultiplied ? 255.0 * c : double(a) * c;
                return static_cast<unsigned>(std::lround((ac + (255.0 - a) * bg) / 255.0));
            };
            composed.SetPixel(x, y,
                              RgbOf(mix(RedOf(s), RedOf(ClBtnFace)), mix(GreenOf(s), GreenOf(ClBtnFace)),
                                    mix(BlueOf(s), BlueOf(ClBtnFace))));
        }
    return composed;
}

// What the box should show: the reference's top-left part over the button face, or the area filter
// of all of it, over the button face wherever the picture does not reach.
TRgbImage Expected(const TReference& reference, TPlacement placement) {
    const TRgbImage composed = OverButtonFace(reference);
    TRgbImage box(ShownWidth, ShownHeight, ClBtnFace);
    if (placement == TPlacement::ActualSize) {
        CopyOnto(box, composed, TPoint{});
        return box;
    }
    const TBoxPlacement placed = PlaceInBox(composed.Width(), composed.Height(), placement);
    const TRect window = placed.Window();
    CopyOnto(box, AreaFilter(composed, placed.scaled, window), window.TopLeft() + placed.offset);
    return box;
}

// The first pixel where two boxes differ, in words.
std::string FirstDifference(const TRgbImage& got, const TRgbImage& want) {
    for (int y = 0; y < want.Height(); ++y)
        for (int x = 0; x < want.Width(); ++x)
            if (got.Pixel(x, y) != want.Pixel(x, y)) {
                char text[96];
                std::snprintf(text, sizeof text, "(%d, %d): %08X, not %08X", x, y, got.Pixel(x, y),
                              want.Pixel(x, y));
                return text;
            }
    return "";
}

class FormatFixture : public testing::TestWithParam<std::string> {};

TEST_P(FormatFixture, ShowsTheIndependentDecodersPixels) {
    const std::string file = Fixtures + "/" + GetParam();
    const TReference reference = ReadPam(file + ".pam");
    ASSERT_FALSE(reference.image.Null());
    for (const TPlacement placement : {TPlacement::ActualSize, TPlacement::Fit, TPlacement::Fill}) {
        SCOPED_TRACE(static_cast<int>(placement));
        TPicture picture;
        picture.SetPlacement(placement);
        picture.LoadFromFile(file);
        EXPECT_EQ(picture.Graphic()->Width(), reference.image.Width());
        EXPECT_EQ(picture.Graphic()->Height(), reference.image.Height());
        EXPECT_TRUE(picture.Graphic()->Warnings().empty());
        EXPECT_EQ(
            FirstDifference(ComposeShown(*picture.Graphic(), ClBtnFace), Expected(reference, placement)), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Png, FormatFixture,
                         testing::Values("grey1.png", "grey2.png", "grey4.png", "grey8.png", "grey16.png",
                                         "palette1.png", "palette2.png", "palette4.png", "palette8.png",
                                         "rgb8.png", "rgb16.png", "greyalpha8.png", "greyalpha16.png",
                                         "rgba8.png", "rgba16.png", "rgba8_interlaced.png",
                                         "rgba16_interlaced.png", "grey8_trns.png", "grey2_trns.png",
                                         "rgb8_trns.png", "rgb16_trns.png", "palette4_trns.png",
                                         "palette8_interlaced.png", "grey1_interlaced.png", "tiny.png"));
INSTANTIATE_TEST_SUITE_P(Gif, FormatFixture,
                         testing::Values("plain.gif", "transparent.gif", "interlaced.gif", "animated.gif"));
INSTANTIATE_TEST_SUITE_P(Webp, FormatFixture,
                         testing::Values("lossy.webp", "lossless.webp", "lossy_alpha.webp",
                                         "lossless_alpha.webp", "animated.webp"));
INSTANTIATE_TEST_SUITE_P(Tiff, FormatFixture,
                         testing::Values("strips.tif", "tiles.tif", "deep16.tif", "palette.tif", "grey.tif",
                                         "alpha_straight.tif", "alpha_associated.tif", "jpeg.tif",
                                         "bilevel.tif", "pages.tif", "cmyk.tif", "ycbcr_tiles.tif",
                                         "ycbcr_tiles_small.tif", "ycbcr_tiles_many.tif", "ycbcr_strips.tif",
                                         "ycbcr_strips_small.tif"));

// Each kind refuses what is not its kind, by its own message, and the picture keeps the old one.
TEST(FormatRefusals, EachKindNamesItself) {
    TempDir dir;
    const struct {
        const char* name;
        const char* message;
    } cases[] = {{"x.png", Msg::InvalidPng},
                 {"x.gif", Msg::InvalidGif},
                 {"x.webp", Msg::InvalidWebp},
                 {"x.tif", Msg::InvalidTiff},
                 {"x.tiff", Msg::InvalidTiff}};
    for (const auto& c : cases) {
        for (const std::vector<unsigned char>& bytes :
             {std::vector<unsigned char>{}, std::vector<unsigned char>(100, 0x42),
              ReadAll(Fixtures + "/plain.gif")}) {
            if (std::string(c.name) == "x.gif" && bytes.size() > 100)
                continue;
            WriteAll(dir / c.name, bytes);
            TPicture picture;
            picture.LoadFromFile(Fixtures + "/tiny.png");
            try {
                picture.LoadFromFile(dir / c.name);
                ADD_FAILURE() << c.name << " of " << bytes.size() << " bytes loaded";
            } catch (const EInvalidGraphic& e) {
                EXPECT_STREQ(e.what(), c.message);
            }
            EXPECT_EQ(picture.Graphic()->Width(), 1);
        }
    }
}

TEST(FormatRefusals, DamagedPng) {
    // A broken checksum in the header is refused; data cut off shows the rows before the cut.
    TPicture picture;
    EXPECT_THROW(picture.LoadFromFile(Fixtures + "/bad_header.png"), EInvalidGraphic);
    picture.LoadFromFile(Fixtures + "/cut.png");
    ASSERT_EQ(picture.Graphic()->Warnings().size(), 1u);
    EXPECT_NE(picture.Graphic()->Warnings()[0].find("breaks off after row"), std::string::npos);
    const TRgbImage shown = ComposeShown(*picture.Graphic(), ClBtnFace);
    const TRgbImage want = Expected(ReadPam(Fixtures + "/rgb8.png.pam"), TPlacement::ActualSize);
    EXPECT_EQ(shown.Pixel(0, 0), want.Pixel(0, 0));
}

TEST(FormatRefusals, HugeDeclaredSizes) {
    // 100,000 x 100,000 declared: at actual size only the box's rows are read; scaled, it is refused
    // at once rather than walked through.
    TPicture picture;
    picture.LoadFromFile(Fixtures + "/huge.png");
    EXPECT_EQ(picture.Graphic()->Width(), 100000);
    EXPECT_TRUE(picture.Graphic()->Warnings().empty());
    EXPECT_EQ(ComposeShown(*picture.Graphic(), ClBtnFace).Pixel(175, 131), RgbOf(0, 0, 0));
    picture.SetPlacement(TPlacement::Fit);
    EXPECT_THROW(picture.LoadFromFile(Fixtures + "/huge.png"), EInvalidGraphic);
    // 100 MB of zeros in a 100 KB file: fitted, every row goes through the filter.
    picture.LoadFromFile(Fixtures + "/zlib_bomb.png");
    EXPECT_EQ(ComposeShown(*picture.Graphic(), ClBtnFace).Pixel(88, 66), RgbOf(0, 0, 0));
}

// A GIF of one image, its data LZW-coded here with the minimum code size given (a real dictionary,
// cleared when full), a 256-entry colour map of index i as (i, 255 - i, 7i).
std::vector<unsigned char> LzwGif(int width, int height, int minimum, const std::vector<int>& indices) {
    std::vector<unsigned char> data;
    std::uint32_t held = 0;
    int bits = 0;
    const auto put = [&](int code, int codeWidth) {
        held |= static_cast<std::uint32_t>(code) << bits;
        for (bits += codeWidth; bits >= 8; bits -= 8, held >>= 8)
            data.push_back(static_cast<unsigned char>(held & 0xFF));
    };
    const int clear = 1 << minimum;
    int codeWidth = minimum + 1, next = clear + 2;
    std::map<int, int> table;
    put(clear, codeWidth);
    int current = indices[0];
    for (std::size_t i = 1; i < indices.size(); ++i) {
        const int key = current << 12 | indices[i];
        if (const auto found = table.find(key); found != table.end()) {
            current = found->second;
            continue;
        }
        put(current, codeWidth);
        if (next < 4096) {
            table[key] = next++;
            if (next > 1 << codeWidth && codeWidth < 12)
                ++codeWidth;
        } else {
            put(clear, codeWidth);
            table.clear();
            next = clear + 2;
            codeWidth = minimum + 1;
        }
        current = indices[i];
    }
    put(current, codeWidth);
    put(clear + 1, codeWidth);
    if (bits > 0)
        data.push_back(static_cast<unsigned char>(held));
    std::vector<unsigned char> gif = {'G', 'I', 'F', '8', '9', 'a'};
    const auto word = [&gif](int v) {
        gif.push_back(static_cast<unsigned char>(v & 0xFF));
        gif.push_back(static_cast<unsigned char>(v >> 8));
    };
    word(width), word(height);
    gif.insert(gif.end(), {0xF7, 0, 0});
    for (int i = 0; i < 256; ++i)
        gif.insert(gif.end(), {static_cast<unsigned char>(i), static_cast<unsigned char>(255 - i),
                               static_cast<unsigned char>(i * 7)});
    gif.push_back(0x2C);
    word(0), word(0), word(width), word(height);
    gif.push_back(0);
    gif.push_back(static_cast<unsigned char>(minimum));
    for (std::size_t at = 0; at < data.size(); at += 255) {
        const std::size_t n = std::min<std::size_t>(255, data.size() - at);
        gif.push_back(static_cast<unsigned char>(n));
        gif.insert(gif.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
                   data.begin() + static_cast<std::ptrdiff_t>(at + n));
    }
    gif.insert(gif.end(), {0, 0x3B});
    return gif;
}

TEST(GifImage, ReadsEveryMinimumCodeSizeTheFormatAllows) {
    // Codes are at most 12 bits wide, so a minimum code size up to 11 is a GIF (browsers show it);
    // giflib reads only up to 8. Runs, a gradient and noise, so that the table fills and clears.
    const int width = 100, height = 100;
    std::vector<int> indices;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            indices.push_back(y < 30 ? x / 10 * 20 : y < 60 ? (x + y) % 256 : (x * 7919 + y * 104729) % 251);
    TempDir dir;
    for (const int minimum : {8, 9, 10, 11}) {
        SCOPED_TRACE(minimum);
        WriteAll(dir / "x.gif", LzwGif(width, height, minimum, indices));
        TPicture picture;
        picture.LoadFromFile(dir / "x.gif");
        EXPECT_TRUE(picture.Graphic()->Warnings().empty());
        const TRgbImage shown = ComposeShown(*picture.Graphic(), ClBtnFace);
        int wrong = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const unsigned i = static_cast<unsigned>(indices[static_cast<std::size_t>(y * width + x)]);
                wrong += shown.Pixel(x, y) != RgbOf(i, 255 - i, i * 7 & 0xFF);
            }
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(shown.Pixel(width, 0), ClBtnFace);
    }
    // 12 would need 13-bit codes; cut short, the rows before the cut show.
    WriteAll(dir / "x.gif", LzwGif(width, height, 12, indices));
    EXPECT_THROW(TPicture().LoadFromFile(dir / "x.gif"), EInvalidGraphic);
    std::vector<unsigned char> cut = LzwGif(width, height, 11, indices);
    cut.resize(cut.size() / 2);
    WriteAll(dir / "x.gif", cut);
    TPicture picture;
    picture.LoadFromFile(dir / "x.gif");
    ASSERT_EQ(picture.Graphic()->Warnings().size(), 1u);
    EXPECT_NE(picture.Graphic()->Warnings()[0].find("breaks off after row"), std::string::npos);
    EXPECT_EQ(ComposeShown(*picture.Graphic(), ClBtnFace).Pixel(0, 0), RgbOf(0, 255, 0));
}

// The header of a greyscale TIFF of the size given, one strip of one byte: enough for a reader that
// looks at the size first.
std::vector<unsigned char> TiffHeader(std::uint32_t width, std::uint32_t height) {
    std::vector<unsigned char> out = {'I', 'I', 42, 0, 8, 0, 0, 0};
    const auto put = [&out](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out.push_back(static_cast<unsigned char>(v >> (8 * i)));
    };
    const std::uint32_t tags[][3] = {{256, 4, width}, {257, 4, height}, {258, 3, 8},
                                     {259, 3, 1},     {262, 3, 1},      {273, 4, 0},
                                     {277, 3, 1},     {278, 4, height}, {279, 4, 1}};
    const std::uint32_t dataAt = 8 + 2 + 12 * 9 + 4;
    put(9, 2);
    for (const auto& tag : tags) {
        put(tag[0], 2), put(tag[1], 2), put(1, 4);
        put(tag[0] == 273 ? dataAt : tag[2], 4);
    }
    put(0, 4);
    out.push_back(0);
    return out;
}

// The first bytes of a lossless WebP of the size given (at most 16384 a side).
std::vector<unsigned char> WebpHeader(std::uint32_t width, std::uint32_t height) {
    std::vector<unsigned char> out = {'R', 'I', 'F', 'F', 0,   0, 0, 0, 'W', 'E', 'B',
                                      'P', 'V', 'P', '8', 'L', 0, 0, 0, 0,   0x2F};
    const std::uint32_t bits = (width - 1) | (height - 1) << 14;
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<unsigned char>(bits >> (8 * i)));
    out.resize(64, 0);
    out[4] = static_cast<unsigned char>(out.size() - 8);
    out[16] = static_cast<unsigned char>(out.size() - 20);
    return out;
}

TEST(FormatRefusals, SizeLimitsSayWhichLimit) {
    // Each reader names the limit a declared size passes; at actual size the same pictures load.
    TempDir dir;
    const std::string huge = Fixtures + "/huge.png";
    const struct {
        std::string file;
        std::vector<unsigned char> bytes; // written to `file` when given
        TPlacement placement;
        const char* message;
    } cases[] = {
        {Fixtures + "/limit.png",
         {},
         TPlacement::Fit,
         "PNG image is too large: 16385 x 16385 pixels; the most is 268435456 pixels to fit or fill"},
        {Fixtures + "/huge.png",
         {},
         TPlacement::Fill,
         "PNG image is too large: 100000 x 100000 pixels; the most is 268435456 pixels to fit or fill"},
        {Fixtures + "/wide.png",
         {},
         TPlacement::ActualSize,
         "PNG image is too large: 1000001 x 1 pixels; the most is 1000000 pixels a side"},
        {dir / "x.gif", LzwGif(20000, 20000, 8, {0}), TPlacement::Fit,
         "GIF image is too large: 20000 x 20000 pixels; the most is 268435456 pixels to fit or fill"},
        {dir / "x.tif", TiffHeader(20000, 20000), TPlacement::Fit,
         "TIFF image is too large: 20000 x 20000 pixels; the most is 268435456 pixels to fit or fill"},
        {dir / "y.tif", TiffHeader(2000000, 1), TPlacement::ActualSize,
         "TIFF image is too large: 2000000 x 1 pixels; the most is 1000000 pixels a side"},
        {dir / "x.webp", WebpHeader(16000, 16000), TPlacement::Fit,
         "WebP image is too large: 16000 x 16000 pixels; the most is 33554432 pixels to fit or fill"},
    };
    for (const auto& c : cases) {
        if (!c.bytes.empty())
            WriteAll(c.file, c.bytes);
        TPicture picture;
        picture.SetPlacement(c.placement);
        try {
            picture.LoadFromFile(c.file);
            ADD_FAILURE() << c.file << " loaded";
        } catch (const EInvalidGraphic& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    TPicture actual;
    actual.LoadFromFile(Fixtures + "/limit.png");
    EXPECT_EQ(actual.Graphic()->Width(), 16385);
    EXPECT_EQ(ComposeShown(*actual.Graphic(), ClBtnFace).Pixel(175, 131), RgbOf(0, 0, 0));
}

// What the box shows of an SVG document written by the test, and its natural size.
struct TSvgShown {
    int width = 0, height = 0;
    TRgbImage box;
};
TSvgShown ShowSvg(const std::string& text, TPlacement placement = TPlacement::ActualSize) {
    TempDir dir;
    WriteAll(dir / "x.svg", std::vector<unsigned char>(text.begin(), text.end()));
    TPicture picture;
    picture.SetPlacement(placement);
    picture.LoadFromFile(dir / "x.svg");
    return {picture.Graphic()->Width(), picture.Graphic()->Height(),
            ComposeShown(*picture.Graphic(), ClBtnFace)};
}

std::string Svg(const std::string& size, const std::string& body = "") {
    return "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' " + size +
           ">" + body + "</svg>";
}

TEST(SvgImage, NaturalSizeInEachUnitAndByViewBox) {
    const struct {
        const char* size;
        int width, height;
    } cases[] = {
        {"width='40' height='30'", 40, 30},
        {"width='40px' height='30.5px'", 40, 31},
        {"width='1in' height='0.5in'", 96, 48},
        {"width='2.54cm' height='1cm'", 96, 38},  // 37.8
        {"width='25.4mm' height='10mm'", 96, 38}, // 37.8
        {"width='72pt' height='30pt'", 96, 40},
        {"width='6pc' height='1pc'", 96, 16},
        {"viewBox='0 0 300 150'", 300, 150},
        {"width='100%' height='50%' viewBox='5 5 64 48'", 64, 48},
        {"width='200' viewBox='0 0 64 48'", 200, 48},
    };
    for (const auto& c : cases) {
        const TSvgShown shown = ShowSvg(Svg(c.size));
        EXPECT_EQ(shown.width, c.width) << c.size;
        EXPECT_EQ(shown.height, c.height) << c.size;
    }
    // Nothing to size it by.
    EXPECT_THROW(ShowSvg(Svg("width='50%'")), EInvalidGraphic);
}

TEST(SvgImage, DrawsAtNaturalSizeAndFits) {
    // A red rectangle on a transparent 40 x 30 document: its pixels, and the background around it.
    const std::string text =
        Svg("width='40' height='30'", "<rect x='10' y='5' width='20' height='10' fill='#ff0000'/>");
    const TSvgShown shown = ShowSvg(text);
    EXPECT_EQ(shown.box.Pixel(10, 5), RgbOf(255, 0, 0));
    EXPECT_EQ(shown.box.Pixel(29, 14), RgbOf(255, 0, 0));
    EXPECT_EQ(shown.box.Pixel(9, 5), ClBtnFace);
    EXPECT_EQ(shown.box.Pixel(30, 14), ClBtnFace);
    EXPECT_EQ(shown.box.Pixel(100, 100), ClBtnFace);
    // Fitted, 40 x 30 becomes 176 x 132: the rectangle 4.4 times larger, drawn sharp.
    const TSvgShown fitted = ShowSvg(text, TPlacement::Fit);
    EXPECT_EQ(fitted.box.Pixel(45, 23), RgbOf(255, 0, 0));
    EXPECT_EQ(fitted.box.Pixel(131, 65), RgbOf(255, 0, 0));
    EXPECT_EQ(fitted.box.Pixel(43, 21), ClBtnFace);
}

TEST(SvgImage, TextAtASizeNoFontTakesLeavesTheRestAndSaysNothing) {
    // FreeType refuses the size; the text's library would warn on the terminal.
    testing::internal::CaptureStderr();
    const TSvgShown shown =
        ShowSvg(Svg("width='40' height='30'", "<rect width='40' height='30' fill='#ff0000'/>"
                                              "<text x='0' y='20' font-size='156816'>A</text>"));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(shown.box.Pixel(39, 0), RgbOf(255, 0, 0));
    EXPECT_EQ(said, "");
}

TEST(SvgImage, TextTooLargeToLayOutIsRefusedAndTheNextPictureLoads) {
    // The text's layout overflows and librsvg panics, which ends its process: the player's, not
    // ours. The refusal is the message; the panic's report stays off the terminal.
    testing::internal::CaptureStderr();
    try {
        ShowSvg(Svg("width='40' height='30'", "<text x='0' y='20' font-size='3000000'>A</text>"));
        ADD_FAILURE() << "loaded";
    } catch (const EInvalidGraphic& e) {
        EXPECT_STREQ(e.what(), Msg::InvalidSvg);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(ShowSvg(Svg("width='40' height='30'", "<rect width='40' height='30' fill='#ff0000'/>"))
                  .box.Pixel(39, 0),
              RgbOf(255, 0, 0));
}

TEST(SvgImage, ReachesNoOtherFile) {
    // An image given by a file name and by a file: URL, and a stylesheet: none is drawn.
    const std::string png = Fixtures + "/rgb8.png";
    for (const std::string& body :
         {std::string("<image x='0' y='0' width='40' height='30' xlink:href='") + png + "'/>",
          "<image x='0' y='0' width='40' height='30' xlink:href='file://" + png + "'/>",
          std::string("<image x='0' y='0' width='40' height='30' href='http://127.0.0.1:9/x.png'/>")}) {
        const TSvgShown shown = ShowSvg(Svg("width='40' height='30'", body));
        EXPECT_EQ(shown.box.Pixel(5, 5), ClBtnFace) << body;
    }
    const TSvgShown styled =
        ShowSvg("<?xml-stylesheet href='file:///etc/passwd'?>" +
                Svg("width='40' height='30'", "<rect width='40' height='30' fill='#00ff00'/>"));
    EXPECT_EQ(styled.box.Pixel(5, 5), RgbOf(0, 255, 0));
}

TEST(SvgImage, EntityExpansionIsBounded) {
    // A billion laughs: refused or drawn, within the player's limits, and the program goes on.
    std::string doc = "<?xml version='1.0'?><!DOCTYPE svg [<!ENTITY a0 'lol'>";
    for (int i = 1; i < 10; ++i)
        doc += "<!ENTITY a" + std::to_string(i) + " '" + [&] {
            std::string ten;
            for (int j = 0; j < 10; ++j)
                ten += "&a" + std::to_string(i - 1) + ";";
            return ten;
        }() + "'>";
    doc += "]>" + Svg("width='40' height='30'", "<text x='0' y='20'>&a9;</text>");
    try {
        ShowSvg(doc);
    } catch (const EInvalidGraphic& e) {
        EXPECT_STREQ(e.what(), Msg::InvalidSvg);
    }
    EXPECT_EQ(ShowSvg(Svg("width='3' height='2'")).width, 3);
}

TEST(SvgImage, RefusesWhatIsNotSvg) {
    for (const std::string& text : {std::string(), std::string("not svg"), std::string("<svg")})
        try {
            ShowSvg(text);
            ADD_FAILURE() << text;
        } catch (const EInvalidGraphic& e) {
            EXPECT_STREQ(e.what(), Msg::InvalidSvg);
        }
}

TEST(PictureKindOfBytes, TellsEachKindByItsFirstBytes) {
    const struct {
        const char* file;
        const char* kind;
    } cases[] = {{"rgb8.png", "png"},    {"plain.gif", "gif"},      {"animated.gif", "gif"},
                 {"lossy.webp", "webp"}, {"lossless.webp", "webp"}, {"strips.tif", "tif"},
                 {"cmyk.tif", "tif"}};
    for (const auto& c : cases)
        EXPECT_EQ(PictureKindOfBytes(ReadAll(Fixtures + "/" + c.file)), c.kind) << c.file;
    const auto bytes = [](std::string_view text) {
        return std::vector<std::uint8_t>(text.begin(), text.end());
    };
    using namespace std::string_view_literals;
    EXPECT_EQ(PictureKindOfBytes(bytes("BM\x36\0\0\0"sv)), "bmp");
    EXPECT_EQ(PictureKindOfBytes(bytes("\xFF\xD8\xFF\xE0"sv)), "jpg");
    EXPECT_EQ(PictureKindOfBytes(bytes("\0\0\1\0\1\0"sv)), "ico");
    EXPECT_EQ(PictureKindOfBytes(bytes("\xD7\xCD\xC6\x9A\0\0"sv)), "wmf");
    EXPECT_EQ(PictureKindOfBytes(bytes("\1\0\x09\0\0\3"sv)), "wmf");
    std::string emf(44, '\0');
    emf[0] = 1;
    emf.replace(40, 4, " EMF");
    EXPECT_EQ(PictureKindOfBytes(bytes(emf)), "emf");
    EXPECT_EQ(PictureKindOfBytes(bytes("\xEF\xBB\xBF  <?xml version='1.0'?>\n<svg width='1'/>"sv)), "svg");
    EXPECT_EQ(PictureKindOfBytes(bytes("\x1F\x8B\x08"sv)), "svgz");
    for (std::string_view nothing : {""sv, "GIF8"sv, "hello <svg"sv, "<html></html>"sv})
        EXPECT_EQ(PictureKindOfBytes(bytes(nothing)), "") << nothing;
}

TEST(PictureKindOfBytes, BytesLoadAsTheirKind) {
    // Standard input's way: the bytes, the kind they show, the same picture as from the file.
    const std::string file = Fixtures + "/rgba16_interlaced.png";
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(ReadAll(file));
    TPicture fromBytes, fromFile;
    fromBytes.LoadFromBytes(bytes, PictureKindOfBytes(*bytes));
    fromFile.LoadFromFile(file);
    EXPECT_EQ(ComposeShown(*fromBytes.Graphic(), ClBtnFace), ComposeShown(*fromFile.Graphic(), ClBtnFace));
    EXPECT_THROW(fromBytes.LoadFromBytes(bytes, ""), EInvalidGraphic);
}

} // namespace
