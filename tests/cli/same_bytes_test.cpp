// convert writes exactly what the window's Convert and Save writes for the same picture. The window
// runs here on Qt's offscreen platform at the design resolution; the program runs as a user runs
// it, with no display of any kind in its environment.
#include "form_fixture.h"
#include "metafile_fixtures.h"
#include "name_prompt.h"
#include "run_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>

namespace {

const char* const Bitmaps[] = {"core1",      "core4",  "core8",        "core24", "info1",
                               "info4",      "info8",  "info24_small", "info32", "rle8",
                               "rle8_small", "v4_565", "v5_555",       "v5_32",  "v5_rle8"};
const char* const Jpegs[] = {"c420",       "c444",     "c422",           "c411_restart", "progressive",
                             "arithmetic", "odd",      "small",          "grey",         "grey_progressive",
                             "cmyk",       "c420_cut", "progressive_cut"};
const char* const Icons[] = {"alpha", "alpha256", "opaque"};

class SameBytes : public FormFixture {
protected:
    void SetUp() override {
        FormFixture::SetUp();
        for (const char* name : Bitmaps)
            pictures.push_back(std::string(BITMAP_FIXTURES) + "/" + name + ".bmp");
        for (const char* name : Jpegs)
            pictures.push_back(std::string(JPEG_FIXTURES) + "/" + name + ".jpg");
        for (const char* name : Icons)
            pictures.push_back(std::string(ICON_FIXTURES) + "/" + name + ".ico");
        // The newer kinds, from the picture tests' fixtures: alpha, interlacing, first frames, CMYK.
        // Each under a name of its own: animated.gif and animated.webp would write the same logo.
        for (const char* name : {"rgba16_interlaced.png", "palette4_trns.png", "greyalpha8.png",
                                 "animated.gif", "transparent.gif", "lossy_alpha.webp", "animated.webp",
                                 "cmyk.tif", "tiles.tif", "alpha_associated.tif"}) {
            const std::filesystem::path from = std::string(BITMAP_FIXTURES) + "/../format_fixtures/" + name;
            const std::string kind = from.extension().string();
            const std::string to = dir / (from.stem().string() + "_" + kind.substr(1) + kind);
            std::filesystem::copy_file(from, to);
            pictures.push_back(to);
        }
        const std::string svg =
            "<svg xmlns='http://www.w3.org/2000/svg' width='60mm' height='30mm' viewBox='0 0 60 30'>"
            "<circle cx='15' cy='15' r='12' fill='#3070c0' fill-opacity='0.6'/>"
            "<text x='30' y='20' font-size='9'>Ovrix</text></svg>";
        WriteAll(dir / "logo.svg", std::vector<unsigned char>(svg.begin(), svg.end()));
        pictures.push_back(dir / "logo.svg");
        // Metafiles with text, so the fonts take part; nothing on the system writes either kind.
        std::vector<Bytes> wmf = WmfFilledRectangle(ColorRef(0, 128, 255), 10, 10, 150, 90);
        wmf.push_back(WmfTextOut(20, 40, "Ovrix 42"));
        WriteAll(dir / "text.wmf", Wmf(WmfPlaceable(0, 0, 300, 100, 96), wmf));
        EmfHeader header;
        header.frame = {0, 0, 5080, 2540};
        header.bounds = {5, 5, 120, 70};
        WriteAll(dir / "box.emf", Emf(header, EmfFilledRectangle(ColorRef(200, 30, 90), 5, 5, 120, 70)));
        WriteAll(dir / "empty.bmp", {});
        for (const char* name : {"text.wmf", "box.emf", "empty.bmp"})
            pictures.push_back(dir / name);
    }

    // Loads the picture into the box, as Load Image does after its dialog, and saves the logo with
    // the window's Convert and Save: clicked, through the real save dialog, or, where many pictures
    // go through, with the name handed to the same command instead of typed into the dialog.
    std::vector<unsigned char> WindowLogo(const std::string& picture,
                                          TPlacement placement = TPlacement::ActualSize, bool click = false) {
        form->Image1->Picture().SetPlacement(placement);
        form->Image1->Picture().LoadFromFile(picture);
        form->Image1->repaint();
        const auto name = dir / "window.dat";
        std::filesystem::remove(name);
        if (click) {
            ConvertAndSaveAs(name);
        } else {
            TForm1::Surface surface(*form);
            TNamePrompt prompt(name);
            ConvertAndSave(surface, prompt);
        }
        return ReadAll(name);
    }

    std::string Output(const std::string& picture, const std::string& folder) {
        return (std::filesystem::path(folder) / std::filesystem::path(picture).stem()).string() + ".dat";
    }

    std::vector<std::string> pictures;
};

} // namespace

TEST_F(SameBytes, ConvertWritesWhatTheWindowSavesForEveryKind) {
    // One batch for every picture, as a build script would run it.
    std::vector<std::string> arguments{"convert", "-o", dir / "cli/"};
    arguments.insert(arguments.end(), pictures.begin(), pictures.end());
    std::filesystem::create_directory(dir.Path() / "cli");
    const TRun run = RunProgram(arguments);
    ASSERT_EQ(run.status, 0) << run.err;
    // The damaged pictures, and only they, are converted with a warning that says what is missing.
    std::string warned;
    for (const std::string& picture : pictures) {
        const std::string name = std::filesystem::path(picture).filename().string();
        if (name.find("_cut.") != std::string::npos || name == "empty.bmp")
            warned += picture + ": warning: ";
    }
    EXPECT_EQ(std::regex_replace(run.err, std::regex(": warning: [^\n]*\\.\n"), ": warning: "), warned);
    for (const std::string& picture : pictures) {
        const auto window = WindowLogo(picture, TPlacement::ActualSize, picture == pictures.front());
        ASSERT_EQ(window.size(), 23552u) << picture;
        EXPECT_EQ(ReadAll(Output(picture, dir / "cli")), window) << picture;
    }
}

TEST_F(SameBytes, OptionsMatchTheWindowsOwnPasses) {
    std::filesystem::create_directory(dir.Path() / "cli");
    const std::string picture = std::string(JPEG_FIXTURES) + "/c420.jpg";
    const std::string icon = std::string(ICON_FIXTURES) + "/alpha.ico";

    // --fit and --fill: the pictures loaded with that placement.
    for (const auto& [option, placement] :
         {std::pair{"--fit", TPlacement::Fit}, std::pair{"--fill", TPlacement::Fill}}) {
        const std::string out = dir / (std::string("cli/") + option + ".dat");
        ASSERT_EQ(RunProgram({"convert", option, "-o", out, picture}).status, 0);
        EXPECT_EQ(ReadAll(out), WindowLogo(picture, placement)) << option;
    }
    // --dither: the window's pixels, diffused.
    for (const std::string& name : {picture, icon}) {
        const std::string out = dir / "cli/dithered.dat";
        ASSERT_EQ(RunProgram({"convert", "--dither", "-o", out, name}).status, 0);
        const auto plain = WindowLogo(name);
        TForm1::Surface surface(*form);
        // What the picture does not cover (beyond its natural size) stays flat.
        const TGraphic& graphic = *form->Image1->Picture().Graphic();
        SampleLogo(
            surface, true,
            LogoRect{0, 0, std::min(graphic.Width(), LogoWidth), std::min(graphic.Height(), LogoHeight)});
        const std::vector<unsigned char> dithered(LogoBuffer.begin(), LogoBuffer.end());
        EXPECT_EQ(ReadAll(out), dithered) << name;
        EXPECT_NE(dithered, plain) << name;
    }
}

TEST_F(SameBytes, EachWayOfReducingColoursMatchesTheWindowsMenuChoice) {
    std::filesystem::create_directory(dir.Path() / "cli");
    const std::string picture = std::string(JPEG_FIXTURES) + "/c420.jpg";
    const std::string icon = std::string(ICON_FIXTURES) + "/alpha.ico";
    const std::pair<const char*, TMenuItem*> choices[] = {{"truncate", form->Truncate1},
                                                          {"nearest", form->Nearest1},
                                                          {"dither", form->Dither1},
                                                          {"ordered", form->OrderedDither1}};
    for (const std::string& name : {picture, icon})
        for (const auto& [word, item] : choices) {
            const std::string out = dir / (std::string("cli/") + word + ".dat");
            ASSERT_EQ(RunProgram({"convert", "--colours", word, "-o", out, name}).status, 0) << word;
            // The window's own Convert and Save, clicked, with the choice made in its menu.
            item->trigger();
            EXPECT_EQ(ReadAll(out), WindowLogo(name, TPlacement::ActualSize, true)) << name << " " << word;
        }
    form->Truncate1->trigger();
    // --dither is --colours dither; with another choice it is refused.
    const std::string a = dir / "cli/a.dat", b = dir / "cli/b.dat";
    ASSERT_EQ(RunProgram({"convert", "--dither", "-o", a, picture}).status, 0);
    ASSERT_EQ(RunProgram({"convert", "--dither", "--colours", "dither", "-o", b, picture}).status, 0);
    EXPECT_EQ(ReadAll(a), ReadAll(b));
    const TRun both = RunProgram({"convert", "--dither", "--colours", "nearest", "-o", b, picture});
    EXPECT_EQ(both.status, 2);
    EXPECT_NE(both.err.find("--dither and --colours nearest cannot be used together"), std::string::npos)
        << both.err;
    const TRun unknown = RunProgram({"convert", "--colours", "best", "-o", b, picture});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_NE(unknown.err.find("unknown colours \"best\": truncate, nearest, dither or ordered"),
              std::string::npos)
        << unknown.err;
}

TEST_F(SameBytes, MetafilesNeedNoDisplayWhateverThePlatformSetting) {
    // Only metafiles make the program start Qt's fonts; it does so offscreen, even when told to use X.
    const TRun run =
        RunProgram({"convert", "-o", dir / "x.dat", dir / "text.wmf"}, ".", {"QT_QPA_PLATFORM=xcb"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadAll(dir / "x.dat"), WindowLogo(dir / "text.wmf"));
}
