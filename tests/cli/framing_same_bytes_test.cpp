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

struct TChoice {
    TPlacement placement;
    TFraming framing;
    bool dither;
    std::vector<std::string> options;
};

TFraming Framing(int rotation, bool h, bool v, TPoint offset, TRgb background = ClBtnFace, double brightness = 0,
                 double contrast = 0, double gamma = 1) {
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
    std::vector<unsigned char> WindowLogo(const std::string& picture, const TChoice& choice) {
        form->Image1->Picture().SetPlacement(choice.placement);
        form->Image1->Load(picture);
        form->Image1->SetFraming(choice.framing);
        form->DitherColours1->SetChecked(choice.dither);
        form->Image1->repaint();
        const auto name = dir / "window.dat";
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
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 48; ++x)
            if ((x - 24) * (x - 24) + (y - 24) * (y - 24) < 400)
                icon.setPixel(x, y, qRgba(220, 40, 20, 60 + x * 4));
    ASSERT_TRUE(icon.save(QString::fromStdString(dir / "round.ico"), "ICO"));

    const TChoice choices[] = {
        {TPlacement::ActualSize, Framing(90, false, false, {12, -7}), false, {"--rotate", "90", "--offset", "12,-7"}},
        {TPlacement::Fit, Framing(0, true, true, {}, RgbOf(255, 255, 255)), false,
         {"--fit", "--flip", "h", "--flip", "v", "--background", "white"}},
        {TPlacement::Fill, Framing(270, true, false, {-40, 30}, 0xFF123456, 20, -15, 1.6), true,
         {"--fill", "--rotate", "270", "--flip", "h", "--offset=-40,30", "--background", "#123456", "--brightness",
          "20", "--contrast", "-15", "--gamma", "1.6", "--dither"}},
        {TPlacement::Fit, Framing(180, false, false, {300, 0}, RgbOf(0, 0, 0)), false,
         {"--fit", "--rotate", "180", "--offset", "300,0", "--background", "black"}},
    };
    for (const char* name : {"photo.bmp", "photo.jpg", "text.wmf", "round.ico"})
        for (const TChoice& choice : choices) {
            const std::string picture = dir / name;
            std::vector<std::string> arguments{"convert", "-q", "-o", dir / "cli.dat"};
            arguments.insert(arguments.end(), choice.options.begin(), choice.options.end());
            arguments.push_back(picture);
            const TRun run = RunProgram(arguments);
            ASSERT_EQ(run.status, 0) << run.err;
            const auto window = WindowLogo(picture, choice);
            ASSERT_EQ(window.size(), 23552u);
            EXPECT_EQ(ReadAll(dir / "cli.dat"), window) << name << " " << choice.options.front();
        }
}

TEST_F(FramingSameBytes, AFramingValueOutOfRangeIsAUsageErrorThatNamesTheOption) {
    WriteAll(dir / "p.bmp", {});
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--rotate", "45"}, "--rotate"},      {{"--offset", "3"}, "--offset"},     {{"--offset", "a,b"}, "--offset"},
        {{"--flip", "x"}, "--flip"},           {{"--background", "#12345"}, "--background"},
        {{"--brightness", "101"}, "--brightness"}, {{"--contrast", "-100.5"}, "--contrast"},
        {{"--gamma", "0.05"}, "--gamma"},     {{"--gamma", "nan"}, "--gamma"}};
    for (const auto& [options, named] : cases) {
        std::vector<std::string> arguments{"convert", "-o", dir / "out.dat"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.push_back(dir / "p.bmp");
        const TRun run = RunProgram(arguments);
        EXPECT_EQ(run.status, 2) << options.front();
        EXPECT_NE(run.err.find(named), std::string::npos) << run.err;
        EXPECT_FALSE(std::filesystem::exists(dir / "out.dat"));
    }
}

} // namespace
