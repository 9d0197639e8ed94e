#include "exceptions.h"
#include "file_io.h"
#include "graphic.h"
#include "icon.h"
#include "messages.h"
#include "metafile.h"
#include "metafile_fixtures.h"
#include "qt_bridge.h"
#include "temp_dir.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

namespace {

const QColor Background(0, 128, 128);
const QRgb Red = qRgb(255, 0, 0);

void Load(TGraphic& graphic, const Bytes& bytes) {
    TMemoryStream stream(bytes);
    graphic.LoadFromStream(stream);
}

std::string RefusalOf(TGraphic& graphic, const Bytes& bytes) {
    try {
        Load(graphic, bytes);
    } catch (const EInvalidGraphic& e) {
        return e.Message();
    }
    return "loaded";
}

struct Spot {
    int x, y;
};

// Where the picture's drawing must show, and where the background must.
void ExpectDrawn(TGraphic& graphic, std::initializer_list<Spot> drawn,
                 std::initializer_list<Spot> background) {
    const QImage shown = RenderShown(graphic, Background);
    for (const Spot& s : drawn)
        EXPECT_EQ(shown.pixel(s.x, s.y), Red) << s.x << "," << s.y;
    for (const Spot& s : background)
        EXPECT_EQ(shown.pixel(s.x, s.y), Background.rgb()) << s.x << "," << s.y;
}

// ---- icons -----------------------------------------------------------------------------------

class IconFiles : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = std::make_unique<TempDir>();
        // A red disc on transparent; and one icon of three images: 48 x 48 and 32 x 32 at one bit a
        // pixel, then the disc at 32 bits.
        const std::string d = dir_->Path().string() + "/";
        Convert("-size 32x32 xc:none -fill red -draw 'circle 16,16 16,4' " + d + "disc.png");
        Convert(d + "disc.png " + d + "disc.ico");
        Convert("-size 48x48 xc:yellow -type palette PNG8:" + d + "yellow48.png");
        Convert("-size 32x32 xc:blue -type palette PNG8:" + d + "blue32.png");
        Convert(d + "yellow48.png " + d + "blue32.png " + d + "disc.png " + d + "three.ico");
        Convert(d + "yellow48.png " + d + "blue32.png " + d + "two.ico");
        Convert("-size 16x16 xc:blue " + d + "blue16.png");
        Convert(d + "yellow48.png " + d + "blue16.png " + d + "no32.ico");
    }
    static void TearDownTestSuite() { dir_.reset(); }

    static void Convert(const std::string& arguments) {
        const std::string command = "/usr/bin/convert " + arguments;
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }

    static std::string File(const std::string& name) { return *dir_ / name; }

    static void LoadFile(TIcon& icon, const std::string& name) {
        TFileStream stream(File(name));
        icon.LoadFromStream(stream);
    }

    static inline std::unique_ptr<TempDir> dir_;
};

TEST_F(IconFiles, DrawsTheIconOverTheBackgroundAtItsOwnSize) {
    TIcon icon;
    EXPECT_TRUE(icon.Empty());
    LoadFile(icon, "disc.ico");
    EXPECT_FALSE(icon.Empty());
    EXPECT_EQ(icon.Width(), 32);
    EXPECT_EQ(icon.Height(), 32);
    // The disc's centre and rim are red; its corners are transparent, and nothing lies beyond 32.
    ExpectDrawn(icon, {{16, 16}, {16, 5}, {6, 16}, {26, 16}}, {{0, 0}, {31, 0}, {1, 30}, {40, 16}, {16, 40}});
}

TEST_F(IconFiles, ChoosesTheDeepest32By32Image) {
    TIcon icon;
    LoadFile(icon, "three.ico");
    EXPECT_EQ(icon.Width(), 32);
    ExpectDrawn(icon, {{16, 16}}, {{0, 0}});
}

TEST_F(IconFiles, ChoosesA32By32ImageOverTheFirst) {
    TIcon icon;
    LoadFile(icon, "two.ico");
    EXPECT_EQ(icon.Width(), 32);
    EXPECT_EQ(RenderShown(icon, Background).pixel(16, 16), qRgb(0, 0, 255));
}

TEST_F(IconFiles, WithoutA32By32ImageShowsTheFirst) {
    TIcon icon;
    LoadFile(icon, "no32.ico");
    EXPECT_EQ(icon.Width(), 48);
    EXPECT_EQ(icon.Height(), 48);
    const QImage shown = RenderShown(icon, Background);
    EXPECT_EQ(shown.pixel(47, 47), qRgb(255, 255, 0));
    EXPECT_EQ(shown.pixel(48, 47), Background.rgb());
}

bool LeftHalf(int x, int) {
    return x < 16;
}

// A 24-bit icon: blue, its AND mask transparent (and the colour black) over the left half.
Bytes MaskedTrueColourIcon() {
    return BitmapIcon(
        32, 24, [](int x, int) { return x < 16 ? 0x000000u : 0x0000FFu; }, LeftHalf);
}

TEST(Icon, ATrueColourIconKeepsItsMask) {
    TIcon icon;
    Load(icon, MaskedTrueColourIcon());
    const QImage shown = RenderShown(icon, Background);
    EXPECT_EQ(shown.pixel(4, 10), Background.rgb());
    EXPECT_EQ(shown.pixel(15, 31), Background.rgb());
    EXPECT_EQ(shown.pixel(16, 0), qRgb(0, 0, 255));
    EXPECT_EQ(shown.pixel(31, 31), qRgb(0, 0, 255));
}

const QRgb Blue = qRgb(0, 0, 255);

TEST(Icon, A32BitIconWithoutAlphaIsDrawnByItsMask) {
    // Alpha all zero: Windows draws it as an old-style icon, mask 0 opaque, mask 1 transparent.
    TIcon icon;
    Load(icon, BitmapIcon(
                   32, 32, [](int x, int) { return x < 16 ? 0x00000000u : 0x000000FFu; }, LeftHalf));
    const QImage shown = RenderShown(icon, Background);
    for (const Spot& s : {Spot{0, 0}, Spot{15, 31}, Spot{8, 16}})
        EXPECT_EQ(shown.pixel(s.x, s.y), Background.rgb()) << s.x << "," << s.y;
    for (const Spot& s : {Spot{16, 0}, Spot{31, 31}, Spot{24, 16}})
        EXPECT_EQ(shown.pixel(s.x, s.y), Blue) << s.x << "," << s.y;
    // With any alpha the alpha alone decides, and the mask is ignored.
    TIcon withAlpha;
    Load(withAlpha, BitmapIcon(
                        32, 32, [](int x, int) { return x < 16 ? 0xFF0000FFu : 0x00000000u; }, LeftHalf));
    const QImage alphaShown = RenderShown(withAlpha, Background);
    EXPECT_EQ(alphaShown.pixel(8, 16), Blue);
    EXPECT_EQ(alphaShown.pixel(24, 16), Background.rgb());
}

TEST(Icon, InvertedPixelsXorWhatLiesBeneath) {
    // 8 bits a pixel: the left half white under a set mask (inverted), the right half red.
    const std::vector<std::uint32_t> palette = {0x000000, 0xFFFFFF, 0xFF0000};
    TIcon icon;
    Load(icon, BitmapIcon(
                   32, 8, [](int x, int) { return x < 16 ? 1u : 2u; }, LeftHalf, palette));
    const QImage overFace = RenderShown(icon, QColor::fromRgb(ClBtnFace));
    EXPECT_EQ(overFace.pixel(4, 10), qRgb(43, 47, 55));
    EXPECT_EQ(overFace.pixel(20, 10), Red);
    EXPECT_EQ(overFace.pixel(40, 10), ClBtnFace);
    EXPECT_EQ(RenderShown(icon, Background).pixel(4, 10), qRgb(255, 127, 127));
}

TEST(Icon, AnImageIsDrawnAtTheSizeItsBitmapHeaderGives) {
    // A 16 x 16 bitmap whose directory entry says 16 x 32.
    TIcon icon;
    Load(icon, BitmapIcon(
                   16, 24, [](int, int) { return 0x0000FFu; }, [](int, int) { return false; }, {}, 16, 32));
    EXPECT_EQ(icon.Width(), 16);
    EXPECT_EQ(icon.Height(), 16);
    ExpectDrawn(icon, {}, {{16, 8}, {8, 16}});
    EXPECT_EQ(RenderShown(icon, Background).pixel(15, 15), Blue);
}

TEST(Icon, FitAndFillUseTheImageNearestAboveOverTheButtonFace) {
    // Natural 32 x 32 (green). Fit makes it 132 x 132 from column 22: the 160 x 160 image (yellow, its
    // left half masked transparent) is nearest above. Fill makes it 176 x 176 from row -22: only the
    // 256 x 256 image (magenta) is as large.
    const auto flat = [](std::uint32_t colour) { return [colour](int, int) { return colour; }; };
    const auto none = [](int, int) { return false; };
    const Bytes icon = IconOf({
        {BitmapImage(64, 24, flat(0x0000FF), none), 64, 64, 24},
        {BitmapImage(32, 24, flat(0x00FF00), none), 32, 32, 24},
        {BitmapImage(
             160, 24, [](int x, int) { return x < 80 ? 0x000000u : 0xFFFF00u; },
             [](int x, int) { return x < 80; }),
         160, 160, 24},
        {BitmapImage(256, 24, flat(0xFF00FF), none), 0, 0, 24},
    });
    TIcon natural;
    Load(natural, icon);
    EXPECT_EQ(RenderShown(natural, Background).pixel(16, 16), qRgb(0, 255, 0));

    TIcon fit;
    fit.SetPlacement(TPlacement::Fit);
    Load(fit, icon);
    EXPECT_EQ(fit.Width(), 32);
    EXPECT_EQ(fit.Height(), 32);
    const QImage fitShown = RenderShown(fit, Background);
    EXPECT_EQ(fitShown.pixel(21, 60), Background.rgb());
    EXPECT_EQ(fitShown.pixel(22, 60), ClBtnFace); // the masked half, composed over the button face
    EXPECT_EQ(fitShown.pixel(86, 131), ClBtnFace);
    EXPECT_EQ(fitShown.pixel(89, 0), qRgb(255, 255, 0));
    EXPECT_EQ(fitShown.pixel(153, 100), qRgb(255, 255, 0));
    EXPECT_EQ(fitShown.pixel(154, 100), Background.rgb());

    TIcon fill;
    fill.SetPlacement(TPlacement::Fill);
    Load(fill, icon);
    const QImage fillShown = RenderShown(fill, Background);
    for (const Spot& s : {Spot{0, 0}, Spot{175, 131}, Spot{88, 66}})
        EXPECT_EQ(fillShown.pixel(s.x, s.y), qRgb(255, 0, 255)) << s.x << "," << s.y;
}

// One image whose data starts at offset 22 and holds `data`.
Bytes IconHolding(const Bytes& data, int side, int bitCount) {
    Bytes icon;
    Put16(icon, 0);
    Put16(icon, 1);
    Put16(icon, 1);
    icon.insert(icon.end(), {static_cast<std::uint8_t>(side), static_cast<std::uint8_t>(side), 0, 0});
    Put16(icon, 1);
    Put16(icon, bitCount);
    Put32(icon, static_cast<std::int64_t>(data.size()));
    Put32(icon, 22);
    Append(icon, data);
    return icon;
}

Bytes PngDeclaring(std::uint32_t width, std::uint32_t height) {
    Bytes png = {137, 80, 78, 71, 13, 10, 26, 10, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    for (std::uint32_t v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            png.push_back(static_cast<std::uint8_t>(v >> shift));
    png.insert(png.end(), {8, 6, 0, 0, 0, 0, 0, 0, 0});
    return png;
}

TEST(Icon, RefusesWhatIsNotAnIcon) {
    const Bytes text = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'c', 'o', 'n'};
    Bytes pastTheEnd = MaskedTrueColourIcon();
    pastTheEnd.resize(22 + 20);
    Bytes sixteenBits = IconHolding(Bytes(40 + 32 * 32 * 2 + 32 * 4), 32, 16);
    sixteenBits[22 + 14] = 16;
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"empty", {}},
        {"text", text},
        {"no images", {0, 0, 1, 0, 0, 0}},
        {"image beyond the file", IconHolding({}, 32, 32)},
        {"bitmap cut short", pastTheEnd},
        {"16-bit bitmap", sixteenBits},
        {"enormous PNG", IconHolding(PngDeclaring(100000, 100000), 0, 32)},
        {"PNG larger than the directory says", IconHolding(PngDeclaring(257, 16), 0, 32)},
    };
    for (const auto& c : cases) {
        TIcon icon;
        EXPECT_EQ(RefusalOf(icon, c.bytes), Msg::InvalidIcon) << c.name;
        EXPECT_TRUE(icon.Empty()) << c.name;
    }
}

// ---- metafiles -------------------------------------------------------------------------------

const std::initializer_list<Spot> InsideRectangle = {{11, 11}, {30, 25}, {58, 38}};
const std::initializer_list<Spot> AroundRectangle = {{8, 25}, {62, 25}, {30, 8}, {30, 42}, {1, 1}};

TEST(Metafile, PlacesAWmfDrawingByItsHeaderFrame) {
    // The same 100 x 50 picture with a rectangle at 10,10-60,40, in three ways of saying it.
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"96 units an inch",
         Wmf(WmfPlaceable(0, 0, 100, 50, 96), WmfFilledRectangle(ColorRef(255, 0, 0), 10, 10, 60, 40))},
        {"twips", Wmf(WmfPlaceable(0, 0, 1500, 750, 1440),
                      WmfFilledRectangle(ColorRef(255, 0, 0), 150, 150, 900, 600))},
        {"frame off the origin",
         [] {
             std::vector<Bytes> records = {WmfSetWindowOrg(-50, -20), WmfSetWindowExt(100, 50)};
             for (Bytes& r : WmfFilledRectangle(ColorRef(255, 0, 0), -40, -10, 10, 20))
                 records.push_back(r);
             return Wmf(WmfPlaceable(-50, -20, 50, 30, 96), records);
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TMetafile metafile(false);
        Load(metafile, c.bytes);
        EXPECT_EQ(metafile.Width(), 100);
        EXPECT_EQ(metafile.Height(), 50);
        ExpectDrawn(metafile, InsideRectangle, AroundRectangle);
        ExpectDrawn(metafile, {}, {{99, 49}, {150, 100}});
    }
}

TEST(Metafile, PlacesAnEmfDrawingByItsFrame) {
    // A 96 x 48 picture (1 x 0.5 inch) with a rectangle at 10,10-60,40. The bounds in the header
    // are the drawing's own; the frame decides.
    EmfHeader at96;
    at96.bounds = {10, 10, 59, 39};
    at96.frame = {0, 0, 2540, 1270};
    EmfHeader at192 = at96;
    at192.devicePixels = 1920;
    at192.bounds = {20, 20, 119, 79};
    EmfHeader offset = at96;
    offset.frame = {2540, 2540, 5080, 3810};
    offset.bounds = {106, 106, 155, 135};
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"96-dpi device", Emf(at96, EmfFilledRectangle(ColorRef(255, 0, 0), 10, 10, 60, 40))},
        {"192-dpi device", Emf(at192, EmfFilledRectangle(ColorRef(255, 0, 0), 20, 20, 120, 80))},
        {"frame off the origin", Emf(offset, EmfFilledRectangle(ColorRef(255, 0, 0), 106, 106, 156, 136))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TMetafile metafile(true);
        Load(metafile, c.bytes);
        EXPECT_EQ(metafile.Width(), 96);
        EXPECT_EQ(metafile.Height(), 48);
        ExpectDrawn(metafile, InsideRectangle, AroundRectangle);
        ExpectDrawn(metafile, {}, {{95, 47}, {120, 60}});
    }
}

TEST(Metafile, AWmfWithoutPlaceableHeaderShowsItsDrawingsBounds) {
    TMetafile metafile(false);
    Load(metafile, WmfBody(WmfFilledRectangle(ColorRef(255, 0, 0), 10, 10, 60, 40)));
    EXPECT_NEAR(metafile.Width(), 50, 1);
    EXPECT_NEAR(metafile.Height(), 30, 1);
    ExpectDrawn(metafile, {{2, 2}, {metafile.Width() - 3, metafile.Height() - 3}},
                {{metafile.Width() + 1, 5}, {5, metafile.Height() + 1}});
}

TEST(Metafile, TextWithMarkupCharactersStillLoads) {
    std::vector<Bytes> records = WmfFilledRectangle(ColorRef(255, 0, 0), 10, 10, 60, 40);
    records.push_back(WmfTextOut(70, 5, "R&D <\xE9t\xE9>"));
    TMetafile metafile(false);
    Load(metafile, Wmf(WmfPlaceable(0, 0, 100, 50, 96), records));
    ExpectDrawn(metafile, InsideRectangle, {{8, 25}});
}

TEST(Metafile, AFilledArcUnderAClipLoads) {
    // libemf2svg writes such a pie's clip-path twice.
    EmfHeader header;
    header.frame = {0, 0, 2540, 1270};
    std::vector<Bytes> records = {EmfRecord(30, {0, 0, 96, 48})}; // INTERSECTCLIPRECT
    for (Bytes& r : EmfFilledRectangle(ColorRef(255, 0, 0), 0, 0, 0, 0))
        if (r[0] != 43)
            records.push_back(r);
    records.push_back(EmfRecord(47, {10, 10, 60, 40, 60, 25, 10, 25})); // PIE: the upper half
    TMetafile metafile(true);
    Load(metafile, Emf(header, records));
    ExpectDrawn(metafile, {{35, 15}, {20, 22}}, {{35, 35}, {5, 25}, {70, 25}});
}

TEST(Metafile, MapsTheRecordsWindowOntoAWmfsFrame) {
    // The same 100 x 50 picture with a rectangle at 10,10-60,40, its records in a window of their
    // own: finer than the header's box, or the box itself under a map mode the file sets.
    std::vector<Bytes> finer = {WmfSetWindowOrg(0, 0), WmfSetWindowExt(2000, 1000)};
    for (Bytes& r : WmfFilledRectangle(ColorRef(255, 0, 0), 200, 200, 1200, 800))
        finer.push_back(r);
    std::vector<Bytes> offset = {WmfSetWindowOrg(1000, 500), WmfSetWindowExt(2000, 1000)};
    for (Bytes& r : WmfFilledRectangle(ColorRef(255, 0, 0), 1200, 700, 2200, 1300))
        offset.push_back(r);
    const auto anisotropic = [](bool modeFirst) {
        std::vector<Bytes> records = {WmfSetWindowOrg(0, 0), WmfSetWindowExt(1500, 750)};
        records.insert(modeFirst ? records.begin() : records.end(), WmfSetMapMode(MmAnisotropic));
        for (Bytes& r : WmfFilledRectangle(ColorRef(255, 0, 0), 150, 150, 900, 600))
            records.push_back(r);
        return Wmf(WmfPlaceable(0, 0, 1500, 750, 1440), records);
    };
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"window finer than the box", Wmf(WmfPlaceable(0, 0, 100, 50, 96), finer)},
        {"window off the box's origin", Wmf(WmfPlaceable(0, 0, 100, 50, 96), offset)},
        {"MM_ANISOTROPIC after the window", anisotropic(false)},
        {"MM_ANISOTROPIC before the window", anisotropic(true)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TMetafile metafile(false);
        Load(metafile, c.bytes);
        EXPECT_EQ(metafile.Width(), 100);
        EXPECT_EQ(metafile.Height(), 50);
        ExpectDrawn(metafile, InsideRectangle, AroundRectangle);
    }
}

TEST(Metafile, AWmfDrawsItsBrushesAndPensInTheirOwnColours) {
    // A transparent background mode and a solid brush whose (ignored) hatch field is set: Windows
    // fills the polygon opaque, in the brush's colour. So for colours no SVG name holds, brushes
    // and pens alike.
    const auto brush = [](std::uint32_t color, int hatch) {
        return WmfRecord(0x02FC, {0, color & 0xFFFF, color >> 16, hatch});
    };
    const auto pen = [](int width, std::uint32_t color) {
        return WmfRecord(0x02FA, {0, width, 0, color & 0xFFFF, color >> 16});
    };
    const auto polygon = [](std::initializer_list<std::int64_t> xy) {
        std::vector<std::int64_t> words = {static_cast<std::int64_t>(xy.size() / 2)};
        words.insert(words.end(), xy.begin(), xy.end());
        Bytes record;
        Put32(record, 3 + static_cast<std::int64_t>(words.size()));
        Put16(record, 0x0324);
        for (const std::int64_t word : words)
            Put16(record, word);
        return record;
    };
    const std::vector<Bytes> records = {
        WmfSetMapMode(MmAnisotropic),
        WmfSetWindowOrg(0, 0),
        WmfSetWindowExt(100, 50),
        WmfRecord(0x0102, {1}),  // SetBkMode TRANSPARENT
        WmfRecord(0x0104, {13}), // SetROP2 R2_COPYPEN
        brush(ColorRef(255, 0, 0), 6),
        WmfSelectObject(0),
        WmfNullPen(),
        WmfSelectObject(1),
        polygon({5, 5, 45, 5, 45, 45, 5, 45}),
        brush(ColorRef(201, 33, 97), 0),
        WmfSelectObject(2),
        WmfRectangle(50, 5, 70, 45),
        pen(9, ColorRef(13, 111, 171)),
        WmfSelectObject(3),
        WmfRecord(0x0325, {2, 80, 5, 80, 45}), // Polyline
    };
    TMetafile metafile(false);
    Load(metafile, Wmf(WmfPlaceable(0, 0, 100, 50, 96), records, 4));
    const QImage shown = RenderShown(metafile, Background);
    EXPECT_EQ(shown.pixel(25, 25), Red);
    EXPECT_EQ(shown.pixel(60, 25), qRgb(201, 33, 97));
    EXPECT_EQ(shown.pixel(80, 25), qRgb(13, 111, 171));
    EXPECT_EQ(shown.pixel(90, 25), Background.rgb());
}

TEST(Metafile, AnAnisotropicWmfAt1200UnitsAnInchDrawsAtItsFrame) {
    // A box and window of 1369 units at 1200 an inch: 110 pixels. The rectangle from 100 to 600
    // units belongs at pixels 8-48; libwmf's own mapping put it at 99 and beyond.
    std::vector<Bytes> records = {WmfSetWindowOrg(0, 0), WmfSetWindowExt(1369, 1369),
                                  WmfSetMapMode(MmAnisotropic)};
    for (Bytes& r : WmfFilledRectangle(ColorRef(255, 0, 0), 100, 100, 600, 600))
        records.push_back(r);
    TMetafile metafile(false);
    Load(metafile, Wmf(WmfPlaceable(0, 0, 1369, 1369, 1200), records));
    EXPECT_EQ(metafile.Width(), 110);
    EXPECT_EQ(metafile.Height(), 110);
    ExpectDrawn(metafile, {{9, 9}, {30, 30}, {47, 47}}, {{6, 30}, {30, 50}, {50, 30}, {100, 100}});
}

// MM_ANISOTROPIC with a 1 x 1 window and no viewport, as a family of diagram EMFs draws; the header's
// bounds disagree with its frame (96 x 48 pixels).
Bytes UnitWindowEmf(const std::vector<Bytes>& drawing) {
    EmfHeader header;
    header.frame = {0, 0, 2540, 1270};
    header.bounds = {-5, -30, 90, 45};
    std::vector<Bytes> records = {EmfSetMapMode(MmAnisotropic), EmfSetWindowExt(1, 1), EmfSetBkMode(1)};
    records.insert(records.end(), drawing.begin(), drawing.end());
    return Emf(header, records, 4);
}

TEST(Metafile, AnEmfWithAUnitWindowDrawsItsShapesAndTextWhereTheyBelong) {
    std::vector<Bytes> drawing = {EmfSolidBrush(1, ColorRef(255, 0, 0)), EmfSelectObject(1),
                                  EmfSelectObject(EmfNullPen),           EmfRoundRect(10, 10, 60, 40, 4),
                                  EmfCreateFont(2, -14, "DejaVu Sans"),  EmfSelectObject(2),
                                  EmfSetTextColor(ColorRef(0, 0, 255))};
    for (int row = 0; row < 3; ++row)
        drawing.push_back(EmfTextOut(66, 4 + 14 * row, "Wm"));
    TMetafile metafile(true);
    Load(metafile, UnitWindowEmf(drawing));
    EXPECT_EQ(metafile.Width(), 96);
    EXPECT_EQ(metafile.Height(), 48);
    ExpectDrawn(metafile, {{14, 14}, {30, 25}, {56, 36}}, {{8, 25}, {62, 25}, {30, 8}, {30, 42}});
    // The labels lie right of the rectangle, from row 4 down; the top rows, where the texts were
    // drawn at the origin at a default size, stay empty.
    const QImage shown = RenderShown(metafile, Background);
    int labelPixels = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 96; ++x) {
            const QRgb pixel = shown.pixel(x, y);
            if (qBlue(pixel) <= qRed(pixel) + 32 || qBlue(pixel) <= qGreen(pixel) + 32)
                continue; // the background, or the rectangle and its antialiased rim
            EXPECT_GE(x, 64) << x << "," << y;
            EXPECT_GE(y, 4) << x << "," << y;
            ++labelPixels;
        }
    EXPECT_GT(labelPixels, 60);
}

TEST(Metafile, TextOfSizeZeroIsNotDrawn) {
    // A font of height 0 in a 1 x 1 window, and one in MM_TEXT: nothing of either text shows.
    const std::vector<Bytes> text = {EmfCreateFont(2, 0, "DejaVu Sans"), EmfSelectObject(2),
                                     EmfSetTextColor(ColorRef(255, 0, 0)), EmfTextOut(10, 10, "WWWW")};
    EmfHeader header;
    header.frame = {0, 0, 2540, 1270};
    for (const Bytes& bytes : {UnitWindowEmf(text), Emf(header, text, 4)}) {
        TMetafile metafile(true);
        Load(metafile, bytes);
        const QImage shown = RenderShown(metafile, Background);
        QImage background(shown.size(), shown.format());
        background.fill(Background);
        EXPECT_EQ(shown, background);
    }
}

TEST(Metafile, ARealisticDiagramAndEquationLoad) {
    // The benchmark's files: a few hundred labels in a 1 x 1 window, an equation in a fine window.
    TMetafile diagram(true);
    Load(diagram, EmfDiagram(96, 3));
    EXPECT_EQ(diagram.Width(), 1024);
    const QImage shown = RenderShown(diagram, Background);
    EXPECT_EQ(shown.pixel(120, 65), qRgb(255, 255, 204)); // inside the first box
    EXPECT_EQ(shown.pixel(10, 10), Background.rgb());
    TMetafile equation(false);
    Load(equation, WmfEquation(40));
    EXPECT_EQ(equation.Width(), 30 + 24 * 40);
    EXPECT_EQ(equation.Height(), 41);
}

// Long edges crossing far outside the box: Qt's antialiasing rasteriser took over a minute for this
// polygon; drawn through the cut geometry it takes milliseconds, well within the play limit.
TEST(Metafile, LongEdgesFarOutsideTheBoxPlayWithinTheLimit) {
    TMetafile metafile(false);
    EXPECT_EQ(RefusalOf(metafile, WmfLongEdges()), "loaded");
    const QImage shown = RenderShown(metafile, Background);
    int blue = 0;
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 100; ++x)
            blue += shown.pixel(x, y) == qRgb(0, 0, 255);
    EXPECT_GT(blue, 0);
}

TEST(Metafile, GivesUpOnWhatWouldTakeMinutesToPlay) {
    // libwmf's bookkeeping of saved states grows faster than the file: this took over a minute
    // before playing had a time limit.
    const std::vector<Bytes> savedStates(200000, WmfRecord(0x001E, {}));
    TMetafile metafile(false);
    EXPECT_EQ(RefusalOf(metafile, Wmf(WmfPlaceable(0, 0, 100, 50, 96), savedStates)), Msg::InvalidMetafile);
}

TEST(Metafile, FitAndFillDrawTheVectorsAtTheScaledSize) {
    // 100 x 50 with a rectangle at 10,10-60,40. Fit: 176 x 88 from row 22, the rectangle at
    // 17.6-105.6 x 39.6-92.4. Fill: 264 x 132 from column -44, the rectangle at -17.6-114.4 x 26.4-105.6.
    const Bytes wmf =
        Wmf(WmfPlaceable(0, 0, 100, 50, 96), WmfFilledRectangle(ColorRef(255, 0, 0), 10, 10, 60, 40));
    EmfHeader header;
    header.frame = {0, 0, 2646, 1323}; // 100 x 50 pixels
    const Bytes emf = Emf(header, EmfFilledRectangle(ColorRef(255, 0, 0), 10, 10, 60, 40));
    for (const auto& [bytes, enhanced] : {std::pair{wmf, false}, std::pair{emf, true}}) {
        SCOPED_TRACE(enhanced ? "EMF" : "WMF");
        TMetafile fit(enhanced);
        fit.SetPlacement(TPlacement::Fit);
        Load(fit, bytes);
        EXPECT_EQ(fit.Width(), 100);
        EXPECT_EQ(fit.Height(), 50);
        // (libemf2svg outlines the rectangle by half a pixel all round.)
        ExpectDrawn(fit, {{19, 41}, {104, 91}, {60, 60}},
                    {{15, 60}, {108, 60}, {60, 37}, {60, 95}, {60, 10}, {60, 120}});
        TMetafile fill(enhanced);
        fill.SetPlacement(TPlacement::Fill);
        Load(fill, bytes);
        ExpectDrawn(fill, {{0, 28}, {113, 104}, {60, 60}}, {{117, 60}, {60, 24}, {60, 108}, {170, 5}});
        // Sharp: the rectangle's inside is solid right up to its edges, not filtered.
        EXPECT_EQ(RenderShown(fill, Background).pixel(113, 27), Red);
    }
}

// Drawn onto a canvas larger than the box: nothing may show beyond the box's 176 x 132.
void ExpectKeptToTheBox(TGraphic& graphic) {
    QImage canvas(400, 300, QImage::Format_RGB32);
    canvas.fill(Background);
    DrawInto(graphic, canvas, QPoint(0, 0));
    EXPECT_EQ(canvas.pixel(100, 100), Red);
    EXPECT_EQ(canvas.pixel(175, 131), Red);
    EXPECT_EQ(canvas.pixel(176, 100), Background.rgb());
    EXPECT_EQ(canvas.pixel(100, 132), Background.rgb());
    EXPECT_EQ(canvas.pixel(399, 299), Background.rgb());
}

TEST(Metafile, AnEnormousFrameLoadsOnlyWhatTheBoxShows) {
    EmfHeader huge;
    huge.frame = {0, 0, 0x7FFFFFFF, 0x7FFFFFFF};
    huge.bounds = {0, 0, 1000, 1000};
    TMetafile emf(true);
    Load(emf, Emf(huge, EmfFilledRectangle(ColorRef(255, 0, 0), 0, 0, 1000, 1000)));
    const int side = static_cast<int>((std::int64_t{0x7FFFFFFF} * 96 + 1270) / 2540);
    EXPECT_EQ(emf.Width(), side);
    EXPECT_EQ(emf.Height(), side);
    ExpectKeptToTheBox(emf);

    std::vector<Bytes> records = {WmfSetWindowOrg(-32768, -32768)};
    for (Bytes& r : WmfFilledRectangle(ColorRef(255, 0, 0), -32768, -32768, 32767, 32767))
        records.push_back(r);
    TMetafile wmf(false);
    Load(wmf, Wmf(WmfPlaceable(-32768, -32768, 32767, 32767, 1), records));
    EXPECT_EQ(wmf.Width(), 65535 * 96);
    EXPECT_EQ(wmf.Height(), 65535 * 96);
    ExpectKeptToTheBox(wmf);
}

TEST(Metafile, RefusesWhatItCannotPlay) {
    const Bytes text = {'n', 'o', 't', ' ', 'a', ' ', 'm', 'e', 't', 'a', 'f', 'i', 'l',
                        'e', ' ', 'a', 't', ' ', 'a', 'l', 'l', '.', '.', '.', '.', '.',
                        '.', '.', '.', '.', '.', '.', '.', '.', '.', '.', '.'};
    const std::vector<Bytes> rectangle = WmfFilledRectangle(ColorRef(255, 0, 0), 10, 10, 60, 40);
    const Bytes goodWmf = Wmf(WmfPlaceable(0, 0, 100, 50, 96), rectangle);
    Bytes wmfCutShort = goodWmf;
    wmfCutShort.resize(goodWmf.size() - 10);
    Bytes wmfHugeRecordClaim = goodWmf;
    wmfHugeRecordClaim[22 + 12] = wmfHugeRecordClaim[22 + 13] = wmfHugeRecordClaim[22 + 14] = 0x7F;

    EmfHeader header;
    header.frame = {0, 0, 2540, 1270};
    const std::vector<Bytes> emfRectangle = EmfFilledRectangle(ColorRef(255, 0, 0), 10, 10, 60, 40);
    const Bytes goodEmf = Emf(header, emfRectangle);
    Bytes emfWithoutEof = goodEmf;
    emfWithoutEof.resize(goodEmf.size() - 20);
    Bytes emfRecordPastEnd = goodEmf;
    emfRecordPastEnd[108 + 4] = 0xF0; // the first record's size
    Bytes emfBadSignature = goodEmf;
    emfBadSignature[40] = 'X';
    EmfHeader flat = header;
    flat.frame = {0, 0, 2540, 0};
    EmfHeader tiny = header;
    tiny.frame = {0, 0, 10, 1270}; // a tenth of a millimetre: under half a pixel
    EmfHeader noDevice = header;
    noDevice.deviceMillimeters = 0;
    // A record too short for its own fields: an arc (EMR_ARCTO) in 16 bytes just before the end,
    // whose box and points would be read from past the file.
    std::vector<Bytes> shortArc = emfRectangle;
    shortArc.push_back(EmfRecord(55, {10, 10}));

    const struct {
        const char* name;
        bool enhanced;
        Bytes bytes;
    } cases[] = {
        {"empty WMF", false, {}},
        {"text as WMF", false, text},
        {"EMF as WMF", false, goodEmf},
        {"no units per inch", false, Wmf(WmfPlaceable(0, 0, 100, 50, 0), rectangle)},
        {"frame inside out", false, Wmf(WmfPlaceable(100, 0, 0, 50, 96), rectangle)},
        {"frame under a pixel", false, Wmf(WmfPlaceable(0, 0, 1, 50, 1440), rectangle)},
        {"WMF cut short", false, wmfCutShort},
        {"WMF claiming a record larger than itself", false, wmfHugeRecordClaim},
        {"empty EMF", true, {}},
        {"text as EMF", true, text},
        {"WMF as EMF", true, goodWmf},
        {"EMF without EOF", true, emfWithoutEof},
        {"EMF record past the end", true, emfRecordPastEnd},
        {"EMF signature", true, emfBadSignature},
        {"flat EMF frame", true, Emf(flat, emfRectangle)},
        {"EMF frame under a pixel", true, Emf(tiny, emfRectangle)},
        {"EMF without reference device", true, Emf(noDevice, emfRectangle)},
        {"EMF arc shorter than its fields", true, Emf(header, shortArc)},
    };
    for (const auto& c : cases) {
        TMetafile metafile(c.enhanced);
        EXPECT_EQ(RefusalOf(metafile, c.bytes), Msg::InvalidMetafile) << c.name;
        EXPECT_TRUE(metafile.Empty()) << c.name;
        EXPECT_EQ(metafile.Width(), 0) << c.name;
    }
}

} // namespace

int main(int argc, char** argv) {
    // QPainter's text needs a running GUI application; tests have no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
