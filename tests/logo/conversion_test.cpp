/*
 * Runs ConvertAndSave on a scripted surface and prompt that record what is asked of them, then
 * checks LogoBuffer, CurrentFileName and the files on disk. Data goes from pixel reads through the
 * packed buffer to the preview, then to the prompt and, if that is confirmed, to the file. The
 * buffer and the file name are globals, so the fixture clears them before each test.
 */
#include "exceptions.h"
#include "logo.h"
#include "recording_surface.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

namespace {

// A colour that differs from pixel to pixel, so any misplaced read shows.
ColorValue Pattern(int x, int y) {
    // Both multipliers are odd, so modulo 256 red takes a different value in each of the 176
    // columns and green in each of the 132 rows.
    return Rgb((x * 7) & 0xFF, (y * 13) & 0xFF, (x + y) & 0xFF);
}

class Conversion : public ::testing::Test {
protected:
    void SetUp() override {
        std::ranges::fill(LogoBuffer, 0);
        CurrentFileName.clear();
    }
};

} // namespace

TEST_F(Conversion, SamplesRowByRowAndPreviewsFromTheBuffer) {
    RecordingSurface surface(Pattern);
    ScriptedPrompt prompt(false, "");
    ConvertAndSave(surface, prompt);

    ASSERT_EQ(surface.reads.size(), 23232u);
    EXPECT_EQ(surface.reads.front(), std::make_pair(8, 0));
    // Index 176 is the first read of the second row, which shows that a row is finished before the
    // next begins.
    EXPECT_EQ(surface.reads[176], std::make_pair(8, 1));
    EXPECT_EQ(surface.reads.back(), std::make_pair(183, 131));
    for (int i = 0; i < 23232; ++i) {
        const int c = i % 176, r = i / 176;
        ASSERT_EQ(LogoBuffer[i], PackColor332(Pattern(8 + c, r))) << i;
        ASSERT_EQ(surface.paintOrder[i], std::make_pair(8 + c, 150 + r)) << i;
        // The preview shows exactly what the file will hold.
        ASSERT_EQ(surface.paints.at({8 + c, 150 + r}), ExpandColor332(LogoBuffer[i])) << i;
    }
    EXPECT_EQ(LogoBuffer[23231], PackColor332(Pattern(183, 131)));
    // The file is 23552 bytes and the pixels take 176 x 132 = 23232, so the last 320 keep the
    // zeros from SetUp.
    for (int i = 23232; i < LogoFileSize; ++i)
        ASSERT_EQ(LogoBuffer[i], 0) << i;
}

TEST_F(Conversion, AllReadsFinishBeforeTheFirstPaintAndThePromptComesLast) {
    std::vector<char> calls;
    // Both doubles write to the one log, since their separate records could not show how reads,
    // paints and the prompt interleave.
    struct Ordered : RecordingSurface {
        std::vector<char>& log;
        explicit Ordered(std::vector<char>& l) : RecordingSurface(Pattern), log(l) {}
        ColorValue ReadPixel(int x, int y) override {
            log.push_back('r');
            return RecordingSurface::ReadPixel(x, y);
        }
        void PaintPixel(int x, int y, ColorValue c) override {
            log.push_back('p');
            RecordingSurface::PaintPixel(x, y, c);
        }
    } surface(calls);
    struct LoggingPrompt : ScriptedPrompt {
        std::vector<char>& log;
        explicit LoggingPrompt(std::vector<char>& l) : ScriptedPrompt(false, ""), log(l) {}
        bool Execute() override {
            log.push_back('s');
            return false;
        }
    } prompt(calls);
    ConvertAndSave(surface, prompt);
    // 23232 reads, as many paints and one prompt make 46465 entries; the size must hold before the
    // iterator ranges below are valid.
    ASSERT_EQ(calls.size(), 2u * 23232 + 1);
    EXPECT_EQ(std::count(calls.begin(), calls.begin() + 23232, 'r'), 23232);
    EXPECT_EQ(std::count(calls.begin() + 23232, calls.end() - 1, 'p'), 23232);
    EXPECT_EQ(calls.back(), 's');
}

TEST_F(Conversion, DismissedPromptWritesNothingAndKeepsTheName) {
    TempDir dir;
    const auto picture = dir / "picture.bmp";
    WriteAll(picture, {'B', 'M', 1, 2});
    CurrentFileName = picture;
    RecordingSurface surface([](int, int) { return Rgb(255, 255, 255); });
    ScriptedPrompt prompt(false, dir / "ignored.dat");
    ConvertAndSave(surface, prompt);
    EXPECT_EQ(prompt.shown, 1);
    EXPECT_EQ(CurrentFileName, picture);
    // A save that ignored the dismissal could have overwritten the picture, as CurrentFileName
    // still points at it.
    EXPECT_EQ(ReadAll(picture), (std::vector<unsigned char>{'B', 'M', 1, 2}));
    EXPECT_FALSE(std::filesystem::exists(dir / "ignored.dat"));
    EXPECT_EQ(LogoBuffer[0], 0xFF); // the new logo is kept all the same
}

TEST_F(Conversion, ConfirmedPromptWritesTheNameExactlyAsGiven) {
    TempDir dir;
    const auto name = dir / "logo"; // no extension, and none is added
    RecordingSurface surface(Pattern);
    ScriptedPrompt prompt(true, name);
    ConvertAndSave(surface, prompt);
    EXPECT_EQ(CurrentFileName, name);
    auto first = ReadAll(name);
    ASSERT_EQ(first.size(), 23552u);
    EXPECT_TRUE(std::equal(first.begin(), first.end(), LogoBuffer.begin()));
    EXPECT_TRUE(std::all_of(first.begin() + 23232, first.end(), [](unsigned char b) { return b == 0; }));
    EXPECT_FALSE(std::filesystem::exists(name + ".dat"));

    ConvertAndSave(surface, prompt); // the same display again gives the same bytes
    EXPECT_EQ(ReadAll(name), first);
}

TEST_F(Conversion, WriteFailureLeavesBufferAndPreviewAndRaisesTheNumberedError) {
    TempDir dir;
    RecordingSurface surface(Pattern);
    ScriptedPrompt prompt(true, dir / "no/such/folder/logo.dat");
    try {
        ConvertAndSave(surface, prompt);
        FAIL() << "the save must fail";
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.ErrorCode(), 3);
        EXPECT_EQ(ErrorBoxText(e.Message()), "Invalid filename.");
    }
    // The confirmed name is taken over before the write is tried, so it stays after the failure,
    // along with the finished buffer and preview.
    EXPECT_EQ(CurrentFileName, dir / "no/such/folder/logo.dat");
    EXPECT_EQ(LogoBuffer[23231], PackColor332(Pattern(183, 131)));
    EXPECT_EQ(surface.paints.size(), 23232u);
}
