// The command line as a user runs it: the real program, with no display of any kind in its
// environment and its output redirected.
#include "bmp_writer.h"
#include "logo.h"
#include "run_program.h"
#include "temp_dir.h"

#include <QImage>
#include <gtest/gtest.h>

#include <filesystem>
#include <pty.h>
#include <sched.h>
#include <set>
#include <sys/mount.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// The logo of a picture shown from the box's top-left corner over the form's background.
std::vector<unsigned char> ExpectedLogo(const QImage& picture) {
    // Starting from zeros leaves the 320 bytes after the 176 x 132 = 23232 pixels at zero, so
    // comparing with a whole file checks its tail and its length too.
    std::vector<unsigned char> bytes(LogoFileSize, 0);
    for (int r = 0; r < LogoHeight; ++r)
        for (int c = 0; c < LogoWidth; ++c) {
            // Asking the rectangle first keeps pixel() inside the picture. For the 90 x 40
            // picture, (89, 39) is read from it and (90, 39) takes the background; a 200 x 150
            // picture covers the whole logo and is cropped at column 176 and row 132.
            const QRgb rgb = picture.rect().contains(c, r) ? picture.pixel(c, r) : 0xFFD4D0C8;
            // QRgb holds red in bits 16 to 23, while the packer takes red in the low byte, so the
            // channels are put together again: the background (212, 208, 200) goes in as 0xC8D0D4.
            bytes[r * LogoWidth + c] = PackColor332(qRed(rgb) | (qGreen(rgb) << 8) | (qBlue(rgb) << 16));
        }
    return bytes;
}

// The files in a folder, hidden ones included.
std::set<std::string> Listing(const std::string& folder) {
    std::set<std::string> names;
    // With an error code, a folder that cannot be opened gives an empty set instead of an
    // exception.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        names.insert(entry.path().filename().string());
    return names;
}

// Whether `png` holds the colours the device shows for `logo`, each pixel repeated scale x scale.
::testing::AssertionResult ShowsDeviceColours(const std::string& png, const std::vector<unsigned char>& logo,
                                              int scale) {
    const QImage image(QString::fromStdString(png));
    // A PNG that is missing or cannot be decoded loads as a null image of 0 x 0, so it fails here,
    // before any pixel is read.
    if (image.size() != QSize(LogoWidth * scale, LogoHeight * scale))
        return ::testing::AssertionFailure() << png << " is " << image.width() << " x " << image.height();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            // Integer division sends each scale x scale block to one logo byte: at scale 3, the
            // image pixel (5, 4) is checked against column 1 of row 1.
            const ColorValue colour = DeviceColor332(logo[(y / scale) * LogoWidth + x / scale]);
            const QRgb want = qRgb(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
            if (image.pixel(x, y) != want)
                return ::testing::AssertionFailure() << png << " differs at " << x << "," << y;
        }
    return ::testing::AssertionSuccess();
}

// Each test gets a new fixture, so a new folder with a.bmp and sub/b.bmp. pictureA is larger than
// the logo both ways and shows cropping; pictureB is smaller and shows the background. Tests
// compare whole folder listings, so a file added in SetUp must be added to those expectations as
// well.
class Convert : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directory(dir.Path() / "sub");
        WriteAll(dir / "a.bmp", Bmp24(pictureA));
        WriteAll(dir / "sub/b.bmp", Bmp24(pictureB));
    }
    // The program is started for the temporary folder, so tests pass short relative names and
    // expect the same spelling back in its messages.
    TRun Run(const std::vector<std::string>& arguments) { return RunProgram(arguments, dir.Path().string()); }

    TempDir dir;
    const QImage pictureA = NoisyPicture(200, 150);
    const QImage pictureB = NoisyPicture(90, 40).mirrored();
};

} // namespace

TEST_F(Convert, WritesBesideEachPictureSilentlyAndWhereOIsGiven) {
    TRun run = Run({"convert", "a.bmp", "sub/b.bmp"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, ""); // redirected: nothing on success
    EXPECT_EQ(ReadAll(dir / "a.dat"), ExpectedLogo(pictureA));
    EXPECT_EQ(ReadAll(dir / "sub/b.dat"), ExpectedLogo(pictureB));

    // One picture, -o FILE: exactly that name, no extension added.
    EXPECT_EQ(Run({"convert", "-o", "logo", "a.bmp"}).status, 0);
    EXPECT_EQ(ReadAll(dir / "logo"), ExpectedLogo(pictureA));

    // A folder, existing or named with a trailing "/": NAME.dat there.
    fs::create_directory(dir.Path() / "out");
    // The options may follow the pictures. Both logos land directly in out, so b.dat loses the
    // sub/ of its picture.
    EXPECT_EQ(Run({"convert", "a.bmp", "sub/b.bmp", "-o", "out"}).status, 0);
    EXPECT_EQ(ReadAll(dir / "out/a.dat"), ExpectedLogo(pictureA));
    EXPECT_EQ(ReadAll(dir / "out/b.dat"), ExpectedLogo(pictureB));
    // A folder named with a "/" that is not there yet is made.
    run = Run({"convert", "--output=missing/", "a.bmp"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(ReadAll(dir / "missing/a.dat"), ExpectedLogo(pictureA));
}

TEST_F(Convert, RefusedPicturesWriteNothingAndTheRestConvert) {
    // The bytes are a GIF signature, yet the expected refusal speaks of the extension: the kind of
    // a picture is taken from its name, not from its contents.
    WriteAll(dir / "bad.xyz", {'G', 'I', 'F', '8', '9', 'a'});
    WriteAll(dir / "empty.jpg", {});                            // decoding fails when drawn
    WriteAll(dir / "notjpeg.jpg", Bmp24(NoisyPicture(10, 10))); // refused at load
    // Five bytes are fewer than the 14 of a BMP file header, so reading runs off the end of the
    // stream.
    WriteAll(dir / "short.bmp", {'B', 'M', 0, 0, 0});
    // The good picture stands between the bad ones, which shows that a failure neither stops the
    // pictures after it nor undoes those before it.
    const TRun run =
        Run({"convert", "bad.xyz", "missing.bmp", "empty.jpg", "a.bmp", "notjpeg.jpg", "short.bmp"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    // The unknown kind, then the kinds read.
    const std::string unknown = "bad.xyz: Unknown picture file extension (.xyz); the kinds read are .bmp, ";
    // rfind with position 0 is a prefix test. The list of kinds after .bmp is left open, so
    // reading another kind does not break this test.
    ASSERT_EQ(run.err.rfind(unknown, 0), 0u) << run.err;
    // What follows the first line is compared exactly: one line for each failure, in the order of
    // the arguments, then the counts. 0x42 0x4d in the notjpeg.jpg line is the \"BM\" that its BMP
    // contents begin with.
    EXPECT_EQ(run.err.substr(run.err.find('\n') + 1),
              "missing.bmp: Cannot open file \"" + dir / "missing.bmp" +
                  "\". No such file or directory.\n"
                  "empty.jpg: JPEG error #42: Empty input file.\n"
                  "notjpeg.jpg: JPEG error #53: Not a JPEG file: starts with 0x42 0x4d.\n"
                  "short.bmp: Stream read error.\n"
                  "ovrix-logo-converter convert: 1 converted, 5 failed\n");
    EXPECT_EQ(ReadAll(dir / "a.dat"), ExpectedLogo(pictureA));
    // a.dat is the one name added to the folder: no empty output for a refused picture, and no
    // temporary file under any name, since hidden files are listed too.
    EXPECT_EQ(Listing(dir.Path().string()), (std::set<std::string>{"a.bmp", "a.dat", "bad.xyz", "empty.jpg",
                                                                   "notjpeg.jpg", "short.bmp", "sub"}));
}

TEST_F(Convert, UsageErrorsExitWithTwoAndWriteNothing) {
    // Each entry pairs a command line with the first line of its error. x.dat and y.dat do not
    // exist, so the view cases also show that the arguments are judged before a file is opened.
    // The limits of --scale are tried just outside, at 0 and 65.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"convert"}, "ovrix-logo-converter convert: no picture given\n"},
        {{"convert", "--bogus", "a.bmp"}, "ovrix-logo-converter convert: unknown option '--bogus'\n"},
        {{"convert", "--format", "bmp", "a.bmp"},
         "ovrix-logo-converter convert: unknown format \"bmp\": raw, c or png\n"},
        {{"convert", "--fit", "--fill", "a.bmp"},
         "ovrix-logo-converter convert: --fit and --fill cannot be used together\n"},
        {{"convert", "-o", "one.dat", "a.bmp", "sub/b.bmp"},
         "ovrix-logo-converter convert: -o names a file: give a folder (ending in \"/\") for more "
         "pictures\n"},
        {{"view"}, "ovrix-logo-converter view: one logo file is needed\n"},
        {{"view", "x.dat", "y.dat"}, "ovrix-logo-converter view: one logo file is needed\n"},
        {{"view", "--scale", "0", "x.dat"},
         "ovrix-logo-converter view: --scale takes a whole number from 1 to 64\n"},
        {{"view", "--scale", "65", "x.dat"},
         "ovrix-logo-converter view: --scale takes a whole number from 1 to 64\n"},
        {{"view", "--scale", "two", "x.dat"},
         "ovrix-logo-converter view: --scale takes a whole number from 1 to 64\n"},
    };
    for (const auto& [arguments, message] : cases) {
        const TRun run = Run(arguments);
        // Status 2 means that the command line was refused; a picture or file that fails gives 1.
        // Scripts can tell the two apart, so keep them distinct.
        EXPECT_EQ(run.status, 2) << arguments.back();
        const std::string command = arguments.front();
        const std::string usage =
            command == "convert" ? "convert [options] PICTURE...\n" : "view LOGO [-o PNG] [--scale N]\n";
        // The full text is the message, the usage of the command in question and a pointer to its
        // help, so a change to any of the three shows up here.
        EXPECT_EQ(run.err, message + "Usage: ovrix-logo-converter " + usage + "Try 'ovrix-logo-converter " +
                               command + " --help'.\n")
            << arguments.back();
    }
    EXPECT_EQ(Listing(dir.Path().string()), (std::set<std::string>{"a.bmp", "sub"}));

    for (const std::string command : {"convert", "view"}) {
        const TRun help = Run({command, "--help"});
        // Help that was asked for is a success and goes to standard output, unlike the usage text
        // of an error, which goes to standard error.
        EXPECT_EQ(help.status, 0);
        EXPECT_EQ(help.out.rfind("Usage: ovrix-logo-converter " + command + " ", 0), 0u) << help.out;
    }
}

TEST_F(Convert, TwoPicturesForOneOutputAreRefusedBeforeAnyWriting) {
    // An empty JPEG cannot be decoded, but it need not be: the clash follows from the output names
    // alone, and the expected message has no decoding error in it.
    WriteAll(dir / "a.jpg", {});
    fs::create_directory(dir.Path() / "out");
    // Outputs clash when they are the same file, not the same text: a.bmp would write a.dat and
    // ./a.bmp would write ./a.dat. The message quotes the later spelling. With -o out the folder
    // of each picture drops away, so pictures from different folders can clash as well.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"convert", "sub/b.bmp", "a.bmp", "a.jpg"}, "a.bmp and a.jpg would both write a.dat"},
        {{"convert", "a.bmp", "./a.bmp"}, "a.bmp and ./a.bmp would both write ./a.dat"},
        {{"convert", "-o", "out", "a.bmp", "sub/../a.jpg"},
         "a.bmp and sub/../a.jpg would both write out/a.dat"},
    };
    for (const auto& [arguments, message] : cases) {
        const TRun run = Run(arguments);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, "ovrix-logo-converter convert: " + message +
                               "; nothing was written\nUsage: ovrix-logo-converter convert [options] "
                               "PICTURE...\nTry 'ovrix-logo-converter convert --help'.\n");
    }
    EXPECT_FALSE(fs::exists(dir.Path() / "a.dat"));
    EXPECT_FALSE(fs::exists(dir.Path() / "sub/b.dat")); // the picture before the clash too
    EXPECT_TRUE(fs::is_empty(dir.Path() / "out"));
}

TEST_F(Convert, FormatCCompilesToTheSameBytes) {
    WriteAll(dir / "9 lives.bmp", Bmp24(pictureB));
    // The raw logos come first and serve as the expected bytes for the compiled arrays below.
    ASSERT_EQ(Run({"convert", "a.bmp", "9 lives.bmp"}).status, 0);
    ASSERT_EQ(Run({"convert", "--format", "c", "a.bmp", "9 lives.bmp"}).status, 0);
    // Each source, compiled strictly and linked into a program that prints the array.
    const std::pair<std::string, std::string> sources[] = {{"a", "a_logo"}, {"9 lives", "logo_9_lives"}};
    // The array's name must be a C identifier: a name that begins with a digit gets logo_ in
    // front, and its space becomes an underscore. The size macro is the same name in capitals, so
    // \"9 lives\" gives logo_9_lives and LOGO_9_LIVES_SIZE.
    for (const auto& [name, identifier] : sources) {
        std::string size = identifier + "_SIZE";
        std::transform(size.begin(), size.end(), size.begin(), ::toupper);
        const std::string main = dir / (identifier + "_main.c");
        // The program includes the generated source by its bare name, which the compiler looks up
        // beside the including file, so both must stay in the same folder. Its exit status is
        // nonzero unless the array is exactly 23552 bytes, and that is what the check on the run
        // catches.
        const std::string text = "#include \"" + name +
                                 ".c\"\n#include <stdio.h>\n"
                                 "int main(void) {\n"
                                 "    fwrite(" +
                                 identifier + ", 1, " + size +
                                 ", stdout);\n"
                                 "    return sizeof " +
                                 identifier + " != 23552;\n}\n";
        WriteAll(main, std::vector<unsigned char>(text.begin(), text.end()));
        const std::string program = dir / identifier;
        const std::string compile =
            "cc -std=c99 -Wall -Wextra -pedantic -Werror -o '" + program + "' '" + main + "'";
        // With -Werror a single warning in the generated source fails the test. The single quotes
        // keep the shell from splitting the paths.
        ASSERT_EQ(std::system(compile.c_str()), 0) << compile;
        const std::string run = "'" + program + "' > '" + program + ".out'";
        ASSERT_EQ(std::system(run.c_str()), 0);
        EXPECT_EQ(ReadAll(program + ".out"), ReadAll(dir / (name + ".dat"))) << name;
    }
}

TEST_F(Convert, PngAndViewGiveTheDeviceColours) {
    ASSERT_EQ(Run({"convert", "a.bmp"}).status, 0);
    ASSERT_EQ(Run({"convert", "--format", "png", "a.bmp"}).status, 0);
    // The PNGs are checked against the bytes of the raw logo, not against the picture, so this
    // test is about turning bytes into colours and leaves the conversion to the others.
    const auto logo = ReadAll(dir / "a.dat");
    EXPECT_TRUE(ShowsDeviceColours(dir / "a.png", logo, 1));

    TRun run = Run({"view", "a.dat", "-o", "view.png"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(ShowsDeviceColours(dir / "view.png", logo, 1));
    EXPECT_EQ(Run({"view", "--scale", "3", "a.dat", "-o", "view3.png"}).status, 0);
    EXPECT_TRUE(ShowsDeviceColours(dir / "view3.png", logo, 3));

    // Every byte, each field scaled to the full range: white is white, not (224, 224, 192).
    std::vector<unsigned char> bytes(LogoFileSize, 0);
    // 23232 pixels are enough for each of the 256 byte values to appear at least 90 times, the
    // first time at the index equal to the value.
    for (int i = 0; i < LogoPixelCount; ++i)
        bytes[i] = static_cast<unsigned char>(i % 256);
    WriteAll(dir / "all.dat", bytes);
    ASSERT_EQ(Run({"view", "all.dat", "-o", "all.png"}).status, 0);
    const QImage all(QString::fromStdString(dir / "all.png"));
    // Three bits of red and green scale by 255/7 and two bits of blue by 255/3. 0x92 is 100 100 10
    // in binary: 4 x 255/7 rounds to 146 twice, and 2 x 255/3 is 170.
    const std::pair<int, QRgb> known[] = {{0xFF, qRgb(255, 255, 255)},
                                          {0x00, qRgb(0, 0, 0)},
                                          {0x92, qRgb(146, 146, 170)},
                                          {0x6D, qRgb(109, 109, 85)}};
    // Byte b first stands at index b, so 0xFF is read at column 79 of row 1. These fixed values
    // keep the test independent of DeviceColor332, which ShowsDeviceColours relies on.
    for (const auto& [byte, rgb] : known)
        EXPECT_EQ(all.pixel(byte % LogoWidth, byte / LogoWidth), rgb) << byte;
}

TEST_F(Convert, DitheringKeepsTheBackgroundOneColour) {
    // a.bmp covers 176 x 132 from the corner; sub/b.bmp 90 x 40. Fitted, b lies in a band.
    const std::pair<std::vector<std::string>, QRect> cases[] = {
        {{"convert", "--dither", "-o", "b.dat", "sub/b.bmp"}, QRect(0, 0, 90, 40)},
        {{"convert", "--dither", "--fit", "-o", "b.dat", "sub/b.bmp"}, QRect(0, 27, 176, 78)},
    };
    for (const auto& [arguments, covered] : cases) {
        // The third word is \"-o\" in the first case and \"--fit\" in the second, which is enough
        // to tell the cases apart in a failure message. The second rectangle follows from the fit:
        // 40 x 176/90 rounds to 78 rows, and (132 - 78) / 2 leaves 27 above and below.
        const std::string placement = arguments[2];
        const TRun run = Run(arguments);
        ASSERT_EQ(run.status, 0) << run.err;
        const auto logo = ReadAll(dir / "b.dat");
        // The form's face (212, 208, 200) is nearest to the device's (219, 219, 170): byte 0xDA.
        for (int r = 0; r < LogoHeight; ++r)
            for (int c = 0; c < LogoWidth; ++c) {
                // One byte is demanded for the whole background. A dither that spread the rounding
                // error of the face colour, or carried the picture's error over its edge, would
                // leave specks here. Rounding matters too: blue 200 is nearer to 170 than to 255,
                // whereas merely dropping its low bits would give 3 and the byte 0xDB.
                if (!covered.contains(c, r)) {
                    ASSERT_EQ(logo[r * LogoWidth + c], 0xDA) << placement << " " << c << "," << r;
                }
            }
        std::set<unsigned char> inside;
        // QRect's bottom() and right() are the last row and column inside it, hence <=. For the
        // fitted picture the rows run from 27 to 104.
        for (int r = covered.top(); r <= covered.bottom(); ++r)
            for (int c = covered.left(); c <= covered.right(); ++c)
                inside.insert(logo[r * LogoWidth + c]);
        // Without this, a logo filled with 0xDA throughout would pass the loop above.
        EXPECT_GT(inside.size(), 20u) << placement;
    }
}

TEST_F(Convert, CCommentKeepsAUtf8NameAsItIs) {
    const std::string name =
        "caf\xC3\xA9 \xE2\x98\x95 \xFF\x01.bmp"; // café ☕, then a stray byte and a control
    WriteAll(dir / name, Bmp24(pictureB));
    // The fixed output name avoids deriving one from a name that is not valid UTF-8.
    ASSERT_EQ(Run({"convert", "--format", "c", "-o", "logo.c", name}).status, 0);
    const auto text = ReadAll(dir / "logo.c");
    const std::string first(text.begin(), std::find(text.begin(), text.end(), '\n'));
    // The 33 bytes are 15 of opening text, 16 of name, then the colon and a space. The accented
    // letter and the cup keep their two and three bytes; 0xFF, which cannot occur in UTF-8, and
    // the control 0x01 become one question mark each.
    EXPECT_EQ(first.substr(0, 33), "/* The logo of caf\xC3\xA9 \xE2\x98\x95 ??.bmp: ");
}

TEST_F(Convert, ViewReadsLogoSizedFilesAndRefusesShorterOnes) {
    std::vector<unsigned char> pixels(LogoPixelCount);
    // The value changes along a row and from row to row, so pixels read from a wrong offset or
    // with a wrong row length show as wrong colours.
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<unsigned char>(i * 7 + i / 176);
    std::vector<unsigned char> longer = pixels, shortened = pixels, logo = pixels;
    // The four files share their first pixels and differ in length: 23552 with the zero tail,
    // 23232 with none, 30000 with a tail of 0x55 that must not reach the image, and 23231, one
    // byte short of a full picture.
    logo.resize(LogoFileSize, 0);
    longer.resize(30000, 0x55);
    shortened.resize(LogoPixelCount - 1);
    WriteAll(dir / "logo.dat", logo);
    WriteAll(dir / "pixels.raw", pixels);
    WriteAll(dir / "longer.raw", longer);
    WriteAll(dir / "short.raw", shortened);

    const std::pair<std::string, std::string> readable[] = {
        {"logo.dat", ""},
        {"pixels.raw",
         "pixels.raw: warning: 23232 bytes, not the 23552 of a logo file; its first 23232 bytes "
         "are read as the pixels.\n"},
        {"longer.raw",
         "longer.raw: warning: 30000 bytes, not the 23552 of a logo file; its first 23232 bytes "
         "are read as the pixels.\n"},
    };
    for (const auto& [name, warning] : readable) {
        const TRun run = Run({"view", name, "-o", name + ".png"});
        // An unusual length is a warning and not a failure: the PNG is still written and must
        // match the same pixels for all three files.
        EXPECT_EQ(run.status, 0) << name;
        EXPECT_EQ(run.err, warning);
        EXPECT_TRUE(ShowsDeviceColours(dir / (name + ".png"), logo, 1));
    }
    TRun run = Run({"view", "short.raw", "-o", "short.png"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "short.raw: Not a logo file: a logo file holds 176 x 132 pixels of one byte each, then 320 "
              "zero bytes (23552 bytes in all); this one has 23231.\n");
    EXPECT_FALSE(fs::exists(dir.Path() / "short.png"));

    // The window needs a display, and says so instead of the toolkit's abort.
    run = Run({"view", "logo.dat"});
    // The command line is correct here, so the status is 1 and not the 2 of a usage error.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "ovrix-logo-converter: no display; run it on a desktop, or write the logo's colours "
                       "with -o PNG.\n");
}

TEST_F(Convert, ReplacesAFileKeepingItsModeAndWritesThroughALink) {
    // The old file is longer than a logo, so writing over it without cutting it off would leave a
    // tail of 0xEE and fail the comparison.
    WriteAll(dir / "a.dat", std::vector<unsigned char>(40000, 0xEE));
    // 0640 is unlike the usual mode of a new file, so a replacement that did not take over the old
    // mode would be noticed.
    ASSERT_EQ(::chmod((dir / "a.dat").c_str(), 0640), 0);
    ASSERT_EQ(Run({"convert", "a.bmp"}).status, 0);
    EXPECT_EQ(ReadAll(dir / "a.dat"), ExpectedLogo(pictureA));
    EXPECT_EQ(fs::status(dir.Path() / "a.dat").permissions(), fs::perms(0640));

    fs::create_symlink("sub/real.dat", dir.Path() / "link.dat");
    // The link was made before its target and is resolved from its own folder; the target has to
    // exist by now so that convert replaces a file rather than following a dangling link.
    WriteAll(dir / "sub/real.dat", {1, 2, 3});
    ASSERT_EQ(Run({"convert", "-o", "link.dat", "a.bmp"}).status, 0);
    // Renaming a finished file onto the link itself would turn it into a regular file and leave
    // sub/real.dat with its three old bytes.
    EXPECT_TRUE(fs::is_symlink(dir.Path() / "link.dat"));
    EXPECT_EQ(ReadAll(dir / "sub/real.dat"), ExpectedLogo(pictureA));
    EXPECT_EQ(Listing((dir.Path() / "sub").string()), (std::set<std::string>{"b.bmp", "real.dat"}));
}

TEST_F(Convert, FaultsLeaveNoPartialOrTemporaryFile) {
    // A real full device: the error, and nothing left in /dev.
    const std::set<std::string> devices = Listing("/dev");
    TRun run = Run({"convert", "-o", "/dev/full", "a.bmp"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "/dev/full: I/O error 101: Disk full.\n");
    EXPECT_EQ(Listing("/dev"), devices);

    // Real file systems in a private mount namespace: one that fills up part-way, one read-only.
    const auto small = dir / "small", readOnly = dir / "ro";
    fs::create_directory(small);
    fs::create_directory(readOnly);
    int report[2];
    // Failed expectations in a forked child would not reach the parent's test result, so the child
    // gathers what it saw as text, sends it through this pipe, and the parent does the comparing.
    ASSERT_EQ(::pipe(report), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The child alone enters the new mount namespace, so its mounts disappear with it and the
    // parent never sees them. It leaves through _exit, which skips the exit handlers and buffers
    // inherited from the test program.
    if (pid == 0) {
        ::close(report[0]);
        std::string text = "no mount";
        // The steps depend on their order: a namespace of its own, then every mount made private
        // so that nothing spreads back to the system, then the two file systems. 16k is 16384
        // bytes, room for the five-byte old logo but not for 23552 more. Without the rights to do
        // this, the text stays \"no mount\".
        if (::unshare(CLONE_NEWNS) == 0 &&
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
            ::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=16k") == 0 &&
            ::mount("tmpfs", readOnly.c_str(), "tmpfs", MS_RDONLY, "size=16k") == 0) {
            WriteAll(small + "/logo.dat", {1, 2, 3, 4, 5}); // an old logo that must survive
            const TRun full = Run({"convert", "-o", small + "/logo.dat", "a.bmp"});
            const TRun batch = Run({"convert", "-o", small + "/", "a.bmp", "sub/b.bmp"});
            const TRun denied = Run({"convert", "-o", readOnly + "/", "a.bmp"});
            text = std::to_string(full.status) + full.err + std::to_string(batch.status) + batch.err +
                   std::to_string(denied.status) + denied.err;
            // The names are gathered after all the runs, so a temporary file left by any of them
            // would add a line. The read-only folder should contribute none.
            for (const std::string& name : Listing(small))
                text += "small:" + name + "\n";
            for (const std::string& name : Listing(readOnly))
                text += "ro:" + name + "\n";
            const auto old = ReadAll(small + "/logo.dat");
            text += "old:" + std::string(old.begin(), old.end()) + "\n";
        }
        (void)!::write(report[1], text.data(), text.size());
        ::_exit(0);
    }
    ::close(report[1]);
    std::string text;
    char buffer[4096];
    // read returns 0 only when no writing end is open any more, which is why the parent closed its
    // own copy first; otherwise this loop would never end.
    for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    ::close(report[0]);
    ::waitpid(pid, nullptr, 0);
    if (text == "no mount")
        GTEST_SKIP() << "mounting is not allowed here";
    // Each \"1\" is the exit status put in front of that run's errors. The batch reports both
    // pictures and then its counts, while the runs with one picture give no counts. The last two
    // lines show that the old logo is the only file left and still has its five bytes.
    EXPECT_EQ(text, "1" + small + "/logo.dat: I/O error 101: Disk full.\n" + "1" + small +
                        "/a.dat: I/O error 101: Disk full.\n" + small +
                        "/b.dat: I/O error 101: Disk full.\n" +
                        "ovrix-logo-converter convert: 0 converted, 2 failed\n" + "1" + readOnly +
                        "/a.dat: I/O error 5: File access denied.\n" +
                        "small:logo.dat\nold:\x01\x02\x03\x04\x05\n");
}

TEST_F(Convert, ShowsProgressOnATerminalOnly) {
    // At 40 columns the text before the name takes 19, which leaves 20 for three dots and the last
    // 17 characters of the name. The line is 39 wide, so the cursor does not wrap and the next
    // \\r\\033[K can erase the whole line.
    const std::string longName = "sub/a-picture-with-a-rather-long-name.bmp";
    WriteAll(dir / longName, Bmp24(pictureB));
    const struct {
        std::vector<std::string> arguments;
        unsigned short columns;
        std::string shown;
    } cases[] = {
        // A batch ends with its counts, on a terminal even when all went well.
        {{"a.bmp", "sub/b.bmp"},
         80,
         "\r\033[Kconverting 1 of 2: a.bmp\r\033[Kconverting 2 of 2: sub/b.bmp\r\033[K"
         "ovrix-logo-converter convert: 2 converted, 0 failed\r\n"},
        {{"-q", "a.bmp", "sub/b.bmp"}, 80, ""},
        // Never more than one line: a long name loses its start.
        {{longName}, 40, "\r\033[Kconverting 1 of 1: ...her-long-name.bmp\r\033[K"},
    };
    for (const auto& c : cases) {
        // The size is given to forkpty, so the terminal already has its width when the program
        // starts.
        winsize size{};
        size.ws_row = 24;
        size.ws_col = c.columns;
        int terminal = -1;
        const pid_t pid = ::forkpty(&terminal, nullptr, nullptr, &size);
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // RunProgram redirects the output, so this test has to repeat its preparations for a
            // real terminal: the folder that the relative names start from, and no display. The
            // codes 99 and 98 tell a failed chdir from a failed exec.
            if (::chdir(dir.Path().c_str()) != 0)
                ::_exit(99);
            ::unsetenv("DISPLAY");
            ::unsetenv("WAYLAND_DISPLAY");
            ::unsetenv("QT_QPA_PLATFORM");
            std::vector<std::string> words{PROGRAM, "convert"};
            words.insert(words.end(), c.arguments.begin(), c.arguments.end());
            std::vector<char*> argv;
            // argv points into the strings of words, so words must not change from here until
            // execv.
            for (std::string& w : words)
                argv.push_back(w.data());
            argv.push_back(nullptr);
            ::execv(PROGRAM, argv.data());
            ::_exit(98);
        }
        std::string shown;
        char buffer[4096];
        // The terminal is drained before waiting for the child, which could otherwise block on a
        // full terminal buffer. The terminal turns \"\\n\" into \"\\r\\n\", hence the ending of
        // the counts in the expected text.
        for (ssize_t n; (n = ::read(terminal, buffer, sizeof buffer)) > 0;) // EIO once the program ends
            shown.append(buffer, static_cast<std::size_t>(n));
        ::close(terminal);
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_EQ(shown, c.shown);
    }
}
