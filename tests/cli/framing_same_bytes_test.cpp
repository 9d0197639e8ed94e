// convert's framing options write exactly what the window's Convert and Save writes with the same
// choices made in the window: turned, moved, over another background, adjusted, dithered.
#include "form_fixture.h"
#include "metafile_fixtures.h"
#include "name_prompt.h"
#include "run_program.h"

#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>

namespace {

// One set of choices said twice: placement, framing and dither are set on the window, options says
// the same to convert. Nothing derives one from the other, so a change to either side of a case
// has to be made in both.
struct TChoice {
    TPlacement placement;
    TFraming framing;
    bool dither;
    std::vector<std::string> options;
};

// The defaults leave the colours alone (no brightness or contrast, gamma 1) and keep the button
// face colour as background, so a case names only what it changes, as its options do.
TFraming Framing(int rotation, bool h, bool v, TPoint offset, TRgb background = ClBtnFace,
                 double brightness = 0, double contrast = 0, double gamma = 1) {
    TFraming f;
    f.rotation = rotation;
    f.flipHorizontal = h;
    f.flipVertical = v;
    f.offset = offset;
    f.background = background;
    f.brightness = brightness;
    f.contrast = contrast;
    f.gamma = gamma;
    return f;
}

class FramingSameBytes : public FormFixture {
protected:
    // Placement, framing and dithering are set anew on every call, so the one form can serve all
    // the cases in turn. The framing is put back to its default at the end, which means the next
    // picture is not loaded under this one's.
    std::vector<unsigned char> WindowLogo(const std::string& picture, const TChoice& choice) {
        form->Image1->Picture().SetPlacement(choice.placement);
        form->Image1->Load(picture);
        form->Image1->SetFraming(choice.framing);
        form->DitherColours1->SetChecked(choice.dither);
        // repaint() paints before it returns, where update() would wait for the event loop; the
        // conversion follows at once and must not meet the previous picture.
        form->Image1->repaint();
        const auto name = dir / "window.dat";
        // With the old file gone, a save that writes nothing cannot pass off the bytes of the case
        // before as its own.
        std::filesystem::remove(name);
        TForm1::Surface surface(*form);
        TNamePrompt prompt(name);
        ConvertAndSave(surface, prompt, choice.dither, form->Image1->Covered());
        form->Image1->SetFraming(TFraming{});
        return ReadAll(name);
    }
};

TEST_F(FramingSameBytes, ConvertWritesWhatTheWindowSavesForTheSameChoices) {
    QImage photo(300, 200, QImage::Format_RGB32);
    // The three channels follow different patterns without symmetry, so a turn, a mirroring, a
    // shift or two swapped channels change the result.
    for (int y = 0; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x)
            photo.setPixel(x, y, qRgb((x * 7 + y) % 256, (y * 3) % 256, (x ^ y) % 256));
    ASSERT_TRUE(photo.save(QString::fromStdString(dir / "photo.bmp"), "BMP"));
    ASSERT_TRUE(photo.save(QString::fromStdString(dir / "photo.jpg"), "JPG", 90));
    std::vector<Bytes> wmf = WmfFilledRectangle(ColorRef(0, 128, 255), 10, 10, 150, 90);
    wmf.push_back(WmfTextOut(20, 40, "Ovrix 42"));
    WriteAll(dir / "text.wmf", Wmf(WmfPlaceable(0, 0, 300, 100, 96), wmf));
    QImage icon(48, 48, QImage::Format_ARGB32);
    icon.fill(Qt::transparent);
    // A disc of radius 20 around (24, 24) whose alpha rises from 80 at x = 5 to 232 at x = 43. Its
    // half-transparent pixels mix with the background, so the background choice matters inside the
    // picture as well as around it.
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 48; ++x)
            if ((x - 24) * (x - 24) + (y - 24) * (y - 24) < 400)
                icon.setPixel(x, y, qRgba(220, 40, 20, 60 + x * 4));
    ASSERT_TRUE(icon.save(QString::fromStdString(dir / "round.ico"), "ICO"));

    // Between them the cases use all three placements, both flips and each quarter turn. The third
    // sets everything at once, dithering included, because the order in which the steps are
    // applied shows only when they are combined.
    const TChoice choices[] = {
        {TPlacement::ActualSize,
         Framing(90, false, false, {12, -7}),
         false,
         {"--rotate", "90", "--offset", "12,-7"}},
        {TPlacement::Fit,
         Framing(0, true, true, {}, RgbOf(255, 255, 255)),
         false,
         {"--fit", "--flip", "h", "--flip", "v", "--background", "white"}},
        {TPlacement::Fill,
         Framing(270, true, false, {-40, 30}, 0xFF123456, 20, -15, 1.6),
         true,
         {"--fill", "--rotate", "270", "--flip", "h", "--offset=-40,30", "--background", "#123456",
          "--brightness", "20", "--contrast", "-15", "--gamma", "1.6", "--dither"}},
        {TPlacement::Fit,
         Framing(180, false, false, {300, 0}, RgbOf(0, 0, 0)),
         false,
         {"--fit", "--rotate", "180", "--offset", "300,0", "--background", "black"}},
    };
    for (const char* name : {"photo.bmp", "photo.jpg", "text.wmf", "round.ico"})
        for (const TChoice& choice : choices) {
            const std::string picture = dir / name;
            // The options go before the picture, and the output name is the same for every case,
            // so each run replaces the file of the last.
            std::vector<std::string> arguments{"convert", "-q", "-o", dir / "cli.dat"};
            arguments.insert(arguments.end(), choice.options.begin(), choice.options.end());
            arguments.push_back(picture);
            const TRun run = RunProgram(arguments);
            ASSERT_EQ(run.status, 0) << run.err;
            const auto window = WindowLogo(picture, choice);
            // The length is checked first so that two empty results cannot count as equal.
            ASSERT_EQ(window.size(), 23552u);
            EXPECT_EQ(ReadAll(dir / "cli.dat"), window) << name << " " << choice.options.front();
        }
}

// A JPEG with an EXIF block (APP1, little or big endian) whose first IFD holds `entries` entries,
// the orientation among them; written after the start-of-image marker of `jpeg`.
std::vector<unsigned char> WithOrientation(std::vector<unsigned char> jpeg, int orientation,
                                           bool bigEndian = false, int entries = 2) {
    // The TIFF header: the byte order mark, the number 42 in that order, and the offset of the
    // first IFD. That offset counts from the start of this header, so 8 means directly after it.
    std::vector<unsigned char> tiff = bigEndian ? std::vector<unsigned char>{'M', 'M', 0, 42, 0, 0, 0, 8}
                                                : std::vector<unsigned char>{'I', 'I', 42, 0, 8, 0, 0, 0};
    // Appends the low bytes of v in the chosen order: 0x0112 in two bytes is 01 12 when big endian
    // and 12 01 when little endian.
    const auto put = [&](unsigned v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            tiff.push_back(static_cast<unsigned char>(v >> (8 * (bigEndian ? bytes - 1 - i : i))));
    };
    // The count is written as asked, but two entries follow whatever it says. A larger number
    // makes a block that claims more than it holds.
    put(static_cast<unsigned>(entries), 2);
    put(0x010F, 2), put(2, 2), put(1, 4), put(0, 4); // Make, an empty string
    // Tag 0x0112 is the orientation, type 3 a 16-bit number, count 1. The value takes the first
    // two bytes of its four-byte field in either byte order, so the two zero bytes come after it.
    put(0x0112, 2), put(3, 2), put(1, 4), put(static_cast<unsigned>(orientation), 2), put(0, 2);
    // A next-IFD offset of 0 ends the chain.
    put(0, 4);
    std::vector<unsigned char> segment = {0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f', 0, 0};
    segment.insert(segment.end(), tiff.begin(), tiff.end());
    // The segment length counts its own two bytes but not the marker's, and is big endian whatever
    // the TIFF part uses. Here 10 bytes of head and 38 of TIFF make 48, so the length is 46,
    // stored as 00 2E.
    segment[2] = static_cast<unsigned char>((segment.size() - 2) >> 8);
    segment[3] = static_cast<unsigned char>(segment.size() - 2);
    // Offset 2 is just past the start-of-image marker, ahead of the segments the encoder wrote.
    jpeg.insert(jpeg.begin() + 2, segment.begin(), segment.end());
    return jpeg;
}

TEST_F(FramingSameBytes, AutoOrientTurnsAPhotoAsItsOrientationSaysBeforeTheFraming) {
    // Each EXIF orientation is the turn convert's own options make of the plain photo; with a
    // framing of its own the photo is first stood upright. The window's menu item converts the same.
    QImage photo(150, 90, QImage::Format_RGB32);
    // Red grows to the right, green grows downwards, and one corner is blue, so the eight
    // orientations all look different.
    for (int y = 0; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x)
            photo.setPixel(x, y, qRgb(x * 255 / 150, y * 255 / 90, x < 20 && y < 10 ? 255 : 40));
    ASSERT_TRUE(photo.save(QString::fromStdString(dir / "plain.jpg"), "JPG", 90));
    const std::vector<unsigned char> plain = ReadAll(dir / "plain.jpg");
    // The error output must be empty, so a warning about the orientation fails the test too. The
    // checks are EXPECT because the fatal ASSERT forms return without a value and cannot be used
    // in a function that returns one.
    const auto convert = [this](std::vector<std::string> options, const std::string& picture) {
        std::vector<std::string> arguments{"convert", "-q", "-o", dir / "out.dat"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.push_back(picture);
        const TRun run = RunProgram(arguments);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        return ReadAll(dir / "out.dat");
    };
    // Indexed by orientation - 1. The flip comes before the turn whatever the order of the
    // options: for orientation 5, flipping sends (x, y) to (W-1-x, y), and 270 degrees clockwise
    // then sends that to (y, x), the transpose. Turning first would give the transverse, which is
    // orientation 7.
    const std::vector<std::string> upright[] = {{},
                                                {"--flip", "h"},
                                                {"--rotate", "180"},
                                                {"--flip", "v"},
                                                {"--flip", "h", "--rotate", "270"},
                                                {"--rotate", "90"},
                                                {"--flip", "h", "--rotate", "90"},
                                                {"--rotate", "270"}};
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        const std::string name = dir / ("o" + std::to_string(orientation) + ".jpg");
        // Even orientations are written big endian and odd ones little endian, so both byte orders
        // are read.
        WriteAll(name, WithOrientation(plain, orientation, orientation % 2 == 0));
        const auto want = convert(upright[orientation - 1], dir / "plain.jpg");
        EXPECT_EQ(convert({"--auto-orient"}, name), want);
        // Repeated with scaling, because a quarter turn makes the 150 x 90 photo 90 x 150 and the
        // fitted size has to agree on both sides.
        EXPECT_EQ(convert({"--fit", "--auto-orient"}, name), convert(
                                                                 [&] {
                                                                     // A copy, so that adding --fit leaves the table as
                                                                     // it is for the other comparisons.
                                                                     std::vector<std::string> o =
                                                                         upright[orientation - 1];
                                                                     o.push_back("--fit");
                                                                     return o;
                                                                 }(),
                                                                 dir / "plain.jpg"));
        // Without the option, the photo as stored.
        EXPECT_EQ(convert({}, name), convert({}, dir / "plain.jpg"));
    }
    // On its side (6: a quarter clockwise), then a quarter more by --rotate: half round. Mirrored
    // (2), then a quarter: the transverse turn (7).
    EXPECT_EQ(convert({"--auto-orient", "--rotate", "90"}, dir / "o6.jpg"),
              convert({"--rotate", "180"}, dir / "plain.jpg"));
    EXPECT_EQ(convert({"--auto-orient", "--rotate", "90"}, dir / "o2.jpg"),
              convert({"--auto-orient"}, dir / "o7.jpg"));

    // The window: "Follow Photo Orientation" in the box's menu, then the photo loaded, or loaded first.
    const auto saved = [this] {
        // Saves whatever the box holds now, without loading anything. That lets the test change
        // the menu item under a loaded photo and see the effect.
        form->Image1->repaint();
        const auto name = dir / "window.dat";
        std::filesystem::remove(name);
        TForm1::Surface surface(*form);
        TNamePrompt prompt(name);
        ConvertAndSave(surface, prompt, false, form->Image1->Covered());
        return ReadAll(name);
    };
    const auto windowLogo = [this, &saved](const std::string& picture) {
        form->Image1->Load(picture);
        return saved();
    };
    // The item starts unchecked, so the window first shows the sideways photo as stored, like
    // convert without --auto-orient.
    EXPECT_FALSE(form->FollowOrientation1->Checked());
    EXPECT_EQ(windowLogo(dir / "o6.jpg"), convert({}, dir / "o6.jpg"));
    form->FollowOrientation1->trigger();
    EXPECT_TRUE(form->Image1->Picture().FollowOrientation());
    // No load comes between the trigger and this save: the photo already in the box has to turn by
    // itself. The next line covers a photo loaded while the item is checked.
    EXPECT_EQ(saved(), convert({"--auto-orient"}, dir / "o6.jpg"));
    EXPECT_EQ(windowLogo(dir / "o7.jpg"), convert({"--auto-orient"}, dir / "o7.jpg"));
    form->FollowOrientation1->trigger();
    EXPECT_EQ(windowLogo(dir / "o7.jpg"), convert({}, dir / "o7.jpg"));
}

TEST_F(FramingSameBytes, AutoOrientIgnoresADamagedOrientationWithAWarning) {
    QImage photo(40, 30, QImage::Format_RGB32);
    // One colour is enough here: a quarter turn would make the 40 x 30 photo 30 x 40 and change
    // which pixels of the box it covers.
    photo.fill(qRgb(30, 90, 200));
    ASSERT_TRUE(photo.save(QString::fromStdString(dir / "plain.jpg"), "JPG", 90));
    const std::vector<unsigned char> plain = ReadAll(dir / "plain.jpg");
    // Three kinds of damage: an orientation outside 1 to 8, an entry count of 300 that would need
    // 3600 bytes in a segment of 48, and an unknown byte order mark. The last two carry a valid 6,
    // which must not be used.
    const struct {
        const char* name;
        std::vector<unsigned char> bytes;
    } cases[] = {{"nine.jpg", WithOrientation(plain, 9)},
                 {"entries.jpg", WithOrientation(plain, 6, false, 300)},
                 {"order.jpg", [&] {
                      auto bytes = WithOrientation(plain, 6);
                      // Two bytes of start-of-image marker, then ten of segment marker, length and
                      // "Exif" identifier, lead to the first byte of the TIFF header.
                      bytes[2 + 10] = 'X'; // neither "II" nor "MM"
                      return bytes;
                  }()}};
    for (const auto& c : cases) {
        WriteAll(dir / c.name, c.bytes);
        // Run without -q, as the warning is what is being checked.
        const TRun run = RunProgram({"convert", "--auto-orient", "-o", dir / "out.dat", dir / c.name});
        EXPECT_EQ(run.status, 0) << c.name;
        EXPECT_EQ(run.err,
                  dir / c.name +
                      ": warning: the photo's orientation (EXIF) is damaged; it is shown as stored.\n");
        const auto stored = ReadAll(dir / "out.dat");
        ASSERT_EQ(RunProgram({"convert", "-o", dir / "plain.dat", dir / "plain.jpg"}).status, 0);
        EXPECT_EQ(stored, ReadAll(dir / "plain.dat")) << c.name;
        // With --strict the same damage is a failure of the file, status 1, where a bad option
        // value gives 2.
        EXPECT_EQ(RunProgram({"convert", "--auto-orient", "--strict", "-o", dir / "strict.dat", dir / c.name})
                      .status,
                  1);
    }
}

TEST_F(FramingSameBytes, AFramingValueOutOfRangeIsAUsageErrorThatNamesTheOption) {
    // An empty bitmap alone converts with a warning and status 0, so the status 2 expected below
    // can only come from the option.
    WriteAll(dir / "p.bmp", {});
    // Some values have the wrong form (one number for an offset, five hex digits for a colour),
    // others lie just outside their range. "nan" is a case of its own: it parses as a number, yet
    // every ordered comparison with it is false, so a check that only rejects values below the
    // minimum or above the maximum would let it through.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--rotate", "45"}, "--rotate"},
        {{"--offset", "3"}, "--offset"},
        {{"--offset", "a,b"}, "--offset"},
        {{"--flip", "x"}, "--flip"},
        {{"--background", "#12345"}, "--background"},
        {{"--brightness", "101"}, "--brightness"},
        {{"--contrast", "-100.5"}, "--contrast"},
        {{"--gamma", "0.05"}, "--gamma"},
        {{"--gamma", "nan"}, "--gamma"}};
    for (const auto& [options, named] : cases) {
        std::vector<std::string> arguments{"convert", "-o", dir / "out.dat"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.push_back(dir / "p.bmp");
        const TRun run = RunProgram(arguments);
        EXPECT_EQ(run.status, 2) << options.front();
        // Only the option's name is looked for, which leaves the wording of the message free to
        // change.
        EXPECT_NE(run.err.find(named), std::string::npos) << run.err;
        EXPECT_FALSE(std::filesystem::exists(dir / "out.dat"));
    }
}

} // namespace
