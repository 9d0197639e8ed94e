#include "exceptions.h"
#include "file_io.h"
#include "jpeg_image.h"
#include "qt_bridge.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <random>
#include <set>
#include <sstream>

#include <jerror.h>
#include <jpeglib.h>

// The pictures made by make_jpeg_fixtures.sh, with djpeg's decodes of them.
#ifndef JPEG_FIXTURES
#error "JPEG_FIXTURES must name the folder make_jpeg_fixtures.sh writes"
#endif

namespace {

using Bytes = std::vector<std::uint8_t>;

std::string Fixture(const std::string& name) {
    return std::string(JPEG_FIXTURES) + "/" + name;
}

Bytes ReadFixture(const std::string& name) {
    auto bytes = ReadAll(Fixture(name));
    if (bytes.empty() && name != "empty.jpg")
        ADD_FAILURE() << Fixture(name) << " is missing: run the tests through ctest, which makes it";
    return {bytes.begin(), bytes.end()};
}

// A binary PNM as djpeg writes it: P5 (grey) or P6 (RGB), maxval 255.
struct Pnm {
    int width = 0, height = 0, channels = 0;
    Bytes samples;

    QRgb Pixel(int x, int y) const {
        const std::uint8_t* p = &samples[(static_cast<std::size_t>(y) * width + x) * channels];
        return channels == 1 ? qRgb(p[0], p[0], p[0]) : qRgb(p[0], p[1], p[2]);
    }
};

Pnm ReadPnm(const std::string& name) {
    Bytes bytes = ReadFixture(name);
    std::istringstream header(
        std::string(bytes.begin(), bytes.begin() + std::min<std::size_t>(bytes.size(), 32)));
    std::string magic;
    int maxValue = 0;
    Pnm pnm;
    header >> magic >> pnm.width >> pnm.height >> maxValue;
    EXPECT_TRUE((magic == "P5" || magic == "P6") && maxValue == 255) << name;
    pnm.channels = magic == "P5" ? 1 : 3;
    const auto start = static_cast<std::size_t>(header.tellg()) + 1;
    pnm.samples.assign(bytes.begin() + static_cast<std::ptrdiff_t>(start), bytes.end());
    EXPECT_EQ(pnm.samples.size(), static_cast<std::size_t>(pnm.width) * pnm.height * pnm.channels) << name;
    return pnm;
}

// From bytes kept in memory, as the window keeps them: decoded at the first draw.
std::unique_ptr<TJPEGImage> Load(Bytes bytes) {
    auto image = std::make_unique<TJPEGImage>();
    TSharedBytesStream stream(std::make_shared<const Bytes>(std::move(bytes)));
    image->LoadFromStream(stream);
    return image;
}

// From a stream, as the command line reads a file: decoded while loading.
std::unique_ptr<TJPEGImage> LoadStreamed(Bytes bytes) {
    auto image = std::make_unique<TJPEGImage>();
    TMemoryStream stream(std::move(bytes));
    image->LoadFromStream(stream);
    return image;
}

// The message number a step raised, if it raised EJPEG.
template <typename Step> std::optional<int> JpegError(Step step) {
    try {
        step();
    } catch (const EJPEG& e) {
        EXPECT_EQ(e.Message(), FormatMessage("JPEG error #%d", std::to_string(e.MessageCode())));
        return e.MessageCode();
    }
    return std::nullopt;
}

// Where each marker segment of `marker` starts (the 0xFF byte). Entropy-coded data never holds
// 0xFF followed by a marker code other than a restart, so a plain byte search finds them.
std::vector<std::size_t> Markers(const Bytes& jpeg, std::uint8_t marker) {
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == marker)
            at.push_back(i);
    return at;
}

// ---- Pixels against djpeg ---------------------------------------------------------------------

struct ReferenceCase {
    const char* jpeg;
    const char* reference;
    bool lowColour;
    bool indexed; // kept as 8-bit with the library's colour map
};

std::ostream& operator<<(std::ostream& out, const ReferenceCase& c) {
    return out << c.jpeg << (c.lowColour ? " on a low-colour screen" : "");
}

class LowColourScreen {
public:
    explicit LowColourScreen(bool lowColour) { TJPEGImage::SetLowColourDisplay(lowColour); }
    ~LowColourScreen() { TJPEGImage::SetLowColourDisplay(false); }
};

class DecodesAsDjpeg : public testing::TestWithParam<ReferenceCase> {};

TEST_P(DecodesAsDjpeg, VisibleAreaIsByteForByteTheSame) {
    const ReferenceCase& c = GetParam();
    LowColourScreen screen(c.lowColour);
    const Pnm reference = ReadPnm(c.reference);
    auto image = Load(ReadFixture(c.jpeg));
    EXPECT_EQ(image->Width(), reference.width);
    EXPECT_EQ(image->Height(), reference.height);
    EXPECT_TRUE(ToRgb32(image->Shown()).isNull()); // decoding waits for the first paint

    image->Decode();
    const QImage& shown = ToRgb32(image->Shown());
    ASSERT_EQ(shown.width(), std::min(reference.width, ShownWidth));
    ASSERT_EQ(shown.height(), std::min(reference.height, ShownHeight));
    if (c.indexed) {
        std::set<QRgb> colours;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                colours.insert(shown.pixel(x, y));
        EXPECT_LE(colours.size(), 237u); // 236 colours at most, and black for rows never reached
    }
    // Streamed from the file, the same pixels, decoded while loading.
    auto streamed = LoadStreamed(ReadFixture(c.jpeg));
    EXPECT_FALSE(streamed->Shown().Null());
    streamed->Decode();
    EXPECT_EQ(streamed->Shown(), image->Shown());
    int differences = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            if (shown.pixel(x, y) != reference.Pixel(x, y) && ++differences <= 3) {
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex << shown.pixel(x, y)
                              << ", djpeg gives " << reference.Pixel(x, y);
            }
    EXPECT_EQ(differences, 0);
}

// The 500 x 400 pictures are wider and taller than the box: only their top-left part is decoded, and
// the subsampled ones (odd and arithmetic, 201 wide, too) are cut at a column where a crop at the
// box's edge would differ. Greyscale and quantised rows are never cut.
INSTANTIATE_TEST_SUITE_P(
    JpegImage, DecodesAsDjpeg,
    testing::Values(ReferenceCase{"c420.jpg", "c420.pnm", false, false},
                    ReferenceCase{"c444.jpg", "c444.pnm", false, false},
                    ReferenceCase{"c422.jpg", "c422.pnm", false, false},
                    ReferenceCase{"c411_restart.jpg", "c411_restart.pnm", false, false},
                    ReferenceCase{"arithmetic.jpg", "arithmetic.pnm", false, false},
                    ReferenceCase{"progressive.jpg", "progressive.pnm", false, false},
                    ReferenceCase{"odd.jpg", "odd.pnm", false, false},
                    ReferenceCase{"small.jpg", "small.pnm", false, false},
                    ReferenceCase{"cmyk.jpg", "cmyk.pnm", false, false},
                    ReferenceCase{"c420_cut.jpg", "c420_cut.pnm", false, false},
                    ReferenceCase{"progressive_cut.jpg", "progressive_cut.pnm", false, false},
                    ReferenceCase{"grey.jpg", "grey.pnm", false, true},
                    ReferenceCase{"grey_progressive.jpg", "grey_progressive.pnm", false, true},
                    ReferenceCase{"grey.jpg", "grey.pnm", true, true},
                    ReferenceCase{"c420.jpg", "c420_quantised.pnm", true, true},
                    ReferenceCase{"cmyk.jpg", "cmyk.pnm", true, false}));

TEST(JpegImage, GreyscaleShowsOnlyThe236Levels) {
    std::set<int> levels;
    for (int j = 0; j < 236; ++j)
        levels.insert((255 * j + 117) / 235);
    auto image = Load(ReadFixture("grey.jpg"));
    image->Decode();
    const QImage& shown = ToRgb32(image->Shown());
    std::set<int> used;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) {
            const QRgb pixel = shown.pixel(x, y);
            EXPECT_TRUE(qRed(pixel) == qGreen(pixel) && qGreen(pixel) == qBlue(pixel));
            EXPECT_TRUE(levels.count(qRed(pixel))) << qRed(pixel);
            used.insert(qRed(pixel));
        }
    EXPECT_GT(used.size(), 100u); // a real spread of levels, not a flat picture
}

// ---- Drawing ----------------------------------------------------------------------------------

TEST(JpegImage, DrawsOpaqueAtNaturalSizeAndDecodesOnce) {
    auto image = Load(ReadFixture("small.jpg")); // 100 x 50
    const QImage first = RenderShown(*image, Qt::green);
    const TRgb* decoded = image->Shown().Pixels().data();
    const QImage second = RenderShown(*image, Qt::green);
    EXPECT_EQ(image->Shown().Pixels().data(), decoded); // kept, not decoded again
    EXPECT_EQ(first, second);
    const Pnm reference = ReadPnm("small.pnm");
    for (int y = 0; y < ShownHeight; ++y)
        for (int x = 0; x < ShownWidth; ++x) {
            const QRgb expected = x < 100 && y < 50 ? reference.Pixel(x, y) : qRgb(0, 255, 0);
            ASSERT_EQ(first.pixel(x, y), expected) << x << ", " << y;
        }

    auto big = Load(ReadFixture("grey.jpg"));
    EXPECT_EQ(RenderShown(*big, Qt::green), RenderShown(*big, Qt::red)); // covers the whole box
}

// ---- Refusals and decoding errors -------------------------------------------------------------

TEST(JpegImage, NotAJpegIsRefusedAtLoadWith53) {
    std::mt19937 random(1234);
    Bytes noise(3000);
    std::generate(noise.begin(), noise.end(), [&] { return static_cast<std::uint8_t>(random()); });
    noise[0] = 0x42;
    for (const Bytes& bytes : {ReadFixture("not_jpeg.jpg"), noise}) {
        TJPEGImage image;
        TMemoryStream stream(bytes);
        EXPECT_EQ(JpegError([&] { image.LoadFromStream(stream); }), 53);
    }
}

TEST(JpegImage, EmptyFileLoadsThenItsFirstDrawRaises42Once) {
    TFileStream file(Fixture("empty.jpg"));
    TJPEGImage image;
    image.LoadFromStream(file);
    EXPECT_FALSE(image.Empty());
    EXPECT_EQ(image.Width(), 0);
    EXPECT_EQ(image.Height(), 0);

    QImage box(ShownWidth, ShownHeight, QImage::Format_RGB32);
    box.fill(Qt::green);
    const QImage background = box;
    EXPECT_EQ(JpegError([&] { DrawInto(image, box, QPoint(0, 0)); }), 42);
    EXPECT_EQ(JpegError([&] { DrawInto(image, box, QPoint(0, 0)); }), std::nullopt);
    EXPECT_EQ(box, background);
}

TEST(JpegImage, CutShortFileDecodesWithoutError) {
    // The pixels match djpeg's (see DecodesAsDjpeg); here: no error wherever the cut falls after
    // the header, inside a scan or between two.
    const Bytes whole = ReadFixture("progressive.jpg");
    const auto scans = Markers(whole, 0xDA);
    ASSERT_GE(scans.size(), 2u);
    for (std::size_t size : {scans[0] + 20, scans[1] - 1, scans[1] + 20, whole.size() - 2}) {
        auto image = Load(Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size)));
        EXPECT_EQ(JpegError([&] { image->Decode(); }), std::nullopt) << size;
        EXPECT_EQ(ToRgb32(image->Shown()).size(), QSize(ShownWidth, ShownHeight));
    }
}

TEST(JpegImage, DecodingErrorIsRaisedOnceAndTheBoxShowsBlack) {
    // The second scan of a progressive file asks for coefficients beyond the 64 of a block.
    Bytes bytes = ReadFixture("progressive.jpg");
    const auto scans = Markers(bytes, 0xDA);
    ASSERT_GE(scans.size(), 2u);
    const std::size_t sos = scans[1];
    const int components = bytes[sos + 4];
    bytes[sos + 5 + 2 * components + 1] = 64; // Se
    auto image = Load(bytes);

    EXPECT_EQ(JpegError([&] { RenderShown(*image, Qt::green); }), JERR_BAD_PROGRESSION);
    const QImage shown = RenderShown(*image, Qt::green); // no second message
    QImage black(ShownWidth, ShownHeight, QImage::Format_RGB32);
    black.fill(Qt::black);
    EXPECT_EQ(shown, black);
    EXPECT_EQ(JpegError([&] { image->Decode(); }), std::nullopt);
}

// ---- Hostile files end in bounded memory and time ---------------------------------------------

Bytes WithSize(Bytes jpeg, std::uint8_t frameMarker, int width, int height) {
    const auto frames = Markers(jpeg, frameMarker);
    EXPECT_EQ(frames.size(), 1u);
    const std::size_t at = frames.at(0);
    jpeg[at + 5] = static_cast<std::uint8_t>(height >> 8);
    jpeg[at + 6] = static_cast<std::uint8_t>(height);
    jpeg[at + 7] = static_cast<std::uint8_t>(width >> 8);
    jpeg[at + 8] = static_cast<std::uint8_t>(width);
    return jpeg;
}

TEST(JpegImage, HugeProgressiveDeclarationIsRefusedAtDecode) {
    // Its coefficients alone would take 25 GB.
    auto image = Load(WithSize(ReadFixture("small_progressive.jpg"), 0xC2, 65500, 65500));
    EXPECT_EQ(image->Width(), 65500);
    EXPECT_EQ(image->Height(), 65500);
    EXPECT_EQ(JpegError([&] { image->Decode(); }), JERR_NO_BACKING_STORE);
    EXPECT_EQ(ToRgb32(image->Shown()).size(), QSize(ShownWidth, ShownHeight));
}

TEST(JpegImage, HugeBaselineDeclarationDecodesOnlyTheBoxUnlessQuantisedInTwoPasses) {
    auto image = Load(WithSize(ReadFixture("small.jpg"), 0xC0, 65500, 65500));
    EXPECT_EQ(JpegError([&] { image->Decode(); }), std::nullopt);
    EXPECT_EQ(ToRgb32(image->Shown()).size(), QSize(ShownWidth, ShownHeight));
    auto grey = Load(WithSize(ReadFixture("grey.jpg"), 0xC0, 65500, 65500));
    EXPECT_EQ(JpegError([&] { grey->Decode(); }), std::nullopt);

    // Two-pass quantising needs the whole picture, 12 GB of it here.
    LowColourScreen screen(true);
    auto quantised = Load(WithSize(ReadFixture("small.jpg"), 0xC0, 65500, 65500));
    EXPECT_EQ(JpegError([&] { quantised->Decode(); }), JERR_NO_BACKING_STORE);
}

// `jpeg` with the segment of its last scan (header and data, or the header alone) repeated.
Bytes WithRepeatedLastScan(const Bytes& jpeg, int times, bool withData) {
    const auto scans = Markers(jpeg, 0xDA);
    EXPECT_FALSE(scans.empty());
    const auto lastScan = jpeg.begin() + static_cast<std::ptrdiff_t>(scans.back());
    const auto end = withData ? jpeg.end() - 2 : lastScan + 2 + (lastScan[2] << 8 | lastScan[3]);
    Bytes many(jpeg.begin(), jpeg.end() - 2);
    for (int i = 0; i < times; ++i)
        many.insert(many.end(), lastScan, end);
    many.insert(many.end(), jpeg.end() - 2, jpeg.end()); // EOI
    return many;
}

TEST(JpegImage, ScansBeyondWhatEncodersWriteAreRefused) {
    // Each repeat of a scan is another pass over the picture: thousands of them over a small
    // picture, and a few hundred over a large one (nearly empty, so quick until the limit).
    auto small = Load(WithRepeatedLastScan(ReadFixture("small_progressive.jpg"), 10000, true));
    EXPECT_EQ(JpegError([&] { small->Decode(); }), JERR_OUT_OF_MEMORY);
    auto large = Load(
        WithRepeatedLastScan(WithSize(ReadFixture("grey_progressive.jpg"), 0xC2, 4000, 4000), 300, false));
    EXPECT_EQ(JpegError([&] { large->Decode(); }), JERR_OUT_OF_MEMORY);
    // The same picture with the usual scans decodes.
    auto usual = Load(WithSize(ReadFixture("grey_progressive.jpg"), 0xC2, 4000, 4000));
    EXPECT_EQ(JpegError([&] { usual->Decode(); }), std::nullopt);
}

} // namespace
