/*
 * Checks how device profiles are listed, parsed, refused and found by name. Text reaches the
 * parser as a string, directly or through Refusal, or as a file that WriteText puts in a TempDir
 * for ReadDeviceProfile or FindDevice to open. The lookup tests also depend on the process
 * environment, so a TEnvironment has to be in place before the folders are asked for. Messages are
 * matched to the letter, so new wording or a new built-in device means changes here too.
 */
#include "device_profiles.h"
#include "exceptions.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace {

// Every field, so that a device read back is compared whole.
void ExpectSameDevice(const TDevice& a, const TDevice& b) {
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.description, b.description) << a.name;
    EXPECT_EQ(a.width, b.width) << a.name;
    EXPECT_EQ(a.height, b.height) << a.name;
    EXPECT_EQ(a.pixel, b.pixel) << a.name;
    EXPECT_EQ(a.byteOrder, b.byteOrder) << a.name;
    EXPECT_EQ(a.bitOrder, b.bitOrder) << a.name;
    EXPECT_EQ(a.scan, b.scan) << a.name;
    EXPECT_EQ(a.reduce, b.reduce) << a.name;
    EXPECT_EQ(a.fileSize, b.fileSize) << a.name;
    EXPECT_EQ(a.invert, b.invert) << a.name;
}

// The message a profile's text is refused with, or "" when it is read.
std::string Refusal(const std::string& text) {
    // The text is parsed under the made-up name dev.toml, which is why the expected messages begin
    // with it. An exception of another type is not caught here, so it fails the calling test
    // instead of passing for a refusal.
    try {
        ParseDeviceProfile(text, "dev.toml");
    } catch (const EDeviceProfile& e) {
        return e.Message();
    }
    return "";
}

// Makes the parent folders first, since opening a stream does not create them. The unnamed stream
// is destroyed at the end of its statement, so the file is closed before a caller reads it.
void WriteText(const std::string& name, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(name).parent_path());
    std::ofstream(name, std::ios::binary) << text;
}

// Sets an environment variable for one test and puts back what was there.
class TEnvironment {
public:
    // A null value unsets the variable, which is not the same as setting it to "". The pointer to
    // the name is kept, not the characters, so the name must outlive the object; the tests here
    // pass literals.
    TEnvironment(const char* name, const char* value) : name_(name) {
        // The old value is copied before the change, because setenv and unsetenv may invalidate
        // the text getenv points to.
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~TEnvironment() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    TEnvironment(const TEnvironment&) = delete;
    TEnvironment& operator=(const TEnvironment&) = delete;

private:
    const char* name_;
    // Empty when the variable was not set, which differs from holding an empty string: the first
    // is put back with unsetenv, the second with setenv.
    std::optional<std::string> old_;
};

// Sizes follow from the pixels: rgb565 takes two bytes, so 128 x 160 gives 40960; mono packs eight
// pixels in a byte, so 128 x 64 gives 1024; gray4 packs two, so 256 x 64 gives 8192.
TEST(DeviceProfiles, BuiltInsInOrderWithTheirSizesAndFiles) {
    struct TCase {
        const char* name;
        int width, height;
        const char* pixel;
        TScan scan;
        std::size_t fileSize;
    };
    const TCase cases[] = {
        {"ovrix", 176, 132, "rgb332", TScan::Rows, 23552},
        {"st7735-128x160", 128, 160, "rgb565", TScan::Rows, 40960},
        {"st7789-240x240", 240, 240, "rgb565", TScan::Rows, 115200},
        {"ili9341-240x320", 240, 320, "rgb565", TScan::Rows, 153600},
        {"ssd1351-128x128", 128, 128, "rgb565", TScan::Rows, 32768},
        {"ssd1306-128x64", 128, 64, "mono", TScan::Pages, 1024},
        {"sh1106-128x64", 128, 64, "mono", TScan::Pages, 1024},
        {"ssd1306-128x32", 128, 32, "mono", TScan::Pages, 512},
        {"st7920-128x64", 128, 64, "mono", TScan::Rows, 1024},
        {"gray4-256x64", 256, 64, "gray4", TScan::Rows, 8192},
    };
    const auto& devices = BuiltInDevices();
    // Stops the test on a count mismatch, as the loop indexes both arrays with the same i.
    ASSERT_EQ(devices.size(), std::size(cases));
    for (std::size_t i = 0; i < devices.size(); ++i) {
        const TDevice& d = devices[i];
        const TCase& c = cases[i];
        EXPECT_EQ(d.name, c.name);
        EXPECT_EQ(d.width, c.width) << c.name;
        EXPECT_EQ(d.height, c.height) << c.name;
        EXPECT_EQ(d.Format().name, c.pixel) << c.name;
        EXPECT_EQ(d.scan, c.scan) << c.name;
        EXPECT_EQ(d.FileSize(), c.fileSize) << c.name;
        EXPECT_FALSE(d.description.empty()) << c.name;
        // The first device is the exception: 176 x 132 one-byte pixels make 23232 bytes, while its
        // file has 23552. It is compared whole with DefaultDevice() after the loop.
        if (i == 0)
            continue;
        // The others' files are their pixels alone, each level the nearest.
        EXPECT_EQ(d.FileSize(), d.DataSize()) << c.name;
        EXPECT_FALSE(d.fileSize) << c.name;
        EXPECT_EQ(d.reduce, TLevelRule::Nearest) << c.name;
        EXPECT_EQ(d.byteOrder, TByteOrder::Big) << c.name;
        EXPECT_EQ(d.bitOrder, TBitOrder::Msb) << c.name;
        EXPECT_FALSE(d.invert) << c.name;
        EXPECT_FALSE(d.IsDefault()) << c.name;
    }
    ExpectSameDevice(devices[0], DefaultDevice());
    EXPECT_TRUE(devices[0].IsDefault());
}

TEST(DeviceProfiles, ListingIsOneAlignedLinePerBuiltIn) {
    // The columns fit their widest entries: names are padded to 15 characters, as in
    // ili9341-240x320, and byte counts are set right in 6, as 115200 needs.
    EXPECT_EQ(DeviceListing(),
              "ovrix            176 x 132  rgb332   23552 bytes  the logo's own device\n"
              "st7735-128x160   128 x 160  rgb565   40960 bytes  ST7735, 1.8\" TFT, RGB565\n"
              "st7789-240x240   240 x 240  rgb565  115200 bytes  ST7789, 1.3\" IPS TFT, RGB565\n"
              "ili9341-240x320  240 x 320  rgb565  153600 bytes  ILI9341, 2.4\" to 2.8\" TFT, RGB565\n"
              "ssd1351-128x128  128 x 128  rgb565   32768 bytes  SSD1351, 1.5\" colour OLED, RGB565\n"
              "ssd1306-128x64   128 x 64   mono      1024 bytes  SSD1306, 0.96\" OLED, 1 bit, pages\n"
              "sh1106-128x64    128 x 64   mono      1024 bytes  SH1106, 1.3\" OLED, 1 bit, pages\n"
              "ssd1306-128x32   128 x 32   mono       512 bytes  SSD1306, 0.91\" OLED, 1 bit, pages\n"
              "st7920-128x64    128 x 64   mono      1024 bytes  ST7920, graphic LCD, 1 bit, rows\n"
              "gray4-256x64     256 x 64   gray4     8192 bytes  SSD1322-style OLED, 16 greys, rows\n");
}

TEST(DeviceProfileFiles, EveryKeyReadBack) {
    TempDir dir;
    const std::string file = dir / "panel.toml";
    // Apart from scan, the optional keys get values other than their defaults, so a key that was
    // read but not stored would show. The quotes are escaped twice, once for C++ and once for
    // TOML.
    WriteText(file, "# a 4-level grey panel\n"
                    "name = \"my-panel\"\n"
                    "description = \"a test panel, \\\"quoted\\\"\"\n"
                    "width = 300\n"
                    "height = 7\n"
                    "pixel = \"gray2\"\n"
                    "byte_order = \"little\"\n"
                    "bit_order = \"lsb\"\n"
                    "scan = \"rows\"\n"
                    "reduce = \"truncate\"\n"
                    "file_size = 1000\n"
                    "invert = true\n");
    TDevice expected;
    expected.name = "my-panel";
    expected.description = "a test panel, \"quoted\"";
    expected.width = 300;
    expected.height = 7;
    expected.pixel = TPixelFormat::Gray2;
    expected.byteOrder = TByteOrder::Little;
    expected.bitOrder = TBitOrder::Lsb;
    expected.scan = TScan::Rows;
    expected.reduce = TLevelRule::Truncate;
    expected.fileSize = 1000;
    expected.invert = true;
    const TDevice d = ReadDeviceProfile(file);
    ExpectSameDevice(d, expected);
    // A row of 300 pixels at two bits is 600 bits, or 75 bytes, and seven rows make 525. The
    // file_size of 1000 is larger and decides the length of the file.
    EXPECT_EQ(d.DataSize(), 7u * 75u);
    EXPECT_EQ(d.FileSize(), 1000u);

    // Pages, and a file exactly as long as the pixels.
    const TDevice pages = ParseDeviceProfile("name = \"p\"\nwidth = 5\nheight = 9\npixel = \"mono\"\nscan = "
                                             "\"pages\"\nfile_size = 10\n",
                                             "p.toml");
    // A page byte holds eight rows of one column, so nine rows need two pages of five bytes, 10 in
    // all. A file_size equal to that is accepted.
    EXPECT_EQ(pages.scan, TScan::Pages);
    EXPECT_EQ(pages.FileSize(), 10u);
}

TEST(DeviceProfileFiles, DefaultsForTheKeysLeftOut) {
    struct TCase {
        const char* text;
        TPixelFormat pixel;
        TByteOrder byteOrder;
        TBitOrder bitOrder;
    };
    // The first three cases give just the order their pixels require: rgb888 none, bgr565
    // byte_order for its two-byte pixels, mono in rows bit_order for its shared bytes. An order
    // left out comes back as Big or Msb.
    for (const TCase& c : {
             TCase{"name = \"a\"\nwidth = 10\nheight = 20\npixel = \"rgb888\"\n", TPixelFormat::Rgb888,
                   TByteOrder::Big, TBitOrder::Msb},
             TCase{"name = \"a\"\nwidth = 10\nheight = 20\npixel = \"bgr565\"\nbyte_order = \"big\"\n",
                   TPixelFormat::Bgr565, TByteOrder::Big, TBitOrder::Msb},
             TCase{"name = \"a\"\nwidth = 10\nheight = 20\npixel = \"mono\"\nbit_order = \"msb\"\n",
                   TPixelFormat::Mono, TByteOrder::Big, TBitOrder::Msb},
             // Orders where they mean nothing are harmless, and kept.
             TCase{"name = \"a\"\nwidth = 10\nheight = 20\npixel = \"gray8\"\nbyte_order = \"little\"\n"
                   "bit_order = \"lsb\"\n",
                   TPixelFormat::Gray8, TByteOrder::Little, TBitOrder::Lsb},
         }) {
        const TDevice d = ParseDeviceProfile(c.text, "a.toml");
        EXPECT_EQ(d.name, "a");
        EXPECT_EQ(d.description, "");
        EXPECT_EQ(d.width, 10);
        EXPECT_EQ(d.height, 20);
        EXPECT_EQ(d.pixel, c.pixel) << c.text;
        EXPECT_EQ(d.byteOrder, c.byteOrder) << c.text;
        EXPECT_EQ(d.bitOrder, c.bitOrder) << c.text;
        EXPECT_EQ(d.scan, TScan::Rows);
        EXPECT_EQ(d.reduce, TLevelRule::Nearest);
        EXPECT_FALSE(d.fileSize);
        EXPECT_EQ(d.FileSize(), d.DataSize());
        EXPECT_FALSE(d.invert);
    }
    // A mono panel in pages needs no bit order; invert = false is harmless for colour.
    EXPECT_EQ(Refusal("name = \"a\"\nwidth = 8\nheight = 8\npixel = \"mono\"\nscan = \"pages\"\n"), "");
    EXPECT_EQ(Refusal("name = \"a\"\nwidth = 8\nheight = 8\npixel = \"rgb332\"\ninvert = false\n"), "");
}

TEST(DeviceProfileRefusals, EachNamesTheFileTheLineAndTheKey) {
    const std::string head = "name = \"a\"\nwidth = 16\nheight = 16\n"; // lines 1-3
    const std::string rgb = head + "pixel = \"rgb565\"\nbyte_order = \"big\"\n";
    struct TCase {
        std::string text;
        const char* message;
    };
    // Keys and words are matched by exact case, so Width and RGB565 are refused. The limits are
    // inclusive: a width of 4096 passes and the height of 4097 after it does not. A clash with
    // pixel is put on the line of scan or invert, even when pixel comes later. For file_size 100
    // the pixels need 16 x 16 x 2 = 512 bytes.
    const TCase cases[] = {
        {"width = 16\nheight = 16\npixel = \"rgb332\"\n", "dev.toml: the key \"name\" is missing"},
        {head, "dev.toml: the key \"pixel\" is missing"},
        {"name = \"a\"\npixel = \"rgb332\"\nheight = 16\n", "dev.toml: the key \"width\" is missing"},
        {rgb + "colour = \"red\"\n", "dev.toml:6: unknown key \"colour\""},
        {rgb + "[extra]\nx = 1\n", "dev.toml:6: unknown key \"extra\""},
        {rgb + "Width = 16\n", "dev.toml:6: unknown key \"Width\""},
        {"name = \"a\"\nwidth = \"176\"\n", "dev.toml:2: \"width\" must be an integer from 1 to 4096"},
        {"name = \"a\"\nwidth = 17.0\n", "dev.toml:2: \"width\" must be an integer from 1 to 4096"},
        {"name = \"a\"\nwidth = 0\n", "dev.toml:2: \"width\" must be an integer from 1 to 4096"},
        {"name = \"a\"\nwidth = 4096\nheight = 4097\n",
         "dev.toml:3: \"height\" must be an integer from 1 to 4096"},
        {"name = \"a\"\nheight = -1\n", "dev.toml:2: \"height\" must be an integer from 1 to 4096"},
        {"name = 5\n", "dev.toml:1: \"name\" must be a string"},
        {"name = \"\"\n", "dev.toml:1: \"name\" must be a string, not empty"},
        {"description = [\"a\"]\n", "dev.toml:1: \"description\" must be a string"},
        {head + "pixel = \"rgb555\"\n",
         "dev.toml:4: \"pixel\" must be one of rgb332, rgb565, bgr565, rgb444, "
         "rgb666, rgb888, bgr888, gray8, gray4, gray2, mono"},
        {head + "pixel = \"RGB565\"\n",
         "dev.toml:4: \"pixel\" must be one of rgb332, rgb565, bgr565, rgb444, "
         "rgb666, rgb888, bgr888, gray8, gray4, gray2, mono"},
        {head + "pixel = 565\n", "dev.toml:4: \"pixel\" must be one of rgb332, rgb565, bgr565, rgb444, "
                                 "rgb666, rgb888, bgr888, gray8, gray4, gray2, mono"},
        {head + "byte_order = \"network\"\n", "dev.toml:4: \"byte_order\" must be one of little, big"},
        {head + "bit_order = true\n", "dev.toml:4: \"bit_order\" must be one of msb, lsb"},
        {head + "scan = \"columns\"\n", "dev.toml:4: \"scan\" must be one of rows, pages"},
        {head + "reduce = \"dither\"\n", "dev.toml:4: \"reduce\" must be one of truncate, nearest"},
        {head + "invert = \"yes\"\n", "dev.toml:4: \"invert\" must be true or false"},
        {head + "file_size = 0\n", "dev.toml:4: \"file_size\" must be an integer from 1 to 67108864"},
        {rgb + "scan = \"pages\"\n", "dev.toml:6: \"scan\" \"pages\" is for mono pixels only, not rgb565"},
        {head + "scan = \"pages\"\npixel = \"gray4\"\n",
         "dev.toml:4: \"scan\" \"pages\" is for mono pixels only, not gray4"},
        {rgb + "invert = true\n", "dev.toml:6: \"invert\" is for grey and mono pixels only, not rgb565"},
        {rgb + "\nfile_size = 100\n",
         "dev.toml:7: \"file_size\" 100 is smaller than the 512 bytes of pixel data"},
        {head + "pixel = \"rgb565\"\n",
         "dev.toml: the key \"byte_order\" (little, big) is missing: rgb565 pixels are two bytes each"},
        {head + "pixel = \"bgr565\"\n",
         "dev.toml: the key \"byte_order\" (little, big) is missing: bgr565 pixels are two bytes each"},
        {head + "pixel = \"gray4\"\n",
         "dev.toml: the key \"bit_order\" (msb, lsb) is missing: gray4 pixels share their bytes"},
        {head + "pixel = \"mono\"\nscan = \"rows\"\n",
         "dev.toml: the key \"bit_order\" (msb, lsb) is missing: mono pixels share their bytes"},
        {"name = \"a\"\nwidth = \n",
         "dev.toml:2: not valid TOML: error while parsing key-value pair: expected "
         "value, saw '\\n'"},
        {"name = \"a\"\nname = \"b\"\n", "dev.toml:2: not valid TOML: error while parsing key-value pair: "
                                         "cannot redefine existing string 'name'"},
        {"name = \"a\n",
         "dev.toml:1: not valid TOML: error while parsing string: unescaped control characters "
         "other than TAB (U+0009) are explicitly prohibited"},
        // The first mistake in the file is the one reported, whatever the keys' names.
        {"zebra = 1\nwidth = 0\n", "dev.toml:1: unknown key \"zebra\""},
        {"width = 0\nzebra = 1\n", "dev.toml:1: \"width\" must be an integer from 1 to 4096"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Refusal(c.text), c.message) << c.text;
}

TEST(DeviceProfileRefusals, FilesThatCannotBeRead) {
    TempDir dir;
    // ADD_FAILURE catches a call that returns instead of throwing, which would otherwise pass
    // unnoticed. A file that cannot be opened raises EFOpenError with the system's words, while a
    // fault in size or contents raises EDeviceProfile.
    try {
        ReadDeviceProfile(dir / "missing.toml");
        ADD_FAILURE() << "read a missing file";
    } catch (const EFOpenError& e) {
        EXPECT_EQ(e.Message(),
                  "Cannot open file \"" + (dir / "missing.toml") + "\". No such file or directory");
    }
    try {
        ReadDeviceProfile(dir.Path().string());
        ADD_FAILURE() << "read a folder";
    } catch (const EFOpenError& e) {
        EXPECT_EQ(e.Message(), "Cannot open file \"" + dir.Path().string() + "\". Is a directory");
    }
    // Too large to be a profile: refused unread, in the profiles' words.
    const std::string big = dir / "big.toml";
    // The first line is 11 bytes, the row of # signs 65536 and the last newline 1, which gives the
    // 65548 in the message.
    WriteText(big, "name = \"a\"\n" + std::string(DeviceProfileMaxBytes, '#') + "\n");
    try {
        ReadDeviceProfile(big);
        ADD_FAILURE() << "read a large file";
    } catch (const EDeviceProfile& e) {
        EXPECT_EQ(e.Message(), big + ": 65548 bytes is too large for a device profile; the most is 65536");
    }
    // Bad bytes in a file are named by the file's name as given.
    const std::string bad = dir / "bad.toml";
    WriteText(bad, "name = \"a\"\nwidth = 16\nheight = 16\npixel = \"rgb888\"\nfile_size = 3\n");
    try {
        ReadDeviceProfile(bad);
        ADD_FAILURE() << "read a bad profile";
    } catch (const EDeviceProfile& e) {
        EXPECT_EQ(e.Message(), bad + ":5: \"file_size\" 3 is smaller than the 768 bytes of pixel data");
    }
}

TEST(DeviceProfileFind, BuiltInsThenTheUsersFolderThenTheSystems) {
    TempDir dir;
    // Must come before any lookup, as the user's folder is derived from this variable. Declared
    // after dir, it is destroyed first, so the variable is put back while dir still exists.
    TEnvironment config("XDG_CONFIG_HOME", dir.Path().c_str());
    const std::string folder = dir / "ovrix-logo-converter/devices";
    EXPECT_EQ(UserDevicesFolder(), folder);
    // FindDevice goes by the file's name, mine; the name key inside, "my own", plays no part in
    // the search.
    WriteText(folder + "/mine.toml", "name = \"my own\"\nwidth = 64\nheight = 48\npixel = \"rgb888\"\n");
    // A profile named like a built-in does not hide it.
    WriteText(folder + "/ovrix.toml", "name = \"not the logo\"\nwidth = 1\nheight = 1\npixel = \"rgb888\"\n");
    WriteText(folder + "/broken.toml", "name = \"b\"\nwidth = 0\n");

    ExpectSameDevice(FindDevice("st7789-240x240"), BuiltInDevices()[2]);
    ExpectSameDevice(FindDevice("ovrix"), DefaultDevice());

    const TDevice mine = FindDevice("mine");
    EXPECT_EQ(mine.name, "my own");
    EXPECT_EQ(mine.width, 64);
    EXPECT_EQ(mine.FileSize(), 64u * 48u * 3u);

    // A path: anything ending in .toml or holding a "/".
    WriteText(dir / "elsewhere.toml", "name = \"there\"\nwidth = 2\nheight = 2\npixel = \"gray8\"\n");
    EXPECT_EQ(FindDevice(dir / "elsewhere.toml").name, "there");
    WriteText(dir / "no-extension", "name = \"plain\"\nwidth = 2\nheight = 2\npixel = \"gray8\"\n");
    EXPECT_EQ(FindDevice(dir / "no-extension").name, "plain");
    // The ending .toml makes this a path relative to the working directory, so the user's folder
    // is not searched. The check relies on there being no mine.toml where the tests run.
    EXPECT_THROW(FindDevice("mine.toml"), EFOpenError); // a file here, not the folder's

    try {
        // A profile that is found but faulty is reported with its own message, not passed over as
        // no such device.
        FindDevice("broken");
        ADD_FAILURE() << "found a broken profile";
    } catch (const EDeviceProfile& e) {
        EXPECT_EQ(e.Message(), folder + "/broken.toml:2: \"width\" must be an integer from 1 to 4096");
    }
    try {
        // The message lists the devices in built-in order, then the two folders searched. The
        // check holds as long as the system's folder has no foo.toml.
        FindDevice("foo");
        ADD_FAILURE() << "found foo";
    } catch (const EDeviceProfile& e) {
        EXPECT_EQ(e.Message(),
                  "no device \"foo\": the built-in devices are ovrix, st7735-128x160, st7789-240x240, "
                  "ili9341-240x320, ssd1351-128x128, ssd1306-128x64, sh1106-128x64, ssd1306-128x32, "
                  "st7920-128x64, gray4-256x64; nor is there a file foo.toml in " +
                      folder + " or " + SystemDevicesFolder());
    }
}

TEST(DeviceProfileFind, UsersFolderUnderHomeWithoutXdgConfigHome) {
    TempDir dir;
    TEnvironment home("HOME", dir.Path().c_str());
    // An unset, empty or relative XDG_CONFIG_HOME is ignored in favour of .config under HOME. The
    // cast is needed because the elements of a braced list must share one type.
    for (const char* config : {static_cast<const char*>(nullptr), "", "relative/config"}) {
        TEnvironment xdg("XDG_CONFIG_HOME", config);
        EXPECT_EQ(UserDevicesFolder(), dir / ".config/ovrix-logo-converter/devices");
    }
    WriteText(dir / ".config/ovrix-logo-converter/devices/home.toml",
              "name = \"at home\"\nwidth = 3\nheight = 3\npixel = \"gray8\"\n");
    // The guards in the loop have put the variable back by now, so it is unset again; a value from
    // outside could lead FindDevice to another folder.
    TEnvironment xdg("XDG_CONFIG_HOME", nullptr);
    EXPECT_EQ(FindDevice("home").name, "at home");
    EXPECT_TRUE(SystemDevicesFolder().ends_with("/share/ovrix-logo-converter/devices"));
}

} // namespace
