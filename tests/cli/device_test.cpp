// Devices on the command line: the real program converting and viewing for other displays, checked
// against the bytes worked out here from each device's rules.
#include "bmp_writer.h"
#include "run_program.h"
#include "temp_dir.h"

#include <QImage>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// round(v * top / 255), the level the built-ins' "nearest" rule gives a channel.
int NearestLevel(int v, int top) {
    // Dividing by 255.0 keeps the fraction for lround, which takes a half away from zero. With top
    // 31, v = 128 gives 3968 / 255 = 15.56, so level 16. With top 1 the step lies between 127
    // (0.498, level 0) and 128 (0.502, level 1), which is the threshold the one-bit tests below
    // rely on.
    return static_cast<int>(std::lround(v * top / 255.0));
}

// The grey a one-channel device sees: round(0.299 r + 0.587 g + 0.114 b).
int GreyOf(QRgb rgb) {
    // The weights add up to 1000, so white gives exactly 255 and no grey leaves 0 to 255. The sum
    // stays an integer until the one division: (10, 20, 30) gives 18150, then 18.15, then 18.
    return static_cast<int>(
        std::floor((299 * qRed(rgb) + 587 * qGreen(rgb) + 114 * qBlue(rgb)) / 1000.0 + 0.5));
}

// Each test has a directory of its own, and the program gets it with every run, so bare names such
// as "a.bmp" in the arguments are the files written through dir.
class Devices : public ::testing::Test {
protected:
    TRun Run(const std::vector<std::string>& arguments) { return RunProgram(arguments, dir.Path().string()); }
    void Write(const std::string& name, const std::string& text) {
        WriteAll(dir / name, std::vector<unsigned char>(text.begin(), text.end()));
    }
    TempDir dir;
};

} // namespace

TEST_F(Devices, ListsTheBuiltInsWithTheLengthOfTheFilesConvertWrites) {
    WriteAll(dir / "a.bmp", Bmp24(NoisyPicture(50, 40)));
    const TRun list = Run({"devices"});
    ASSERT_EQ(list.status, 0) << list.err;
    std::istringstream lines(list.out);
    std::string line;
    int devices = 0;
    bool sawDefault = false;
    // The table ends at the first empty line or at the end of the output; whatever follows an
    // empty line is not read as a device.
    while (std::getline(lines, line) && !line.empty()) {
        std::istringstream words(line);
        std::string name, by, format, bytesWord;
        int width = 0, height = 0;
        std::size_t bytes = 0;
        // The columns are read by position. If a number fails to parse, the stream stops there and
        // bytesWord stays empty, so the check on the next line catches a line of any other shape.
        words >> name >> width >> by >> height >> format >> bytes >> bytesWord;
        ASSERT_EQ(bytesWord, "bytes") << line;
        sawDefault = sawDefault || (name == "ovrix" && bytes == 23552 && format == "rgb332");
        // The listed name is passed straight back to --device, and the output is named after it.
        // That also leaves ovrix.dat behind for the comparison at the end of the test.
        ASSERT_EQ(Run({"convert", "--device", name, "-o", name + ".dat", "a.bmp"}).status, 0) << name;
        EXPECT_EQ(fs::file_size(dir / (name + ".dat")), bytes) << line;
        ++devices;
    }
    EXPECT_TRUE(sawDefault);
    // Without a lower bound an empty list would pass, since the checks in the loop would not run.
    EXPECT_GE(devices, 10);
    // The device named as the default writes what convert writes with no device at all.
    ASSERT_EQ(Run({"convert", "-o", "plain.dat", "a.bmp"}).status, 0);
    EXPECT_EQ(ReadAll(dir / "plain.dat"), ReadAll(dir / "ovrix.dat"));
}

TEST_F(Devices, Rgb565BigEndianHoldsEachChannelsNearestLevel) {
    // The box of ili9341-240x320 is 240 x 320: a picture of that size covers it exactly.
    const QImage picture = NoisyPicture(240, 320);
    // Being the size of the box, the picture needs no scaling and leaves no background, so each
    // output value depends on one known pixel.
    WriteAll(dir / "p.bmp", Bmp24(picture));
    ASSERT_EQ(Run({"convert", "--device", "ili9341-240x320", "-o", "p.dat", "p.bmp"}).status, 0);
    std::vector<unsigned char> expected;
    for (int y = 0; y < 320; ++y)
        for (int x = 0; x < 240; ++x) {
            const QRgb rgb = picture.pixel(x, y);
            // Red fills bits 11 to 15, green bits 5 to 10 and blue bits 0 to 4. For (255, 128, 0)
            // the levels are 31, 32 and 0, which make 0xFC00, written as FC then 00.
            const int value = NearestLevel(qRed(rgb), 31) << 11 | NearestLevel(qGreen(rgb), 63) << 5 |
                              NearestLevel(qBlue(rgb), 31);
            expected.push_back(static_cast<unsigned char>(value >> 8));
            expected.push_back(static_cast<unsigned char>(value & 0xFF));
        }
    EXPECT_EQ(ReadAll(dir / "p.dat"), expected);

    // Its C source: 16-bit values, which printed high byte first give the file again.
    ASSERT_EQ(Run({"convert", "--device", "ili9341-240x320", "--format", "c", "-o", "p.c", "p.bmp"}).status,
              0);
    // The size check travels in the exit status: 240 x 320 values of two bytes are 153600 bytes,
    // and any other array size makes main return 1.
    const std::string main = "#include \"p.c\"\n#include <stdio.h>\nint main(void) {\n"
                             "    for (int i = 0; i < P_LOGO_SIZE; ++i) { putchar(p_logo[i] >> 8); "
                             "putchar(p_logo[i] & 0xFF); }\n"
                             "    return sizeof p_logo != 153600;\n}\n";
    Write("main.c", main);
    const std::string program = dir / "print";
    // With -Werror and -pedantic a single warning about the generated source fails the test, so
    // that source has to stay plain C99.
    ASSERT_EQ(std::system(("cc -std=c99 -Wall -Wextra -pedantic -Werror -o '" + program + "' '" +
                           (dir / "main.c") + "'")
                              .c_str()),
              0);
    ASSERT_EQ(std::system(("'" + program + "' > '" + program + ".out'").c_str()), 0);
    EXPECT_EQ(ReadAll(program + ".out"), expected);
}

TEST_F(Devices, MonoPagesAreColumnsOfEightLitWhereTheGreyIsBright) {
    const QImage picture = NoisyPicture(128, 32);
    WriteAll(dir / "p.bmp", Bmp24(picture));
    ASSERT_EQ(Run({"convert", "--device", "ssd1306-128x32", "-o", "p.dat", "p.bmp"}).status, 0);
    std::vector<unsigned char> expected(128 * 4, 0);
    // Byte y / 8 * 128 + x holds eight pixels of column x, the topmost in bit 0. Pixel (5, 10) is
    // therefore bit 2 of byte 133.
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 128; ++x)
            if (NearestLevel(GreyOf(picture.pixel(x, y)), 1) == 1)
                expected[static_cast<std::size_t>(y / 8 * 128 + x)] |=
                    static_cast<unsigned char>(1 << (y % 8));
    EXPECT_EQ(ReadAll(dir / "p.dat"), expected);
}

TEST_F(Devices, AProfileFileMakesItsOwnDevice) {
    // Two-bit grey, rows, least significant pixel first, 0 white, padded to 64 bytes: 5 x 3 pixels are
    // two bytes a row.
    Write("tiny.toml", "name = \"tiny\"\nwidth = 5\nheight = 3\npixel = \"gray2\"\nbit_order = \"lsb\"\n"
                       "invert = true\nfile_size = 64\nreduce = \"truncate\"\n");
    const QImage picture = NoisyPicture(5, 3);
    WriteAll(dir / "p.bmp", Bmp24(picture));
    ASSERT_EQ(Run({"convert", "--device", "tiny.toml", "-o", "p.dat", "p.bmp"}).status, 0);
    std::vector<unsigned char> expected(64, 0);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            // Truncation keeps the top two bits of the grey and the inversion counts down from 3:
            // grey 200 is 3 and becomes 0, grey 70 is 1 and becomes 2.
            const int level = 3 - (GreyOf(picture.pixel(x, y)) >> 6);
            // Four pixels share a byte, the leftmost in the lowest bits, and each row starts a new
            // byte: pixel (4, 2) is the low two bits of byte 5. The unused six bits of each row's
            // second byte and the padding from byte 6 on stay 0, as the inversion applies to
            // pixels only.
            expected[static_cast<std::size_t>(y * 2 + x / 4)] |=
                static_cast<unsigned char>(level << (2 * (x % 4)));
        }
    EXPECT_EQ(ReadAll(dir / "p.dat"), expected);
}

TEST_F(Devices, ABadDeviceIsAUsageErrorAndNothingIsWritten) {
    WriteAll(dir / "a.bmp", Bmp24(NoisyPicture(20, 20)));
    Write("nopixel.toml", "name = \"x\"\nwidth = 10\nheight = 10\n");
    Write("wide.toml", "name = \"x\"\nwidth = 5000\nheight = 10\npixel = \"rgb332\"\n");
    // The words are looked for anywhere in the error output. The number in "wide.toml:2" is the
    // line of the file that holds the width.
    const std::pair<std::string, std::string> cases[] = {
        {"nosuch", "no device \"nosuch\": the built-in devices are ovrix, "},
        {"nopixel.toml", "nopixel.toml: the key \"pixel\" is missing"},
        {"wide.toml", "wide.toml:2: \"width\" must be an integer from 1 to 4096"},
        {"missing.toml", "missing.toml"},
    };
    for (const auto& [device, words] : cases) {
        const TRun run = Run({"convert", "--device", device, "-o", "out.dat", "a.bmp"});
        // Status 2 marks a usage error, unlike the 1 that a file of the wrong length gives in the
        // view test below.
        EXPECT_EQ(run.status, 2) << device;
        EXPECT_NE(run.err.find(words), std::string::npos) << run.err;
        EXPECT_FALSE(fs::exists(dir / "out.dat")) << device;
    }
}

TEST_F(Devices, ViewReadsAFileOfTheDeviceAndRefusesAnyOtherLength) {
    const QImage picture = NoisyPicture(128, 64);
    WriteAll(dir / "p.bmp", Bmp24(picture));
    ASSERT_EQ(Run({"convert", "--device", "ssd1306-128x64", "-o", "p.dat", "p.bmp"}).status, 0);
    // The same picture is converted once to the device's bytes and once to a PNG. Viewing the
    // bytes must give that PNG again, so the two ways to an image are held to each other and then
    // to the pixels worked out here.
    ASSERT_EQ(Run({"convert", "--device", "ssd1306-128x64", "-o", "p.png", "p.bmp"}).status, 0);
    const TRun view = Run({"view", "--device", "ssd1306-128x64", "-o", "v.png", "p.dat"});
    ASSERT_EQ(view.status, 0) << view.err;
    const QImage shown(QString::fromStdString(dir / "v.png"));
    ASSERT_EQ(shown.size(), QSize(128, 64));
    EXPECT_EQ(shown, QImage(QString::fromStdString(dir / "p.png")));
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 128; ++x)
            ASSERT_EQ(shown.pixel(x, y),
                      NearestLevel(GreyOf(picture.pixel(x, y)), 1) ? qRgb(255, 255, 255) : qRgb(0, 0, 0))
                << x << "," << y;

    ASSERT_EQ(Run({"convert", "-o", "logo.dat", "p.bmp"}).status, 0);
    // A file for the default device is 23552 bytes long, while 128 x 64 pixels at one bit each
    // take 1024.
    const TRun wrong = Run({"view", "--device", "ssd1306-128x64", "-o", "w.png", "logo.dat"});
    EXPECT_EQ(wrong.status, 1);
    EXPECT_NE(wrong.err.find("ssd1306-128x64: its files hold 1024 bytes; this one has 23552"),
              std::string::npos)
        << wrong.err;
    EXPECT_FALSE(fs::exists(dir / "w.png"));
}
