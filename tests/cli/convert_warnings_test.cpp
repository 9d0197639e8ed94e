// Pictures with missing data convert as the window shows them, and convert says what is missing;
// --strict takes that as a failure. A batch ends with a count when anything failed.
#include "bmp_writer.h"
#include "logo.h"
#include "run_program.h"
#include "temp_dir.h"

#include <QImage>
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>

namespace fs = std::filesystem;

namespace {

class ConvertWarnings : public ::testing::Test {
protected:
    void SetUp() override {
        // A bottom-up 60 x 40 bitmap of 180-byte rows, whole and cut short.
        const auto bitmap = Bmp24(NoisyPicture(60, 40));
        WriteAll(dir / "whole.bmp", bitmap);
        WriteAll(dir / "after17.bmp", {bitmap.begin(), bitmap.begin() + 54 + 180 * 17});
        WriteAll(dir / "in18.bmp", {bitmap.begin(), bitmap.begin() + 54 + 180 * 17 + 50});
        WriteAll(dir / "empty.bmp", {});
        // A 176 x 132 baseline JPEG without subsampling (bands of 8 rows), whole and cut in half;
        // a progressive one cut short too.
        const QImage noisy = NoisyPicture(176, 132);
        std::string ppm = "P6\n176 132\n255\n";
        for (int y = 0; y < 132; ++y)
            for (int x = 0; x < 176; ++x)
                ppm += {char(qRed(noisy.pixel(x, y))), char(qGreen(noisy.pixel(x, y))),
                        char(qBlue(noisy.pixel(x, y)))};
        WriteAll(dir / "photo.ppm", {ppm.begin(), ppm.end()});
        for (const std::string options : {"", "-progressive "}) {
            const std::string name = options.empty() ? "photo" : "progressive";
            const std::string command = "cjpeg -quality 90 -sample 1x1 " + options + "-outfile '" +
                                        dir / name + ".jpg' '" + dir / "photo.ppm" + "'";
            ASSERT_EQ(std::system(command.c_str()), 0) << command;
            const auto jpeg = ReadAll(dir / (name + ".jpg"));
            WriteAll(dir / (name + "-cut.jpg"),
                     {jpeg.begin(), jpeg.begin() + static_cast<long>(jpeg.size() / 2)});
        }
    }
    TRun Run(const std::vector<std::string>& arguments) { return RunProgram(arguments, dir.Path().string()); }

    TempDir dir;
};

constexpr std::uint8_t Black = 0x00;
constexpr std::uint8_t Face = 0xDB;    // (212, 208, 200), the form's background, truncated
constexpr std::uint8_t MidGrey = 0x92; // (128, 128, 128), what missing JPEG blocks decode to

} // namespace

TEST_F(ConvertWarnings, CutShortBitmapsConvertAsShownAndSayWhichRowsAreMissing) {
    ASSERT_EQ(Run({"convert", "whole.bmp"}).status, 0);
    const auto whole = ReadAll(dir / "whole.dat");
    const std::pair<std::string, std::string> cases[] = {
        {"after17", "the file ends after row 17 of 40, counted from the bottom; the rest is black"},
        {"in18", "the file ends in row 18 of 40, counted from the bottom; the rest is black"},
    };
    for (const auto& [name, words] : cases) {
        const TRun run = Run({"convert", name + ".bmp"});
        EXPECT_EQ(run.status, 0) << name;
        EXPECT_EQ(run.err, name + ".bmp: warning: " + words + ".\n");
        // The bottom 17 rows as in the whole picture, the 23 above them black (but for the 16 pixels
        // the cut row holds), the rest of the box the background.
        const auto logo = ReadAll(dir / (name + ".dat"));
        ASSERT_EQ(logo.size(), whole.size());
        for (int r = 0; r < LogoHeight; ++r)
            for (int c = 0; c < LogoWidth; ++c) {
                const int i = r * LogoWidth + c;
                const bool held = c >= 60 || r >= 23 || (name == "in18" && r == 22 && c < 16);
                ASSERT_EQ(logo[i], held ? whole[i] : Black) << name << " " << c << "," << r;
            }
    }
}

TEST_F(ConvertWarnings, CutShortJpegsSayWhereTheDataEnded) {
    TRun run = Run({"convert", "photo-cut.jpg"});
    EXPECT_EQ(run.status, 0);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(
        run.err, m,
        std::regex(R"(photo-cut\.jpg: warning: the file ends in row (\d+) of 132; the rest is grey\.\n)")))
        << run.err;
    // The data ends inside the band of 8 rows from that row: every band below it is grey, the row
    // above it is the picture's.
    const int row = std::stoi(m[1]) - 1;
    EXPECT_EQ(row % 8, 0);
    ASSERT_GT(row, 8);
    ASSERT_LT(row, 120);
    const auto logo = ReadAll(dir / "photo-cut.dat");
    for (int r = row + 8; r < LogoHeight; ++r)
        for (int c = 0; c < LogoWidth; ++c)
            ASSERT_EQ(logo[r * LogoWidth + c], MidGrey) << c << "," << r;
    int grey = 0;
    for (int c = 0; c < LogoWidth; ++c)
        grey += logo[(row - 1) * LogoWidth + c] == MidGrey;
    EXPECT_LT(grey, LogoWidth / 2);

    run = Run({"convert", "progressive-cut.jpg"});
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(
        std::regex_match(run.err, std::regex(R"(progressive-cut\.jpg: warning: the file ends in scan \d+; )"
                                             R"(what the later scans would add is missing\.\n)")))
        << run.err;
    // Whole files say nothing.
    run = Run({"convert", "photo.jpg", "progressive.jpg", "whole.bmp"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
}

TEST_F(ConvertWarnings, AnEmptyBitmapIsTheBackgroundAndSaysSo) {
    const TRun run = Run({"convert", "empty.bmp"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "empty.bmp: warning: the file is empty; there is no picture to show.\n");
    std::vector<unsigned char> expected(LogoFileSize, 0);
    std::fill(expected.begin(), expected.begin() + LogoPixelCount, Face);
    EXPECT_EQ(ReadAll(dir / "empty.dat"), expected);
}

TEST_F(ConvertWarnings, StrictMakesEveryWarningAFailureAndWritesNothingForIt) {
    const TRun run =
        Run({"convert", "--strict", "-o", "out/", "empty.bmp", "after17.bmp", "whole.bmp", "photo-cut.jpg"});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(std::regex_match(
        run.err,
        std::regex("empty\\.bmp: the file is empty; there is no picture to show\\.\n"
                   "after17\\.bmp: the file ends after row 17 of 40, counted from the bottom; the rest "
                   "is black\\.\n"
                   "photo-cut\\.jpg: the file ends in row \\d+ of 132; the rest is grey\\.\n"
                   "ovrix-logo-converter convert: 1 converted, 3 failed\n")))
        << run.err;
    std::set<std::string> written;
    for (const auto& entry : fs::directory_iterator(dir.Path() / "out"))
        written.insert(entry.path().filename().string());
    EXPECT_EQ(written, std::set<std::string>{"whole.dat"});
}

TEST_F(ConvertWarnings, ABatchWithFailuresEndsWithItsCounts) {
    WriteAll(dir / "notes.txt", {'h', 'i'});
    const TRun run = Run({"convert", "-o", "out/", "whole.bmp", "notes.txt", "missing.bmp", "empty.bmp"});
    EXPECT_EQ(run.status, 1);
    // The kinds read are named, whichever they are.
    const std::string unknown = "notes.txt: Unknown picture file extension (.txt); the kinds read are ";
    ASSERT_EQ(run.err.rfind(unknown, 0), 0u) << run.err;
    const std::string kinds = run.err.substr(unknown.size(), run.err.find('\n') - unknown.size());
    EXPECT_TRUE(std::regex_match(kinds, std::regex(R"((\.[a-z]+, )+\.[a-z]+\.)"))) << kinds;
    for (const std::string kind : {".bmp,", ".jpg,", ".jpeg,", ".ico,", ".wmf,", ".emf"})
        EXPECT_NE(kinds.find(kind), std::string::npos) << kind;
    EXPECT_EQ(run.err.substr(run.err.find('\n') + 1),
              "missing.bmp: Cannot open file \"" + dir / "missing.bmp" +
                  "\". No such file or directory.\n"
                  "empty.bmp: warning: the file is empty; there is no "
                  "picture to show.\n"
                  "ovrix-logo-converter convert: 2 converted, 2 failed\n");
    // Redirected and all well: nothing.
    const TRun fine = Run({"convert", "-o", "out/", "whole.bmp", "photo.jpg"});
    EXPECT_EQ(fine.status, 0);
    EXPECT_EQ(fine.err, "");
}
