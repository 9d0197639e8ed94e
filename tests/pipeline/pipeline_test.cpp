/*
 * Checks the way from a picture to a written logo: naming the output, converting, encoding as raw
 * bytes, C source or PNG, and wording what goes wrong. A conversion leaves its result in the
 * global LogoBuffer, so the tests copy it out with Logo() and clear the buffer before converting
 * again, lest old bytes pass for new ones. ConvertAndWrite reports through a sink, whose lines
 * TSaid keeps for comparison.
 */
#include "bmp_writer.h"
#include "conversion.h"
#include "conversion_words.h"
#include "exceptions.h"
#include "file_io.h"
#include "logo.h"
#include "output_formats.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace {

struct TSaid {
    std::vector<std::string> lines;
    // The lambda holds a pointer to this object, so the TSaid must stay alive and in place while
    // the sink is in use.
    auto Sink() {
        return [this](const std::string& line) { lines.push_back(line); };
    }
};

std::vector<std::uint8_t> Logo() {
    return {LogoBuffer.begin(), LogoBuffer.end()};
}

// Words are matched exactly, so PNG is refused, while extensions ignore case, so LOGO.C is C
// source. Both lookups yield a pointer to the same format, or null when nothing matches.
TEST(OutputFormats, NamedByWordAndByExtension) {
    struct TCase {
        const char* word;
        const char* file;
        const char* extension;
    };
    for (const TCase& c : {TCase{"raw", "logo.dat", "dat"}, TCase{"c", "dir.x/LOGO.C", "c"},
                           TCase{"png", "logo.Png", "png"}}) {
        const TOutputFormat* named = FormatNamed(c.word);
        ASSERT_NE(named, nullptr) << c.word;
        EXPECT_EQ(named->extension, c.extension);
        EXPECT_EQ(FormatOfExtension(c.file), named) << c.file;
    }
    EXPECT_EQ(FormatNamed("dat"), nullptr);
    EXPECT_EQ(FormatNamed("PNG"), nullptr);
    EXPECT_EQ(FormatOfExtension("logo.bmp"), nullptr);
    EXPECT_EQ(FormatOfExtension("logo"), nullptr);
    EXPECT_EQ(&RawFormat(), FormatNamed("raw"));
    EXPECT_EQ(FormatNames(), "raw, c or png");
}

TEST(OutputFormats, LogoIsNamedAfterItsPicture) {
    // The folder is dropped and the text after the last dot replaced: sun.set.jpg becomes
    // sun.set.c. A dot in a folder's name does not count, and .jpg is taken as an extension with
    // nothing before it.
    EXPECT_EQ(LogoNameOf("photos/sun.set.jpg", *FormatNamed("c")), "sun.set.c");
    EXPECT_EQ(LogoNameOf("photos.d/sunset", RawFormat()), "sunset.dat");
    EXPECT_EQ(LogoNameOf(".jpg", *FormatNamed("png")), ".png");
}

TEST(OutputFormats, CSourceNamesItsArrayAfterTheOutputOrThePicture) {
    const std::vector<std::uint8_t> logo(LogoFileSize, 0xA5);
    const std::string text = [&] {
        const auto bytes = LogoAsC(logo, "out/9 lives.c", "in/caf\xC3\xA9\x01.bmp");
        return std::string(bytes.begin(), bytes.end());
    }();
    // The two bytes of the accented letter are kept, while the control byte 1 turns into a
    // question mark.
    EXPECT_EQ(text.rfind("/* The logo of caf\xC3\xA9?.bmp: 176 x 132 pixels", 0), 0u) << text.substr(0, 80);
    // A C name cannot hold a space or start with a digit, so "9 lives" becomes logo_9_lives.
    EXPECT_NE(
        text.find(
            "#define LOGO_9_LIVES_SIZE 23552\n\nconst unsigned char logo_9_lives[LOGO_9_LIVES_SIZE] = {\n"
            "    0xa5, 0xa5,"),
        std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 10), " 0xa5,\n};\n");
    // The output "-" has no name to offer, so the array is named after the picture.
    const auto toStdout = LogoAsC(logo, "-", "sunset.jpg");
    EXPECT_NE(std::string(toStdout.begin(), toStdout.end()).find("const unsigned char sunset_logo["),
              std::string::npos);
}

TEST(Conversion, BytesOfAKindConvertAsTheirFile) {
    TempDir dir;
    const std::string name = dir / "p.bmp";
    WriteAll(name, Bmp24(NoisyPicture(300, 200)));
    TConversion conversion;
    conversion.placement = TPlacement::Fit;
    conversion.colours = TColourReduction::Dither;
    conversion.framing.rotation = 90;
    conversion.framing.offset = {7, -3};
    EXPECT_TRUE(ConvertPictureFile(name, conversion).empty());
    const std::vector<std::uint8_t> fromFile = Logo();
    std::ranges::fill(LogoBuffer, 0);
    const auto bytes = std::make_shared<const std::vector<std::uint8_t>>(ReadAll(name));
    EXPECT_TRUE(ConvertPictureBytes(bytes, "bmp", conversion).empty());
    EXPECT_EQ(Logo(), fromFile);
}

TEST(Conversion, WritesTheLogoInItsFormatAndSaysNothing) {
    TempDir dir;
    const std::string picture = dir / "p.bmp";
    WriteAll(picture, Bmp24(NoisyPicture(200, 150)));
    ConvertPictureFile(picture, {});
    const std::vector<std::uint8_t> logo = Logo();
    for (const char* word : {"raw", "c", "png"}) {
        std::ranges::fill(LogoBuffer, 0);
        const TOutputFormat& format = *FormatNamed(word);
        const std::string output = dir / LogoNameOf(picture, format);
        TSaid said;
        EXPECT_TRUE(
            ConvertAndWrite({picture, nullptr, {}}, {&format, output, output, -1}, {}, false, said.Sink()));
        EXPECT_TRUE(said.lines.empty());
        // The file is compared with the logo saved earlier and encoded afresh, so a fault in
        // either the conversion or the writing shows.
        EXPECT_EQ(ReadAll(output), format.bytes(logo, output, picture, DefaultDevice())) << word;
    }
    EXPECT_EQ(ReadAll(dir / "p.dat"), logo);
}

TEST(Conversion, SaysWhatWentWrongAndWritesNothing) {
    TempDir dir;
    const std::string picture = dir / "p.bmp";
    WriteAll(picture, Bmp24(NoisyPicture(20, 10)));
    const std::string empty = dir / "empty.bmp";
    WriteAll(empty, {});
    const std::string output = dir / "logo.dat";
    const std::string missing = dir / "none/logo.dat";
    const std::string warning = "the file is empty; there is no picture to show";
    struct TCase {
        std::string picture, output;
        bool strict;
        bool written;
        std::vector<std::string> said;
    };
    // An empty picture gives a warning and a logo is still written; under strict the same words
    // become an error and nothing is written. No p.xyz exists, yet the message is about its
    // extension, not a missing file.
    const TCase cases[] = {
        {empty, output, false, true, {empty + ": warning: " + warning + "."}},
        {empty, output, true, false, {empty + ": " + warning + "."}},
        {dir / "gone.bmp",
         output,
         false,
         false,
         {dir / "gone.bmp" + ": Cannot open file \"" + dir / "gone.bmp" + "\". No such file or directory."}},
        {dir / "p.xyz", output, false, false, {dir / "p.xyz" + ": Unknown picture file extension (.xyz)"}},
        {picture, missing, false, false, {missing + ": the folder \"" + dir / "none" + "\" does not exist."}},
    };
    for (const TCase& c : cases) {
        // Removes what an earlier case wrote, or its file would pass for this one's.
        std::filesystem::remove(output);
        TSaid said;
        EXPECT_EQ(ConvertAndWrite({c.picture, nullptr, {}}, {&RawFormat(), c.output, c.output, -1}, {},
                                  c.strict, said.Sink()),
                  c.written)
            << c.said[0];
        EXPECT_EQ(said.lines, c.said);
        EXPECT_EQ(std::filesystem::exists(output), c.written) << c.said[0];
    }
}

TEST(ConversionWords, OurOwnWordsWhereTheSystemsWouldMislead) {
    TempDir dir;
    // Some error codes have words of their own, which replace the system's text. A JPEG error
    // keeps its text and number, or gives the number alone when it has no text.
    EXPECT_EQ(FailureWords("x", EFOpenError("x", "File name too long", ENAMETOOLONG)),
              "the name is too long");
    EXPECT_EQ(FailureWords("x", EFOpenError("x", "No such device", ENODEV)), "not a regular file");
    EXPECT_EQ(FailureWords("-", EInOutError(BrokenPipeCode)), "the reader closed the pipe");
    EXPECT_EQ(FailureWords("x", EJPEG(42, "Corrupt JPEG data")), "JPEG error #42: Corrupt JPEG data");
    EXPECT_EQ(FailureWords("x", EJPEG(42)), "JPEG error #42");
    EXPECT_EQ(FailureText(EInvalidGraphic("Bitmap image is not valid")), "Bitmap image is not valid");
    WriteAll(dir / "file", {1});
    // The path runs through a plain file, and the message names that file, not the whole path.
    EXPECT_EQ(FailureWords(dir / "file/logo.dat", EInOutError(3)),
              "\"" + dir / "file" + "\" is not a folder");
    EXPECT_EQ(MessageLine("p.jpg", "Disk full"), "p.jpg: Disk full.");
    EXPECT_EQ(WarningLine("p.jpg", "odd"), "p.jpg: warning: odd.");
    // An empty string means the folder was made, parents included; a failure comes back as words.
    EXPECT_EQ(MakeOutputFolder(dir / "a/b/"), "");
    EXPECT_TRUE(std::filesystem::is_directory(dir / "a/b"));
    EXPECT_EQ(MakeOutputFolder(dir / "file/sub/"), "\"" + dir / "file" + "\" is not a folder");
}

} // namespace
